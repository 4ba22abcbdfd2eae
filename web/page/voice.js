// What a reader reads and hears of each screen: its parts (reading.js) in the text view,
// and in the live region one announcement per screen: the whole of a new screen, what a
// screen built on the last one added, a refused key. The region is emptied once it has
// been heard, so that reading the page in browse mode meets the screen once, in the text
// view.
var readingLines = document.getElementById('reading-lines');
var announcer = document.getElementById('announce');
var refusedWords = ['入力が違います。', 'Not a key for this screen.'];
var heardFor = 4000;

// Japanese, then " / " and the English half in a span of its own language.
function bilingual(into, words) {
  into.append(words[0] + ' / ');
  var english = document.createElement('span');
  english.lang = 'en';
  english.textContent = words[1];
  into.append(english);
  return into;
}

function spoken(part) {
  return part.kind === 'choice' ? part.key + ' ' + part.text : part.text;
}

function showParts(parts) {
  var shown = [];
  var list = null;
  parts.forEach(function (part) {
    var element;
    if (part.kind === 'choice') {
      if (!list) {
        list = document.createElement('ul');
        shown.push(list);
      }
      element = document.createElement('li');
      var key = document.createElement('span');
      key.className = 'key';
      key.textContent = part.key;
      element.append(key, ' ' + part.text);
      list.append(element);
    } else {
      list = null;
      element = document.createElement(part.kind === 'title' ? 'h3' : 'p');
      element.textContent = part.text;
      shown.push(element);
    }
    element.className = (element.className ? element.className + ' ' : '') + 'c' + part.colour + ' ' + part.kind;
  });
  readingLines.replaceChildren.apply(readingLines, shown);
}

// Each announcement is one paragraph added to the region, never a change of one there:
// Chromium tells a screen reader of an added paragraph whole, and may drop a replaced one.
function announce(parts, refused) {
  if (parts.length === 0 && !refused) return;
  var paragraph = document.createElement('p');
  if (refused) bilingual(paragraph, refusedWords);
  paragraph.append((refused && parts.length > 0 ? ' ' : '') + parts.map(spoken).join(' '));
  announcer.append(paragraph);
  setTimeout(function () { paragraph.remove(); }, heardFor);
}
