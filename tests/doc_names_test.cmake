# One name for each thing in what users read: the README, the manual pages, --help and the
# messages in both languages, the package's description. Each row of the table is a form
# that is no longer used and the name that stands in its place; a file fails when it still
# has the old form anywhere but inside the new one ("曖昧な文字" inside "幅が曖昧な文字").
#
#   cmake -D source=SOURCE_DIR -P doc_names_test.cmake
cmake_policy(VERSION 3.25)

set(files README.md doc/terminals.md doc/shindan.1 doc/shindan.ja.1 doc/windows.md po/ja.po shell/arguments.cpp
          cmake/packaging.cmake)

# OLD|NEW
set(names
  "reference reading|reference pages"
  "pages of reference|reference pages"
  "ambiguous character|ambiguous-width character"
  "読み物|参考ページ"
  "得点|合計点"
  "答えの合計 |合計点"
  "5 通り|5 段階"
  "五段階|5 段階"
  "メモリー|メモリ"
  "ディスクリプタ|ファイル記述子"
  "曖昧な幅|幅が曖昧な文字"
  "曖昧な文字|幅が曖昧な文字"
  "見張|監視"
  "以上が必要です。いまは|以上必要です (現在は"
  "Return の確認|Return 待ち")

# What the screen itself calls the score is named once in each file, as the screen's word.
set(once "インポ検索番号")

set(wrong "")
foreach(file ${files})
  file(READ ${source}/${file} text)
  foreach(row ${names})
    string(REPLACE "|" ";" pair "${row}")
    list(GET pair 0 old)
    list(GET pair 1 new)
    string(REPLACE "${new}" "" rest "${text}")
    string(FIND "${rest}" "${old}" at)
    if(NOT at EQUAL -1)
      # The line, counted in the text with the new forms taken out: they hold no line break.
      string(SUBSTRING "${rest}" 0 ${at} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks line)
      math(EXPR line "${line} + 1")
      string(APPEND wrong "  ${file}:${line}: \"${old}\", not \"${new}\"\n")
    endif()
  endforeach()
  foreach(name ${once})
    string(REGEX MATCHALL "${name}" found "${text}")
    list(LENGTH found count)
    if(count GREATER 1)
      string(APPEND wrong "  ${file}: \"${name}\" ${count} times, not once\n")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "names in their old forms:\n${wrong}")
endif()
