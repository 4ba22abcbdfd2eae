// The page around the program: the terminal widget and its size, the screen's text for
// reading and for screen readers, the touch keys, the notice when a run ends and the way to
// start the next one. The program itself is shindan.js (createShindan); each run is a fresh
// instance of it on the same widget.
(function () {
  'use strict';

  var columns = 80;
  var rows = 24;
  // Below this the widget's text is too small to read: the screen's text is shown beside.
  var legibleSize = 14;
  // Keys typed this soon after a run ends are taken as typed ahead, not as "Start again".
  var endGuardMs = 500;
  var frame = document.getElementById('frame');
  var screen = document.getElementById('screen');
  var side = document.getElementById('side');
  var ended = document.getElementById('ended');
  var endedText = document.getElementById('ended-text');
  var again = document.getElementById('again');
  var keys = document.getElementById('keys');
  var reading = document.getElementById('reading');
  var readingLines = document.getElementById('reading-lines');
  var announce = document.getElementById('announce');
  var reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
  // Where the pointer is a finger the widget does not take the focus of itself, so that no
  // on-screen keyboard covers the page; keys typed on a keyboard still reach it.
  var finePointer = window.matchMedia('(pointer: fine)').matches;

  // The label of the widget's input for assistive technology.
  Terminal.strings.promptLabel = '診断プログラムへの入力 / Input to the program';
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
  terminal.open(screen);
  // The loading line (loading.js) goes once the program has drawn something, and the
  // screen takes the room it leaves.
  var drawn = terminal.onWriteParsed(function () {
    drawn.dispose();
    var loading = document.getElementById('loading');
    if (loading) {
      loading.remove();
      fit();
    }
  });
  var cells = screen.querySelector('.xterm-screen');

  // WebGL draws the frame pieces as lines; where it is missing (or lost), the widget's own
  // DOM renderer draws them from the font. Its script is asked for only once this one
  // runs, so that on a slow network its bytes come after those the first screen needs
  // (and still before the page has loaded: nothing is fetched after that). The page's
  // policy admits a script's address only through a policy of Trusted Types: this one
  // admits the renderer's alone.
  function loadRenderer() {
    var address = new URL('addon-webgl.js', document.baseURI).href;
    var scripts = self.trustedTypes && trustedTypes.createPolicy('shindan-renderer', {
      createScriptURL: function (url) {
        if (url !== address) throw new TypeError('shindan: no script but addon-webgl.js');
        return url;
      },
    });
    var script = document.createElement('script');
    script.onload = function () {
      try {
        var webgl = new WebglAddon.WebglAddon();
        webgl.onContextLoss(function () { webgl.dispose(); state.renderer = 'dom'; });
        terminal.loadAddon(webgl);
        state.renderer = 'webgl';
      } catch (error) {
        state.renderer = 'dom';
      }
    };
    script.src = scripts ? scripts.createScriptURL(address) : address;
    document.head.appendChild(script);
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

  // The largest whole font size at which the 80x24 cells fit the room the layout leaves
  // them (whole pixels keep the text crisp). The room depends on the window alone, never on
  // the widget's present size, so a window size always gives the same font size.
  var page = document.querySelector('main');
  function room() {
    var style = getComputedStyle(page);
    var padX = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    var padBottom = parseFloat(style.paddingBottom);
    var gap = parseFloat(style.rowGap) || 0;
    var chromeX = frame.offsetWidth - cells.offsetWidth;
    var chromeY = frame.offsetHeight - cells.offsetHeight;
    var besideKeys = getComputedStyle(side).gridColumnStart === '2';
    var width = page.clientWidth - padX - chromeX - (besideKeys ? side.offsetWidth + (parseFloat(style.columnGap) || 0) : 0);
    var top = besideKeys ? parseFloat(style.paddingTop) : frame.offsetTop;
    var below = besideKeys ? padBottom : keys.offsetHeight + gap + padBottom;
    var height = window.innerHeight - top - chromeY - below;
    return { width: width, height: height };
  }
  function fits(size, space) {
    terminal.options.fontSize = size;
    return cells.offsetWidth <= space.width && cells.offsetHeight <= space.height;
  }
  function fit() {
    if (cells.offsetWidth === 0) return;
    var space = room();
    var size = terminal.options.fontSize;
    var guess = Math.floor(size * Math.min(space.width / cells.offsetWidth, space.height / cells.offsetHeight));
    var next = Math.max(6, guess);
    while (next > 6 && !fits(next, space)) next -= 1;
    while (fits(next + 1, space)) next += 1;
    terminal.options.fontSize = next;
    document.body.classList.toggle('small-screen', next < legibleSize);
  }
  var fitTimer = null;
  window.addEventListener('resize', function () {
    clearTimeout(fitTimer);
    fitTimer = setTimeout(fit, 50);
  });

  // The screen as text, from the widget's cells: each row cut at the frame pieces, the
  // pieces and blanks left out; with each piece's colour and whether it blinks.
  function isFramePiece(text) {
    var code = text.codePointAt(0);
    return code >= 0x2500 && code <= 0x259f;
  }
  function screenRows() {
    var buffer = terminal.buffer.active;
    var shown = [];
    for (var y = 0; y < rows; y++) {
      var line = buffer.getLine(buffer.baseY + y);
      var pieces = [];
      var piece = null;
      for (var x = 0; line && x < columns; x++) {
        var cell = line.getCell(x);
        if (cell.getWidth() === 0) continue;
        var text = cell.getChars() || ' ';
        if (isFramePiece(text)) {
          piece = null;
          continue;
        }
        if (!piece) {
          piece = { text: '', colour: null, blink: false, column: x };
          pieces.push(piece);
        }
        if (text !== ' ' && piece.colour === null) {
          piece.colour = cell.isFgPalette() ? cell.getFgColor() : 7;
          piece.blink = cell.isBlink() !== 0;
        }
        piece.text += text;
      }
      shown.push(pieces.map(function (p) {
        return { text: p.text.trim(), colour: p.colour, blink: p.blink };
      }).filter(function (p) { return p.text !== '' && !/^[♂\s]+$/.test(p.text); }));
    }
    return shown;
  }
  function rowText(row) {
    return row.map(function (p) { return p.text; }).join('　');
  }

  // What each touch key does on this screen, as the screen says it: "a   自己診断" on the
  // menu, "(3)３回ＯＫ" on a question.
  function keyMeanings(shownRows) {
    var meanings = {};
    shownRows.forEach(function (row) {
      row.forEach(function (p) {
        var item = /^([a-z])\s+(\S.*)$/.exec(p.text);
        if (item) meanings[item[1]] = item[2].replace(/\s+/g, ' ');
        var choice = /\((\d)\)([^,(]+)/g;
        var found;
        while ((found = choice.exec(p.text)) !== null) meanings[found[1]] = found[2].trim();
        if (/Return|リターン/.test(p.text)) meanings.Return = p.text;
      });
    });
    return meanings;
  }
  function labelKeys(meanings) {
    keys.querySelectorAll('button[data-key]').forEach(function (button) {
      var key = button.getAttribute('data-key');
      var label = key === 'Return' ? 'Return（改行）' : key;
      button.setAttribute('aria-label', meanings[key] ? label + ' ' + meanings[key] : label);
    });
  }

  // Blinking cells: a box of the background over them, shown half the time at the Windows
  // console's rate (530 ms on, 530 ms off). Under reduced motion it never shows.
  var blinkLayer = document.createElement('div');
  blinkLayer.className = 'blink-layer';
  blinkLayer.setAttribute('aria-hidden', 'true');
  cells.appendChild(blinkLayer);
  function drawBlinks() {
    var buffer = terminal.buffer.active;
    var width = cells.offsetWidth / columns;
    var height = cells.offsetHeight / rows;
    var boxes = [];
    for (var y = 0; y < rows; y++) {
      var line = buffer.getLine(buffer.baseY + y);
      var start = -1;
      for (var x = 0; line && x <= columns; x++) {
        var cell = x < columns ? line.getCell(x) : null;
        var blinking = cell && cell.isBlink() !== 0 && (cell.getChars() || ' ') !== ' ';
        if (blinking && start < 0) start = x;
        if (!blinking && start >= 0 && !(cell && cell.getWidth() === 0)) {
          boxes.push({ x: start, y: y, n: x - start });
          start = -1;
        }
      }
    }
    var key = JSON.stringify(boxes) + width + ',' + height;
    if (blinkLayer.dataset.drawn === key) return;
    blinkLayer.dataset.drawn = key;
    blinkLayer.replaceChildren.apply(blinkLayer, boxes.map(function (box) {
      var element = document.createElement('div');
      element.className = 'blink';
      element.style.left = box.x * width + 'px';
      element.style.top = box.y * height + 'px';
      element.style.width = box.n * width + 'px';
      element.style.height = height + 'px';
      return element;
    }));
  }

  // Once the screen has been still for a moment: the text view, the keys' labels, the
  // blinking cells, and for screen readers the rows that changed (all of a new screen).
  var shownBefore = [];
  var settleTimer = null;
  function settled() {
    var shownRows = screenRows();
    var lines = shownRows.map(rowText);
    var changed = lines.filter(function (text, y) { return text !== '' && text !== shownBefore[y]; });
    shownBefore = lines;
    readingLines.replaceChildren.apply(readingLines, shownRows.filter(function (row) { return row.length > 0; })
      .map(function (row) {
        var paragraph = document.createElement('p');
        row.forEach(function (p) {
          var span = document.createElement('span');
          span.textContent = p.text;
          span.className = 'c' + p.colour + (p.blink ? ' blinking' : '');
          paragraph.appendChild(span);
        });
        return paragraph;
      }));
    labelKeys(keyMeanings(shownRows));
    drawBlinks();
    if (changed.length > 0) {
      announce.replaceChildren.apply(announce, changed.map(function (text) {
        var paragraph = document.createElement('p');
        paragraph.textContent = text;
        return paragraph;
      }));
    }
  }
  terminal.onWriteParsed(function () {
    clearTimeout(settleTimer);
    settleTimer = setTimeout(settled, 150);
  });
  terminal.onRender(drawBlinks);

  // Keys the widget leaves to the browser: Tab and Shift-Tab move the focus, Ctrl-C with
  // text selected copies it.
  terminal.attachCustomKeyEventHandler(function (event) {
    if (event.key === 'Tab') return false;
    if (event.ctrlKey && (event.key === 'c' || event.key === 'C') && terminal.hasSelection()) return false;
    return true;
  });

  // A key typed where no control has the focus goes to the program, and the focus to the
  // widget.
  var named = { Enter: '\r', Escape: '\x1b', Backspace: '\x7f' };
  document.addEventListener('keydown', function (event) {
    var target = event.target;
    if (target !== document.body && target !== document.documentElement && target !== null) return;
    if (state.phase !== 'running' || event.altKey || event.metaKey) return;
    var data = null;
    if (event.ctrlKey) {
      var selected = window.getSelection();
      if ((event.key === 'c' || event.key === 'C') && !(selected && !selected.isCollapsed)) data = '\x03';
    } else if (event.key.length === 1) {
      data = event.key;
    } else if (named[event.key]) {
      data = named[event.key];
    }
    if (data === null) return;
    event.preventDefault();
    terminal.focus();
    terminal.input(data, true);
  });

  // The touch keys type as the keyboard does: through the widget.
  var typed = { Return: '\r' };  // Return sends a carriage return, as on the keyboard
  keys.addEventListener('mousedown', function (event) {
    event.preventDefault();  // the focus stays where it was
  });
  keys.addEventListener('click', function (event) {
    var button = event.target.closest('button[data-key]');
    if (!button || button.disabled) return;
    var key = button.getAttribute('data-key');
    terminal.input(typed[key] || key, true);
  });
  function enableKeys(enabled) {
    keys.querySelectorAll('button').forEach(function (button) { button.disabled = !enabled; });
  }

  // Where the last run stands: "running" or "ended" (the tests read it too).
  var state = { runs: 0, phase: 'loading', status: null, byBreak: false, renderer: 'dom' };

  var guardTimer = null;
  function finished(status, byBreak) {
    state.phase = 'ended';
    state.status = status;
    state.byBreak = byBreak;
    enableKeys(false);
    endedText.textContent = byBreak
      ? 'Ctrl-C で終了しました。 The run was ended with Ctrl-C.'
      : 'プログラムは終了しました。 The program has ended.';
    again.disabled = true;
    ended.hidden = false;
    clearTimeout(guardTimer);
    guardTimer = setTimeout(function () {
      again.disabled = false;
      again.focus();
    }, endGuardMs);
  }

  function start() {
    clearTimeout(guardTimer);
    ended.hidden = true;
    terminal.reset();
    state.runs += 1;
    state.phase = 'running';
    state.status = null;
    state.byBreak = false;
    enableKeys(true);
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
  loadRenderer();
})();
