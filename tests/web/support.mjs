// What the browser tests stand on: the site served from 127.0.0.1 with a log of every
// request, headless Chromium or Firefox (SHINDAN_BROWSER), the page's screen read from the
// widget's buffer, and the same program on a real terminal (tmux, 80x24, UTF-8) to compare
// it with.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const repository = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = path.resolve(process.env.SHINDAN_SITE || path.join(repository, 'build-web/site'));
export const binary = path.resolve(process.env.SHINDAN_BINARY || path.join(repository, 'build/shindan'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const firefox = process.env.FIREFOX || '/usr/bin/firefox-esr';
export const browserName = process.env.SHINDAN_BROWSER || 'chromium';

export const columns = 80;
export const rows = 24;

// How long a screen must stay unchanged to count as drawn (the typing pauses are 5 ms),
// and the most any one screen may take.
const quietMs = 600;
const screenTimeoutMs = 30000;
const changeWaitMs = 3000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

// The site's files, as a plain static server gives them; every request is logged with
// the time it came.
export async function serveSite() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push({ url: request.url, at: Date.now() });
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The browser as installed, headless, with a profile of its own that is thrown away after.
// Both draw WebGL in software here: Chromium with SwiftShader, Firefox with Mesa on the X
// display tests/web/run gives it. reducedMotion asks the page for less motion; noScript
// runs no script at all.
export async function launchBrowser({ reducedMotion = false, noScript = false } = {}) {
  if (browserName === 'firefox') {
    const prefs = { 'webgl.force-enabled': true };
    if (reducedMotion) prefs['ui.prefersReducedMotion'] = 1;
    if (noScript) prefs['javascript.enabled'] = false;
    const browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefox, headless: true, extraPrefsFirefox: prefs });
    return { browser, close: () => browser.close() };
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'shindan-chromium-'));
  // Canvas and compositing in software keep SwiftShader's WebGL from stalling on them.
  const args = ['--headless', '--disable-gpu', '--enable-unsafe-swiftshader', '--disable-gpu-compositing',
    '--disable-accelerated-2d-canvas', '--disable-background-networking',
    '--disable-component-update', '--no-first-run', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  if (reducedMotion) args.push('--force-prefers-reduced-motion');
  if (noScript) args.push('--blink-settings=scriptEnabled=false');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Chromium's WebGL in software (SwiftShader) draws a page of Japanese text many times
// slower than the program types it, so there the tests take the page's own fallback, the
// widget's DOM renderer, unless they look at the pixels: the screens compared are the
// widget's cells whichever renderer draws them. Firefox's WebGL (Mesa) keeps up.
const webglByDefault = browserName !== 'chromium';

// A page of its own, with what it requested and any error it reported; without WebGL when
// webgl is false, as where a browser has none.
export async function openPage(browser, url, viewport = { width: 1000, height: 800 }, { webgl = webglByDefault } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  if (!webgl) {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(window, 'WebglAddon', { get: () => undefined, set: () => {} });
    });
  }
  const log = { requests: [], errors: [], loadedAt: null, startedAt: Date.now() };
  page.on('request', (request) => log.requests.push({ url: request.url(), at: Date.now() }));
  page.on('pageerror', (error) => {
    // Firefox's own look for an icon, which the page's policy refuses as it should.
    if (/favicon\.ico.*img-src/.test(error.message)) return;
    log.errors.push(`page error: ${error.message}`);
  });
  page.on('console', (message) => {
    // Notes on speed are the machine's, not the page's: software WebGL's, and the widget's
    // when an idle task of its overran the browser's deadline on a busy machine.
    if (/^\[\.WebGL-[^\]]*\]GL Driver Message .*Performance/.test(message.text())) return;
    if (/^task queue exceeded allotted deadline by \d+ms$/.test(message.text())) return;
    if (message.type() === 'error' || message.type() === 'warn') log.errors.push(`console ${message.type()}: ${message.text()}`);
  });
  await page.goto(url, { waitUntil: 'load' });
  // The page sets itself up a part at a time once the document is read, and may finish
  // after the load event: it is there once it says so. (Without scripts its head's, which
  // define shindanWasmModule, never ran, and it never will.) Asked from here: a page
  // without scripts runs no timer to poll with.
  await pageReady(page);
  log.loadedAt = Date.now();
  return { page, log };
}

// How a character looks, as one word: "f" and the colour of its glyph (d for the default,
// else 0-15), "b" and its background, then U underlined, K blinking, B bold, R reversed.
// A blank shows no glyph: only its background and underline count.
export function look({ text, fg, bg, underline, blink, bold, inverse }) {
  if (text === ' ') return `b${bg}${underline ? 'U' : ''}${inverse ? 'R' : ''}`;
  return `f${fg}b${bg}${underline ? 'U' : ''}${blink ? 'K' : ''}${bold ? 'B' : ''}${inverse ? 'R' : ''}`;
}

// A row's looks as runs, "count×look", one per change, up to where its text ends.
function runsOf(looks) {
  const runs = [];
  for (const word of looks) {
    const last = runs.at(-1);
    if (last && last[1] === word) last[0] += 1;
    else runs.push([1, word]);
  }
  return runs.map(([count, word]) => `${count}×${word}`).join(' ');
}

// The widget's screen: each row's characters, a wide one once (as a terminal's own
// copy of the screen has it), trailing blanks left off; how they look; and the cursor.
export async function readWidget(page) {
  const shown = await page.evaluate(() => {
    const terminal = window.shindanPage.terminal;
    const buffer = terminal.buffer.active;
    const colour = (palette, index, isDefault) => (isDefault ? 'd' : palette ? index : `#${index.toString(16)}`);
    const shownRows = [];
    for (let y = 0; y < terminal.rows; y++) {
      const line = buffer.getLine(buffer.baseY + y);
      const cells = [];
      for (let x = 0; x < terminal.cols; x++) {
        const cell = line.getCell(x);
        if (cell.getWidth() === 0) continue;
        cells.push({
          text: cell.getChars() || ' ',
          fg: colour(cell.isFgPalette(), cell.getFgColor(), cell.isFgDefault()),
          bg: colour(cell.isBgPalette(), cell.getBgColor(), cell.isBgDefault()),
          underline: cell.isUnderline() !== 0, blink: cell.isBlink() !== 0,
          bold: cell.isBold() !== 0, inverse: cell.isInverse() !== 0,
        });
      }
      shownRows.push(cells);
    }
    return { rows: shownRows, cursor: [buffer.cursorX, buffer.cursorY] };
  });
  return screenOf(shown.rows, shown.cursor);
}

function screenOf(cellRows, cursor) {
  const textRows = cellRows.map((cells) => cells.map((cell) => cell.text).join('').trimEnd());
  const looks = cellRows.map((cells, y) => runsOf(cells.slice(0, [...textRows[y]].length).map(look)));
  return { rows: textRows, looks, cursor };
}

// The cells of tmux's capture with its renditions (capture-pane -e): each character with
// the colours and attributes in force where it stands. A rendition holds on into the next
// line, as tmux writes only the changes.
export function parseCapture(text) {
  const blank = { fg: 'd', bg: 'd', underline: false, blink: false, bold: false, inverse: false };
  let pen = { ...blank };
  return text.split('\n').slice(0, rows).map((line) => {
    const cells = [];
    const parts = line.split(/(\x1b\[[0-9;:]*m)/);
    for (const part of parts) {
      const sgr = /^\x1b\[([0-9;:]*)m$/.exec(part);
      if (!sgr) {
        for (const text of part) cells.push({ text, ...pen });
        continue;
      }
      const codes = sgr[1] === '' ? [0] : sgr[1].split(/[;:]/).map(Number);
      for (let i = 0; i < codes.length; i++) {
        const code = codes[i];
        if (code === 0) pen = { ...blank };
        else if (code === 1) pen.bold = true;
        else if (code === 4) pen.underline = true;
        else if (code === 5) pen.blink = true;
        else if (code === 7) pen.inverse = true;
        else if (code === 22) pen.bold = false;
        else if (code === 24) pen.underline = false;
        else if (code === 25) pen.blink = false;
        else if (code === 27) pen.inverse = false;
        else if (code >= 30 && code <= 37) pen.fg = code - 30;
        else if (code === 39) pen.fg = 'd';
        else if (code >= 40 && code <= 47) pen.bg = code - 40;
        else if (code === 49) pen.bg = 'd';
        else if (code >= 90 && code <= 97) pen.fg = code - 90 + 8;
        else if (code >= 100 && code <= 107) pen.bg = code - 100 + 8;
        else if ((code === 38 || code === 48) && codes[i + 1] === 5) {
          pen[code === 38 ? 'fg' : 'bg'] = codes[i + 2];
          i += 2;
        } else throw new Error(`a rendition the tests do not read: ${sgr[1]}`);
      }
    }
    return cells;
  });
}

// Where the page's run stands: { runs, phase: "running" | "ended", status, byBreak }.
export function runState(page) {
  return page.evaluate(() => Object.assign({}, window.shindanPage.state));
}

// Waits until the widget shows expected (rows and cursor); fails with what it shows.
async function pageReady(page) {
  const deadline = Date.now() + 30000;
  while (!(await page.evaluate(() => window.shindanPage !== undefined || typeof shindanWasmModule === 'undefined'))) {
    if (Date.now() > deadline) throw new Error('the page never set itself up (window.shindanPage)');
    await sleep(20);
  }
}

export async function waitForScreen(page, expected, what) {
  const deadline = Date.now() + screenTimeoutMs;
  await pageReady(page);
  let shown;
  while (Date.now() < deadline) {
    shown = await readWidget(page);
    if (sameScreen(shown, expected)) return shown;
    await sleep(20);
  }
  throw new Error(`${what}: the page never showed the terminal's screen\n${describeDifference(shown, expected)}`);
}

// Waits until the widget's screen has stopped changing and returns it.
export async function waitForQuietWidget(page) {
  return waitForQuiet(() => readWidget(page));
}

export function sameScreen(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

export function describeDifference(shown, expected) {
  const lines = [];
  for (let y = 0; y < rows; y++) {
    if (shown.rows[y] !== expected.rows[y]) lines.push(`row ${y + 1}: page     |${shown.rows[y]}|`, `        terminal |${expected.rows[y]}|`);
    else if (shown.looks?.[y] !== expected.looks?.[y]) lines.push(`row ${y + 1} looks: page     ${shown.looks?.[y]}`, `             terminal ${expected.looks?.[y]}`);
  }
  if (String(shown.cursor) !== String(expected.cursor)) lines.push(`cursor: page ${shown.cursor}, terminal ${expected.cursor}`);
  return lines.join('\n');
}

async function waitForQuiet(read, changedFrom = null) {
  const deadline = Date.now() + screenTimeoutMs;
  let last = await read();
  // First the change the key makes (a busy machine may take a moment; some keys change
  // nothing), then the quiet.
  const changeDeadline = Date.now() + changeWaitMs;
  while (changedFrom && sameScreen(last, changedFrom) && Date.now() < changeDeadline) {
    await sleep(20);
    last = await read();
  }
  let since = Date.now();
  while (Date.now() < deadline) {
    await sleep(40);
    const now = await read();
    if (!sameScreen(now, last)) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= quietMs) {
      return last;
    }
  }
  throw new Error('the screen never stopped changing');
}

// The keys of a session by name: one character, "Return", or "Ctrl-C".
const tmuxKeys = { Return: 'Enter', 'Ctrl-C': 'C-c' };

// The program on a terminal: a tmux server of its own, one 80x24 pane, the locale
// C.UTF-8. The pane stays when the program has ended, so its last screen can be read; a
// shell around the program, silent on the pane, keeps its exit status in a file (the
// shell's trap lets Ctrl-C reach the program alone).
export class TerminalSession {
  constructor() {
    this.socket = `shindan-web-tests-${process.pid}-${TerminalSession.count = (TerminalSession.count || 0) + 1}`;
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), 'shindan-web-tests-'));
    this.statusFile = path.join(this.folder, 'status');
    this.env = Object.assign({}, process.env, { LANG: 'C.UTF-8' });
    for (const name of ['LC_ALL', 'LC_CTYPE', 'TMUX', 'TMUX_PANE']) delete this.env[name];
    const command = `trap : INT; '${binary}'; echo $? > '${this.statusFile}.new'; mv '${this.statusFile}.new' '${this.statusFile}'`;
    this.tmux('-f', '/dev/null', 'new-session', '-d', '-s', 'shindan', '-x', String(columns), '-y', String(rows),
      'sh', '-c', command,
      ';', 'set-option', '-t', 'shindan', 'remain-on-exit', 'on',
      ';', 'set-option', '-t', 'shindan', 'remain-on-exit-format', '');
  }

  tmux(...args) {
    return execFileSync('tmux', ['-L', this.socket, ...args], { env: this.env, encoding: 'utf8' });
  }

  read() {
    const cellRows = parseCapture(this.tmux('capture-pane', '-p', '-e', '-t', 'shindan'));
    while (cellRows.length < rows) cellRows.push([]);
    const [x, y] = this.tmux('display-message', '-p', '-t', 'shindan', '#{cursor_x} #{cursor_y}').trim().split(' ').map(Number);
    return screenOf(cellRows, [x, y]);
  }

  // The program's exit status once it has ended.
  async exitStatus() {
    const deadline = Date.now() + changeWaitMs;
    while (!fs.existsSync(this.statusFile)) {
      if (Date.now() > deadline) throw new Error('the program on the terminal did not end');
      await sleep(20);
    }
    return Number(fs.readFileSync(this.statusFile, 'utf8').trim());
  }

  async firstScreen() {
    return waitForQuiet(() => this.read(), { rows: Array(rows).fill(''), looks: Array(rows).fill(''), cursor: [0, 0] });
  }

  async press(key) {
    const before = this.read();
    if (tmuxKeys[key]) this.tmux('send-keys', '-t', 'shindan', tmuxKeys[key]);
    else this.tmux('send-keys', '-t', 'shindan', '-l', key);
    return waitForQuiet(() => this.read(), before);
  }

  close() {
    try {
      this.tmux('kill-server');
    } catch {
      // already gone
    }
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}

// Runs keys on a terminal and returns every screen: the first, then one after each key;
// and, for keys that end the program, its exit status.
export async function terminalScreens(keys, { ends = false } = {}) {
  const session = new TerminalSession();
  try {
    const screens = [await session.firstScreen()];
    for (const key of keys) screens.push(await session.press(key));
    return { screens, exitStatus: ends ? await session.exitStatus() : null };
  } finally {
    session.close();
  }
}

// The two ways to type on the page: the keyboard on the widget, and the page's touch keys.
const keyboardKeys = { Return: 'Enter' };
export const typists = {
  keyboard: {
    async prepare(page) {
      await page.focus('.xterm-helper-textarea');
    },
    async press(page, key) {
      if (key === 'Ctrl-C') {
        await page.keyboard.down('Control');
        await page.keyboard.press('KeyC');
        await page.keyboard.up('Control');
      } else {
        await page.keyboard.press(keyboardKeys[key] || key);
      }
    },
  },
  touch: {
    async prepare() {},
    // A tap on the middle of the key of that name.
    async press(page, key) {
      const middle = await page.$$eval('#keys button', (buttons, label) => {
        const button = buttons.find((candidate) => candidate.dataset.key === label);
        if (!button) return null;
        const box = button.getBoundingClientRect();
        return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      }, key);
      if (!middle) throw new Error(`no touch key ${key}`);
      await page.touchscreen.tap(middle.x, middle.y);
    },
  },
};
