// The page's side of the platform (platform/web/page_imports.hpp): the terminal widget
// the page hands the program as Module.widget (an xterm.js Terminal), what it sends, the
// waits, and the end of the run, reported to Module.onRunEnded(status, byBreak); and what
// each screen shows, to Module.onScreenNote(bytes).
mergeInto(LibraryManager.library, {
  $page: {
    // Ctrl-C: the widget's interrupt key, as on any terminal.
    interruptKey: 3,
    encoder: null,
    // What the widget sent and the program has not taken, oldest first.
    chunks: [],
    queued: 0,
    event: false,
    resized: false,
    interrupted: false,
    detached: false,
    listeners: [],
    // Resumes a program that waits for the widget; set while it waits.
    resume: null,

    received: function(text) {
      if (page.detached || page.interrupted) return;
      if (!page.encoder) page.encoder = new TextEncoder();
      var bytes = page.encoder.encode(text);
      if (bytes.indexOf(page.interruptKey) >= 0) {
        // As a terminal does on its interrupt key: what was typed before is dropped.
        page.interrupted = true;
        page.chunks = [];
        page.queued = 0;
      } else {
        page.chunks.push(bytes);
        page.queued += bytes.length;
      }
      page.wake();
    },
    resizedNow: function() {
      if (page.detached) return;
      page.event = true;
      page.resized = true;
      page.wake();
    },
    // The widget's handlers run to their end before the program does.
    wake: function() {
      var resume = page.resume;
      if (resume) queueMicrotask(resume);
    },
  },

  shindan_page_attach__deps: ['$page'],
  shindan_page_attach__sig: 'v',
  shindan_page_attach: function() {
    var widget = Module['widget'];
    page.listeners.push(widget.onData(page.received));
    page.listeners.push(widget.onResize(page.resizedNow));
  },

  shindan_page_detach__deps: ['$page'],
  shindan_page_detach__sig: 'vii',
  shindan_page_detach: function(status, byBreak) {
    if (page.detached) return;
    page.detached = true;
    page.listeners.forEach(function(listener) { listener.dispose(); });
    page.listeners = [];
    if (Module['onRunEnded']) Module['onRunEnded'](status, byBreak !== 0);
  },

  shindan_page_write__deps: ['$page'],
  shindan_page_write__sig: 'vii',
  shindan_page_write: function(bytes, size) {
    Module['widget'].write(HEAPU8.slice(bytes, bytes + size));
  },

  shindan_page_note__sig: 'vii',
  shindan_page_note: function(bytes, size) {
    if (Module['onScreenNote']) Module['onScreenNote'](HEAPU8.slice(bytes, bytes + size));
  },

  shindan_page_take__deps: ['$page'],
  shindan_page_take__sig: 'iii',
  shindan_page_take: function(bytes, capacity) {
    var taken = 0;
    while (taken < capacity && page.chunks.length > 0) {
      var chunk = page.chunks[0];
      var count = Math.min(chunk.length, capacity - taken);
      HEAPU8.set(chunk.subarray(0, count), bytes + taken);
      taken += count;
      if (count === chunk.length) page.chunks.shift();
      else page.chunks[0] = chunk.subarray(count);
    }
    page.queued -= taken;
    return taken;
  },

  shindan_page_discard__deps: ['$page'],
  shindan_page_discard__sig: 'v',
  shindan_page_discard: function() {
    page.chunks = [];
    page.queued = 0;
  },

  shindan_page_pending__deps: ['$page'],
  shindan_page_pending__sig: 'i',
  shindan_page_pending: function() {
    return page.queued > 0 ? 1 : 0;
  },

  shindan_page_take_event__deps: ['$page'],
  shindan_page_take_event__sig: 'i',
  shindan_page_take_event: function() {
    var event = page.event;
    page.event = false;
    return event ? 1 : 0;
  },

  shindan_page_take_resize__deps: ['$page'],
  shindan_page_take_resize__sig: 'i',
  shindan_page_take_resize: function() {
    var resized = page.resized;
    page.resized = false;
    return resized ? 1 : 0;
  },

  shindan_page_interrupted__deps: ['$page'],
  shindan_page_interrupted__sig: 'i',
  shindan_page_interrupted: function() {
    return page.interrupted ? 1 : 0;
  },

  shindan_page_wait__deps: ['$page', '$Asyncify'],
  shindan_page_wait__sig: 'vi',
  shindan_page_wait: function(timeoutMs) {
    Asyncify.handleSleep(function(wakeUp) {
      var timer = null;
      var done = false;
      var resume = function() {
        if (done) return;
        done = true;
        page.resume = null;
        if (timer !== null) clearTimeout(timer);
        wakeUp();
      };
      if (timeoutMs >= 0) timer = setTimeout(function() { timer = null; resume(); }, timeoutMs);
      page.resume = resume;
    });
  },

  shindan_page_sleep__deps: ['$Asyncify'],
  shindan_page_sleep__sig: 'vi',
  shindan_page_sleep: function(ms) {
    Asyncify.handleSleep(function(wakeUp) { setTimeout(wakeUp, ms); });
  },

  shindan_page_halt__deps: ['$Asyncify'],
  shindan_page_halt__sig: 'v',
  shindan_page_halt: function() {
    Asyncify.handleSleep(function() {});
  },

  shindan_page_columns__sig: 'i',
  shindan_page_columns: function() {
    return Module['widget'].cols;
  },

  shindan_page_rows__sig: 'i',
  shindan_page_rows: function() {
    return Module['widget'].rows;
  },
});
