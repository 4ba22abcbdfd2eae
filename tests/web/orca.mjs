// The page under a real screen reader: Orca with speech-dispatcher and espeak-ng, on an X
// display, session bus and accessibility bus of its own (so that any other Orca on the
// machine, even of the same user, neither sees it nor is seen), speech sent to libao's null
// driver (no sound card needed), and the browser on the page. What Orca says is read from
// its debug file ("SPEECH OUTPUT: '...'"); keys are typed with xdotool.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const firefox = process.env.FIREFOX || '/usr/bin/firefox-esr';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The Debian packages Orca needs here, each with a file that shows it is there.
const needs = [
  ['orca', '/usr/bin/orca'], ['at-spi2-core', '/usr/libexec/at-spi-bus-launcher'],
  ['speech-dispatcher', '/usr/bin/speech-dispatcher'], ['speech-dispatcher-espeak-ng', '/usr/lib/speech-dispatcher-modules/sd_espeak-ng'],
  ['speech-dispatcher-audio-plugins', `/usr/lib/${os.arch() === 'x64' ? 'x86_64' : os.arch()}-linux-gnu/speech-dispatcher/spd_libao.so`],
  ['xvfb', '/usr/bin/Xvfb'], ['xdotool', '/usr/bin/xdotool'], ['dbus', '/usr/bin/dbus-daemon'],
];

// Why Orca cannot run here, in one line; null when it can.
export function whyNoOrca(browser) {
  const missing = needs.filter(([, file]) => !fs.existsSync(file)).map(([name]) => name);
  if (!fs.existsSync(browser === 'firefox' ? firefox : chromium)) missing.push(browser === 'firefox' ? 'firefox-esr' : 'chromium');
  return missing.length > 0 ? `Orca cannot run here: install the Debian packages ${missing.join(' ')} (.ci/deps web)` : null;
}

// Starts Orca and the browser on url; returns { said(), press(key), close() }.
export async function underOrca(browser, url) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'shindan-orca-'));
  const home = path.join(folder, 'home');
  const files = {
    '.libao': 'default_driver=null\nquiet\n',
    '.config/speech-dispatcher/speechd.conf': 'AudioOutputMethod "libao"\nDefaultModule espeak-ng\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n',
    'run/.keep': '', '.cache/.keep': '', '.local/share/.keep': '',
    'firefox/user.js': ['"accessibility.force_disabled", -1', '"browser.shell.checkDefaultBrowser", false',
      '"browser.aboutwelcome.enabled", false', '"datareporting.policy.dataSubmissionPolicyBypassNotification", true',
      '"browser.startup.homepage_override.mstone", "ignore"', '"termsofuse.bypassNotification", true']
      .map((pref) => `user_pref(${pref});\n`).join(''),
  };
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(home, name)), { recursive: true, mode: 0o700 });
    fs.writeFileSync(path.join(home, name), text);
  }
  fs.chmodSync(path.join(home, 'run'), 0o700);
  const env = {
    PATH: process.env.PATH, HOME: home, LANG: 'C.UTF-8', XDG_CONFIG_HOME: `${home}/.config`,
    XDG_DATA_HOME: `${home}/.local/share`, XDG_CACHE_HOME: `${home}/.cache`, XDG_RUNTIME_DIR: `${home}/run`,
    GNOME_ACCESSIBILITY: '1', NO_AT_BRIDGE: '0', GTK_USE_PORTAL: '0', MOZ_CRASHREPORTER_DISABLE: '1',
  };
  const children = [];
  const start = (command, args, name, options = {}) => {
    const log = fs.openSync(path.join(folder, `${name}.log`), 'a');
    const child = spawn(command, args, { env, detached: true, stdio: ['ignore', options.stdout || log, log], ...options.spawn });
    child.on('error', () => {});
    children.push(child);
    return child;
  };
  const stop = async () => {
    for (const child of children.reverse()) {
      try { process.kill(-child.pid, 'SIGTERM'); } catch { /* gone already */ }
    }
    await sleep(300);
    for (const child of children) {
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
    }
    // SHINDAN_ORCA_KEEP=1 keeps Orca's debug file and the logs, and says where.
    if (process.env.SHINDAN_ORCA_KEEP === '1') console.error(`orca: kept ${folder}`);
    else fs.rmSync(folder, { recursive: true, force: true });
  };
  try {
    // A display of its own: Xvfb picks a free number and says which.
    const xvfb = start('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], 'xvfb', { stdout: 'pipe' });
    env.DISPLAY = `:${(await firstLine(xvfb.stdout, 10000, 'Xvfb')).trim()}`;
    const bus = start('dbus-daemon', ['--session', '--nofork', '--print-address=1'], 'dbus', { stdout: 'pipe' });
    env.DBUS_SESSION_BUS_ADDRESS = (await firstLine(bus.stdout, 10000, 'the session bus')).trim();
    start('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], 'atspi');
    await until(() => dbusSend(env, ['--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:org.a11y.Bus']).includes('true'), 15000, 'the accessibility bus');
    dbusSend(env, ['--dest=org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled', 'variant:boolean:true']);
    // SHINDAN_SPEECHD_LOG=5 has speech-dispatcher log each message it is handed (kept with
    // SHINDAN_ORCA_KEEP=1); 3, its own default, only its start.
    start('speech-dispatcher', ['--run-single', '--timeout', '0', '--log-level', process.env.SHINDAN_SPEECHD_LOG || '3'], 'speechd');
    const socket = path.join(env.XDG_RUNTIME_DIR, 'speech-dispatcher', 'speechd.sock');
    await until(() => fs.existsSync(socket), 15000, 'speech-dispatcher');
    env.SPEECHD_ADDRESS = `unix_socket:${socket}`;
    // Orca by its script under its Python, so that it is not a process named "orca": it leaves
    // any other Orca of this user alone, and is left alone by them (each is on a bus of its
    // own), rather than refuse to start beside one.
    const debugFile = path.join(folder, 'orca-debug.out');
    const python = /^#!\s*(\S+)/.exec(fs.readFileSync('/usr/bin/orca', 'utf8'))?.[1] || '/usr/bin/python3';
    // Without key echo: a key's echo that speech-dispatcher is still busy with when the
    // screen's announcement comes now and then leaves Orca stuck handing that over. The
    // debug file line by line: it is read as Orca writes it, and Python's block buffer
    // would hold back what Orca said last until 8 kB more came, which after a short screen
    // and a page at rest is never.
    start(python, ['-c', [
      'import runpy, sys', 'from orca import settings', 'settings.enableKeyEcho = False',
      'sys.argv = ["orca", "--debug-file", sys.argv[1]]',
      'main = runpy.run_path("/usr/bin/orca", run_name="orca_under_test")["main"]',
      'main.__globals__["otherOrcas"] = lambda: []',
      'main.__globals__["open"] = lambda name, mode="r": open(name, mode, buffering=1)',
      'sys.exit(main())'].join('\n'), debugFile], 'orca');
    const speech = new Speech(debugFile);
    await until(() => speech.read().length > 0, 30000, 'Orca to speak');
    const profile = path.join(folder, browser);
    const args = browser === 'firefox'
      ? [firefox, ['--no-remote', '--new-instance', '--profile', path.join(home, 'firefox'), url]]
      : [chromium, ['--no-sandbox', '--test-type', '--force-renderer-accessibility', '--no-first-run', '--no-default-browser-check',
        '--disable-sync', '--disable-background-networking', '--disable-component-update', '--disable-gpu',
        '--disable-features=Translate,MediaRouter', '--accept-lang=ja,en-US',
        '--enable-unsafe-swiftshader', '--password-store=basic', '--window-size=1280,1024', `--user-data-dir=${profile}`, url]];
    start(args[0], args[1], 'browser');
    // Once the page has been read out, Shift-Tab until the widget's input has the focus,
    // as a user would go there: Orca then is in focus mode, and keys go to the page.
    await until(() => speech.read().some((u) => u.text.includes('性機能の診断')), 60000, 'the page to be read out');
    await sleep(1500);
    const loaded = speech.read().length;
    for (let tries = 0; ; tries++) {
      if (tries === 16) throw new Error('Shift-Tab never reached the widget');
      const from = speech.read().length;
      execFileSync('xdotool', ['key', 'shift+Tab'], { env });
      await sleep(800);
      if (speech.read().slice(from).some((u) => / entry\.?$/.test(u.text))) break;
    }
    await sleep(1000);
    return {
      speech,
      // How many utterances came before the way into the widget: those of the page's load.
      loaded,
      async press(key) {
        execFileSync('xdotool', ['key', key], { env });
      },
      close: stop,
    };
  } catch (error) {
    const logs = fs.readdirSync(folder).filter((name) => name.endsWith('.log'))
      .map((name) => `${name}: ${fs.readFileSync(path.join(folder, name), 'utf8').trim().split('\n').slice(-3).join(' | ')}`);
    await stop();
    throw new Error(`${error.message}\n${logs.join('\n')}`);
  }
}

// What Orca said, utterance by utterance, with the time it said it.
class Speech {
  constructor(file) {
    this.file = file;
    this.offset = 0;
    this.rest = '';
    this.said = [];
  }

  // Where the debug file stood when a key was typed.
  mark() {
    this.markAt = fs.existsSync(this.file) ? fs.statSync(this.file).size : 0;
    return this.read().length;
  }

  read() {
    if (!fs.existsSync(this.file)) return this.said;
    const data = fs.readFileSync(this.file);
    const text = this.rest + data.subarray(this.offset).toString('utf8');
    this.offset = data.length;
    const lines = text.split('\n');
    this.rest = lines.pop();
    for (const line of lines) {
      // The text, then maybe the voice's name and its settings.
      const utterance = /SPEECH OUTPUT: '(.*)'(?=( voice=\w+)? ?(\{.*\})?\s*$)/.exec(line);
      if (utterance) this.said.push({ at: Date.now(), text: utterance[1] });
    }
    return this.said;
  }

  // Waits until Orca has said what wanted accepts of what it said since from, and then has
  // been quiet for quietMs; returns what it said since from.
  // Long enough for espeak-ng to have finished: a screen that comes while it still speaks
  // the last one now and then leaves Orca stuck in handing it over to speech-dispatcher.
  async after(from, wanted, what, { quietMs = 2500, timeoutMs = 60000, expected } = {}) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const since = this.read().slice(from);
      if (wanted(since) && since.length > 0 && Date.now() - since.at(-1).at >= quietMs) return since.map((u) => u.text);
      await sleep(100);
    }
    const log = fs.readFileSync(this.file).subarray(this.markAt || 0).toString('utf8');
    // Where it was lost: in the browser, which never told Orca of the text, or in Orca.
    const handed = expected !== undefined && log.split('\n').some((line) => line.includes('object:') && line.includes(expected));
    const error = new Error(`Orca did not say ${what}; it said:\n${this.read().slice(from).map((u) => JSON.stringify(u.text)).join('\n')}`
      + (expected === undefined ? '' : `\n(an event of the browser's with that text reached Orca: ${handed ? 'yes' : 'no'})`));
    // Orca set out to present a live region's message and never came back from it: it is
    // stuck in its own speech (speech-dispatcher not answering), as it now and then is on a
    // busy machine, which is no fault of the page's. A message it presented and did not
    // speak, or one it never set out to present, is the page's.
    const presented = log.lastIndexOf('PRESENT LIVE REGION MESSAGE vvvvv');
    error.orcaStuck = presented >= 0 && !log.includes('PRESENT LIVE REGION MESSAGE ^^^^^', presented);
    throw error;
  }
}

function dbusSend(env, args) {
  try {
    return execFileSync('dbus-send', ['--session', '--print-reply', '--reply-timeout=5000', ...args], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

async function until(test, ms, what) {
  const deadline = Date.now() + ms;
  while (!test()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

function firstLine(stream, ms, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), ms);
    stream.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.split('\n')[0]);
      }
    });
  });
}
