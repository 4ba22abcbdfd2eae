// The terminal widget the program draws on: its colours and font, its renderer (WebGL,
// or the widget's DOM renderer where there is none), the bell, and the keys it leaves to
// the browser.
var columns = 80;
var rows = 24;
var frame = document.getElementById('frame');
var reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
// Where the last run stands: "loading", "running" or "ended", and how many times a screen
// has waited for a key (the tests read it too).
var state = { runs: 0, phase: 'loading', status: null, byBreak: false, renderer: 'dom', waits: 0 };

// The label of the widget's input for assistive technology.
Terminal.strings.promptLabel = '診断プログラムへの入力';
// A 1990s console's eight colours, at full strength, white on black.
var palette = ['#000000', '#ff0000', '#00ff00', '#ffff00', '#0000ff', '#ff00ff', '#00ffff', '#ffffff'];
var terminal = new Terminal({
  cols: columns,
  rows: rows,
  scrollback: 0,
  fontFamily: '"Noto Sans Mono CJK JP", "MS Gothic", "Osaka-Mono", monospace',
  fontSize: 16,
  lineHeight: 1,
  cursorBlink: !reducedMotion.matches,
  cursorStyle: 'underline',
  // Without the focus the cursor is a hollow box: keys typed then go elsewhere.
  cursorInactiveStyle: 'outline',
  drawBoldTextInBrightColors: false,
  minimumContrastRatio: 1,
  // The frames' lines drawn by the renderer itself, edge to edge of each cell.
  customGlyphs: true,
  theme: {
    background: '#000000',
    foreground: '#ffffff',
    cursor: '#ffffff',
    cursorAccent: '#000000',
    black: palette[0], red: palette[1], green: palette[2], yellow: palette[3],
    blue: palette[4], magenta: palette[5], cyan: palette[6], white: palette[7],
    brightBlack: '#808080', brightRed: palette[1], brightGreen: palette[2], brightYellow: palette[3],
    brightBlue: palette[4], brightMagenta: palette[5], brightCyan: palette[6], brightWhite: palette[7],
  },
});
var screen = document.getElementById('screen');
// Opened in a task of its own (page_script.cmake): its setting up measures the font and
// lays out its rows, a long task with the making of it on a slow phone.
await nextTask();
terminal.open(screen);
var cells = screen.querySelector('.xterm-screen');
// The renderers' canvases are pictures of the cells, which the text view says: screen
// readers pass them over.
function hideCanvases() {
  screen.querySelectorAll('canvas').forEach(function (canvas) { canvas.setAttribute('aria-hidden', 'true'); });
}
hideCanvases();

// WebGL draws the frame pieces as lines; where it is missing (or lost), the widget's own
// DOM renderer draws them from the font, and draws the first screen: the renderer's
// script is asked for once that screen is typed and the page is idle, so that on a slow
// network its bytes come after all those the first screen needs, and its setting up (a
// long task: its shaders, its glyphs) never holds up the typing. It is the last file the
// page asks for. The page's policy admits a script's address only through a policy of
// Trusted Types: this one admits the renderer's alone.
var whenIdle = self.requestIdleCallback || function (task) { return setTimeout(task, 0); };
var rendererAsked = false;
function loadRendererWhenIdle() {
  if (rendererAsked) return;
  rendererAsked = true;
  whenIdle(loadRenderer, { timeout: 1000 });
}

function loadRenderer() {
  var address = new URL('addon-webgl.js', document.baseURI).href;
  var scripts = self.trustedTypes && trustedTypes.createPolicy('shindan-renderer', {
    createScriptURL: function (url) {
      if (url !== address) throw new TypeError('shindan: no script but addon-webgl.js');
      return url;
    },
  });
  var script = document.createElement('script');
  // Taken on in a task of its own, after the one that ran the script.
  script.onload = function () { whenIdle(takeRenderer, { timeout: 1000 }); };
  script.src = scripts ? scripts.createScriptURL(address) : address;
  document.head.appendChild(script);
}

function takeRenderer() {
  try {
    var webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(function () { webgl.dispose(); state.renderer = 'dom'; fit(); });
    terminal.loadAddon(webgl);
    hideCanvases();
    state.renderer = 'webgl';
    // Its cells are not quite the DOM renderer's size: fitted again at once (fit.js), in
    // the frame the renderer first draws.
    fit();
  } catch (error) {
    state.renderer = 'dom';
  }
}

reducedMotion.addEventListener('change', function () {
  terminal.options.cursorBlink = !reducedMotion.matches;
});

// The bell: a short flash of the frame; under reduced motion a steady outline instead.
var bellTimer = null;
terminal.onBell(function () {
  var steady = reducedMotion.matches;
  frame.classList.remove('bell', 'bell-steady');
  frame.classList.add(steady ? 'bell-steady' : 'bell');
  clearTimeout(bellTimer);
  bellTimer = setTimeout(function () { frame.classList.remove('bell', 'bell-steady'); }, steady ? 600 : 120);
});

// Keys the widget leaves to the browser: Tab and Shift-Tab move the focus; Ctrl-C with text
// selected copies it; the function keys (F5 reloads, F11, F12) and every other key with
// Ctrl, Alt or the command key (Ctrl-R, Ctrl-W, Ctrl-T, Ctrl-+, Ctrl--, Ctrl-0) are the
// browser's. Ctrl-C alone is the program's: it ends the run, as on a terminal.
function browsersKey(event) {
  if (event.key === 'Tab' || /^F\d+$/.test(event.key)) return true;
  var interrupt = event.ctrlKey && !event.altKey && !event.metaKey && (event.key === 'c' || event.key === 'C');
  if (interrupt) return terminal.hasSelection();
  // AltGr, which types a character, comes as Ctrl and Alt together.
  if (event.ctrlKey && event.altKey && event.key.length === 1) return false;
  return event.ctrlKey || event.altKey || event.metaKey;
}
terminal.attachCustomKeyEventHandler(function (event) { return !browsersKey(event); });
