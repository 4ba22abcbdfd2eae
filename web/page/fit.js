// The screen's size: the largest whole font size at which the 80x24 cells fit the box the
// layout gives the screen (whole pixels keep the text crisp). That box is sized by the
// window alone (page.css), never by the widget, so the page holds still as the screen
// appears, and a window size always gives the same font size.
var smallestSize = 2;

function fits(size, width, height) {
  terminal.options.fontSize = size;
  return cells.offsetWidth <= width && cells.offsetHeight <= height;
}

function fit() {
  var width = screen.clientWidth;
  var height = screen.clientHeight;
  if (cells.offsetWidth === 0 || width === 0 || height === 0) return;
  var size = terminal.options.fontSize;
  var guess = Math.floor(size * Math.min(width / cells.offsetWidth, height / cells.offsetHeight));
  var next = Math.max(smallestSize, guess);
  while (next > smallestSize && !fits(next, width, height)) next -= 1;
  while (fits(next + 1, width, height)) next += 1;
  terminal.options.fontSize = next;
}

var fitTimer = null;
new ResizeObserver(function () {
  clearTimeout(fitTimer);
  fitTimer = setTimeout(fit, 50);
}).observe(screen);
