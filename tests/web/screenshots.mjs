// Pictures of the page in headless Chromium for the README: the menu, and a verdict
// screen with its age-group table, on a desktop window; the menu on a phone upright and on
// its side, with the screen's text beside the small screen. They show the fonts the
// machine has: install fonts-noto-cjk first (.ci/deps screenshots).
//   node tests/web/screenshots.mjs [folder]      (default doc/screenshots)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, openPage, serveSite, terminalScreens, typists, waitForScreen } from './support.mjs';

const folder = path.resolve(process.argv[2] || path.join(path.dirname(fileURLToPath(import.meta.url)), '../../doc/screenshots'));
const toVerdict = ['a', '2', 'Return', '1', 'Return', '2', 'Return', '1', 'Return', '1', 'Return', '1', 'Return', '1',
  'Return', 'Return', '2'];
const desktop = { width: 1100, height: 760 };
const phone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const phoneOnItsSide = { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

// Reduced motion: a steady cursor and steady blinking cells, so no picture catches them
// between blinks.
const [server, chromium, reference] = await Promise.all([serveSite(), launchBrowser({ reducedMotion: true }),
  terminalScreens(toVerdict)]);
try {
  fs.mkdirSync(folder, { recursive: true });
  const settled = () => new Promise((resolve) => setTimeout(resolve, 500));

  const { page } = await openPage(chromium.browser, server.url, desktop, { webgl: true });
  await waitForScreen(page, reference.screens[0], 'the menu');
  await settled();
  await page.screenshot({ path: path.join(folder, 'web-menu.png') });
  await typists.keyboard.prepare(page);
  for (const [i, key] of toVerdict.entries()) {
    await typists.keyboard.press(page, key);
    await waitForScreen(page, reference.screens[i + 1], `after key ${i + 1}`);
  }
  await settled();
  await page.screenshot({ path: path.join(folder, 'web-verdict.png') });

  for (const [name, viewport] of [['web-phone.png', phone], ['web-phone-landscape.png', phoneOnItsSide]]) {
    const onPhone = await openPage(chromium.browser, server.url, viewport, { webgl: true });
    await waitForScreen(onPhone.page, reference.screens[0], `the menu on ${name}`);
    await settled();
    await onPhone.page.screenshot({ path: path.join(folder, name) });
  }
  console.log(`screenshots in ${folder}: web-menu.png web-verdict.png web-phone.png web-phone-landscape.png`);
} finally {
  await chromium.close();
  await server.close();
}
