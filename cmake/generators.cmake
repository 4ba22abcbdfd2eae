# The generated sources, all in the build tree (a read-only checkout builds):
#   generated/content/content/<table>.hpp     from content/<table>.tbl, by tblgen
#   generated/terminal/terminal/glyph_table.inc from terminal/cp932.txt and Unicode's East
#                                              Asian Width data, by glyphgen (in a web page,
#                                              whose renderer shows the screens' texts alone,
#                                              with only the kanji of content/*.tbl)
# The generators run on the machine that builds. A cross build makes them with the host's
# compiler first; SHINDAN_GENERATORS names a folder holding tblgen and glyphgen built
# elsewhere (for a host without a compiler of its own, such as a bare MSVC prompt).
set(SHINDAN_EAST_ASIAN_WIDTH /usr/share/unicode/EastAsianWidth.txt CACHE FILEPATH
    "Unicode's EastAsianWidth.txt (Debian's unicode-data)")
set(SHINDAN_GENERATORS "" CACHE PATH "A folder with tblgen and glyphgen built for this machine")
if(NOT EXISTS ${SHINDAN_EAST_ASIAN_WIDTH})
  message(FATAL_ERROR "${SHINDAN_EAST_ASIAN_WIDTH} is missing: install Debian's unicode-data "
                      "(.ci/deps build), or point SHINDAN_EAST_ASIAN_WIDTH at an EastAsianWidth.txt")
endif()

set(generated_dir ${CMAKE_BINARY_DIR}/generated)
if(SHINDAN_GENERATORS)
  set(tblgen ${SHINDAN_GENERATORS}/tblgen${CMAKE_HOST_EXECUTABLE_SUFFIX})
  set(glyphgen ${SHINDAN_GENERATORS}/glyphgen${CMAKE_HOST_EXECUTABLE_SUFFIX})
  set(generator_targets)
elseif(CMAKE_CROSSCOMPILING)
  find_program(SHINDAN_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  include(ExternalProject)
  set(host_dir ${CMAKE_BINARY_DIR}/generators)
  set(tblgen ${host_dir}/tblgen)
  set(glyphgen ${host_dir}/glyphgen)
  ExternalProject_Add(generators
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools
    BINARY_DIR ${host_dir}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${SHINDAN_HOST_CXX} -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${tblgen} ${glyphgen})
  set(generator_targets generators)
else()
  add_subdirectory(tools generators)
  set(tblgen tblgen)
  set(glyphgen glyphgen)
  set(generator_targets tblgen)
endif()

file(GLOB text_tables CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*.tbl)
set(content_headers)
foreach(table ${text_tables})
  get_filename_component(stem ${table} NAME_WE)
  set(header ${generated_dir}/content/content/${stem}.hpp)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated_dir}/content/content
    COMMAND ${tblgen} ${table} ${header}
    DEPENDS ${generator_targets} ${table}
    COMMENT "Screen tables from content/${stem}.tbl"
    VERBATIM)
  list(APPEND content_headers ${header})
endforeach()
add_custom_target(screen_tables DEPENDS ${content_headers})

set(glyph_table ${generated_dir}/terminal/terminal/glyph_table.inc)
if(generator_targets STREQUAL "tblgen")
  set(generator_targets glyphgen)
endif()
set(shown_texts)
if(EMSCRIPTEN)
  set(shown_texts ${text_tables})
endif()
add_custom_command(
  OUTPUT ${glyph_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${generated_dir}/terminal/terminal
  COMMAND ${glyphgen} ${CMAKE_SOURCE_DIR}/terminal/cp932.txt ${SHINDAN_EAST_ASIAN_WIDTH} ${glyph_table} ${shown_texts}
  DEPENDS ${generator_targets} ${CMAKE_SOURCE_DIR}/terminal/cp932.txt ${SHINDAN_EAST_ASIAN_WIDTH} ${shown_texts}
  COMMENT "Shift-JIS glyph table for the terminal layer"
  VERBATIM)
add_custom_target(glyph_table DEPENDS ${glyph_table})
