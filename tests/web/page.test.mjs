// The page in headless Chromium or Firefox against the program on a terminal: the same keys
// must give the same screens, cell for cell in their colours and attributes, with the cursor
// in the same place; the page must send nothing after it has loaded but the widget's
// renderer, keep nothing, and start again after any ending.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import {
  binary, describeDifference, launchBrowser, openPage, readWidget, runState, sameScreen, serveSite, site,
  terminalScreens, typists, waitForQuietWidget, waitForScreen,
} from './support.mjs';

// The self-diagnosis with answers 2 1 2 1 1 1 1 (score 9: a preliminary message, a second
// confirmation, then a verdict), the age group 2, back to the menu; then a reference page
// and back.
const session = ['a', '2', 'Return', '1', 'Return', '2', 'Return', '1', 'Return', '1', 'Return', '1', 'Return', '1',
  'Return', 'Return', '2', 'w', 'b', 'm'];

// The ways a run ends, each with the keys that get there. Every way out leaves the
// farewell: the program writes it on its own endings, the page's terminal on the break,
// where the cursor then stands at the start of the row below the menu's frame.
const endings = [
  { name: 'the closing page, m', keys: ['z', 'm'], byBreak: false },
  { name: 'a wrong key at a Return confirmation', keys: ['a', '2', 'x'], byBreak: false },
  { name: 'Ctrl-C on the menu', keys: ['Ctrl-C'], byBreak: true, farewellCursor: [0, 23] },
];

const phone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };

let server;
let chromium;
let reference;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no site in ${site}: build it with emcmake (README)`);
  assert.ok(fs.existsSync(binary), `no program in ${binary}: build it with cmake (README)`);
  [server, chromium, reference] = await Promise.all([serveSite(), launchBrowser(), terminalScreens(session)]);
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

async function start(viewport) {
  const opened = await openPage(chromium.browser, server.url, viewport);
  await waitForScreen(opened.page, reference.screens[0], 'the menu');
  return opened;
}

// Types the keys, comparing the page with each of the terminal's screens in turn.
async function typeSession(page, typist, keys, screens) {
  await typist.prepare(page);
  for (let i = 0; i < keys.length; i++) {
    await typist.press(page, keys[i]);
    await waitForScreen(page, screens[i + 1], `after key ${i + 1} (${keys.slice(0, i + 1).join(' ')})`);
  }
}

describe('the page shows what the terminal shows', () => {
  for (const [typist, on, viewport] of [['keyboard', 'the keyboard', undefined], ['touch', 'the touch keys of a phone', phone]]) {
    test(`the self-diagnosis and a reference page, typed on ${on}`, async () => {
      const { page, log } = await start(viewport);
      await typeSession(page, typists[typist], session, reference.screens);
      const last = await waitForQuietWidget(page);
      assert.ok(sameScreen(last, reference.screens.at(-1)), describeDifference(last, reference.screens.at(-1)));
      assert.deepEqual(log.errors, []);
      assert.equal((await runState(page)).phase, 'running');
      await page.close();
    });
  }

  test('the bell flashes the frame for a moment', async () => {
    const { page } = await start();
    await page.evaluate(() => {
      window.flashes = 0;
      const frame = document.getElementById('frame');
      new MutationObserver(() => { if (frame.classList.contains('bell')) window.flashes += 1; })
        .observe(frame, { attributes: true, attributeFilter: ['class'] });
    });
    await typists.keyboard.prepare(page);
    await typists.keyboard.press(page, 'a');  // the first question rings the bell
    await waitForScreen(page, reference.screens[1], 'the first question');
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.evaluate(() => window.flashes), 1);
    assert.equal(await page.$eval('#frame', (frame) => frame.classList.contains('bell')), false);
    await page.close();
  });

  test('the first screen comes soon after the page has loaded', async (t) => {
    const { page, log } = await openPage(chromium.browser, server.url);
    // In the page's own clock: the load event, the first output, the menu complete.
    const times = await page.evaluate((menu) => new Promise((resolve, reject) => {
      const buffer = window.shindanPage.terminal.buffer.active;
      const row = (y) => buffer.getLine(buffer.baseY + y).translateToString(true);
      let firstCell = null;
      const started = performance.now();
      const look = () => {
        const rows = menu.rows.map((_, y) => row(y));
        if (firstCell === null && rows.some((text) => text.trim() !== '')) firstCell = performance.now();
        if (rows.every((text, y) => text.trimEnd() === menu.rows[y])) {
          resolve({ load: performance.getEntriesByType('navigation')[0].loadEventEnd, firstCell, menu: performance.now() });
        } else if (performance.now() - started > 20000) {
          reject(new Error('no menu'));
        } else {
          setTimeout(look, 2);
        }
      };
      look();
    }), reference.screens[0]);
    t.diagnostic(`load event ${Math.round(times.load)} ms after navigation; after it the first output in ` +
      `${Math.round(times.firstCell - times.load)} ms, the whole menu in ${Math.round(times.menu - times.load)} ms`);
    assert.ok(times.menu - times.load < 10000);
    assert.deepEqual(log.errors, []);
    await page.close();
  });

  test('the page works opened from disk', async () => {
    const { page, log } = await openPage(chromium.browser, pathToFileURL(path.join(site, 'index.html')).href);
    await waitForScreen(page, reference.screens[0], 'the menu from disk');
    await typists.keyboard.prepare(page);
    await typists.keyboard.press(page, 'b');
    await waitForScreen(page, reference.screens[session.indexOf('b') + 1], 'the reference page from disk');
    assert.deepEqual(log.errors, []);
    await page.close();
  });
});

describe('every ending is told, and the page starts again', () => {
  for (const ending of endings) {
    test(ending.name, async () => {
      const [terminal, { page, log }] = await Promise.all([terminalScreens(ending.keys, { ends: true }), start()]);
      assert.equal(terminal.exitStatus, 0, 'the program on the terminal ended with status 0');
      const screens = terminal.screens.slice();
      if (ending.farewellCursor) screens[screens.length - 1] = { ...screens.at(-1), cursor: ending.farewellCursor };
      await typeSession(page, typists.keyboard, ending.keys, screens);
      const state = await runState(page);
      assert.deepEqual({ phase: state.phase, status: state.status, byBreak: state.byBreak },
        { phase: 'ended', status: 0, byBreak: ending.byBreak });
      // The program runs on no more: the screen stays as the terminal's last one.
      const last = await waitForQuietWidget(page);
      assert.ok(sameScreen(last, screens.at(-1)), describeDifference(last, screens.at(-1)));
      const notice = await page.$eval('#ended', (element) => ({ hidden: element.hidden, text: element.textContent }));
      assert.equal(notice.hidden, false);
      assert.match(notice.text, ending.byBreak ? /Ctrl-C/ : /ended/);
      assert.match(notice.text, /Start again/);

      await page.click('#again');
      await waitForScreen(page, reference.screens[0], 'the menu of the second run');
      assert.equal((await runState(page)).runs, 2);
      assert.equal(await page.$eval('#ended', (element) => element.hidden), true);
      await typists.keyboard.prepare(page);
      await typists.keyboard.press(page, 'b');
      await waitForScreen(page, reference.screens[session.indexOf('b') + 1], 'a reference page in the second run');
      assert.deepEqual(log.errors, []);
      await page.close();
    });
  }

  // The widget failing under the program stands in for any failure inside a run: the
  // program is stopped there, and the reader must be told and be able to start again.
  test('a run stopped inside the program is told, and the page starts again', async () => {
    const { page, log } = await start();
    await page.evaluate(() => {
      window.shindanPage.terminal.write = () => { throw new Error('the widget failed (planted by the test)'); };
    });
    await typists.keyboard.prepare(page);
    await typists.keyboard.press(page, 'b');
    await page.waitForFunction(() => window.shindanPage.state.phase === 'ended', { timeout: 5000 });
    const notice = await page.$eval('#ended', (element) => ({ hidden: element.hidden, text: element.textContent }));
    assert.equal(notice.hidden, false);
    assert.match(notice.text, /internal error/);
    assert.ok(log.errors.some((error) => /planted by the test/.test(error)), `the planted failure: ${log.errors}`);

    await page.evaluate(() => { delete window.shindanPage.terminal.write; });
    await page.waitForFunction(() => !document.getElementById('again').disabled, { timeout: 5000 });
    await page.click('#again');
    await waitForScreen(page, reference.screens[0], 'the menu of the second run');
    await typists.keyboard.prepare(page);
    await typists.keyboard.press(page, 'b');
    await waitForScreen(page, reference.screens[session.indexOf('b') + 1], 'a reference page in the second run');
    await page.close();
  });

  test('Ctrl-C while a page is being typed stops it there', async () => {
    const { page } = await start();
    await typists.keyboard.prepare(page);
    await typists.keyboard.press(page, 'b');
    await new Promise((resolve) => setTimeout(resolve, 300));
    await typists.keyboard.press(page, 'Ctrl-C');
    await page.waitForFunction(() => window.shindanPage.state.phase === 'ended', { timeout: 5000 });
    const state = await runState(page);
    assert.deepEqual([state.status, state.byBreak], [0, true]);
    // What the program wrote until then, the farewell last, as the widget shows it.
    await page.evaluate(() => new Promise((resolve) => window.shindanPage.terminal.write('', resolve)));
    const stopped = await readWidget(page);
    const pageB = reference.screens[session.indexOf('b') + 1];
    assert.notDeepEqual(stopped.rows, pageB.rows, 'the page was still being typed');
    assert.deepEqual(stopped.cursor, [0, 23], 'the farewell put the cursor below the frame');
    const later = await waitForQuietWidget(page);
    assert.ok(sameScreen(later, stopped), describeDifference(later, stopped));
    await page.close();
  });
});

describe('nothing leaves the page and nothing is kept', () => {
  test('only the site, and after the load only the renderer; no cookie, no storage', async () => {
    const served = server.requests.length;
    const { page, log } = await start();
    await typeSession(page, typists.keyboard, session.slice(0, 3), reference.screens);
    const fromServer = server.requests.slice(served);
    assert.deepEqual(fromServer.map((request) => request.url).sort(), ['/', '/addon-webgl.js', '/shindan.wasm', '/xterm.js']);
    // The widget's renderer is asked for once the first screen is typed: the last request.
    const renderer = fromServer.find((request) => request.url === '/addon-webgl.js');
    assert.deepEqual(fromServer.filter((request) => request.at > log.loadedAt && request !== renderer), []);
    assert.deepEqual(fromServer.filter((request) => request.at > renderer.at), []);
    // (The browser may tell of the renderer's own request after the server has had it.)
    assert.deepEqual(log.requests.filter((request) => request.at > renderer.at && !request.url.endsWith('/addon-webgl.js')), []);
    assert.ok(log.requests.every((request) => request.url.startsWith(server.url)), JSON.stringify(log.requests));

    const kept = await page.evaluate(async () => ({
      cookie: document.cookie,
      local: localStorage.length,
      session: sessionStorage.length,
      databases: (await indexedDB.databases()).length,
      caches: (await caches.keys()).length,
    }));
    assert.deepEqual(kept, { cookie: '', local: 0, session: 0, databases: 0, caches: 0 });
    assert.deepEqual(await page.cookies(), []);
    assert.deepEqual(log.errors, []);
    await page.close();
  });

  test('the page may not reach out even if it tried', async () => {
    const before = server.requests.length;
    const { page, log } = await start();
    // Once the page has asked for the widget's renderer, its last file, when it is idle.
    for (const deadline = Date.now() + 10000; Date.now() < deadline;) {
      if (server.requests.slice(before).some((request) => request.url === '/addon-webgl.js')) break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const served = server.requests.length;
    const attempts = await page.evaluate(async () => {
      const outcome = async (attempt) => {
        try {
          await attempt();
          return 'went';
        } catch {
          return 'refused';
        }
      };
      return {
        fetch: await outcome(() => fetch('index.html')),
        image: await outcome(() => new Promise((resolve, reject) => {
          const image = new Image();
          image.onload = resolve;
          image.onerror = reject;
          image.src = 'index.html';
        })),
        script: await outcome(() => new Promise((resolve, reject) => {
          const script = document.createElement('script');
          script.onload = resolve;
          script.onerror = reject;
          script.src = 'https://127.0.0.1:9/elsewhere.js';
          document.head.append(script);
        })),
      };
    });
    assert.deepEqual(attempts, { fetch: 'refused', image: 'refused', script: 'refused' });
    assert.equal(server.requests.length, served);
    // Firefox reports a refusal a moment after the attempt has failed.
    for (const deadline = Date.now() + 3000; log.errors.length < 3 && Date.now() < deadline;) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.ok(log.errors.length >= 3, 'each refusal is reported by the browser');
    await page.close();
  });
});
