// A screen as a reader takes it, from what the program said it drew (notes.js): the title,
// each panel's text as whole paragraphs (the rows of one paragraph joined, with no break
// inside a word), the choices one per line with the key each is chosen by, and the prompt.
// A panel is what a frame bounds; two panels side by side are read the left one first,
// since the program draws it first, and a panel's title with the panel.
var shindanReading = (function () {
  'use strict';

  var wideSpace = '\u3000';

  function covers(frame, item) {
    return item.row >= frame.row && item.row < frame.row + frame.height &&
      item.col >= frame.col && item.col < frame.col + 2 * frame.width;
  }
  function inside(inner, outer) {
    return inner !== outer && covers(outer, inner) &&
      covers(outer, { row: inner.row + inner.height - 1, col: inner.col + 2 * inner.width - 1 });
  }
  // The smallest frame around a place, if any.
  function panelOf(frames, item) {
    var found = null;
    frames.forEach(function (frame) {
      if (covers(frame, item) && (!found || frame.height * frame.width < found.height * found.width)) found = frame;
    });
    return found;
  }

  // The items in reading order: as drawn, except that a panel within another is read where
  // its first text comes, its title just before, and a panel with nothing in it yet last.
  function ordered(screen) {
    var items = screen.items.map(function (item) {
      var panel = panelOf(screen.frames, item);
      var title = item.reading === 'title' || (panel !== null && item.row === panel.row);
      return { item: item, panel: panel, title: title };
    });
    items.forEach(function (entry) {
      var panel = entry.panel;
      var nested = panel && screen.frames.some(function (outer) { return inside(panel, outer); });
      if (!nested) {
        entry.key = entry.item.index;
        return;
      }
      var first = items.filter(function (other) { return other.panel === panel && !other.title; })[0];
      entry.key = first ? first.item.index : Infinity;
    });
    return items.slice().sort(function (a, b) {
      return a.key - b.key || (b.title - a.title) || a.item.index - b.item.index;
    });
  }

  function colourOf(attr) {
    var colour = 7;
    attr.forEach(function (n) { if (n >= 30 && n <= 37) colour = n - 30; });
    return colour;
  }

  // Spaces spread between wide characters (a title set out letter by letter) go; runs of
  // spaces become one.
  function tidy(text) {
    return text.replace(/[ \u3000]+$|^[ \u3000]+/g, '')
      .replace(/([^\x00-\x7f\uff61-\uff9f]) +(?=[^\x00-\x7f\uff61-\uff9f])/g, '$1')
      .replace(/ {2,}/g, ' ');
  }

  // The choices on one line: "(3)..." marks (several may share a line), "a  ..." (the key
  // first), "...--> 1" (the key last); each with the key it is chosen by.
  function choicesIn(text, keys) {
    var marks = [];
    var mark = /\((\w)\)/g;
    var found;
    while ((found = mark.exec(text)) !== null) {
      if (keys.indexOf(found[1]) >= 0) marks.push({ key: found[1], at: found.index, after: mark.lastIndex });
    }
    if (marks.length > 0) {
      var before = tidy(text.slice(0, marks[0].at));
      return {
        before: before,
        choices: marks.map(function (m, i) {
          var end = i + 1 < marks.length ? marks[i + 1].at : text.length;
          return { key: m.key, text: tidy(text.slice(m.after, end)).replace(/[,，、]+$/, '') };
        }),
      };
    }
    var first = /^[ \u3000]*(\S)[ \u3000]+(\S.*)$/.exec(text);
    if (first && keys.indexOf(first[1]) >= 0) return { before: '', choices: [{ key: first[1], text: tidy(first[2]) }] };
    var last = /^(.*?\S)[ ]*-+>[ ]*(\S)[ ]*$/.exec(text);
    if (last && keys.indexOf(last[2]) >= 0) return { before: '', choices: [{ key: last[2], text: tidy(last[1]) }] };
    return null;
  }

  // The parts of a screen, in reading order: { kind: "title" | "text" | "line" | "choice" |
  // "prompt", text, key (of a choice), colour (0-7), rows (of a paragraph: how many rows
  // it was drawn on) }.
  function partsOf(screen) {
    var parts = [];
    var paragraph = null;  // the paragraph being read and where its last row was
    function close() {
      if (paragraph && paragraph.part.text !== '') parts.push(paragraph.part);
      paragraph = null;
    }
    function add(kind, text, colour, key) {
      close();
      text = tidy(text);
      if (text !== '') parts.push(key === undefined ? { kind: kind, text: text, colour: colour } : { kind: kind, key: key, text: text, colour: colour });
    }
    ordered(screen).forEach(function (entry) {
      var item = entry.item;
      var colour = colourOf(item.attr);
      var attr = item.attr.join(';');
      item.text.split('\r\n').forEach(function (line, k) {
        var shown = line.replace(/[ \u3000]+$/, '');
        if (entry.title) return add('title', shown, colour);
        if (tidy(shown) === '') return close();
        if (/^【[^】]*】$/.test(tidy(shown))) return add('title', shown, colour);
        var choices = item.choose && item.choose.length > 0 ? choicesIn(shown, item.choose) : null;
        if (choices) {
          if (choices.before !== '') add('text', choices.before, colour);
          choices.choices.forEach(function (c) { add('choice', c.text, colour, c.key); });
          return;
        }
        if (item.reading !== 'prose') return add(item.reading === 'prompt' ? 'prompt' : 'line', shown, colour);
        // A row goes on the paragraph before it when it is the next row of the same text,
        // or the next row down in the same panel and rendition, and does not begin with the
        // wide space that opens a paragraph.
        var at = { item: item, line: k, row: item.row + k, panel: entry.panel, attr: attr };
        var goesOn = paragraph && shown.charAt(0) !== wideSpace &&
          ((paragraph.at.item === item && paragraph.at.line === k - 1) ||
           (paragraph.at.item !== item && item.row > 0 && paragraph.at.row + 1 === at.row &&
            paragraph.at.panel === entry.panel && paragraph.at.attr === attr));
        if (!goesOn) {
          close();
          paragraph = { part: { kind: 'text', text: '', colour: colour, rows: 0 } };
        }
        paragraph.part.text += tidy(shown);
        paragraph.part.rows += 1;
        paragraph.at = at;
      });
    });
    close();
    return parts;
  }

  function same(a, b) {
    return a.kind === b.kind && a.text === b.text && a.key === b.key;
  }

  // The parts of after that before did not have: what a screen built on the last one added.
  function added(before, after) {
    var left = before.slice();
    return after.filter(function (part) {
      for (var i = 0; i < left.length; i++) {
        if (same(left[i], part)) {
          left.splice(i, 1);
          return false;
        }
      }
      return true;
    });
  }

  return { partsOf: partsOf, added: added };
})();
if (typeof module === 'object') module.exports = shindanReading;
