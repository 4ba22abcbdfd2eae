// Each run instantiates the module shindan.js compiled when it loaded (wasm_source.js); a
// module that could not be had ends the run as an abort, which rejects the run's ready.
Module['instantiateWasm'] = function(imports, receiveInstance) {
  shindanWasmModule.then(function(module) {
    return WebAssembly.instantiate(module, imports).then(function(instance) {
      receiveInstance(instance, module);
    });
  }).catch(function(error) {
    try {
      abort(error);
    } catch (aborted) {
      // abort() has rejected the run's ready promise; it throws only to stop its caller.
    }
  });
  return {};
};
