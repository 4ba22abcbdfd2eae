// The page as Orca speaks it, in Chromium or Firefox (SHINDAN_BROWSER): the menu, a
// question, a Return confirmation, question 5, the age-group screen and a reference page,
// each heard once, in reading order, every part whole. What each screen's parts are comes
// from the same page in headless Chromium, typed the same keys.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { underOrca, whyNoOrca } from './orca.mjs';
import { browserName, launchBrowser, openPage, serveSite, typists } from './support.mjs';

// The keys, with the screens to listen for after them.
const path = [
  { key: null, name: 'the menu' },
  { key: 'a', name: 'question 1' },
  { key: '2', name: 'a Return confirmation' },
  ...['Return', '2', 'Return', '2', 'Return', '2'].map((key) => ({ key })),
  { key: 'Return', name: 'question 5' },
  ...['0', 'Return', '0', 'Return'].map((key) => ({ key })),
  { key: '0', name: 'the score' },
  { key: 'Return', name: 'the score\'s message' },
  { key: 'Return', name: 'the verdict and the age-group question' },
  { key: '2', name: 'the age table' },
  { key: 'w' },
  { key: 'b', name: 'page b' },
];
const skip = whyNoOrca(browserName);

let server;
let headless;
let expected;

before(async () => {
  if (skip) return;
  [server, headless] = await Promise.all([serveSite(), launchBrowser()]);
  // What each screen along the path adds, as the page reads it.
  const { page } = await openPage(headless.browser, server.url);
  await page.waitForFunction(() => window.shindanPage.state.waits > 0, { polling: 50, timeout: 30000 });
  await typists.keyboard.prepare(page);
  expected = [];
  for (const step of path) {
    if (step.key) {
      const waits = await page.evaluate(() => window.shindanPage.state.waits);
      await typists.keyboard.press(page, step.key);
      await page.waitForFunction((count) => window.shindanPage.state.waits > count, { polling: 20, timeout: 30000 }, waits);
    }
    expected.push(await page.evaluate(() => window.shindanPage.heard()));
  }
  await page.close();
});

after(async () => {
  await headless?.close();
  await server?.close();
});

const spoken = (part) => (part.kind === 'choice' ? `${part.key} ${part.text}` : part.text);

describe(`Orca in ${browserName}`, () => {
  test('each screen heard once, in reading order, whole', { skip: skip || false }, async (t) => {
    try {
      await listen(t);
    } catch (error) {
      if (!error.orcaStuck) throw error;
      // Once more with a fresh Orca, when the first got stuck in its own speech.
      t.diagnostic(`Orca got stuck speaking (${error.message.split('\n')[0]}); once more with a fresh one`);
      await listen(t);
    }
  });
});

// One session under Orca along the path, each screen checked as it comes.
async function listen(t) {
  const orca = await underOrca(browserName, server.url);
  try {
    let from = 0;
    for (let i = 0; i < path.length; i++) {
      const step = path[i];
      const parts = expected[i].map(spoken);
      if (step.key) {
        from = orca.speech.mark();
        await orca.press(step.key);
      }
      const last = parts.at(-1);
      let said = await orca.speech.after(from, (since) => since.some((u) => u.text.includes(last)),
        `${step.name || `the screen after ${step.key}`} (${last})`, { expected: last });
      // The first screen as the page loaded, not the keys' names on the way into the widget.
      if (!step.key) said = said.slice(0, orca.loaded);
      if (step.name) t.diagnostic(`${step.name}: ${said.map((u) => `「${u}」`).join(' ')}`);
      // Every part within one utterance, each after the one before.
      const heard = said.join('\n');
      let at = 0;
      for (const part of parts) {
        const found = heard.indexOf(part, at);
        assert.ok(found >= 0, `${step.name || step.key}: "${part}" not heard whole, after what came before it:\n${heard}`);
        at = found + part.length;
      }
      // Heard once: no part twice.
      for (const part of parts.filter((text) => text.length >= 6)) {
        const times = said.join('\n').split(part).length - 1;
        assert.equal(times, 1, `${step.name || step.key}: "${part}" heard ${times} times`);
      }
    }
  } finally {
    await orca.close();
  }
}
