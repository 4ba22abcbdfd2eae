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
// as the last fit left them are fitted already.
var fitted = '';

function fit() {
  var width = screen.clientWidth;
  var height = screen.clientHeight;
  if (cells.offsetWidth === 0 || width === 0 || height === 0) return;
  var before = [width, height, cells.offsetWidth, cells.offsetHeight].join();
  if (before === fitted) return;
  var size = terminal.options.fontSize;
  var guess = Math.floor(size * Math.min(width / cells.offsetWidth, height / cells.offsetHeight));
  var next = Math.max(smallestSize, guess);
  while (next > smallestSize && !fits(next, width, height)) next -= 1;
  while (mayFit(next + 1, width, height) && fits(next + 1, width, height)) next += 1;
  terminal.options.fontSize = next;
  fitted = [width, height, cells.offsetWidth, cells.offsetHeight].join();
}

var fitTimer = null;
new ResizeObserver(function () {
  clearTimeout(fitTimer);
  fitTimer = setTimeout(fit, 50);
}).observe(screen);
