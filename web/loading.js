// What the page does before the program is there, the first of its scripts to run: asks
// for the program's WebAssembly at once (over HTTP; opened from disk it comes inside a
// script), and puts a message in place of the loading line if a script or the WebAssembly
// fails to load. page.js takes the line away when the first screen is drawn.
(function () {
  'use strict';

  if (location.protocol !== 'file:') {
    window.shindanWasmDownload = fetch('shindan.wasm', { credentials: 'same-origin' });
  }

  var loading = document.getElementById('loading');
  function failed() {
    if (!loading.isConnected) return;
    document.getElementById('loading-line').hidden = true;
    document.getElementById('loading-failed').hidden = false;
  }

  // A script that fails tells its element, not the window; the window hears it on the way.
  document.addEventListener('error', function (event) {
    if (event.target instanceof HTMLScriptElement) failed();
  }, true);
  // By the load event every script has run or failed: the page stands, and only the
  // WebAssembly may still be on its way.
  window.addEventListener('load', function () {
    if (typeof Terminal === 'undefined' || typeof shindanWasmModule === 'undefined' || !window.shindanPage) {
      failed();
    } else {
      shindanWasmModule.catch(failed);
    }
  });
})();
