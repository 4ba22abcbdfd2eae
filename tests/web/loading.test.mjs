// How the page arrives: something to read before any script has run, a message when a script
// or the WebAssembly cannot be had, the WebAssembly fetched once and compiled as it streams
// over HTTP and never fetched from disk, and compressed files that hold the same bytes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { launchBrowser, openPage, serveSite, site, terminalScreens, typists, waitForScreen } from './support.mjs';

const loadingLine = '読み込んでいます… / Loading…';

let server;
let chromium;
let reference;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}: build it with emcmake (README)`);
  [server, chromium, reference] = await Promise.all([serveSite(), launchBrowser(), terminalScreens(['z'])]);
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

// What of the page a reader sees: the title, the loading line or the message, the notes.
function shown(page) {
  return page.evaluate(() => {
    const visible = (element) => element !== null && element.checkVisibility() && element.textContent.trim() !== '';
    const text = (selector) => (visible(document.querySelector(selector)) ? document.querySelector(selector).textContent.replace(/\s+/g, ' ').trim() : null);
    return {
      title: text('h1'),
      line: text('#loading-line'),
      failed: text('#loading-failed'),
      notes: [...document.querySelectorAll('.note')].filter(visible).length,
    };
  });
}

// Counts the page's calls of WebAssembly.compileStreaming, before any of its scripts runs.
function countStreamingCompiles() {
  window.streamingCompiles = 0;
  const original = WebAssembly.compileStreaming;
  WebAssembly.compileStreaming = function (...args) {
    window.streamingCompiles += 1;
    return original.apply(this, args);
  };
}

// Opens the page with the named files held back until released, then failed.
async function openHolding(url, names) {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1000, height: 800 });
  await page.setRequestInterception(true);
  const held = [];
  page.on('request', (request) => {
    if (names.includes(path.basename(new URL(request.url()).pathname))) held.push(request);
    else request.continue();
  });
  const navigation = page.goto(url, { waitUntil: 'load' }).catch(() => {});
  const deadline = Date.now() + 20000;
  while (held.length < names.length) {
    if (Date.now() > deadline) throw new Error(`the page never asked for ${names.join(', ')}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return {
    page,
    fail: async () => {
      for (const request of held) await request.abort('failed');
      await navigation;
    },
  };
}

describe('something to read at once, and a message if loading fails', () => {
  // The page's own scripts are inside it: only the widget's and the WebAssembly can fail.
  const blocked = [
    { what: 'the widget', names: ['xterm.js'] },
    { what: 'the WebAssembly', names: ['shindan.wasm'] },
    { what: 'the widget and the WebAssembly', names: ['xterm.js', 'shindan.wasm'] },
    { what: 'the WebAssembly, opened from disk', names: ['shindan.wasm.js'], disk: true },
  ];
  for (const { what, names, disk } of blocked) {
    test(`without ${what}: the loading line, then the message`, async () => {
      const url = disk ? pathToFileURL(path.join(site, 'index.html')).href : server.url;
      const { page, fail } = await openHolding(url, names);
      await page.waitForFunction(() => document.getElementById('loading-line')?.checkVisibility(), { timeout: 10000 });
      assert.deepEqual(await shown(page), { title: '性機能の自己診断 / Self-diagnosis', line: loadingLine, failed: null, notes: 2 });
      await fail();
      await page.waitForFunction(() => document.getElementById('loading-failed')?.checkVisibility(), { timeout: 10000 });
      const after = await shown(page);
      assert.equal(after.line, null);
      assert.match(after.failed, /読み込めませんでした/);
      assert.match(after.failed, /could not be loaded/);
      assert.equal(after.notes, 2);
      await page.close();
    });
  }

  test('with its scripts the line is gone once the menu is drawn', async () => {
    const { page, log } = await openPage(chromium.browser, server.url);
    await waitForScreen(page, reference.screens[0], 'the menu');
    assert.equal(await page.$('#loading'), null);
    assert.deepEqual(log.errors, []);
    await page.close();
  });
});

describe('the WebAssembly', () => {
  test('over HTTP: one request for shindan.wasm, as application/wasm, compiled as it streams, none for a restart', async () => {
    const page = await chromium.browser.newPage();
    await page.evaluateOnNewDocument(countStreamingCompiles);
    const responses = [];
    page.on('response', (response) => responses.push({ url: response.url(), type: response.headers()['content-type'] }));
    await page.goto(server.url, { waitUntil: 'load' });
    await waitForScreen(page, reference.screens[0], 'the menu');
    // A second run: the closing page, m, Start again.
    await typists.keyboard.prepare(page);
    await typists.keyboard.press(page, 'z');
    await waitForScreen(page, reference.screens[1], 'the closing page');
    await typists.keyboard.press(page, 'm');
    await page.waitForFunction(() => window.shindanPage.state.phase === 'ended', { timeout: 10000 });
    // Start again takes no key for a moment after the end.
    await page.waitForSelector('#again:not([disabled])', { timeout: 10000 });
    await page.click('#again');
    await waitForScreen(page, reference.screens[0], 'the menu of the second run');

    const wasm = responses.filter((response) => /\.wasm(\.js)?$/.test(new URL(response.url).pathname));
    assert.deepEqual(wasm, [{ url: `${server.url}shindan.wasm`, type: 'application/wasm' }]);
    assert.equal(await page.evaluate(() => window.streamingCompiles), 1);
    // Once it has asked for its WebAssembly the page may fetch nothing, not even that.
    const again = await page.evaluate(() => fetch('shindan.wasm').then(() => 'went', () => 'refused'));
    assert.equal(again, 'refused');
    await page.close();
  });

  test('opened from disk: no request for it, the copy inside a script', async () => {
    const page = await chromium.browser.newPage();
    await page.evaluateOnNewDocument(countStreamingCompiles);
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    await page.goto(pathToFileURL(path.join(site, 'index.html')).href, { waitUntil: 'load' });
    await waitForScreen(page, reference.screens[0], 'the menu from disk');
    assert.ok(requests.every((url) => url.startsWith('file:')), requests.join('\n'));
    assert.deepEqual(requests.filter((url) => url.endsWith('.wasm')), []);
    assert.ok(requests.some((url) => url.endsWith('/shindan.wasm.js')), requests.join('\n'));
    assert.equal(await page.evaluate(() => window.streamingCompiles), 0);
    await page.close();
  });
});

describe('the compressed files', () => {
  const hasBrotli = (() => {
    try {
      execFileSync('brotli', ['--version'], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  })();

  // The files the page loads, over HTTP and from disk.
  async function loaded() {
    const names = new Set();
    for (const url of [server.url, pathToFileURL(path.join(site, 'index.html')).href]) {
      const { page, log } = await openPage(chromium.browser, url);
      await waitForScreen(page, reference.screens[0], `the menu from ${url}`);
      for (const request of log.requests) names.add(path.basename(new URL(request.url).pathname) || 'index.html');
      await page.close();
    }
    return [...names];
  }

  test('beside every file the page loads, gzip and (where brotli is installed) brotli, of the same bytes', async () => {
    const names = await loaded();
    for (const name of ['index.html', 'shindan.wasm', 'shindan.wasm.js', 'xterm.js']) {
      assert.ok(names.includes(name), `the page did not load ${name}: ${names.join(' ')}`);
    }
    for (const name of names) {
      const bytes = fs.readFileSync(path.join(site, name));
      const gzipped = path.join(site, `${name}.gz`);
      assert.ok(fs.existsSync(gzipped), `no ${name}.gz`);
      assert.ok(zlib.gunzipSync(fs.readFileSync(gzipped)).equals(bytes), `${name}.gz holds other bytes`);
      const brotli = path.join(site, `${name}.br`);
      if (hasBrotli || fs.existsSync(brotli)) {
        assert.ok(fs.existsSync(brotli), `no ${name}.br`);
        assert.ok(zlib.brotliDecompressSync(fs.readFileSync(brotli)).equals(bytes), `${name}.br holds other bytes`);
      }
    }
  });
});
