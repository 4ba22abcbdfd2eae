// The screen's size: the largest whole font size at which the 80x24 cells fit the box the
// layout gives the screen (whole pixels keep the text crisp). That box is sized by the
// window alone (page.css), never by the widget, so the page holds still as the screen
// appears, and a window size always gives the same font size.
var smallestSize = 2;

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
  var size = terminal.options.fontSize;
  var guess = Math.floor(size * Math.min(width / cells.offsetWidth, height / cells.offsetHeight));
  var next = Math.max(smallestSize, guess);
  while (next > smallestSize && !(await trial(next))) next -= 1;
  while (mayFit(next + 1, width, height) && (await trial(next + 1))) next += 1;
  if (run !== fitting) return;
  terminal.options.fontSize = next;
  fitted = [width, height, cells.offsetWidth, cells.offsetHeight].join();
}

var fitTimer = null;
new ResizeObserver(function () {
  clearTimeout(fitTimer);
  fitTimer = setTimeout(fit, 50);
}).observe(screen);
