# The README's map of the layers ("## Layout") against the layers as CMake links them: it
# names every layer's folder, and lists each above every layer it sees.
#
#   cmake -D table=LAYERS.cmake -D readme=README.md -P layout_map_test.cmake
cmake_policy(VERSION 3.25)
include(${table})

file(READ ${readme} text)
string(FIND "${text}" "\n## Layout\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${readme} has no \"## Layout\" section")
endif()
string(SUBSTRING "${text}" ${start} -1 section)
string(SUBSTRING "${section}" 1 -1 section)
string(FIND "${section}" "\n## " end)
string(SUBSTRING "${section}" 0 ${end} section)

# Each folder in the order the map first names it as the subject of a bullet or a sentence
# ("- `shell/`:", "`reading/`:").
string(REGEX MATCHALL "`[a-z]+/`:" named "${section}")
set(order "")
foreach(name ${named})
  string(REGEX REPLACE "`([a-z]+)/`:" "\\1" folder "${name}")
  if(folder IN_LIST layers AND NOT folder IN_LIST order)
    list(APPEND order ${folder})
  endif()
endforeach()

set(wrong "")
foreach(layer ${layers})
  if(NOT layer IN_LIST order)
    string(APPEND wrong "  ${layer}/ is a layer the map does not name\n")
  endif()
endforeach()
foreach(layer ${layers})
  list(FIND order ${layer} here)
  foreach(lower ${sees_${layer}})
    list(FIND order ${lower} there)
    if(NOT lower STREQUAL layer AND here GREATER_EQUAL 0 AND there GREATER_EQUAL 0 AND there LESS here)
      string(APPEND wrong "  ${lower}/ is named above ${layer}/, which sees it\n")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "the README's map of the layers (top down: ${order}) differs from CMakeLists.txt:\n${wrong}")
endif()
