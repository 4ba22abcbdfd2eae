// What the program tells of each screen beside the widget's bytes (flow/notes.hpp): its
// texts in the order drawn with how each is read, its frames, and the keys it waits for.
// A fresh note starts a screen; any other adds to the one shown. Texts are the screens' own
// Shift-JIS bytes.
var shindanNotes = (function () {
  'use strict';

  var readings = [null, 'title', 'prose', 'lines', 'prompt'];
  var deeds = [null, 'choose', 'go_on', 'to_menu', 'end_run'];
  var decoder = null;

  function keyName(code) {
    return code === 13 ? 'Return' : String.fromCharCode(code);
  }

  // The screen after a note: { items, frames, keys } with keys [{ key, does }], empty while
  // the screen draws on without waiting; or "refused" for the note of a refused key.
  function read(bytes, screen) {
    if (bytes.length === 1 && bytes[0] === 0x52) return 'refused';
    if (!decoder) decoder = new TextDecoder('shift_jis');
    var fresh = bytes[1] === 1 || !screen;
    var next = {
      items: fresh ? [] : screen.items.slice(),
      frames: fresh ? [] : screen.frames.slice(),
      keys: [],
      added: fresh ? 0 : screen.items.length,
    };
    var drawn = fresh ? 0 : screen.items.length + screen.frames.length;
    for (var at = 2; at < bytes.length;) {
      var record = bytes[at];
      if (record === 0x46) {  // F: a frame
        next.frames.push({ row: bytes[at + 1], col: bytes[at + 2], height: bytes[at + 3], width: bytes[at + 4], index: drawn++ });
        at += 5;
      } else if (record === 0x54) {  // T: a text
        var count = bytes[at + 4];
        var attr = Array.prototype.slice.call(bytes, at + 5, at + 5 + count);
        var size = bytes[at + 5 + count] * 256 + bytes[at + 6 + count];
        var start = at + 7 + count;
        next.items.push({
          reading: readings[bytes[at + 1]], row: bytes[at + 2], col: bytes[at + 3], attr: attr,
          text: decoder.decode(bytes.subarray(start, start + size)), index: drawn++,
        });
        at = start + size;
      } else if (record === 0x4b) {  // K: a key it waits for
        next.keys.push({ key: keyName(bytes[at + 1]), does: deeds[bytes[at + 2]] });
        at += 3;
      } else {
        throw new Error('shindan: a note the page does not know (' + record + ')');
      }
    }
    // The keys that choose name what each text of this note offers.
    var choosing = next.keys.filter(function (k) { return k.does === 'choose'; }).map(function (k) { return k.key; });
    for (var i = next.added; i < next.items.length; i++) next.items[i].choose = choosing;
    return next;
  }

  return { read: read };
})();
if (typeof module === 'object') module.exports = shindanNotes;
