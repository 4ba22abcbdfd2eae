# cmake -DOUT=<page.js> -DPARTS=<a.js|b.js|...> -P page_script.cmake
# The page's script, one script inside the page (assemble_page.mjs): its modules (web/page/)
# in the order they run, inside one function, so that what each one defines is seen by
# those after it and by nothing else on the page. It runs once the document is read, when
# the widget's deferred script has run before it, and each module in a task of its own:
# on a slow phone the widget's setting up and the program's start would otherwise hold
# the page in one long task, through which it could answer nothing.
string(REPLACE "|" ";" PARTS "${PARTS}")
set(script "// The page around the program (web/page/*.js, joined): see each part's opening lines.
document.addEventListener('DOMContentLoaded', async function () {
'use strict';
// The browser's own way to yield where it has one; else a message to the page itself,
// which no timer's clamping delays.
function nextTask() {
  if (self.scheduler && scheduler.yield) return scheduler.yield();
  return new Promise(function (resolve) {
    var channel = new MessageChannel();
    channel.port1.onmessage = function () { resolve(); };
    channel.port2.postMessage(null);
  });
}
")
set(first TRUE)
foreach(part IN LISTS PARTS)
  file(READ ${part} text)
  get_filename_component(name ${part} NAME)
  if(NOT first)
    string(APPEND script "await nextTask();\n")
  endif()
  set(first FALSE)
  string(APPEND script "\n// ${name}\n${text}")
endforeach()
string(APPEND script "});\n")
file(WRITE ${OUT} "${script}")
