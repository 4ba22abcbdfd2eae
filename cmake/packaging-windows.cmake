# The Windows build's package: one zip with shindan.exe, the README and the licence at its
# top, and doc/windows.md where the README's links find it, to unpack anywhere.
#   cd build-win && cpack -G ZIP     shindan-<version>-win64.zip
install(TARGETS shindan RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/doc/windows.md DESTINATION doc)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  message(STATUS "No LICENSE at the top of the tree: the zip goes without it")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME shindan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME shindan-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
