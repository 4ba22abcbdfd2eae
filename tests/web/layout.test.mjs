// The page's layout in headless Chromium or Firefox: at 400 % zoom and in short, wide
// windows nothing is cut or off the page, the text is readable and the keys are in view or
// one scroll away, in view while the text scrolls where the window is wide.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, serveSite, terminalScreens, typists, waitForScreen } from './support.mjs';

let server;
let browser;
let menu;

before(async () => {
  let reference;
  [server, browser, reference] = await Promise.all([serveSite(), launchBrowser(), terminalScreens([])]);
  menu = reference.screens[0];
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Where the page's boxes stand, in CSS px of the page: what runs past the window's width,
// the keys, and the text view's size.
function measure(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left + scrollX, right: r.right + scrollX, top: r.top + scrollY, bottom: r.bottom + scrollY };
    };
    const wide = [...document.querySelectorAll('main *')]
      .filter((element) => element.getClientRects().length > 0 && !element.closest('.unseen, .xterm-helpers'))
      .filter((element) => { const b = box(element); return b.left < -0.5 || b.right > innerWidth + 0.5; })
      .map((element) => element.id || element.className || element.tagName);
    const keys = [...document.querySelectorAll('#keys button')].map(box);
    const text = document.querySelector('#reading-lines p, #reading-lines h3');
    return {
      width: innerWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth,
      wide, keys, textSize: parseFloat(getComputedStyle(text).fontSize), textShown: text.checkVisibility(),
    };
  });
}

// The keys' boxes in the window as it is scrolled now.
const keysInView = (page) => page.evaluate(() => [...document.querySelectorAll('#keys button')].every((button) => {
  const r = button.getBoundingClientRect();
  return r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;
}));

const windows = [
  { name: '1280x800 at 400 % zoom', viewport: { width: 320, height: 200, deviceScaleFactor: 4 } },
  { name: '400x250', viewport: { width: 400, height: 250 } },
  { name: '480x300, sideways', viewport: { width: 480, height: 300, isMobile: true, hasTouch: true, deviceScaleFactor: 2 }, beside: true },
  { name: '844x390, a phone sideways', viewport: { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }, beside: true },
];

describe('reflows: nothing off the page, the keys at hand', () => {
  for (const window of windows) {
    test(window.name, async () => {
      const { page } = await openPage(browser.browser, server.url, window.viewport);
      await waitForScreen(page, menu, 'the menu');
      // Page b: the longest text the view holds.
      await typists.keyboard.prepare(page);
      await typists.keyboard.press(page, 'b');
      await page.waitForFunction(() => window.shindanPage.parts().length > 3, { polling: 50, timeout: 30000 });
      const shown = await measure(page);
      assert.ok(shown.scrollWidth <= shown.width, `the page is ${shown.scrollWidth} px wide in ${shown.width}`);
      assert.deepEqual(shown.wide, [], 'boxes past the window\'s edges');
      assert.ok(shown.textShown && shown.textSize >= 14, `the text view at ${shown.textSize} px`);
      // Every key within the first two windows' heights: in view, or one scroll away.
      for (const key of shown.keys) assert.ok(key.top >= 0 && key.bottom <= 2 * shown.height, `a key at ${key.top}-${key.bottom}`);
      if (window.beside) {
        assert.equal(await keysInView(page), true, 'the keys in view at the top');
        await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
        await new Promise((resolve) => setTimeout(resolve, 200));
        assert.ok(await page.evaluate(() => scrollY > 0), 'the text scrolls');
        assert.equal(await keysInView(page), true, 'the keys in view with the text scrolled to its end');
      }
      await page.close();
    });
  }
});

// The first screen is drawn by the widget's DOM renderer, the rest by WebGL, whose cells
// fall on whole device pixels: as it takes over the screen may narrow by the rounding,
// a few percent, but not by a column's worth of cells on every row.
describe('the screen keeps its size as the WebGL renderer takes over', () => {
  const phones = {
    'a 360 px phone at 2x': { width: 360, height: 740, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
    'a 390 px phone at 3x': { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 },
    'a desktop window': { width: 1000, height: 800 },
  };
  for (const [name, viewport] of Object.entries(phones)) {
    test(name, async (t) => {
      const { page } = await openPage(browser.browser, server.url, viewport, { webgl: true });
      await waitForScreen(page, menu, 'the menu');
      const width = () => page.evaluate(() => document.querySelector('.xterm-screen').offsetWidth);
      const before = await width();
      const taken = await page.waitForFunction(() => window.shindanPage.state.renderer === 'webgl', { timeout: 20000 })
        .then(() => true, () => false);
      if (!taken) {
        t.skip('no WebGL in this browser here');
      } else {
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
        const after = await width();
        t.diagnostic(`${before} CSS px, then ${after} with WebGL`);
        assert.ok(after >= before * 0.93 && after <= before * 1.07, `the screen went from ${before} to ${after} CSS px wide`);
      }
      await page.close();
    });
  }
});
