# One library per layer, each seeing the headers of its own folder and of the layers it
# links, nothing else: every layer's folder is reached through a directory of its own in
# the build tree (layers/<layer>/<folder>, a link to the folder), so an include of a higher
# layer's header does not compile, and a call into it does not link.
#
#   shindan_layer(name FOLDER folder [FILES header...] [SOURCES ...] [LINKS lower layers...])
# FILES: only these headers of the folder are seen (a layer that is one header of a
# folder another layer owns).
set(layer_roots ${CMAKE_BINARY_DIR}/layers)
function(shindan_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "FILES;SOURCES;LINKS")
  set(root ${layer_roots}/${name})
  file(MAKE_DIRECTORY ${root})
  if(arg_FILES)
    file(MAKE_DIRECTORY ${root}/${arg_FOLDER})
    foreach(file ${arg_FILES})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${arg_FOLDER}/${file} ${root}/${arg_FOLDER}/${file} SYMBOLIC RESULT failed)
    endforeach()
  else()
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${arg_FOLDER} ${root}/${arg_FOLDER} SYMBOLIC RESULT failed)
  endif()
  if(failed)
    # No links on this file system: every header is seen, and only the links between the
    # libraries keep the layers apart.
    message(STATUS "${name}: no link to ${arg_FOLDER}/ (${failed}); its headers are seen from the source tree")
    set(root ${CMAKE_SOURCE_DIR})
  endif()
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
