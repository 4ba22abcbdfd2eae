// Where the program's WebAssembly comes from, run once when shindan.js loads. Over HTTP it is
// shindan.wasm, compiled while it streams in (the page may have asked for it already, as
// shindanWasmDownload); opened from disk, where a page may fetch nothing, it is
// shindan.wasm.js, a script that carries the same bytes. Each run instantiates the one
// compiled module (wasm_instance.js). Once the bytes are on their way the page may connect
// nowhere any more.
var shindanWasmModule = (function() {
  // Inside the page (as the site has it) the script has no address of its own.
  var base = (document.currentScript && document.currentScript.src) || location.href;
  // Opened from disk, script-src cannot tell the site's files from any other (Chromium's
  // 'self' admits every local file, Firefox checks no local file at all), so the page's
  // policy requires Trusted Types: a script's address comes only from this one policy,
  // which may be made once and admits shindan.wasm.js alone.
  var carrierAddress = new URL('shindan.wasm.js', base).href;
  var scripts = self.trustedTypes && trustedTypes.createPolicy('shindan', {
    createScriptURL: function(url) {
      if (url !== carrierAddress) throw new TypeError('shindan: no script but shindan.wasm.js');
      return url;
    }
  });
  var compiled;
  if (location.protocol === 'file:') {
    compiled = new Promise(function(resolve, reject) {
      var carrier = document.createElement('script');
      self.shindanWasmArrived = function(base64) {
        var text = atob(base64);
        var bytes = new Uint8Array(text.length);
        for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
        resolve(WebAssembly.compile(bytes));
      };
      carrier.onerror = function() { reject(new Error('shindan.wasm.js could not be loaded')); };
      carrier.src = scripts ? scripts.createScriptURL(carrierAddress) : carrierAddress;
      document.head.appendChild(carrier);
    });
  } else {
    var download = self.shindanWasmDownload || fetch(new URL('shindan.wasm', base).href, { credentials: 'same-origin' });
    compiled = Promise.resolve(download).then(function(response) {
      if (!response.ok) throw new Error('shindan.wasm: HTTP status ' + response.status);
      // Streaming compilation needs the WebAssembly type; from a host that does not know
      // .wasm the bytes are compiled once they have all arrived.
      var type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
      if (type === 'application/wasm' && WebAssembly.compileStreaming) return WebAssembly.compileStreaming(response);
      return response.arrayBuffer().then(function(bytes) { return WebAssembly.compile(bytes); });
    });
  }
  // Nothing but the site's robots.txt, which the page never asks for and a crawler's
  // audit fetches through it.
  var strict = document.createElement('meta');
  strict.httpEquiv = 'Content-Security-Policy';
  strict.content = location.protocol === 'file:' ? "connect-src 'none'" : 'connect-src ' + new URL('/robots.txt', location.href).href;
  document.head.appendChild(strict);
  compiled.catch(function() {});  // each run reports the failure (wasm_instance.js)
  return compiled;
})();
