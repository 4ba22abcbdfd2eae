# One library per layer, each the folder of its name, seeing the headers of its own folder
# and of the layers it links (and theirs), nothing else: every layer's folder is reached
# through a directory of its own in the build tree (layers/<layer>/<layer>, a link to the
# folder), so an include of a header it may not see does not compile, and a call into it
# does not link.
#
#   shindan_layer(name [SOURCES ...] [LINKS lower layers...])
#
# The layers' order is what their LINKS say, and nothing else writes it down: a layer can
# link only one defined before it. shindan_check_layers(), once they are all defined,
# writes each layer's view to layers/layers.cmake, which cmake/include_check.cmake reads
# at every build (what the compiler cannot see: includes relative to the including file,
# forward declarations) and the README's map is tested against.
set(layer_roots ${CMAKE_BINARY_DIR}/layers)
set_property(GLOBAL PROPERTY shindan_layer_names "")

function(shindan_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  set(seen ${name})
  foreach(lower ${arg_LINKS})
    if(NOT TARGET shindan_${lower})
      message(FATAL_ERROR "layer ${name}: links ${lower}, which is not a layer defined before it")
    endif()
    get_property(lower_sees GLOBAL PROPERTY shindan_layer_sees_${lower})
    list(APPEND seen ${lower_sees})
  endforeach()
  list(REMOVE_DUPLICATES seen)
  set_property(GLOBAL APPEND PROPERTY shindan_layer_names ${name})
  set_property(GLOBAL PROPERTY shindan_layer_sees_${name} ${seen})

  set(root ${layer_roots}/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC RESULT failed)
  if(failed)
    # No links on this file system: every header is seen, and only the links between the
    # libraries (and the include check) keep the layers apart.
    message(STATUS "${name}: no link to ${name}/ (${failed}); its headers are seen from the source tree")
    set(root ${CMAKE_SOURCE_DIR})
  endif()
  list(TRANSFORM arg_LINKS PREPEND shindan_)
  if(arg_SOURCES)
    add_library(shindan_${name} STATIC ${arg_SOURCES})
    target_include_directories(shindan_${name} PUBLIC ${root})
    target_link_libraries(shindan_${name} PUBLIC ${arg_LINKS})
  else()
    add_library(shindan_${name} INTERFACE)
    target_include_directories(shindan_${name} INTERFACE ${root})
    target_link_libraries(shindan_${name} INTERFACE ${arg_LINKS})
  endif()
endfunction()

# Writes the layers' views, makes every layer's build wait for the include check, and sets
# shindan_layers to the layers' compiled libraries.
function(shindan_check_layers)
  get_property(names GLOBAL PROPERTY shindan_layer_names)
  set(table "# Made by cmake/layers.cmake: the layers bottom up, and the folders each one sees.\n")
  string(APPEND table "set(layers ${names})\n")
  foreach(name ${names})
    get_property(seen GLOBAL PROPERTY shindan_layer_sees_${name})
    string(APPEND table "set(sees_${name} ${seen})\n")
  endforeach()
  set(layer_table ${layer_roots}/layers.cmake)
  file(WRITE ${layer_table}.new "${table}")
  file(COPY_FILE ${layer_table}.new ${layer_table} ONLY_IF_DIFFERENT)
  set(shindan_layer_table ${layer_table} PARENT_SCOPE)
  # The layers' compiled libraries (those with sources), for what builds them otherwise.
  set(compiled)
  foreach(name ${names})
    get_target_property(type shindan_${name} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND compiled shindan_${name})
    endif()
  endforeach()
  set(shindan_layers ${compiled} PARENT_SCOPE)

  set(checked)
  foreach(folder ${names} tools tests fuzz bench)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${folder}/*.hpp ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.inc)
    list(FILTER files EXCLUDE REGEX "/node_modules/")
    list(APPEND checked ${files})
  endforeach()
  set(stamp ${layer_roots}/include_check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -D table=${layer_table} -D source=${CMAKE_SOURCE_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/include_check.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${checked} ${layer_table} ${CMAKE_SOURCE_DIR}/cmake/include_check.cmake
    COMMENT "Includes and forward declarations against the layers"
    VERBATIM)
  add_custom_target(include_check DEPENDS ${stamp})
  foreach(name ${names})
    add_dependencies(shindan_${name} include_check)
  endforeach()
endfunction()
