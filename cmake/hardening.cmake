# The hardening Debian builds its packages with (dpkg-buildflags under
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), set here so that a plain build, `cmake --install`
# and the package all get it: position-independent executables, full RELRO with immediate
# binding, _FORTIFY_SOURCE, the strong stack protector, stack-clash protection and, on x86,
# control-flow protection. Only for GCC and Clang building ELF programs; a sanitizer build
# goes without, since _FORTIFY_SOURCE hides calls from AddressSanitizer. A distributor who
# brings flags of their own turns it off with -DSHINDAN_HARDENING=OFF.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

option(SHINDAN_HARDENING "Build with the distribution's hardening flags (GCC or Clang, ELF)" ON)
# Whether this build got them: the package test checks for them only then.
set(SHINDAN_HARDENED OFF)

if(SHINDAN_HARDENING AND NOT SHINDAN_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF" AND NOT EMSCRIPTEN)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  # _FORTIFY_SOURCE needs the optimiser (glibc warns without it); undefined first, since
  # some compilers define it themselves.
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "SHINDAN_HAS${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
      add_compile_options(${flag})
    endif()
  endforeach()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  set(SHINDAN_HARDENED ON)
endif()
