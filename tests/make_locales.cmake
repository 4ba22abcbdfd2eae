# Run by the build (cmake -D dir=... -P make_locales.cmake): makes the locales the tests run
# the program in with localedef, into dir, for LOCPATH. Made once here rather than by each
# test program, where they took two seconds of processor time apiece; the tests only read
# them. Where localedef cannot make one, the tests that need it skip.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${dir}")
foreach(locale ja_JP/UTF-8/ja_JP.UTF-8 ja_JP/SHIFT_JIS/ja_JP.SJIS ja_JP/EUC-JP/ja_JP.eucJP
               en_US/ISO-8859-1/en_US.ISO-8859-1)
  string(REPLACE "/" ";" parts "${locale}")
  list(GET parts 0 input)
  list(GET parts 1 charmap)
  list(GET parts 2 name)
  # Status 1 is warnings only.
  execute_process(COMMAND localedef --no-warnings=ascii -i ${input} -f ${charmap} "${dir}/${name}"
                  OUTPUT_QUIET ERROR_QUIET)
endforeach()
file(TOUCH "${dir}/made")
