// The table bench/run web prints (bench/web.mjs measures): each figure beside its floor or
// peer, with its target, met or MISSED.
import { execFileSync } from 'node:child_process';
import os from 'node:os';

import { printWasmSizes } from './wasm_size.mjs';

// Targets (issues: the page on a phone's network; the page in one round trip less).
const TARGET_SLOW4G_FIRST_CELL_MS = 1500;
const TARGET_SLOW4G_MENU_MS = 2000;
const TARGET_SLOW4G_LOADING_LINE_MS = 1000;
const TARGET_FAST4G_FIRST_CELL_MS = 1000;
const TARGET_FAST4G_CPU_MENU_MS = 1000;
const TARGET_FIRST_SCREEN_BROTLI_BYTES = 130000;
const TARGET_WASM_BYTES = 60000;
const TARGET_PERFORMANCE = 100;
const TARGET_TBT_MS = 50;
const LONG_TASK_MS = 50;

// What the first screen does not wait for: the WebGL renderer comes once it is typed.
const afterFirstScreen = new Set(['addon-webgl.js']);

const median = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const kb = (bytes) => `${(bytes / 1000).toFixed(1)} KB`;
const ms = (value) => (value === null || value === undefined ? 'none' : `${Math.round(value)} ms`);
const medianOf = (loads, key) => {
  const values = loads.map((load) => load[key]);
  return values.some((value) => value === null || value === undefined) ? null : median(values);
};
const runsOf = (loads, key) => loads.map((load) => (load[key] === null ? '-' : Math.round(load[key]))).join(' ');

function bytesOf(files, names) {
  const sum = (kind) => names.reduce((total, name) => total + files.get(name)[kind].length, 0);
  return { raw: sum('raw'), gzip: sum('gzip'), brotli: sum('brotli') };
}

// The first screen's files, the turns of requests it waits on and the bytes it was sent.
function firstScreen(entry) {
  const names = [...new Set(entry.loaded)].filter((name) => entry.files.has(name) && !afterFirstScreen.has(name));
  const turns = Math.max(...names.map((name) => entry.turns.get(name) ?? 1));
  const sent = names.reduce((total, name) => total + (entry.sent.get(name)?.bytes ?? entry.files.get(name).raw.length), 0);
  const encodings = [...new Set(names.map((name) => entry.sent.get(name)?.encoding ?? 'none'))];
  return { names, turns, sent, encodings };
}

// Round trips plus bytes: the preset's latency once for each turn of requests, and the
// first screen's bytes at its download rate (puppeteer's presets give bytes a second).
function floorOf(entry, conditions) {
  if (!conditions) return null;
  const { turns, sent } = firstScreen(entry);
  return turns * conditions.latency + (1000 * sent) / conditions.download;
}

export function report({ options, sites, results, presets, seconds, chromium }) {
  const missed = [];
  const verdict = (ok, figure) => {
    if (!ok && !missed.includes(figure)) missed.push(figure);
    return ok ? 'ok' : 'MISSED';
  };
  const row = (name, measured, against, ratio, target) =>
    console.log(`${name.padEnd(52)} ${measured.padStart(10)} ${against.padStart(34)} ${ratio.padStart(6)}  ${target}`);
  const note = (text) => console.log(`    ${text}`);
  const [site, today] = sites;
  const labelOf = (entry) => (entry === site ? '' : ' (against)');

  console.log();
  console.log(`shindan benchmark, the page: ${site.dir}${today ? ` against ${today.dir}` : ''}; medians of ` +
    `${options.runs} loads; Chromium ${chromiumVersion(chromium)}; ${os.cpus().length} cores, load ${os.loadavg()[0].toFixed(1)}; ` +
    `${seconds.toFixed(0)} s`);
  console.log();
  row('figure', 'measured', 'reference', 'ratio', 'target');
  console.log('-'.repeat(126));

  for (const entry of sites) {
    const label = labelOf(entry);
    const loaded = [...new Set(entry.loaded)].filter((name) => entry.files.has(name));
    const http = bytesOf(entry.files, loaded);
    const all = bytesOf(entry.files, [...entry.files.keys()]);
    row(`9. site bytes over HTTP${label}`, kb(http.raw), `${kb(http.gzip)} gzip, ${kb(http.brotli)} brotli`, '', '');
    note(`loaded: ${loaded.join(', ')}; the whole folder ${kb(all.raw)} raw (${[...entry.files.keys()].join(', ')}); ` +
      `precompressed beside it: gzip ${[...entry.files.values()].every((f) => f.precompressed.gzip) ? 'all' : 'not all'}, ` +
      `brotli ${[...entry.files.values()].every((f) => f.precompressed.brotli) ? 'all' : 'not all'}`);
    const first = firstScreen(entry);
    const firstBytes = bytesOf(entry.files, first.names);
    row(`9. first screen's bytes, brotli${label}`, kb(firstBytes.brotli), `${kb(firstBytes.raw)} raw, ${kb(firstBytes.gzip)} gzip`, '',
      entry === site ? `<= ${kb(TARGET_FIRST_SCREEN_BROTLI_BYTES)}: ${verdict(firstBytes.brotli <= TARGET_FIRST_SCREEN_BROTLI_BYTES, 'first screen bytes')}` : '');
    note(`${first.names.map((name) => `${name} ${kb(entry.files.get(name).brotli.length)} (turn ${entry.turns.get(name) ?? '?'})`).join(', ')}; ` +
      `${first.turns} turns of requests; sent ${kb(first.sent)} (${first.encodings.join(', ')})`);
    if (entry.wasm) {
      row(`9. shindan.wasm, raw${label}`, kb(entry.wasm.total), '', '',
        entry === site ? `<= ${kb(TARGET_WASM_BYTES)}: ${verdict(entry.wasm.total <= TARGET_WASM_BYTES, 'shindan.wasm size')}` : '');
      printWasmSizes(entry.wasm, 8, note);
    }
  }

  for (const preset of [...presets, { name: 'disk' }]) {
    const where = preset.name === 'disk' ? 'from disk' : `HTTP, ${preset.name}`;
    const blank = medianOf(results[preset.name].blank, 'load');
    for (const entry of sites) {
      const loads = results[preset.name][entry.name];
      const label = labelOf(entry);
      const first = medianOf(loads, 'firstCell');
      const menu = medianOf(loads, 'menu');
      const floor = preset.name === 'disk' ? null : floorOf(entry, preset.conditions);
      const reference = floor === null ? `${ms(blank)} blank page load` : `${ms(blank)} blank, ${ms(floor)} trips+bytes`;
      const ratio = (value) => (floor === null ? (value / blank).toFixed(1) : (value / floor).toFixed(2));
      const mine = entry === site;
      let firstTarget = '';
      if (mine && preset.name === 'Slow 4G') {
        firstTarget = `<= ${TARGET_SLOW4G_FIRST_CELL_MS} ms: ${verdict(first <= TARGET_SLOW4G_FIRST_CELL_MS, 'Slow 4G first cell')}`;
      } else if (mine && preset.name === 'Fast 4G') {
        firstTarget = `<= ${TARGET_FAST4G_FIRST_CELL_MS} ms: ${verdict(first <= TARGET_FAST4G_FIRST_CELL_MS, 'Fast 4G first cell')}`;
      } else if (mine && preset.name === 'no throttling') {
        const before = today ? medianOf(results[preset.name][today.name], 'firstCell') : null;
        firstTarget = before === null ? 'no slower than today: give --against'
          : `no slower than the other site (${ms(before)}): ${verdict(first <= before, 'no throttling first cell')}`;
      }
      row(`9. ${where}: first cell${label}`, ms(first), reference, ratio(first), firstTarget);
      let menuTarget = '';
      if (mine && preset.name === 'no throttling' && today) {
        const before = medianOf(results[preset.name][today.name], 'menu');
        menuTarget = `no slower than the other site (${ms(before)}): ${verdict(menu <= before, 'no throttling menu')}`;
      } else if (mine && preset.name === 'Slow 4G') {
        menuTarget = `<= ${TARGET_SLOW4G_MENU_MS} ms: ${verdict(menu <= TARGET_SLOW4G_MENU_MS, 'Slow 4G menu')}`;
      } else if (mine && preset.name === 'Fast 4G, 4x CPU') {
        menuTarget = `<= ${TARGET_FAST4G_CPU_MENU_MS} ms: ${verdict(menu <= TARGET_FAST4G_CPU_MENU_MS, 'Fast 4G 4x CPU menu')}`;
      }
      row(`9. ${where}: whole menu${label}`, ms(menu), reference, ratio(menu), menuTarget);
      if (preset.name !== 'disk') {
        // Element timing may miss a line that is gone again within a frame or two of its paint.
        const painted = loads.map((load) => load.loadingLine).filter((value) => value !== null);
        const line = painted.length ? median(painted) : null;
        const seen = painted.length === loads.length ? '' : ` (${painted.length} of ${loads.length})`;
        const lineTarget = mine && preset.name === 'Slow 4G'
          ? `<= ${TARGET_SLOW4G_LOADING_LINE_MS} ms: ${verdict(painted.length === loads.length && line <= TARGET_SLOW4G_LOADING_LINE_MS, 'Slow 4G loading line')}` : '';
        row(`9. ${where}: loading line${label}`, ms(line) + seen, `${ms(medianOf(loads, 'firstPaint'))} first paint`, '', lineTarget);
      }
      note(`runs: first cell ${runsOf(loads, 'firstCell')}; menu ${runsOf(loads, 'menu')}; load event ` +
        `${runsOf(loads, 'load')}` + (preset.name === 'disk' ? '' : `; loading line ${runsOf(loads, 'loadingLine')}`) +
        `; blank ${runsOf(results[preset.name].blank, 'load')} ms`);
    }
  }
  note('times from navigation start in the page\'s clock; first cell and menu as the widget renders them; the loading ' +
    'line by element timing; a fresh browser context and no cache for every load; trips+bytes: the preset\'s latency ' +
    'for each turn of requests the first screen waits on, plus its bytes as sent at the preset\'s download rate');

  for (const entry of sites) {
    if (!entry.lighthouse) continue;
    for (const [preset, figure] of Object.entries(entry.lighthouse)) {
      const mine = entry === site && preset !== 'mobile, applied';
      const target = mine
        ? `${TARGET_PERFORMANCE}, TBT < ${TARGET_TBT_MS} ms: ${verdict(figure.score >= TARGET_PERFORMANCE && figure.tbt < TARGET_TBT_MS, `Lighthouse ${preset}`)}`
        : '';
      row(`9. Lighthouse ${preset}: Performance${labelOf(entry)}`, String(figure.score), `TBT ${ms(figure.tbt)}, CLS ${figure.cls.toFixed(3)}`, '', target);
      note(`FCP ${ms(figure.fcp)}, LCP ${ms(figure.lcp)}, Speed Index ${ms(figure.si)}, TTI ${ms(figure.tti)}; first screen ` +
        `typed ${ms(figure.firstScreen)} (observed); tasks over ${LONG_TASK_MS} ms: ` +
        `${figure.longTasks.map((task) => `${Math.round(task.duration)} ms at ${Math.round(task.startTime)} (${(task.url || '').split('/').pop() || '?'})`).join(', ') || 'none'}`);
      if (preset === 'mobile, applied') {
        const before = figure.longTasksBeforeFirstScreen;
        const target = entry === site && before
          ? `none: ${verdict(before.length === 0, 'long task before the first screen')}` : '';
        row(`9. Lighthouse ${preset}: tasks > ${LONG_TASK_MS} ms to first screen${labelOf(entry)}`,
          before ? String(before.length) : 'unknown', `first paint ${ms(figure.observedFirstPaint)}, typed ${ms(figure.firstScreen)}`, '', target);
      }
    }
  }
  console.log('-'.repeat(126));
  console.log(missed.length ? `targets missed: ${missed.join(', ')}` : 'all targets met');
}

function chromiumVersion(chromium) {
  try {
    return execFileSync(chromium, ['--version'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).match(/[\d.]+/)[0];
  } catch {
    return 'unknown';
  }
}
