// bench/wasm_size.mjs: what the page's WebAssembly spends its bytes on.
//
//   node bench/wasm_size.mjs PROGRAM.wasm [PROGRAM.js.symbols] [--top N]
//
// Reads the module's sections, and the code section function by function; the names come
// from the symbol map the web build writes beside the program (web/CMakeLists.txt), since
// the module the site serves carries none. Each function goes to one heap: the C library
// (names the compiler leaves unmangled), the C++ runtime (__cxxabiv1, __cxa_*), the C++
// standard library (std::), Asyncify's own (asyncify_*), or the program, by its class or
// namespace. Prints the sections, the heaps, and the N largest functions (default 15).
// bench/run web prints the same for its site.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

const sectionNames = ['custom', 'type', 'import', 'function', 'table', 'memory', 'global', 'export', 'start',
  'element', 'code', 'data', 'data count'];

// The sections' sizes, the number of imported functions, and each body's size in order.
function readModule(bytes) {
  let at = 8;
  const leb = () => {
    let value = 0;
    let shift = 0;
    let byte;
    do {
      byte = bytes[at++];
      value += (byte & 0x7f) * 2 ** shift;
      shift += 7;
    } while (byte & 0x80);
    return value;
  };
  const skipName = () => { const length = leb(); at += length; };
  const skipLimits = () => { const flags = leb(); leb(); if (flags & 1) leb(); };
  const sections = [];
  let imported = 0;
  const bodies = [];
  while (at < bytes.length) {
    const id = bytes[at++];
    const size = leb();
    const end = at + size;
    sections.push({ name: sectionNames[id] ?? `section ${id}`, size: end - at + 1 + Math.ceil(Math.log2(size + 1) / 7) });
    if (id === 2) {
      for (let n = leb(); n > 0; n--) {
        skipName();
        skipName();
        const kind = bytes[at++];
        if (kind === 0) { leb(); imported++; } else if (kind === 1) { at++; skipLimits(); } else if (kind === 2) skipLimits();
        else at += 2;  // a global: its type and mutability
      }
    } else if (id === 10) {
      for (let n = leb(); n > 0; n--) {
        const start = at;
        const length = leb();
        at += length;
        bodies.push(at - start);
      }
    }
    at = end;
  }
  return { sections, imported, bodies };
}

function demangle(names) {
  try {
    return execFileSync('c++filt', { input: names.join('\n'), encoding: 'utf8' }).split('\n');
  } catch {
    return names;
  }
}

// The heap a function's bytes go to.
function heapOf(name) {
  if (name.startsWith('asyncify_')) return 'Asyncify (unwinding and rewinding)';
  if (/^(__cxxabiv1::|__cxa_|std::(type_info|exception|logic_error|length_error|out_of_range|bad_))/.test(name)) {
    return 'C++ runtime (type info, exceptions)';
  }
  if (name.startsWith('std::') || name.startsWith('void std::') || /^[\w:<>, ]* std::/.test(name)) return 'C++ standard library';
  if (name === 'main') return 'the program: main (with what it inlined)';
  if (!name.includes('(')) return 'C library and the runtime\'s glue';
  // The program: by the outermost class or namespace of the function's name.
  const bare = name.replace(/^(non-virtual thunk to |byn\$mgfn-shared\$)/, '').replace(/\(.*$/, '')
    .replace(/<[^<>]*(<[^<>]*>[^<>]*)*>/g, '').replace(/^.* /, '');
  const parts = bare.split('::');
  return `the program: ${parts.length > 1 ? parts[0] : 'free functions'}`;
}

export function wasmSizes(wasmFile, symbolsFile) {
  const bytes = fs.readFileSync(wasmFile);
  const { sections, imported, bodies } = readModule(bytes);
  const names = new Map();
  if (symbolsFile && fs.existsSync(symbolsFile)) {
    for (const line of fs.readFileSync(symbolsFile, 'utf8').split('\n')) {
      const colon = line.indexOf(':');
      if (colon > 0) names.set(Number(line.slice(0, colon)), line.slice(colon + 1));
    }
  }
  const plain = demangle(bodies.map((_, i) => names.get(imported + i) ?? `function ${imported + i}`))
    .map((name) => name.replace(/\\([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16))));
  const functions = bodies.map((size, i) => ({ size, name: plain[i], heap: heapOf(plain[i]) }));
  const heaps = new Map();
  for (const f of functions) {
    const heap = heaps.get(f.heap) ?? { size: 0, count: 0 };
    heap.size += f.size;
    heap.count += 1;
    heaps.set(f.heap, heap);
  }
  return {
    total: bytes.length,
    named: names.size > 0,
    sections,
    heaps: [...heaps].map(([name, heap]) => ({ name, ...heap })).sort((a, b) => b.size - a.size),
    functions: functions.sort((a, b) => b.size - a.size),
  };
}

// The sections, the heaps of code (the largest fourteen, then the rest together) and the
// largest functions.
const heapsShown = 14;

export function printWasmSizes(sizes, top, print = console.log) {
  const share = (size) => `${(100 * size / sizes.total).toFixed(1)} %`.padStart(7);
  print(`${sizes.total} bytes: ${sizes.sections.map((s) => `${s.name} ${s.size}`).join(', ')}`);
  if (!sizes.named) {
    print('(no symbol map beside the module: functions unnamed)');
  }
  const shown = sizes.heaps.slice(0, heapsShown);
  const rest = sizes.heaps.slice(heapsShown);
  for (const heap of shown) print(`${String(heap.size).padStart(7)} ${share(heap.size)}  ${heap.name} (${heap.count} functions)`);
  if (rest.length) {
    const size = rest.reduce((total, heap) => total + heap.size, 0);
    print(`${String(size).padStart(7)} ${share(size)}  the program: ${rest.length} more classes and namespaces (${rest.map((heap) => heap.name.replace('the program: ', '')).join(', ')})`);
  }
  print(`largest functions: ${sizes.functions.slice(0, top).map((f) => `${f.name.slice(0, 60)} ${f.size}`).join('; ')}`);
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').pop())) {
  const args = process.argv.slice(2);
  const topAt = args.indexOf('--top');
  const top = topAt >= 0 ? Number(args.splice(topAt, 2)[1]) : 15;
  const [wasm, symbols] = args;
  if (!wasm) {
    console.error('usage: node bench/wasm_size.mjs PROGRAM.wasm [PROGRAM.js.symbols] [--top N]');
    process.exit(2);
  }
  printWasmSizes(wasmSizes(wasm, symbols ?? wasm.replace(/\.wasm$/, '.js.symbols')), top);
}
