// The screen's size: the largest font size at which the 80x24 cells fit the box the layout
// gives the screen. That box is sized by the window alone (page.css), never by the widget,
// so the page holds still as the screen appears, and a window size always gives the same
// font size.
var smallestSize = 2;

// The DOM renderer draws the first screen in whole CSS pixels of font size, which keep its
// text crisp. The WebGL renderer puts its cells on whole device pixels itself, rounding
// each cell down, so in whole CSS pixels its screen came out up to an eighth narrower than
// the DOM renderer's (280 CSS px against 320 on a 360 px phone) and shrank as it took
// over: it is fitted in device pixels, as near the DOM renderer's size as they allow.
function sizeStep() {
  return state.renderer === 'webgl' ? 1 / Math.max(1, Math.round(window.devicePixelRatio || 1)) : 1;
}

function fits(size, width, height) {
  terminal.options.fontSize = size;
  return cells.offsetWidth <= width && cells.offsetHeight <= height;
}

// Whether a size could fit, from the cells' size at the one set now: they grow with the
// font size, each cell by less than a pixel more or less than in proportion.
function mayFit(size, width, height) {
  var scale = size / terminal.options.fontSize;
  return cells.offsetWidth * scale <= width + columns && cells.offsetHeight * scale <= height + rows;
}

// Each size tried lays the widget out again, a long task on a slow phone: a box and cells
// as the last fit left them are fitted already, and while the screen is not shown yet
// (run.js) each size is tried in a task of its own (stepwise). A fit begun later stops
// one that is still under way.
var fitted = '';
var fitting = 0;

async function fit(stepwise) {
  var width = screen.clientWidth;
  var height = screen.clientHeight;
  if (cells.offsetWidth === 0 || width === 0 || height === 0) return;
  var before = [width, height, cells.offsetWidth, cells.offsetHeight].join();
  if (before === fitted) return;
  var run = ++fitting;
  var trial = async function (size) {
    if (stepwise) await nextTask();
    return run === fitting && fits(size, width, height);
  };
  // Sizes counted in steps, so that no fraction piles up.
  var step = sizeStep();
  var size = terminal.options.fontSize;
  var fewest = Math.ceil(smallestSize / step);
  var guess = Math.floor(size * Math.min(width / cells.offsetWidth, height / cells.offsetHeight) / step);
  var steps = Math.max(fewest, guess);
  while (steps > fewest && !(await trial(steps * step))) steps -= 1;
  while (mayFit((steps + 1) * step, width, height) && (await trial((steps + 1) * step))) steps += 1;
  if (run !== fitting) return;
  terminal.options.fontSize = steps * step;
  fitted = [width, height, cells.offsetWidth, cells.offsetHeight].join();
}

var fitTimer = null;
new ResizeObserver(function () {
  clearTimeout(fitTimer);
  fitTimer = setTimeout(fit, 50);
}).observe(screen);
