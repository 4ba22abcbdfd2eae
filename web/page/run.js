// A run from start to end: a fresh instance of the program (shindan.js, createShindan) on
// the same widget, what it tells of each screen handed to the text view, the announcements
// and the keys, the notice when the run ends and the way to start the next one.
var ended = document.getElementById('ended');
var endedText = document.getElementById('ended-text');
var again = document.getElementById('again');
// Keys typed this soon after a run ends are taken as typed ahead, not as "Start again".
var endGuardMs = 500;
// Where the pointer is a finger the widget does not take the focus of itself, so that no
// on-screen keyboard covers the page; keys typed on a keyboard still reach it.
var finePointer = window.matchMedia('(pointer: fine)').matches;

// The screen as the program told it, the parts last announced, and whether a key was
// refused or the screen erased since.
var told = { screen: null, heard: [], refused: false, fresh: true };

function noted(bytes) {
  var next = shindanNotes.read(bytes, told.screen);
  if (next === 'refused') {
    told.refused = true;
    return;
  }
  if (next.added === 0) told.fresh = true;
  told.screen = next;
  var parts = shindanReading.partsOf(next);
  showParts(parts);
  if (next.keys.length === 0) return;  // drawn on without a wait: the next note adds to it
  state.waits += 1;
  // The first screen is typed: a mark for the page's measurements (bench/), and the time
  // for the widget's renderer.
  if (!performance.getEntriesByName('shindan-first-screen').length) performance.mark('shindan-first-screen');
  loadRendererWhenIdle();
  var same = parts.length === told.heard.length && shindanReading.added(told.heard, parts).length === 0;
  var news = told.fresh ? (same ? [] : parts) : shindanReading.added(told.heard, parts);
  // The keys first: what they change is told to a screen reader before the announcement.
  labelKeys(next.keys, parts);
  announce(news, told.refused);
  told.news = news;
  told.heard = parts;
  told.refused = false;
  told.fresh = false;
}

var guardTimer = null;
var endings = {
  ended: ['プログラムは終了しました。', 'The program has ended.'],
  byBreak: ['Ctrl-C で終了しました。', 'The run was ended with Ctrl-C.'],
  stoppedInside: ['内部エラーでプログラムが止まりました。', 'The program stopped with an internal error.'],
};
function finished(status, byBreak, stopped) {
  if (state.phase === 'ended') return;
  state.phase = 'ended';
  state.status = status;
  state.byBreak = byBreak;
  enableKeys(false);
  endedText.replaceChildren();
  bilingual(endedText, stopped ? endings.stoppedInside : byBreak ? endings.byBreak : endings.ended);
  again.disabled = true;
  ended.hidden = false;
  clearTimeout(guardTimer);
  guardTimer = setTimeout(function () {
    again.disabled = false;
    again.focus();
  }, endGuardMs);
}

// A run that stops inside the program (built without C++ exceptions, it aborts where one
// would be thrown, as when memory runs out; and whatever throws through it does so too)
// is told as such, with the way to start again, rather than left at a screen that takes
// no keys. Before the first screen it is a program that could not be had, which the
// loading line tells (loading.js).
function stoppedInside() {
  if (state.phase === 'running' && !document.getElementById('loading')) finished(null, false, true);
}
window.addEventListener('error', stoppedInside);
window.addEventListener('unhandledrejection', stoppedInside);

function start() {
  clearTimeout(guardTimer);
  ended.hidden = true;
  terminal.reset();
  told = { screen: null, heard: [], refused: false, fresh: true };
  state.runs += 1;
  state.phase = 'running';
  state.status = null;
  state.byBreak = false;
  enableKeys(true);
  keysWait();
  if (finePointer) terminal.focus();
  createShindan({
    widget: terminal,
    onRunEnded: finished,
    onAbort: stoppedInside,
    onScreenNote: noted,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
  });
}

again.addEventListener('click', start);

// The loading line (loading.js) goes once the program has drawn something.
var drawn = terminal.onWriteParsed(function () {
  drawn.dispose();
  var loading = document.getElementById('loading');
  if (loading) loading.remove();
});

// The tests read the run's state and the screen as it is read.
window.shindanPage = {
  terminal: terminal,
  state: state,
  parts: function () { return told.screen ? shindanReading.partsOf(told.screen) : []; },
  heard: function () { return told.news || []; },
};
// The screen shows once it has its size in the fonts it draws with: resized after it had
// shown, it would move on the page.
document.fonts.ready.then(async function () {
  await fit(true);
  frame.classList.add('ready');
});
// The program starts in a task of its own (page_script.cmake): the fitting lays the widget
// out at a few sizes, which on a slow phone is most of a long task already.
await nextTask();
start();
