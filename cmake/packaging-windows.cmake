# The Windows build's package: one zip with shindan.exe, a short README for Windows users
# (README.txt: how to start it, fonts, SmartScreen) and the licence at its top, and
# doc/windows.md, to unpack anywhere.
#   cd build-win && cpack -G ZIP     shindan-<version>-win64.zip
install(TARGETS shindan RUNTIME DESTINATION .)
# With CR LF, which every Windows editor shows as lines.
configure_file(${PROJECT_SOURCE_DIR}/doc/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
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
