# Run after a test program is built (cmake -D program=... -D out=... -P list_cases.cmake):
# lists the program's GoogleTest cases and writes the ctest file that adds each one under a
# name short enough for ctest's result line to fit 80 columns. A parameterised case is named
# Prefix/Suite/label, leaving out the test's own name where the suite has only one, since the
# label already says which row ran; the full name is still the filter and what a failure prints.
cmake_minimum_required(VERSION 3.25)

# "  123/600 Test #123: " before the name, four dots after it, "   Passed    0.12 sec".
set(longest 36)

execute_process(COMMAND "${program}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${program} --gtest_list_tests: ${status}\n${listing}")
endif()
# Each parameter's printed value, after a "#", may hold brackets or semicolons, which would
# cut the list of lines wrongly: it goes first.
string(REGEX REPLACE " *#[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

# First the full names, and how many tests each parameterised suite has.
set(cases "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ /]+)(/[^ ]+)?$")
    list(APPEND cases "${suite}.${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_2)
      set(tests_of_${suite} ${tests_of_${suite}} ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()

set(script "")
set(too_long "")
foreach(case IN LISTS cases)
  set(name "${case}")
  if(case MATCHES "^([^.]+)\\.([^/]+)/(.+)$")
    set(suite "${CMAKE_MATCH_1}")
    set(label "${CMAKE_MATCH_3}")
    list(REMOVE_DUPLICATES tests_of_${suite})
    list(LENGTH tests_of_${suite} tests)
    if(tests EQUAL 1)
      set(name "${suite}/${label}")
    endif()
  endif()
  string(LENGTH "${name}" length)
  if(length GREATER longest)
    string(APPEND too_long "\n  ${name}")
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${case}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${dir}]==]"
    " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
endforeach()
file(WRITE "${out}" "${script}")
if(too_long)
  message(WARNING "test names longer than ${longest} characters:${too_long}")
endif()
