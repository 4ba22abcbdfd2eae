// The touch keys and the keyboard: each key named by what it does on the screen shown (the
// choice it selects, or where it goes), taken out of use where the screen does not take it,
// so that a key pressed twice (Enter on a focused key at a Return confirmation) cannot end
// a run; and keys typed where no control has the focus go to the program.
var keys = document.getElementById('keys');
var keyButtons = Array.prototype.slice.call(keys.querySelectorAll('button[data-key]'));
var deedWords = {
  go_on: ['次へ', 'go on'],
  to_menu: ['メニューに戻る', 'back to the menu'],
  end_run: ['プログラムを終了する', 'end the program'],
};
var unusedWords = ['この画面では使いません', 'not used on this screen'];
// What each key types: Return a carriage return, as on the keyboard; the others themselves.
var typed = { Return: '\r' };

// Only what changes is touched: each change is an event for a screen reader, and a flood of
// them holds back the announcement that follows.
function setLabel(button, words) {
  var label = button.querySelector('.label');
  var text = ' ' + (typeof words === 'string' ? words : words[0] + ' / ' + words[1]);
  if (label.textContent === text) return;
  label.replaceChildren(' ');
  if (typeof words === 'string') label.append(words);
  else bilingual(label, words);
}

function setTaken(button, taken) {
  if (taken) button.removeAttribute('aria-disabled');
  else if (button.getAttribute('aria-disabled') !== 'true') button.setAttribute('aria-disabled', 'true');
}

// Names the keys after the screen that waits: { key, does } for each key it takes, and the
// parts that name its choices.
function labelKeys(waiting, parts) {
  keyButtons.forEach(function (button) {
    var key = button.getAttribute('data-key');
    var taken = waiting.filter(function (k) { return k.key === key; })[0];
    setTaken(button, Boolean(taken));
    if (!taken) {
      setLabel(button, unusedWords);
      return;
    }
    var choice = parts.filter(function (part) { return part.kind === 'choice' && part.key === key; })[0];
    setLabel(button, taken.does === 'choose' ? (choice ? choice.text : '') : deedWords[taken.does]);
  });
}

// Until the program waits again no key is taken: a second press goes nowhere.
function keysWait() {
  keyButtons.forEach(function (button) { setTaken(button, false); });
}

function enableKeys(enabled) {
  keys.querySelectorAll('button').forEach(function (button) { button.disabled = !enabled; });
}

keys.addEventListener('mousedown', function (event) {
  event.preventDefault();  // the focus stays where it was
});
keys.addEventListener('click', function (event) {
  var button = event.target.closest('button[data-key]');
  if (!button || button.disabled || button.getAttribute('aria-disabled') === 'true') return;
  var key = button.getAttribute('data-key');
  keysWait();
  terminal.input(typed[key] || key, true);
});

// A key typed where no control has the focus goes to the program, and the focus to the
// widget. Keys with Ctrl, Alt or the command key and the function keys stay the
// browser's, but Ctrl-C with nothing selected, which ends the run.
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
