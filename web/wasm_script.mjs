// node wasm_script.mjs <shindan.wasm> <shindan.wasm.js>
// The copy of the program's WebAssembly for a page opened from disk, where nothing can be
// fetched: a script that hands the same bytes, in base64, to shindan.js.
import fs from 'node:fs';

const [wasm, script] = process.argv.slice(2);
const base64 = fs.readFileSync(wasm).toString('base64');
fs.writeFileSync(script, `// shindan.wasm, for the page opened from disk\nshindanWasmArrived("${base64}");\n`);
