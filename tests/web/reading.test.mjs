// The page as it is read, in headless Chromium or Firefox: every distinct screen as its
// parts (title, whole paragraphs, one choice a line, the prompt), each key named by what it
// does, one announcement a screen, a refused key said once, and the keys the browser keeps.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, readWidget, runState, serveSite, terminalScreens, typists, waitForScreen } from './support.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

async function start(viewport = { width: 1280, height: 800 }) {
  const opened = await openPage(browser.browser, server.url, viewport);
  await waitForScreen(opened.page, menu, 'the menu');
  await typists.keyboard.prepare(opened.page);
  return opened.page;
}

// Presses a key and waits until the program waits for the next one (a note with keys).
async function press(page, key) {
  const before = await page.evaluate(() => window.shindanPage.state.waits);
  await typists.keyboard.press(page, key);
  await page.waitForFunction((count) => window.shindanPage.state.waits > count || window.shindanPage.state.phase === 'ended',
    { polling: 20, timeout: 30000 }, before);
  // The note comes before the widget has drawn the bytes sent with it.
  await page.evaluate(() => new Promise((resolve) => window.shindanPage.terminal.write('', resolve)));
}

const parts = (page) => page.evaluate(() => window.shindanPage.parts());
const shape = (shown) => shown.map((part) => (part.kind === 'choice' ? `choice:${part.key}` : part.kind)).join(' ');

// The letters and numbers of a text (kana, kanji, digits, Latin letters), punctuation and
// blanks left out: what the parts must hold between them, neither lost nor twice.
const letters = (text) => [...text.normalize('NFKC')].filter((c) => /[\p{L}\p{N}]/u.test(c) && c !== '♂').sort().join('');
const partLetters = (shown) => letters(shown.map((part) => (part.kind === 'choice' ? part.key + part.text : part.text)).join(''));
const cellLetters = (screen) => letters(screen.rows.join(''));
const sentenceEnd = /[。？！）」］\]･]$/;

// Every distinct screen, reached in one run one after another: the keys that lead to it from
// the screen before, its parts' kinds in reading order, and the key the program echoed on
// it (which no part reads).
const answers = (digits) => digits.split('').flatMap((digit, i) => (i === 0 ? [digit] : ['Return', digit]));
const question = (choices, more = '') => `text ${choices} ${more}prompt`.replace(/ +/g, ' ');
const up = 'choice:3 choice:2 choice:1 choice:0';
const down = 'choice:0 choice:1 choice:2 choice:3';
const verdict = (texts, table) => `title title text ${texts} title line line choice:1 choice:2 choice:3 line title ${table} prompt`;
const short = 'line line line';
const long = 'line line line line line';
const screens = [
  { name: 'the menu', keys: [], shape: 'title line choice:a title choice:b choice:c choice:d choice:z line line' },
  { name: 'question 1', keys: ['a'], shape: question(`text ${up}`) },
  { name: 'a Return confirmation', keys: ['2'], shape: `${question(`text ${up}`)} prompt`, echo: '2' },
  { name: 'question 2', keys: ['Return'], shape: question(up) },
  { name: 'question 3', keys: ['2', 'Return'], shape: question(up, 'text ') },
  { name: 'question 4', keys: ['2', 'Return'], shape: question(down) },
  { name: 'question 5', keys: ['2', 'Return'], shape: question(down) },
  { name: 'question 6', keys: ['2', 'Return'], shape: question(down) },
  { name: 'question 7', keys: ['2', 'Return'], shape: `title ${question(down)}` },
  { name: 'the score, 13', keys: ['1'], shape: 'text text prompt' },
  { name: 'the score with its message', keys: ['Return'], shape: 'text text prompt text prompt' },
  { name: 'functional, age group 1', keys: ['Return', '1'], shape: verdict('text', short), echo: '1' },
  { name: 'abnormal, age group 3', keys: ['w', 'a', ...answers('0000000'), 'Return', '3'], shape: verdict('text', long), echo: '3' },
  { name: 'intermediate, age group 2', keys: ['w', 'a', ...answers('1111111'), 'Return', '2'], shape: verdict('text', long), echo: '2' },
  { name: 'below normal, age group 1', keys: ['w', 'a', ...answers('2221111'), 'Return', '1'], shape: verdict('text', short), echo: '1' },
  { name: 'normal, age group 2', keys: ['w', 'a', ...answers('3333333'), 'Return', '2'], shape: verdict('text text', long), echo: '2' },
  { name: 'page b', keys: ['w', 'b'], shape: 'title text text text prompt' },
  { name: 'page c', keys: ['m', 'c'], shape: 'title text text prompt' },
  { name: 'page d', keys: ['m', 'd'], shape: 'title text text prompt' },
  { name: 'the closing page', keys: ['m', 'z'], shape: 'text text text prompt' },
];

describe('read: every screen as its parts, in reading order and whole', () => {
  test('each distinct screen', async (t) => {
    const page = await start();
    for (const screen of screens) {
      await t.test(screen.name, async () => {
        for (const key of screen.keys) await press(page, key);
        const shown = await parts(page);
        assert.equal(shape(shown), screen.shape, JSON.stringify(shown, null, 1));
        // Nothing of the screen's text is lost or read twice.
        const cells = await readWidget(page);
        const drawn = cellLetters(cells).replace(screen.echo ? letters(screen.echo) : '', '');
        assert.equal(partLetters(shown), drawn, 'the parts hold what the screen shows');
        // No part ends inside a word: a paragraph drawn on several rows ends a sentence, and
        // one that does not end a sentence is not followed by more text of its colour.
        shown.forEach((part, i) => {
          assert.doesNotMatch(part.text, /\s{2}|^\s|\s$/, `blanks in "${part.text}"`);
          if (part.kind !== 'text') return;
          if (part.rows > 1) assert.match(part.text, sentenceEnd, `a paragraph cut short: "${part.text}"`);
          const next = shown[i + 1];
          if (!sentenceEnd.test(part.text) && next) {
            assert.ok(!(next.kind === 'text' && next.colour === part.colour), `"${part.text}" runs on in "${next.text}"`);
          }
        });
      });
    }
    await page.close();
  });
});

const keyName = (page, key) => page.$eval(`#keys button[data-key="${key}"]`, (button) => ({
  name: button.textContent.replace(/\s+/g, ' ').trim(),
  off: button.getAttribute('aria-disabled') === 'true',
}));

describe('named: each touch key says what it does on the screen shown', () => {
  test('the menu, question 5, a confirmation, the age groups, w and m', async () => {
    const page = await start();
    const menuParts = await parts(page);
    const choice = (shown, key) => shown.find((part) => part.kind === 'choice' && part.key === key).text;
    assert.deepEqual(await keyName(page, 'a'), { name: `a ${choice(menuParts, 'a')}`, off: false });
    assert.equal((await keyName(page, '2')).off, true);

    for (const key of ['a', ...answers('2222'), 'Return']) await press(page, key);
    const fifth = await parts(page);
    for (const key of ['0', '1', '2', '3']) {
      const named = await keyName(page, key);
      assert.deepEqual(named, { name: `${key} ${choice(fifth, key)}`, off: false });
    }
    // The whole choice, its bracketed half-width part included.
    assert.match(choice(fifth, '2'), /\(.+\).+/);

    await press(page, '1');
    assert.deepEqual(await keyName(page, 'Return'), { name: 'Return 次へ / go on', off: false });
    for (const key of ['0', '1', '2', '3', 'a']) assert.equal((await keyName(page, key)).off, true, `${key} at a confirmation`);
    await page.close();

    const verdictPage = await start();
    for (const key of ['a', ...answers('0000000'), 'Return']) await press(verdictPage, key);
    const age = await parts(verdictPage);
    for (const key of ['1', '2', '3']) {
      assert.deepEqual(await keyName(verdictPage, key), { name: `${key} ${choice(age, key)}`, off: false });
    }
    await press(verdictPage, '2');
    assert.deepEqual(await keyName(verdictPage, 'w'), { name: 'w メニューに戻る / back to the menu', off: false });
    await verdictPage.close();

    const reading = await start();
    await press(reading, 'b');
    assert.deepEqual(await keyName(reading, 'm'), { name: 'm メニューに戻る / back to the menu', off: false });
    await press(reading, 'm');
    await press(reading, 'z');
    assert.deepEqual(await keyName(reading, 'm'), { name: 'm プログラムを終了する / end the program', off: false });
    await reading.close();
  });
});

describe('by keyboard alone', () => {
  test('Tab to a key, Enter, Enter: the answer is taken, the run goes on', async () => {
    const page = await start();
    await press(page, 'a');
    // From the widget to the first key, then on to key 2.
    for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), '2');
    const waits = await page.evaluate(() => window.shindanPage.state.waits);
    await page.keyboard.press('Enter');
    await page.waitForFunction((count) => window.shindanPage.state.waits > count, { polling: 20 }, waits);
    assert.equal((await parts(page)).at(-1).kind, 'prompt', 'the confirmation asks for Return');
    await page.keyboard.press('Enter');
    await sleep(500);
    assert.equal((await runState(page)).phase, 'running', 'a second Enter on key 2 does not end the run');
    // On to Return, and Enter.
    for (let i = 0; i < 9; i++) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key), 'Return');
    const question1 = (await parts(page))[0].text;
    await page.keyboard.press('Enter');
    await page.waitForFunction((first) => window.shindanPage.parts()[0]?.text !== first && window.shindanPage.parts().length > 2,
      { polling: 20, timeout: 10000 }, question1);
    await page.close();
  });
});

describe('heard: one announcement a screen', () => {
  // The last announcement: each is one paragraph of its own in the region.
  const announced = (page) => page.$eval('#announce', (region) => (region.lastElementChild?.textContent || '').replace(/\s+/g, ' ').trim());
  const paragraphs = (page) => page.$eval('#announce', (region) => region.children.length);

  test('a new screen whole, then only what a screen built on it adds, then nothing left to read twice', async () => {
    const page = await start();
    await page.waitForFunction(() => document.getElementById('announce').children.length === 0, { polling: 100, timeout: 8000 });
    await press(page, 'a');
    const first = await parts(page);
    const said = await announced(page);
    assert.equal(await paragraphs(page), 1, 'one paragraph');
    // In reading order: each part after the one before.
    let from = 0;
    for (const part of first) {
      const at = said.indexOf(part.text, from);
      assert.ok(at >= from, `"${part.text}" not in order in "${said}"`);
      from = at + part.text.length;
    }
    await press(page, '2');
    const added = (await parts(page)).at(-1).text;
    assert.equal(await announced(page), added);
    assert.equal(await paragraphs(page), 2, 'one paragraph more');
    // Once heard, the region is empty: browse mode meets the screen once, in the text view.
    await page.waitForFunction(() => document.getElementById('announce').textContent === '', { polling: 100, timeout: 8000 });
    await page.close();
  });

  test('a refused key is said once, politely, with the bell', async () => {
    const page = await start();
    await sleep(300);
    await press(page, 'x');
    assert.equal(await page.$eval('#announce', (region) => region.getAttribute('aria-live')), 'polite');
    assert.equal(await announced(page), '入力が違います。 / Not a key for this screen.');
    await press(page, 'b');
    assert.doesNotMatch(await announced(page), /入力が違います/);
    await press(page, 'q');
    // A page drawn again after a wrong key: the refusal, and nothing of the page again.
    assert.equal(await announced(page), '入力が違います。 / Not a key for this screen.');
    await page.close();
  });
});

describe("the browser's keys stay the browser's", () => {
  test('F5, Ctrl-R, F11, F12, Ctrl-+, Ctrl--, Ctrl-0, Ctrl-W, Ctrl-T never reach the program', async () => {
    const page = await start();
    await press(page, 'a');
    // Nothing reloads or closes here: the widget is asked what it would do with each key.
    const taken = await page.evaluate(() => {
      const textarea = document.querySelector('.xterm-helper-textarea');
      const sent = [];
      const listener = window.shindanPage.terminal.onData((data) => sent.push(data));
      const keys = [['F5', 116, {}], ['r', 82, { ctrlKey: true }], ['F11', 122, {}], ['F12', 123, {}],
        ['+', 187, { ctrlKey: true, shiftKey: true }], ['-', 189, { ctrlKey: true }], ['0', 48, { ctrlKey: true }],
        ['w', 87, { ctrlKey: true }], ['t', 84, { ctrlKey: true }]];
      const left = keys.filter(([key, code, modifiers]) => {
        const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers });
        // The widget reads the key's code, which a script's event has only when given it.
        Object.defineProperty(event, 'keyCode', { get: () => code });
        Object.defineProperty(event, 'which', { get: () => code });
        textarea.dispatchEvent(event);
        return !event.defaultPrevented;
      }).map(([key]) => key);
      listener.dispose();
      return { sent, left };
    });
    assert.deepEqual(taken.sent, [], 'no key went to the program');
    assert.equal(taken.left.length, 9, `the browser keeps its default for each: ${taken.left}`);
    assert.equal((await parts(page))[0].kind, 'text', 'still at the question');
    await page.close();
  });
});
