// bench/web.mjs (bench/run web): what the page costs in headless Chromium.
//
//   bench/run web [--site DIR] [--against DIR] [--runs N]
//
// Builds the site into build-bench-web/ with emcmake unless --site names one, then gives:
//  - the site's bytes: what a visitor downloads over HTTP, raw, gzip and brotli (the
//    precompressed files where the build wrote them, else compressed here at level 9/11),
//    those the first screen needs (all but the WebGL renderer), and the whole folder,
//    with the copy of the program meant for opening from disk;
//  - what the program's WebAssembly spends its bytes on (bench/wasm_size.mjs), from the
//    symbol map the build writes beside it (DIR/../web/program/shindan.js.symbols);
//  - over HTTP from 127.0.0.1, served as a static host serves precompressed files
//    (brotli where the browser takes it, else gzip) by a server of its own, with
//    puppeteer's Slow 4G and Fast 4G presets, Fast 4G with the CPU 4x slower (a mid-range
//    phone), and no throttling, cache off, a fresh browser context each load: navigation
//    to the first cell of the menu, to the whole menu, to the loading line (where the page
//    has one) and to the first contentful paint, beside a blank page's load event on the
//    same server and preset, and beside "round trips plus bytes": the preset's latency for
//    each request the first screen waits on in turn (the page, then what the page asks
//    for, then what that asks for) plus the first screen's bytes at its throughput;
//  - opened from disk: navigation to the first cell and to the whole menu, beside a blank
//    page's load from disk;
//  - Lighthouse's mobile (simulated and applied) and desktop presets: the Performance
//    score and its figures, and the long tasks up to the first screen typed
//    (bench/web_lighthouse.mjs).
// Medians of N runs (default 5), the loads taken in turn. --against DIR measures a second
// site (say, the one on main) in the same runs, for the "no slower than today" target.
// Needs node, npm (puppeteer-core and lighthouse from tests/web/package-lock.json) and
// Chromium (CHROMIUM names another); building needs emscripten (.ci/deps web).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { lighthouseFigures } from './web_lighthouse.mjs';
import { report } from './web_report.mjs';
import { wasmSizes } from './wasm_size.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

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

// The site over HTTP with brotli or gzip wherever the browser accepts it, as a static host
// that serves precompressed files does; the blank page beside it. Every request is logged.
const blank = { raw: blankPage, gzip: zlib.gzipSync(blankPage), brotli: zlib.brotliCompressSync(blankPage) };

async function serve(files) {
  const requests = [];
  const sent = new Map();  // each file's bytes as last sent, and how they were encoded
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).slice(1) || 'index.html';
    requests.push(name);
    const file = name === 'blank.html' ? blank : files.get(name);
    if (!file) {
      response.writeHead(404, { 'Cache-Control': 'no-store' });
      response.end();
      return;
    }
    const accepted = request.headers['accept-encoding'] || '';
    const encoding = /\bbr\b/.test(accepted) ? 'br' : /\bgzip\b/.test(accepted) ? 'gzip' : null;
    const headers = {
      'Content-Type': contentTypes[path.extname(name)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
      Vary: 'Accept-Encoding',
    };
    if (encoding) headers['Content-Encoding'] = encoding;
    const body = encoding === 'br' ? file.brotli : encoding === 'gzip' ? file.gzip : file.raw;
    sent.set(name, { bytes: body.length, encoding });
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    sent,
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

async function openPage(browser, url, conditions, menu, cpu = 1) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  if (conditions) await page.emulateNetworkConditions(conditions);
  if (cpu > 1) await page.emulateCPUThrottling(cpu);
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

async function siteLoad(browser, url, conditions, menu, cpu) {
  const { page, close } = await openPage(browser, url, conditions, menu, cpu);
  try {
    await page.waitForFunction(() => window.benchMarks.menu !== null, { timeout: GUARD_MS, polling: 50 });
    const marks = await page.evaluate(() => window.benchMarks);
    return { ...marks, load: await loadEventEnd(page) };
  } finally {
    await close();
  }
}

// The requests of one load in turns: the page is the first; a request its parser or its
// own scripts make is in the second; one that a script from the second makes, the third.
async function requestTurns(browser, url, menu) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  const turns = new Map();
  page.on('request', (request) => {
    const name = new URL(request.url()).pathname.slice(1) || 'index.html';
    const initiator = request.initiator() ?? {};
    const frames = initiator.stack?.callFrames ?? initiator.stack?.parent?.callFrames ?? [];
    const from = initiator.url ?? frames[0]?.url ?? url;
    const fromName = new URL(from, url).pathname.slice(1) || 'index.html';
    turns.set(name, name === 'index.html' ? 1 : (turns.get(fromName) ?? 1) + 1);
  });
  try {
    await page.evaluateOnNewDocument(watchPage, menu);
    await page.goto(url, { waitUntil: 'load', timeout: GUARD_MS });
    await page.waitForFunction(() => window.benchMarks.menu !== null, { timeout: GUARD_MS, polling: 50 });
    await new Promise((resolve) => setTimeout(resolve, 2000));  // the renderer, asked for when idle
  } finally {
    await context.close();
  }
  return turns;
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

const presets = [
  { name: 'no throttling', network: null, cpu: 1 },
  { name: 'Fast 4G', network: 'Fast 4G', cpu: 1 },
  { name: 'Fast 4G, 4x CPU', network: 'Fast 4G', cpu: 4 },
  { name: 'Slow 4G', network: 'Slow 4G', cpu: 1 },
];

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
      entry.turns = await requestTurns(browser, entry.server.url, entry.menu);  // the requests of one load
      entry.loaded = entry.server.requests.slice();
      entry.sent = new Map(entry.server.sent);
    }
    if (sites.length > 1 && JSON.stringify(sites[0].menu) !== JSON.stringify(sites[1].menu)) {
      log('warning: the two sites draw different menus');
    }
    for (const preset of presets) {
      const conditions = preset.network ? puppeteer.PredefinedNetworkConditions[preset.network] : null;
      preset.conditions = conditions;
      results[preset.name] = { blank: [] };
      for (const entry of sites) results[preset.name][entry.name] = [];
      log(`${preset.name}: ${options.runs} runs`);
      for (let run = 0; run < options.runs; run++) {
        results[preset.name].blank.push(await blankLoad(browser, `${sites[0].server.url}blank.html`, conditions));
        for (const entry of sites) {
          results[preset.name][entry.name].push(await siteLoad(browser, entry.server.url, conditions, entry.menu, preset.cpu));
        }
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
    for (const entry of sites) {
      log(`Lighthouse: ${entry.name}`);
      entry.lighthouse = await lighthouseFigures(browser, entry.server.url, path.join(root, 'tests/web'));
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    for (const entry of sites) await entry.server.close();
  }
  for (const entry of sites) {
    const wasm = path.join(entry.dir, 'shindan.wasm');
    const symbols = [path.join(entry.dir, '../web/program/shindan.js.symbols'), path.join(entry.dir, 'shindan.js.symbols')]
      .find((file) => fs.existsSync(file));
    entry.wasm = fs.existsSync(wasm) ? wasmSizes(wasm, symbols) : null;
  }
  report({ options, sites, results, presets, seconds: (Date.now() - started) / 1000, chromium });
}

main().catch((error) => {
  console.error(`bench/run web: ${error.stack || error}`);
  process.exit(1);
});
