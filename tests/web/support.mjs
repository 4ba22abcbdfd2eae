// What the browser tests stand on: the site served from 127.0.0.1 with a log of every
// request, headless Chromium, the page's screen read from the widget's buffer, and the
// same program on a real terminal (tmux, 80x24, UTF-8) to compare it with.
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

// Chromium as installed, headless, with a profile of its own that is thrown away after.
export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'shindan-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--no-first-run', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
  return {
    browser,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page of its own, with what it requested and any error it reported.
export async function openPage(browser, url, viewport = { width: 1000, height: 800 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const log = { requests: [], errors: [], loadedAt: null, startedAt: Date.now() };
  page.on('request', (request) => log.requests.push({ url: request.url(), at: Date.now() }));
  page.on('pageerror', (error) => log.errors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn') log.errors.push(`console ${message.type()}: ${message.text()}`);
  });
  await page.goto(url, { waitUntil: 'load' });
  log.loadedAt = Date.now();
  return { page, log };
}

// The widget's screen: each row's characters, a wide one once (as a terminal's own
// copy of the screen has it), trailing blanks left off; and the cursor.
export function readWidget(page) {
  return page.evaluate(() => {
    const terminal = window.shindanPage.terminal;
    const buffer = terminal.buffer.active;
    const shown = [];
    for (let y = 0; y < terminal.rows; y++) {
      const line = buffer.getLine(buffer.baseY + y);
      let text = '';
      for (let x = 0; x < terminal.cols; x++) {
        const cell = line.getCell(x);
        if (cell.getWidth() === 0) continue;
        text += cell.getChars() || ' ';
      }
      shown.push(text.trimEnd());
    }
    return { rows: shown, cursor: [buffer.cursorX, buffer.cursorY] };
  });
}

// Where the page's run stands: { runs, phase: "running" | "ended", status, byBreak }.
export function runState(page) {
  return page.evaluate(() => Object.assign({}, window.shindanPage.state));
}

// Waits until the widget shows expected (rows and cursor); fails with what it shows.
export async function waitForScreen(page, expected, what) {
  const deadline = Date.now() + screenTimeoutMs;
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
    const text = this.tmux('capture-pane', '-p', '-t', 'shindan');
    const shown = text.split('\n').slice(0, rows).map((row) => row.trimEnd());
    while (shown.length < rows) shown.push('');
    const [x, y] = this.tmux('display-message', '-p', '-t', 'shindan', '#{cursor_x} #{cursor_y}').trim().split(' ').map(Number);
    return { rows: shown, cursor: [x, y] };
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
    return waitForQuiet(() => this.read(), { rows: Array(rows).fill(''), cursor: [0, 0] });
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
    // A tap on the middle of the key that carries the name as its label.
    async press(page, key) {
      const middle = await page.$$eval('#keys button', (buttons, label) => {
        const button = buttons.find((candidate) => candidate.textContent.trim() === label);
        if (!button) return null;
        const box = button.getBoundingClientRect();
        return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      }, key);
      if (!middle) throw new Error(`no touch key labelled ${key}`);
      await page.touchscreen.tap(middle.x, middle.y);
    },
  },
};
