# The hardening Debian builds its packages with (dpkg-buildflags under
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), set here so that a plain build, `cmake --install`
# and the package all get it: position-independent executables, full RELRO with immediate
# binding, _FORTIFY_SOURCE and the strong stack protector (what Debian 12's dpkg gives), and
# stack-clash protection and, on x86, control-flow protection (what later ones add). Only
# for GCC and Clang building ELF programs; a sanitizer build goes without, since
# _FORTIFY_SOURCE hides calls from AddressSanitizer. A distributor who brings flags of their
# own turns it off with -DSHINDAN_HARDENING=OFF.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

option(SHINDAN_HARDENING "Build with the distribution's hardening flags (GCC or Clang, ELF)" ON)
# Whether this build got them: the package test checks for them only then.
set(SHINDAN_HARDENED OFF)
# What became of control-flow protection: "marked" (the program carries the IBT and SHSTK
# marking), "objects" (its code is compiled for it, but the toolchain's start files are
# not, so the linker leaves the marking off), or "none" (not asked for, or not x86).
set(SHINDAN_CONTROL_FLOW none)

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

  # The linker marks a program for control-flow protection only when every object in it is
  # marked, the C library's start files (Scrt1.o, crti.o, crtn.o) among them. Debian 12's
  # glibc is built without it, so its start files are not, and neither is libc.so.6, whose
  # loader would not turn the protection on anyway. Forcing the marking (-z ibt -z shstk)
  # would claim what _init, which has no landing instruction, does not keep. So: a trivial
  # program linked with the linker reporting each unmarked object says which case this is.
  if(SHINDAN_HAS_fcf_protection)
    if(NOT DEFINED CACHE{SHINDAN_CONTROL_FLOW_LINKED})
      set(program ${CMAKE_BINARY_DIR}/CMakeFiles/control_flow_check)
      try_compile(linked SOURCE_FROM_CONTENT control_flow.cpp "int main() { return 0; }\n"
                  COMPILE_DEFINITIONS -fcf-protection
                  LINK_OPTIONS -fcf-protection LINKER:-z,cet-report=error
                  OUTPUT_VARIABLE output COPY_FILE ${program} NO_CACHE)
      # A linker that does not know the report may have passed over it: the marking itself.
      if(linked AND CMAKE_READELF)
        execute_process(COMMAND ${CMAKE_READELF} -n ${program} OUTPUT_VARIABLE notes ERROR_QUIET)
        if(NOT notes MATCHES "x86 feature: IBT, SHSTK")
          set(linked FALSE)
        endif()
      endif()
      string(REGEX MATCHALL "[^ /:]+\\.o: error: missing [A-Za-z ]+ propert" unmarked "${output}")
      list(TRANSFORM unmarked REPLACE ":.*" "")
      list(REMOVE_DUPLICATES unmarked)
      string(REPLACE ";" ", " unmarked "${unmarked}")
      set(SHINDAN_CONTROL_FLOW_LINKED ${linked} CACHE INTERNAL "the marking survives the link")
      set(SHINDAN_CONTROL_FLOW_UNMARKED "${unmarked}" CACHE INTERNAL "objects without the marking")
    endif()
    if(SHINDAN_CONTROL_FLOW_LINKED)
      set(SHINDAN_CONTROL_FLOW marked)
    else()
      set(SHINDAN_CONTROL_FLOW objects)
      set(without "${SHINDAN_CONTROL_FLOW_UNMARKED}")
      if(NOT without)
        set(without "objects")
      endif()
      message(STATUS "Control-flow protection: compiled in, but the program is not marked for it "
                     "(the toolchain's ${without} lack the marking)")
    endif()
  endif()
endif()
