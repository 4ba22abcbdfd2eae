# cmake -DOUT=<site/page.js> -DPARTS=<a.js|b.js|...> -P page_script.cmake
# The page's script, one file for one request: its modules (web/page/) in the order they
# run, inside one function, so that what each one defines is seen by those after it and by
# nothing else on the page.
string(REPLACE "|" ";" PARTS "${PARTS}")
set(script "// The page around the program (web/page/*.js, joined): see each part's opening lines.\n(function () {\n'use strict';\n")
foreach(part IN LISTS PARTS)
  file(READ ${part} text)
  get_filename_component(name ${part} NAME)
  string(APPEND script "\n// ${name}\n${text}")
endforeach()
string(APPEND script "})();\n")
file(WRITE ${OUT} "${script}")
