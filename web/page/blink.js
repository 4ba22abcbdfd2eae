// Blinking cells: a box of the background over them, shown half the time at the Windows
// console's rate (530 ms on, 530 ms off). Under reduced motion it never shows. The box
// covers each blinking run of cells edge to edge and a device pixel beyond, so that no
// sliver of a glyph (its smoothed edge) is left in the off half.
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
  var pixel = 1 / (window.devicePixelRatio || 1);
  var snap = function (v, up) { return (up ? Math.ceil(v / pixel) : Math.floor(v / pixel)) * pixel; };
  blinkLayer.replaceChildren.apply(blinkLayer, boxes.map(function (box) {
    var element = document.createElement('div');
    element.className = 'blink';
    var left = snap(box.x * width, false) - pixel;
    var top = snap(box.y * height, false) - pixel;
    // Placed by a transform, which moves no box: when the renderer changes and the cells
    // change size by a fraction, the page's layout does not shift.
    element.style.transform = 'translate(' + left + 'px, ' + top + 'px)';
    element.style.width = snap((box.x + box.n) * width, true) + pixel - left + 'px';
    element.style.height = snap((box.y + 1) * height, true) + pixel - top + 'px';
    return element;
  }));
}
terminal.onRender(drawBlinks);
