// What the page does before the program is there, the first of its scripts to run (inside
// the page's head, assemble_page.mjs): asks for the program's WebAssembly at once (over
// HTTP; opened from disk it comes inside a script), and puts a message in place of the
// loading line if the widget's script or the WebAssembly fails to load. page.js takes the
// line away when the first screen is drawn.
(function () {
  'use strict';

  if (location.protocol !== 'file:') {
    window.shindanWasmDownload = fetch('shindan.wasm', { credentials: 'same-origin' });
  }

  // It runs in the page's head, before the loading line is there: looked up when needed.
  function failed() {
    var loading = document.getElementById('loading');
    if (!loading) return;  // gone with the first screen drawn
    document.getElementById('loading-line').hidden = true;
    document.getElementById('loading-failed').hidden = false;
  }

  // A script that fails tells its element, not the window; the window hears it on the way.
  document.addEventListener('error', function (event) {
    if (event.target instanceof HTMLScriptElement) failed();
  }, true);
  // By the load event every script has run or failed: the page stands, and only the
  // WebAssembly may still be on its way. (The page's own script is inside the page, and
  // may still be setting the page up, a part at a time.)
  window.addEventListener('load', function () {
    if (typeof Terminal === 'undefined' || typeof shindanWasmModule === 'undefined') {
      failed();
    } else {
      shindanWasmModule.catch(failed);
    }
  });
})();
