// The page runs no script file but its own. Opened from disk, a script planted beside the
// site or in the folder above it is refused however a script element is made to point at
// it; over HTTP, so is a script from another origin. The page still runs, its WebAssembly
// from disk included.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launchBrowser, openPage, serveSite, site, terminalScreens, waitForScreen } from './support.mjs';

const planted = "window.planted = (window.planted || 0) + 1;\n";

// The ways a script in the page could make a script element load a file.
const ways = ['the src property', 'the src attribute', 'an SVG script', 'markup made into nodes'];

let folder;
let copy;
let server;
let elsewhere;
let browser;
let menu;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}: build it with emcmake (README)`);
  // A copy of the site in a folder of its own, with a script beside it and one above it.
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'shindan-planted-'));
  copy = path.join(folder, 'site');
  fs.cpSync(site, copy, { recursive: true });
  fs.writeFileSync(path.join(copy, 'evil.js'), planted);
  fs.writeFileSync(path.join(folder, 'evil.js'), planted);
  // Another origin that serves any script asked for.
  elsewhere = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/javascript', 'Access-Control-Allow-Origin': '*' });
    response.end(planted);
  });
  await new Promise((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
  let terminal;
  [server, browser, terminal] = await Promise.all([serveSite(), launchBrowser(), terminalScreens([])]);
  menu = terminal.screens[0];
});

after(async () => {
  await browser?.close();
  await server?.close();
  await new Promise((resolve) => (elsewhere ? elsewhere.close(resolve) : resolve()));
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// Puts a script element made each way into the running page; what came of each, and
// whether any planted script ran.
async function plant(page, url) {
  const results = {};
  for (const way of ways) {
    results[way] = await page.evaluate(async (way, url) => {
      const make = {
        'the src property': () => { const s = document.createElement('script'); s.src = url; return s; },
        'the src attribute': () => { const s = document.createElement('script'); s.setAttribute('src', url); return s; },
        'an SVG script': () => {
          const s = document.createElementNS('http://www.w3.org/2000/svg', 'script');
          s.setAttribute('href', url);
          return s;
        },
        'markup made into nodes': () =>
          document.createRange().createContextualFragment(`<script src="${url}"></script>`).firstChild,
      }[way];
      try {
        const element = make();
        const settled = new Promise((resolve) => {
          element.addEventListener('load', () => resolve('loaded'));
          element.addEventListener('error', () => resolve('refused on loading'));
          setTimeout(() => resolve('never loaded'), 1000);
        });
        document.head.appendChild(element);
        return await settled;
      } catch (error) {
        return `refused: ${error.name}`;
      }
    }, way, url);
  }
  results.ran = await page.evaluate(() => window.planted || 0);
  return results;
}

function assertRefused(results, where) {
  for (const [way, result] of Object.entries(results)) {
    if (way === 'ran') continue;
    assert.notEqual(result, 'loaded', `${where}, ${way}: the planted script loaded`);
  }
  assert.equal(results.ran, 0, `${where}: a planted script ran`);
}

describe('no script but the page\'s own', () => {
  test('opened from disk: not a file beside the site, nor one above it', async () => {
    const { page, log } = await openPage(browser.browser, pathToFileURL(path.join(copy, 'index.html')).href);
    await waitForScreen(page, menu, 'the menu from disk');
    assert.deepEqual(log.errors, []);
    assertRefused(await plant(page, 'evil.js'), 'beside the site');
    assertRefused(await plant(page, '../evil.js'), 'above the site');
    await page.close();
  });

  test('over HTTP: not a script from another origin', async () => {
    const { page, log } = await openPage(browser.browser, server.url);
    await waitForScreen(page, menu, 'the menu');
    assert.deepEqual(log.errors, []);
    assertRefused(await plant(page, `http://127.0.0.1:${elsewhere.address().port}/evil.js`), 'from another origin');
    await page.close();
  });
});
