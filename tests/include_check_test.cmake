# The include check the build runs (cmake/include_check.cmake), on a copy of the tree's
# sources with one line planted: each case must fail, naming the file and line planted,
# and the copy without a plant must pass.
#
#   cmake -D case=NAME -D table=LAYERS.cmake -D source=TREE -D work=DIR -P include_check_test.cmake
cmake_policy(VERSION 3.25)

# case: file the line is added to | the line | what the finding says
set(case_plain "diagnosis/verdict.cpp|#include \"terminal/renderer.hpp\"|does not see terminal/")
set(case_indented "console/console.cpp|  #  include \"shell/shell.hpp\"|does not see shell/")
set(case_relative "diagnosis/verdict.cpp|#include \"../terminal/renderer.hpp\"|does not name its folder from the top")
set(case_beside "terminal/renderer.cpp|#include \"glyphs.hpp\"|does not name its folder from the top")
set(case_angle "reading/reference_page.cpp|#include <diagnosis/diagnosis.hpp>|in angle brackets")
set(case_upward "vocabulary/hooks.hpp|#include \"platform/seam.hpp\"|does not see platform/")
set(case_sideways "reading/reading.hpp|#include \"diagnosis/diagnosis.hpp\"|does not see diagnosis/")
set(case_declaration "diagnosis/diagnosis.hpp|class Renderer;|declares Renderer, a type of terminal/")
set(case_declaration_beside "reading/reading.hpp|  struct Session;|declares Session, a type of diagnosis/")
set(case_generator "tools/tblgen/tblgen.cpp|#include \"console/types.hpp\"|does not see console/")

file(REMOVE_RECURSE ${work})
include(${table})
foreach(folder ${layers} tools tests fuzz bench)
  if(EXISTS ${source}/${folder})
    file(COPY ${source}/${folder} DESTINATION ${work} FILES_MATCHING PATTERN "*.hpp" PATTERN "*.cpp" PATTERN "*.inc"
         PATTERN node_modules EXCLUDE)
  endif()
endforeach()

set(expected "")
if(NOT case STREQUAL "clean")
  if(NOT DEFINED case_${case})
    message(FATAL_ERROR "no case named ${case}")
  endif()
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" _ "${case_${case}}")
  set(file "${CMAKE_MATCH_1}")
  set(line "${CMAKE_MATCH_2}")
  set(expected "${CMAKE_MATCH_3}")
  set(lines 0)
  if(EXISTS ${work}/${file})
    file(STRINGS ${work}/${file} existing)
    list(LENGTH existing lines)
  endif()
  math(EXPR planted "${lines} + 1")
  file(APPEND ${work}/${file} "${line}\n")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -D table=${table} -D source=${work} -P ${source}/cmake/include_check.cmake
                RESULT_VARIABLE status ERROR_VARIABLE said)
file(REMOVE_RECURSE ${work})
if(case STREQUAL "clean")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the tree as it is fails the check:\n${said}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "${case}: \"${line}\" planted in ${file} passed the check")
endif()
string(FIND "${said}" "${file}:${planted}: " at_line)
string(FIND "${said}" "${expected}" with_reason)
if(at_line EQUAL -1 OR with_reason EQUAL -1)
  message(FATAL_ERROR "${case}: the check failed, but not naming ${file}:${planted} with \"${expected}\":\n${said}")
endif()
