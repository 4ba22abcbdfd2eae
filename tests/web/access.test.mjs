// The page for every reader, in headless Chromium or Firefox: what a screen reader gets of
// each screen, axe-core's rules, the text's size on a phone and when zoomed, unbroken frame
// lines, the keys that must arrive (and those that must not), blinking and reduced motion,
// and what the page says of itself, also without scripts.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  browserName, launchBrowser, openPage, readWidget, runState, serveSite, site, terminalScreens, typists,
  waitForQuietWidget, waitForScreen,
} from './support.mjs';

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const toVerdict = ['a', '2', 'Return', '1', 'Return', '2', 'Return', '1', 'Return', '1', 'Return', '1', 'Return', '1',
  'Return', 'Return', '2'];
const phonePortrait = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const phoneLandscape = { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const desktop = { width: 1280, height: 800 };
// 1280x800 at 200 % zoom: half the CSS pixels, each two device pixels.
const desktopZoomed = { width: 640, height: 400, deviceScaleFactor: 2 };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const framePiece = /[\u2500-\u259f]/;

let server;
let browser;
let verdictRun;
let pageBRun;

before(async () => {
  [server, browser, verdictRun, pageBRun] = await Promise.all([
    serveSite(), launchBrowser(), terminalScreens(toVerdict), terminalScreens(['b'])]);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const menu = () => verdictRun.screens[0];

async function start(viewport = desktop, on = browser, options = {}) {
  const opened = await openPage(on.browser, server.url, viewport, options);
  await waitForScreen(opened.page, menu(), 'the menu');
  return opened;
}

async function type(page, keys, screens) {
  await typists.keyboard.prepare(page);
  for (let i = 0; i < keys.length; i++) {
    await typists.keyboard.press(page, keys[i]);
    await waitForScreen(page, screens[i + 1], `after ${keys.slice(0, i + 1).join(' ')}`);
  }
}

// What a screen says: its parts as the page reads them (reading.test.mjs holds them to the
// screen's own text), each run of blanks as one (as a screen reader has it).
const words = (text) => text.replace(/\s+/g, ' ');
async function sayings(page) {
  return (await page.evaluate(() => window.shindanPage.parts())).map((part) => words(part.text).trim());
}

// All the text the accessibility tree holds: Chromium's own tree; Firefox has none to give
// over WebDriver BiDi, so there the page's text outside what is hidden from it.
async function accessibleText(page) {
  if (browserName === 'chromium') {
    const names = [];
    const walk = (node) => {
      if (node.name) names.push(node.name);
      (node.children || []).forEach(walk);
    };
    walk(await page.accessibility.snapshot({ interestingOnly: false }));
    return words(names.join('\n'));
  }
  return page.evaluate(() => {
    const parts = [];
    const walk = (node) => {
      if (node.nodeType === Node.TEXT_NODE) parts.push(node.textContent);
      if (node.nodeType !== Node.ELEMENT_NODE) return;
      if (node.getAttribute('aria-hidden') === 'true' || node.hidden || getComputedStyle(node).display === 'none') return;
      if (node.getAttribute('aria-label')) parts.push(node.getAttribute('aria-label'));
      node.childNodes.forEach(walk);
    };
    walk(document.body);
    return parts.join('\n');
  }).then(words);
}

// Waits until the page's screen reader text holds every part of the screen shown.
async function heardScreen(page) {
  const wanted = await sayings(page);
  assert.ok(wanted.length > 0, 'the screen has parts');
  let text = '';
  for (const deadline = Date.now() + 5000; Date.now() < deadline; await sleep(100)) {
    text = await accessibleText(page);
    if (wanted.every((saying) => text.includes(saying))) break;
  }
  for (const saying of wanted) assert.ok(text.includes(saying), `not heard: ${saying}`);
  assert.doesNotMatch(text, framePiece, 'frame pieces are read out');
  // Read once, in the text view: once heard, the live region keeps nothing, and nothing
  // else on the page (but the keys, which name their choices) repeats the screen.
  await page.waitForFunction(() => document.getElementById('announce').textContent === '', { polling: 100, timeout: 8000 });
  const elsewhere = words(await page.evaluate(() => {
    const copy = document.body.cloneNode(true);
    copy.querySelectorAll('#reading, #keys, [hidden], [aria-hidden="true"], .xterm').forEach((node) => node.remove());
    return copy.textContent;
  }));
  for (const saying of wanted.filter((text) => text.length >= 6)) assert.ok(!elsewhere.includes(saying), `read twice: ${saying}`);
}

// From wherever the run stands: the menu, the closing page, and "m" there.
async function endByClosingPage(page) {
  await typists.keyboard.prepare(page);
  if ((await readWidget(page)).rows[19] !== menu().rows[19]) {
    await typists.keyboard.press(page, 'm');
    await waitForScreen(page, menu(), 'the menu');
  }
  await typists.keyboard.press(page, 'z');
  await waitForQuietWidget(page);
  await typists.keyboard.press(page, 'm');
  await page.waitForFunction(() => window.shindanPage.state.phase === 'ended', { polling: 10 });
}

async function axeViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations'] });
    return results.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

describe('heard: each screen reaches assistive technology as text', () => {
  test('the menu, a question, a verdict, page b and the end notice: their text without frames, and no axe violations', async (t) => {
    const { page } = await start();
    await heardScreen(page);
    assert.deepEqual(await axeViolations(page), [], 'the menu');

    await type(page, ['a'], verdictRun.screens);
    await heardScreen(page);
    assert.deepEqual(await axeViolations(page), [], 'a question');

    await type(page, toVerdict.slice(1), verdictRun.screens.slice(1));
    await heardScreen(page);
    assert.deepEqual(await axeViolations(page), [], 'a verdict');
    await page.close();

    const second = await start();
    await type(second.page, ['b'], pageBRun.screens);
    // The new screen is announced whole, and politely.
    const announced = await second.page.$eval('#announce', (region) => ({ text: region.textContent, live: region.getAttribute('aria-live') }));
    announced.text = words(announced.text);
    assert.equal(announced.live, 'polite');
    for (const saying of await sayings(second.page)) assert.ok(announced.text.includes(saying), `not announced: ${saying}`);
    await heardScreen(second.page);
    assert.deepEqual(await axeViolations(second.page), [], 'page b');

    await endByClosingPage(second.page);
    await second.page.waitForFunction(() => !document.getElementById('again').disabled);
    const heard = await accessibleText(second.page);
    assert.match(heard, /プログラムは終了しました/);
    assert.match(heard, /Start again/);
    assert.deepEqual(await axeViolations(second.page), [], 'the end notice');
    t.diagnostic(`axe-core ${JSON.parse(fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/package.json'))).version}: no violations on the five screens in ${browserName}`);
    await second.page.close();
  });
});

// The size of the text a user reads: the widget's, or where that is too small, the screen's
// text beside it.
function readableSize(page) {
  return page.evaluate(() => {
    const widget = window.shindanPage.terminal.options.fontSize;
    const reading = document.querySelector('#reading-lines p');
    const box = reading && reading.getBoundingClientRect();
    const shown = box && box.width > 1 && box.height > 1;
    return { widget, reading: shown ? parseFloat(getComputedStyle(reading).fontSize) : null };
  });
}

async function steadySize(page) {
  let last = null;
  for (let since = Date.now(); Date.now() - since < 400; await sleep(50)) {
    const now = await page.evaluate(() => window.shindanPage.terminal.options.fontSize);
    if (now !== last) {
      last = now;
      since = Date.now();
    }
  }
  return last;
}

describe('legible: large enough on a phone and when zoomed, the same after any resize', () => {
  test('at least 14 CSS px in portrait, landscape, on a desktop and at 200 % zoom', async (t) => {
    const sizes = {};
    for (const [name, viewport] of Object.entries({ phonePortrait, phoneLandscape, desktop, desktopZoomed })) {
      const { page } = await start(viewport);
      await steadySize(page);
      await sleep(300);
      const size = await readableSize(page);
      const readable = size.widget >= 14 ? size.widget : size.reading;
      sizes[name] = { ...size, readable, device: readable * (viewport.deviceScaleFactor || 1) };
      assert.ok(readable >= 14, `${name}: ${JSON.stringify(size)}`);
      await page.close();
    }
    assert.ok(sizes.desktopZoomed.device > sizes.desktop.device, `zoom makes the text larger: ${JSON.stringify(sizes)}`);
    t.diagnostic(`font sizes in CSS px (${browserName}): ${JSON.stringify(sizes)}`);
  });

  test('the same window size gives the same font size after any resizes', async () => {
    const { page } = await start(desktop);
    const first = await steadySize(page);
    for (const between of [{ width: 800, height: 600 }, { width: 300, height: 300 }]) {
      await page.setViewport(between);
      const there = await steadySize(page);
      assert.ok(there < first, `${between.width}x${between.height} is smaller`);
      await page.setViewport(desktop);
      assert.equal(await steadySize(page), first, `back from ${between.width}x${between.height}`);
    }
    // The notes below scroll rather than make the screen smaller.
    const fitsWindow = await page.evaluate(() => document.getElementById('frame').getBoundingClientRect().bottom <= innerHeight);
    assert.ok(fitsWindow);
    await page.close();
  });
});

describe('continuous frames', () => {
  test("the menu frame's left edge is one unbroken run of cyan pixels", async () => {
    const { page } = await start(desktop, browser, { webgl: true });
    await page.waitForFunction(() => window.shindanPage.state.renderer === 'webgl', { timeout: 10000 });
    const box = await page.$eval('.xterm-screen', (element) => {
      const r = element.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
    const png = await page.screenshot({ clip: box, encoding: 'base64' });
    const blank = await browser.browser.newPage();
    const run = await blank.evaluate(async (data, rowCount, columnCount) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const cellWidth = image.width / columnCount;
      const cellHeight = image.height / rowCount;
      // The edge runs from row 2 to row 22 in the first two columns.
      const top = Math.ceil(cellHeight * 1);
      const bottom = Math.floor(cellHeight * 22) - 1;
      const pixels = context.getImageData(0, 0, Math.ceil(cellWidth * 2), image.height).data;
      const cyan = (x, y) => {
        const i = (y * Math.ceil(cellWidth * 2) + x) * 4;
        return pixels[i] < 100 && pixels[i + 1] > 180 && pixels[i + 2] > 180;
      };
      let best = 0;
      for (let x = 0; x < Math.ceil(cellWidth * 2); x++) {
        let count = 0;
        for (let y = top; y <= bottom; y++) if (cyan(x, y)) count += 1;
        best = Math.max(best, count);
      }
      return { best, rows: bottom - top + 1 };
    }, png, 24, 80);
    await blank.close();
    assert.equal(run.best, run.rows, `the longest cyan column covers ${run.best} of ${run.rows} pixel rows`);
    await page.close();
  });
});

describe('every key arrives, and only those meant', () => {
  test('a key typed with the focus on the page goes to the program', async () => {
    const { page } = await start();
    await page.evaluate(() => document.activeElement.blur());
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    await page.keyboard.press('b');
    await waitForScreen(page, pageBRun.screens[1], 'page b typed on the page');
    await page.close();
  });

  test('Tab and Shift-Tab move the focus between the widget and the touch keys', async () => {
    const { page } = await start();
    await typists.keyboard.prepare(page);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('#keys') !== null), true);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')), true);
    assert.deepEqual((await runState(page)).phase, 'running');
    await page.close();
  });

  test('Ctrl-C with text selected copies, and the run goes on', async () => {
    const { page } = await start();
    await typists.keyboard.prepare(page);
    await page.evaluate(() => window.shindanPage.terminal.selectAll());
    await typists.keyboard.press(page, 'Ctrl-C');
    await sleep(500);
    assert.equal((await runState(page)).phase, 'running');
    await page.evaluate(() => window.shindanPage.terminal.clearSelection());
    await typists.keyboard.press(page, 'b');
    await waitForScreen(page, pageBRun.screens[1], 'page b after the copy');
    await page.close();
  });

  test('Return right after the end does not start again; the touch keys rest until then', async () => {
    const { page } = await start();
    await endByClosingPage(page);
    await page.keyboard.press('Enter');
    await sleep(800);
    assert.equal((await runState(page)).runs, 1);
    assert.equal(await page.$eval('#ended', (element) => element.hidden), false);
    assert.deepEqual(await page.$$eval('#keys button', (buttons) => buttons.filter((b) => !b.disabled).length), 0);
    await page.keyboard.press('Enter');
    await waitForScreen(page, menu(), 'the menu of the second run');
    assert.equal((await runState(page)).runs, 2);
    assert.deepEqual(await page.$$eval('#keys button', (buttons) => buttons.filter((b) => b.disabled).length), 0);
    await page.close();
  });
});

const running = (page) => page.evaluate(() => document.getAnimations()
  .filter((animation) => animation.playState === 'running').map((animation) => animation.animationName || 'transition'));

describe('blinking, and reduced motion', () => {
  test("the menu's blinking item blinks", async () => {
    // A phone's screen, where cells fall between device pixels.
    const { page } = await start({ width: 390, height: 844, deviceScaleFactor: 3 }, browser, { webgl: true });
    await sleep(300);
    assert.ok((await running(page)).includes('blink'));
    // A box over each blinking word: "a" and "自己診断".
    assert.equal(await page.$$eval('.blink-layer .blink', (boxes) => boxes.length), 2);
    // In the off half nothing of the words shows, not a sliver of a glyph's edge: held
    // there, the row's pixels from the first box's left to the last one's right are black.
    await page.evaluate(() => document.getAnimations().forEach((animation) => {
      animation.pause();
      animation.currentTime = 800;
    }));
    await sleep(200);
    const area = await page.evaluate(() => {
      const boxes = [...document.querySelectorAll('.blink-layer .blink')].map((box) => box.getBoundingClientRect());
      const left = Math.min(...boxes.map((b) => b.left));
      const right = Math.max(...boxes.map((b) => b.right));
      return { x: left, y: boxes[0].top, width: right - left, height: boxes[0].height };
    });
    const png = await page.screenshot({ clip: area, encoding: 'base64' });
    // Read in a page of its own: this one's policy admits no image.
    const blank = await browser.browser.newPage();
    const lit = await blank.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, image.width, image.height).data;
      let count = 0;
      for (let i = 0; i < pixels.length; i += 4) if (Math.max(pixels[i], pixels[i + 1], pixels[i + 2]) > 48) count += 1;
      return count;
    }, png);
    await blank.close();
    assert.equal(lit, 0, `${lit} pixels of the blinking words show in the off half`);
    await page.close();
  });

  test('under reduced motion nothing blinks and the bell is a steady outline', async () => {
    const still = await launchBrowser({ reducedMotion: true });
    try {
      const { page } = await start(desktop, still);
      await sleep(300);
      assert.deepEqual(await running(page), []);
      assert.equal(await page.evaluate(() => window.shindanPage.terminal.options.cursorBlink), false);
      await page.evaluate(() => {
        window.bells = [];
        const frame = document.getElementById('frame');
        new MutationObserver(() => window.bells.push(frame.className))
          .observe(frame, { attributes: true, attributeFilter: ['class'] });
      });
      await type(page, ['a'], verdictRun.screens);  // the first question rings the bell
      assert.ok((await page.evaluate(() => window.bells)).some((names) => names.split(' ').includes('bell-steady')));
      assert.deepEqual(await running(page), []);
      await page.close();
    } finally {
      await still.close();
    }
  });
});

describe('the page says what it is, also without scripts', () => {
  test('without scripts it says so in both languages', async () => {
    const bare = await launchBrowser({ noScript: true });
    try {
      const { page } = await openPage(bare.browser, server.url);
      const text = await page.evaluate(() => document.body.innerText);
      assert.match(text, /JavaScript がないと動きません/);
      assert.match(text, /This page needs JavaScript/);
      await page.close();
    } finally {
      await bare.close();
    }
  });

  test('no script names a source map it does not have', () => {
    for (const name of fs.readdirSync(site).filter((file) => /\.(js|css)$/.test(file))) {
      const text = fs.readFileSync(path.join(site, name), 'utf8');
      const map = /sourceMappingURL=([^\s*]+)/.exec(text);
      assert.ok(!map || fs.existsSync(path.join(site, map[1])), `${name} names ${map?.[1]}`);
    }
  });

  test('the heading, the hint, the disclaimer and the note are on the page', async () => {
    const { page } = await start(phonePortrait);
    const text = await page.evaluate(() => document.body.innerText);
    assert.ok(await page.$eval('h1', (heading) => heading.getBoundingClientRect().height > 0));
    assert.match(text, /キーボードか、このページのボタンで入力してください。/);
    assert.match(text, /医師の診断ではありません \/ Not a medical diagnosis\./);
    // Each English half is marked as English.
    const unmarked = await page.evaluate(() => [...document.querySelectorAll('h1, #hint, #disclaimer, #loading, #again, #keys-name, #reading-title')]
      .filter((element) => !element.querySelector('[lang="en"]')).map((element) => element.id || element.tagName));
    assert.deepEqual(unmarked, []);
    assert.ok(text.includes('このプログラムはすべてこのページの中で動きます。入力した内容はどこにも送られず、何も保存されません。'));
    await page.close();
  });
});
