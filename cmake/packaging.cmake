# Installation and the Debian package.
#   cmake --install <build> --prefix <dir> --strip
#                                            bin/shindan, its manual pages, copyright and
#                                            changelog under <dir>
#   cd <build> && cpack -G DEB                shindan_<version>_<arch>.deb, installing under /usr
include(GNUInstallDirs)

target_compile_definitions(shindan PRIVATE SHINDAN_VERSION="${PROJECT_VERSION}")

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
  return()
endif()

# The one name a distributor sets: the package's Maintainer field and the signature of
# its changelog entry. The default is well-formed, so a package for one's own machine
# builds and passes lintian, but it is no one's: an address under .invalid, which can never
# be delivered to, and a name that says what to do.
set(SHINDAN_MAINTAINER "Unset SHINDAN_MAINTAINER <shindan-maintainer-unset@example.invalid>"
    CACHE STRING "Maintainer of the Debian package: \"Full Name <address>\"")

# Directories the installation creates are 0755 whatever the umask; files get 0644 (0755
# for the program) from install() itself.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual pages and the changelog are installed compressed, with gzip -9n: no name and
# no time stamp in the header, so the same sources give the same bytes.
find_program(SHINDAN_GZIP gzip REQUIRED)
set(doc_out ${CMAKE_BINARY_DIR}/doc)
set(compressed_docs)
function(compress_doc source plain)
  get_filename_component(dir ${plain} DIRECTORY)
  add_custom_command(
    OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${SHINDAN_GZIP} -9nf ${plain}
    DEPENDS ${source}
    COMMENT "Compressing ${plain}"
    VERBATIM)
  set(compressed_docs ${compressed_docs} ${plain}.gz PARENT_SCOPE)
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/doc/changelog.in ${doc_out}/configured/changelog @ONLY)
compress_doc(${PROJECT_SOURCE_DIR}/doc/shindan.1 ${doc_out}/man/shindan.1)
compress_doc(${PROJECT_SOURCE_DIR}/doc/shindan.ja.1 ${doc_out}/man/ja/shindan.1)
compress_doc(${doc_out}/configured/changelog ${doc_out}/changelog)
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})

install(TARGETS shindan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${doc_out}/man/shindan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${doc_out}/man/ja/shindan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
if(SHINDAN_MSGFMT)
  install(FILES ${japanese_catalogue} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/ja/LC_MESSAGES)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${doc_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shindan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SHINDAN_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-diagnosis of male sexual function, in Japanese, for the console")

set(CPACK_DEBIAN_PACKAGE_NAME shindan)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SHINDAN_MAINTAINER}")
# The extended description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"An interactive full-screen program in Japanese, in the style of a 1990s
PC console program: seven questions on male sexual function, each
answered with one key from 0 to 3, give a score from 0 to 21 and one of
five verdicts, with reference frequencies for three age groups. Three
reference pages cover the sexuality of younger people, of married couples
in mid-life and of older people. The result is a rough self-assessment,
not a medical diagnosis; the closing page recommends seeing a specialist.

On a terminal of at least 80x24 it renders its Shift-JIS screens for a
UTF-8, Shift-JIS or EUC-JP locale; on a pipe or file it writes the raw
Shift-JIS byte stream with ECMA-48 control sequences. It stores, logs and
sends nothing.")

find_program(SHINDAN_DPKG dpkg)
if(SHINDAN_DPKG)
  execute_process(COMMAND ${SHINDAN_DPKG} --print-architecture
                  OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT deb_arch)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" deb_arch)
  if(deb_arch MATCHES "^(x86_64|amd64)$")
    set(deb_arch amd64)
  elseif(deb_arch MATCHES "^(aarch64|arm64)$")
    set(deb_arch arm64)
  elseif(deb_arch MATCHES "^i.86$")
    set(deb_arch i386)
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})

# Dependencies from the linked libraries; without the tools for that, the libraries a
# program needs (the C++ runtime is linked in), at the version of Debian 12.
find_program(SHINDAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(SHINDAN_FILE file)
if(SHINDAN_DPKG_SHLIBDEPS AND SHINDAN_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps or file not found: the package lists fixed dependencies")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
endif()

include(CPack)
