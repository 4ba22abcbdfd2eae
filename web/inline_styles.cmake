# cmake -DPAGE=<index.html> -DOUT=<site/index.html> -DSTYLES=<name=file|name=file...> -P inline_styles.cmake
# The page with its stylesheets inside it: a stylesheet linked from the page holds back the
# first paint until it has arrived, one round trip after the page; inside, the title, the
# loading line and the notes show with the page itself.
file(READ ${PAGE} page)
string(REPLACE "|" ";" STYLES "${STYLES}")
foreach(style IN LISTS STYLES)
  string(REPLACE "=" ";" style "${style}")
  list(GET style 0 name)
  list(GET style 1 file)
  set(link "<link rel=\"stylesheet\" href=\"${name}\">")
  string(FIND "${page}" "${link}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no line ${link}")
  endif()
  file(READ ${file} css)
  string(REPLACE "${link}" "<style>\n${css}</style>" page "${page}")
endforeach()
file(WRITE ${OUT} "${page}")
