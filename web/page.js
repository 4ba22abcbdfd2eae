// The page around the program: the terminal widget and its size, the touch keys, the
// notice when a run ends and the way to start the next one. The program itself is
// shindan.js (createShindan); each run is a fresh instance of it on the same widget.
(function () {
  'use strict';

  var columns = 80;
  var rows = 24;
  var frame = document.getElementById('frame');
  var screen = document.getElementById('screen');
  var ended = document.getElementById('ended');
  var endedText = document.getElementById('ended-text');
  var again = document.getElementById('again');
  var keys = document.getElementById('keys');

  // A 1990s console's eight colours, at full strength, white on black.
  var terminal = new Terminal({
    cols: columns,
    rows: rows,
    scrollback: 0,
    fontFamily: '"Noto Sans Mono CJK JP", "MS Gothic", "Osaka-Mono", monospace',
    fontSize: 16,
    lineHeight: 1,
    cursorBlink: true,
    cursorStyle: 'underline',
    cursorInactiveStyle: 'underline',  // on a phone the widget never has the focus
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1,
    theme: {
      background: '#000000',
      foreground: '#ffffff',
      cursor: '#ffffff',
      cursorAccent: '#000000',
      black: '#000000',
      red: '#ff0000',
      green: '#00ff00',
      yellow: '#ffff00',
      blue: '#0000ff',
      magenta: '#ff00ff',
      cyan: '#00ffff',
      white: '#ffffff',
      brightBlack: '#808080',
      brightRed: '#ff0000',
      brightGreen: '#00ff00',
      brightYellow: '#ffff00',
      brightBlue: '#0000ff',
      brightMagenta: '#ff00ff',
      brightCyan: '#00ffff',
      brightWhite: '#ffffff',
    },
  });
  terminal.open(screen);
  // The loading line (loading.js) goes once the program has drawn something.
  var drawn = terminal.onWriteParsed(function () {
    drawn.dispose();
    var loading = document.getElementById('loading');
    if (loading) loading.remove();
  });
  // The widget shows its cursor once it has had the focus. Where the pointer is a finger
  // it does not keep it, so that no on-screen keyboard covers the page.
  var finePointer = window.matchMedia('(pointer: fine)').matches;
  terminal.focus();
  if (!finePointer) terminal.blur();

  // The bell: a short flash of the frame.
  var bellTimer = null;
  terminal.onBell(function () {
    frame.classList.add('bell');
    clearTimeout(bellTimer);
    bellTimer = setTimeout(function () { frame.classList.remove('bell'); }, 120);
  });

  // The largest whole font size at which the 80x24 cells fit the window beside the rest
  // of the page: whole pixels keep the text crisp.
  var page = document.querySelector('main');
  function fit() {
    var cells = screen.querySelector('.xterm-screen');
    if (!cells || cells.offsetWidth === 0) return;
    var style = getComputedStyle(page);
    var around = frame.offsetHeight - cells.offsetHeight;
    var others = page.scrollHeight - frame.offsetHeight;
    var wide = (page.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) -
                (frame.offsetWidth - cells.offsetWidth)) / cells.offsetWidth;
    var high = (window.innerHeight - others - around) / cells.offsetHeight;
    var size = terminal.options.fontSize;
    var next = Math.max(6, Math.floor(size * Math.min(wide, high)));
    if (next === size) return;
    terminal.options.fontSize = next;
    // Cells are whole pixels or near them, so the first guess can be one size off.
    if (next > size && cells.offsetWidth > (page.clientWidth - 2 * parseFloat(style.paddingLeft))) {
      terminal.options.fontSize = next - 1;
    }
  }
  var fitTimer = null;
  window.addEventListener('resize', function () {
    clearTimeout(fitTimer);
    fitTimer = setTimeout(fit, 50);
  });

  // The touch keys type as the keyboard does: through the widget.
  var typed = { Return: '\r' };  // Return sends a carriage return, as on the keyboard
  keys.addEventListener('mousedown', function (event) {
    event.preventDefault();  // the focus stays where it was
  });
  keys.addEventListener('click', function (event) {
    var button = event.target.closest('button[data-key]');
    if (!button) return;
    var key = button.getAttribute('data-key');
    terminal.input(typed[key] || key, true);
  });

  // Where the last run stands: "running" or "ended" (the tests read it too).
  var state = { runs: 0, phase: 'loading', status: null, byBreak: false };

  function finished(status, byBreak) {
    state.phase = 'ended';
    state.status = status;
    state.byBreak = byBreak;
    endedText.textContent = byBreak
      ? 'Ctrl-C で終了しました。 The run was ended with Ctrl-C.'
      : 'プログラムは終了しました。 The program has ended.';
    ended.hidden = false;
    fit();
    again.focus();
  }

  function start() {
    ended.hidden = true;
    fit();
    terminal.reset();
    state.runs += 1;
    state.phase = 'running';
    state.status = null;
    state.byBreak = false;
    if (finePointer) terminal.focus();
    createShindan({
      widget: terminal,
      onRunEnded: finished,
      print: function (text) { console.log(text); },
      printErr: function (text) { console.warn(text); },
    });
  }

  again.addEventListener('click', start);

  window.shindanPage = { terminal: terminal, state: state };
  fit();
  document.fonts.ready.then(fit);
  start();
})();
