// bench/web.mjs (bench/run web): what the page costs in headless Chromium.
//
//   bench/run web [--site DIR] [--against DIR] [--runs N]
//
// Builds the site into build-bench-web/ with emcmake unless --site names one, then gives:
//  - the site's bytes: what a visitor downloads over HTTP, raw, gzip and brotli (the
//    precompressed files where the build wrote them, else compressed here at level 9/11),
//    and the whole folder, with the copy of the program meant for opening from disk;
//  - over HTTP from 127.0.0.1, served with gzip by a server of its own, with puppeteer's
//    Slow 4G and Fast 4G presets and no throttling, cache off, a fresh browser context each
//    load: navigation to the first cell of the menu, to the whole menu, to the loading line
//    (where the page has one) and to the first contentful paint, beside a blank page's load
//    event on the same server and preset;
//  - opened from disk: navigation to the first cell and to the whole menu, beside a blank
//    page's load from disk.
// Medians of N runs (default 5), the loads taken in turn. --against DIR measures a second
// site (say, the one on main) in the same runs, for the "no slower than today" target.
// Needs node, npm (puppeteer-core from tests/web/package-lock.json) and Chromium
// (CHROMIUM names another); building needs emscripten (.ci/deps web).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// Targets (issue: the page on a phone's network).
const TARGET_SLOW4G_FIRST_CELL_MS = 2500;
const TARGET_SLOW4G_LOADING_LINE_MS = 1000;
const TARGET_FAST4G_FIRST_CELL_MS = 1000;

const GUARD_MS = 90000;  // no single load may take longer

function usage(message) {
  console.error(`bench/run web: ${message}\nusage: bench/run web [--site DIR] [--against DIR] [--runs N]`);
  process.exit(2);
}

function parseArguments(argv) {
  const options = { site: null, against: null, runs: 5 };
  for (let i = 0; i < argv.length; i++) {
    const value = () => argv[++i] ?? usage(`${argv[i - 1]} needs a value`);
    if (argv[i] === '--site') options.site = path.resolve(value());
    else if (argv[i] === '--against') options.against = path.resolve(value());
    else if (argv[i] === '--runs') options.runs = Math.max(1, Number(value()) || 0) || usage('--runs needs a number');
    else usage(`unknown argument ${argv[i]}`);
  }
  return options;
}

const log = (message) => console.error(`bench/run web: ${message}`);
const median = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function buildSite() {
  const dir = path.join(root, 'build-bench-web');
  log(`building the site into ${dir}`);
  execFileSync('emcmake', ['cmake', '-S', root, '-B', dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  execFileSync('cmake', ['--build', dir, '-j8'], { stdio: ['ignore', 'ignore', 'inherit'] });
  return path.join(dir, 'site');
}

async function loadPuppeteer() {
  const tests = path.join(root, 'tests/web');
  if (!fs.existsSync(path.join(tests, 'node_modules/puppeteer-core'))) {
    log('installing puppeteer-core (tests/web/package-lock.json)');
    execFileSync('npm', ['ci', '--ignore-scripts', '--no-audit', '--no-fund', '--loglevel=error'], { cwd: tests, stdio: 'inherit' });
  }
  const resolved = createRequire(path.join(tests, 'package.json')).resolve('puppeteer-core');
  return (await import(pathToFileURL(resolved).href));
}

// ---------------------------------------------------------------------------------------
// The site's files and bytes

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};
const compressedSuffixes = ['.gz', '.br'];
const isPlain = (name) => !compressedSuffixes.some((suffix) => name.endsWith(suffix));

// Every plain file of the site with its bytes and their gzip and brotli forms: the
// precompressed file where there is one, else made here.
function readSite(dir) {
  const files = new Map();
  for (const name of fs.readdirSync(dir).filter(isPlain).sort()) {
    const file = path.join(dir, name);
    if (!fs.statSync(file).isFile()) continue;
    const raw = fs.readFileSync(file);
    const stored = (suffix) => (fs.existsSync(file + suffix) ? fs.readFileSync(file + suffix) : null);
    const gzipStored = stored('.gz');
    const brotliStored = stored('.br');
    files.set(name, {
      raw,
      gzip: gzipStored ?? zlib.gzipSync(raw, { level: 9 }),
      brotli: brotliStored ?? zlib.brotliCompressSync(raw, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }),
      precompressed: { gzip: gzipStored !== null, brotli: brotliStored !== null },
    });
  }
  if (!files.has('index.html')) throw new Error(`no index.html in ${dir}`);
  return files;
}

const blankPage = Buffer.from('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>blank</title></head><body></body></html>\n');

// The site over HTTP with gzip wherever the browser accepts it, as a static host that
// serves precompressed files does; the blank page beside it. Every request is logged.
async function serve(files) {
  const requests = [];
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).slice(1) || 'index.html';
    requests.push(name);
    const file = name === 'blank.html' ? { raw: blankPage, gzip: zlib.gzipSync(blankPage) } : files.get(name);
    if (!file) {
      response.writeHead(404, { 'Cache-Control': 'no-store' });
      response.end();
      return;
    }
    const gzip = /\bgzip\b/.test(request.headers['accept-encoding'] || '');
    const headers = {
      'Content-Type': contentTypes[path.extname(name)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
      Vary: 'Accept-Encoding',
    };
    if (gzip) headers['Content-Encoding'] = 'gzip';
    const body = gzip ? file.gzip : file.raw;
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

// ---------------------------------------------------------------------------------------
// In the page: when the widget first shows a cell and when it shows the whole menu, as the
// widget renders; the loading line's paint (element timing) and the first contentful paint.

function watchPage(menu) {
  const marks = { firstCell: null, menu: null, loadingLine: null, firstPaint: null };
  window.benchMarks = marks;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.identifier === 'loading' && marks.loadingLine === null) marks.loadingLine = entry.renderTime || entry.loadTime;
    }
  }).observe({ type: 'element', buffered: true });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      if (entry.name === 'first-contentful-paint') marks.firstPaint = entry.startTime;
    }
  }).observe({ type: 'paint', buffered: true });
  let shown;
  Object.defineProperty(window, 'shindanPage', {
    configurable: true,
    get: () => shown,
    set: (value) => {
      shown = value;
      const terminal = value.terminal;
      terminal.onRender(() => {
        const now = performance.now();
        const buffer = terminal.buffer.active;
        const rows = [];
        for (let y = 0; y < terminal.rows; y++) rows.push(buffer.getLine(buffer.baseY + y).translateToString(true));
        if (marks.firstCell === null && rows.some((row) => row.trim() !== '')) marks.firstCell = now;
        if (menu && marks.menu === null && rows.every((row, y) => row === menu[y])) marks.menu = now;
      });
    },
  });
}

async function openPage(browser, url, conditions, menu) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  if (conditions) await page.emulateNetworkConditions(conditions);
  await page.evaluateOnNewDocument(watchPage, menu);
  await page.goto(url, { waitUntil: 'load', timeout: GUARD_MS });
  return { page, close: () => context.close() };
}

const loadEventEnd = (page) => page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd);

async function blankLoad(browser, url, conditions) {
  const { page, close } = await openPage(browser, url, conditions, null);
  try {
    return { load: await loadEventEnd(page) };
  } finally {
    await close();
  }
}

async function siteLoad(browser, url, conditions, menu) {
  const { page, close } = await openPage(browser, url, conditions, menu);
  try {
    await page.waitForFunction(() => window.benchMarks.menu !== null, { timeout: GUARD_MS, polling: 50 });
    const marks = await page.evaluate(() => window.benchMarks);
    return { ...marks, load: await loadEventEnd(page) };
  } finally {
    await close();
  }
}

// The whole menu as this site draws it: the widget's rows once they have stayed the same
// for a second.
async function menuOf(browser, url) {
  const { page, close } = await openPage(browser, url, null, null);
  try {
    await page.waitForFunction(() => window.benchMarks.firstCell !== null, { timeout: GUARD_MS });
    const read = () => page.evaluate(() => {
      const terminal = window.shindanPage.terminal;
      const buffer = terminal.buffer.active;
      const rows = [];
      for (let y = 0; y < terminal.rows; y++) rows.push(buffer.getLine(buffer.baseY + y).translateToString(true));
      return rows;
    });
    let last = await read();
    let since = Date.now();
    while (Date.now() - since < 1000) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      const now = await read();
      if (JSON.stringify(now) !== JSON.stringify(last)) {
        last = now;
        since = Date.now();
      }
    }
    return last;
  } finally {
    await close();
  }
}

// ---------------------------------------------------------------------------------------

const presetNames = ['no throttling', 'Fast 4G', 'Slow 4G'];

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const site = options.site ?? buildSite();
  const sites = [{ name: 'site', dir: site }];
  if (options.against) sites.push({ name: 'against', dir: options.against });
  for (const entry of sites) {
    entry.files = readSite(entry.dir);
    entry.server = await serve(entry.files);
  }

  const puppeteer = await loadPuppeteer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'shindan-bench-web-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--no-first-run', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.default.launch({ executablePath: chromium, headless: true, args });
  const started = Date.now();
  const results = {};
  try {
    for (const entry of sites) {
      entry.menu = await menuOf(browser, entry.server.url);
      entry.server.requests.length = 0;
      await siteLoad(browser, entry.server.url, null, entry.menu);  // the requests of one load
      entry.loaded = entry.server.requests.slice();
    }
    if (sites.length > 1 && JSON.stringify(sites[0].menu) !== JSON.stringify(sites[1].menu)) {
      log('warning: the two sites draw different menus');
    }
    for (const preset of presetNames) {
      const conditions = preset === 'no throttling' ? null : puppeteer.PredefinedNetworkConditions[preset];
      results[preset] = { blank: [] };
      for (const entry of sites) results[preset][entry.name] = [];
      log(`${preset}: ${options.runs} runs`);
      for (let run = 0; run < options.runs; run++) {
        results[preset].blank.push(await blankLoad(browser, `${sites[0].server.url}blank.html`, conditions));
        for (const entry of sites) results[preset][entry.name].push(await siteLoad(browser, entry.server.url, conditions, entry.menu));
      }
    }
    // From disk, the blank page in a folder of its own.
    const blankDir = fs.mkdtempSync(path.join(os.tmpdir(), 'shindan-bench-blank-'));
    fs.writeFileSync(path.join(blankDir, 'blank.html'), blankPage);
    results.disk = { blank: [] };
    for (const entry of sites) results.disk[entry.name] = [];
    log(`from disk: ${options.runs} runs`);
    for (let run = 0; run < options.runs; run++) {
      results.disk.blank.push(await blankLoad(browser, pathToFileURL(path.join(blankDir, 'blank.html')).href, null));
      for (const entry of sites) {
        results.disk[entry.name].push(await siteLoad(browser, pathToFileURL(path.join(entry.dir, 'index.html')).href, null, entry.menu));
      }
    }
    fs.rmSync(blankDir, { recursive: true, force: true });
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    for (const entry of sites) await entry.server.close();
  }
  report(options, sites, results, (Date.now() - started) / 1000);
}

// ---------------------------------------------------------------------------------------

const missed = [];
function verdict(ok, figure) {
  if (!ok && !missed.includes(figure)) missed.push(figure);
  return ok ? 'ok' : 'MISSED';
}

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

function report(options, sites, results, seconds) {
  const row = (name, measured, against, ratio, target) =>
    console.log(`${name.padEnd(52)} ${measured.padStart(10)} ${against.padStart(32)} ${ratio.padStart(6)}  ${target}`);
  const note = (text) => console.log(`    ${text}`);
  const [site, today] = sites;

  console.log();
  console.log(`shindan benchmark, the page: ${site.dir}${today ? ` against ${today.dir}` : ''}; medians of ` +
    `${options.runs} loads; Chromium ${chromiumVersion()}; ${os.cpus().length} cores, load ${os.loadavg()[0].toFixed(1)}; ` +
    `${seconds.toFixed(0)} s`);
  console.log();
  row('figure', 'measured', 'reference', 'ratio', 'target');
  console.log('-'.repeat(124));

  for (const entry of sites) {
    const loaded = [...new Set(entry.loaded)].filter((name) => entry.files.has(name));
    const http = bytesOf(entry.files, loaded);
    const all = bytesOf(entry.files, [...entry.files.keys()]);
    const label = entry === site ? '' : ' (against)';
    row(`9. site bytes over HTTP${label}`, kb(http.raw), `${kb(http.gzip)} gzip, ${kb(http.brotli)} brotli`, '', '');
    note(`loaded: ${loaded.join(', ')}; the whole folder ${kb(all.raw)} raw (${[...entry.files.keys()].join(', ')}); ` +
      `precompressed beside it: gzip ${[...entry.files.values()].every((f) => f.precompressed.gzip) ? 'all' : 'not all'}, ` +
      `brotli ${[...entry.files.values()].every((f) => f.precompressed.brotli) ? 'all' : 'not all'}`);
  }

  for (const preset of [...presetNames, 'disk']) {
    const where = preset === 'disk' ? 'from disk' : `HTTP gzip, ${preset}`;
    const blank = medianOf(results[preset].blank, 'load');
    for (const entry of sites) {
      const loads = results[preset][entry.name];
      const label = entry === site ? '' : ' (against)';
      const first = medianOf(loads, 'firstCell');
      const menu = medianOf(loads, 'menu');
      let firstTarget = '';
      if (entry === site && preset === 'Slow 4G') {
        firstTarget = `<= ${TARGET_SLOW4G_FIRST_CELL_MS} ms: ${verdict(first <= TARGET_SLOW4G_FIRST_CELL_MS, 'Slow 4G first cell')}`;
      } else if (entry === site && preset === 'Fast 4G') {
        firstTarget = `<= ${TARGET_FAST4G_FIRST_CELL_MS} ms: ${verdict(first <= TARGET_FAST4G_FIRST_CELL_MS, 'Fast 4G first cell')}`;
      } else if (entry === site && preset === 'no throttling') {
        const before = today ? medianOf(results[preset][today.name], 'firstCell') : null;
        firstTarget = before === null ? 'no slower than today: give --against'
          : `no slower than the other site (${ms(before)}): ${verdict(first <= before, 'no throttling first cell')}`;
      }
      row(`9. ${where}: first cell${label}`, ms(first), `${ms(blank)} blank page load`, (first / blank).toFixed(1), firstTarget);
      let menuTarget = '';
      if (entry === site && preset === 'no throttling' && today) {
        const before = medianOf(results[preset][today.name], 'menu');
        menuTarget = `no slower than the other site (${ms(before)}): ${verdict(menu <= before, 'no throttling menu')}`;
      }
      row(`9. ${where}: whole menu${label}`, ms(menu), `${ms(blank)} blank page load`, (menu / blank).toFixed(1), menuTarget);
      if (preset !== 'disk') {
        // Element timing may miss a line that is gone again within a frame or two of its paint.
        const painted = loads.map((load) => load.loadingLine).filter((value) => value !== null);
        const line = painted.length ? median(painted) : null;
        const seen = painted.length === loads.length ? '' : ` (${painted.length} of ${loads.length})`;
        const lineTarget = entry === site && preset === 'Slow 4G'
          ? `<= ${TARGET_SLOW4G_LOADING_LINE_MS} ms: ${verdict(painted.length === loads.length && line <= TARGET_SLOW4G_LOADING_LINE_MS, 'Slow 4G loading line')}` : '';
        row(`9. ${where}: loading line${label}`, ms(line) + seen, `${ms(medianOf(loads, 'firstPaint'))} first paint`, '', lineTarget);
      }
      note(`runs: first cell ${runsOf(loads, 'firstCell')}; menu ${runsOf(loads, 'menu')}; load event ` +
        `${runsOf(loads, 'load')}` + (preset === 'disk' ? '' : `; loading line ${runsOf(loads, 'loadingLine')}`) +
        `; blank ${runsOf(results[preset].blank, 'load')} ms`);
    }
  }
  note('times from navigation start in the page\'s clock; first cell and menu as the widget renders them; the loading ' +
    'line by element timing; a fresh browser context and no cache for every load');
  console.log('-'.repeat(124));
  console.log(missed.length ? `targets missed: ${missed.join(', ')}` : 'all targets met');
}

function chromiumVersion() {
  try {
    return execFileSync(chromium, ['--version'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).match(/[\d.]+/)[0];
  } catch {
    return 'unknown';
  }
}

main().catch((error) => {
  console.error(`bench/run web: ${error.stack || error}`);
  process.exit(1);
});
