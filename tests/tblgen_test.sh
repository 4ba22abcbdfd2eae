#!/bin/sh
# tblgen on small tables: each mistake a table can hold stops it with status 1 and
# "file:line: reason", and a good table gives the rows it says.
#   tblgen_test.sh TBLGEN
set -u
tblgen=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# expect_error NAME LINE REASON TABLE: tblgen fails on TABLE with NAME.tbl:LINE: REASON.
expect_error() {
  printf '%s' "$4" >"$dir/$1.tbl"
  err=$("$tblgen" "$dir/$1.tbl" "$dir/$1.hpp" 2>&1)
  status=$?
  case $err in
    "$dir/$1.tbl:$2: $3") [ "$status" -eq 1 ] && { echo "ok: $1"; return; } ;;
  esac
  echo "FAIL: $1: status $status, said: $err" >&2
  failures=$((failures + 1))
}

expect_error skipped_number 3 "expected the row for 1: the numbers go up from 0 one by one" \
  'results r Choice
  0 low
  2 low
end
'
expect_error repeated_number 3 "expected the row for 1: the numbers go up from 0 one by one" \
  'results r Choice
  0 low
  0 low
end
'
expect_error choice_comes_back 4 "low comes back after another choice" \
  'results r Choice
  0 low
  1 high
  2 low
end
'
expect_error message_length 2 "text is 4 bytes, the table says 3" \
  'results r Choice
  0 low 3 "abcd"
end
'
expect_error key_values_twice 3 'key "1" is listed twice' \
  'key_values k
  1 1
  1 2
end
'
expect_error key_tables_unknown 2 "no placed list named nowhere above" \
  'key_tables k
  1 nowhere
end
'
expect_error layout_unknown_text 2 "no text named nowhere above" \
  'layout r
  write nowhere
end
'
expect_error layout_unknown_step 2 'unknown step "jump"' \
  'layout r
  jump 1 1
end
'
expect_error layout_number_with_words 3 "expected only number" \
  'layout r
  new_line
  number 3
end
'

# A good table: the rows as written, the choices in the order they first come.
printf '%s' 'text lead 2 "ab"
placed first
  1 1 37 1 "x"
end
results r Choice
  0 low
  1 high 2 "cd"
end
key_values k
  0 0
  3 3
end
key_tables t
  1 first
end
layout s
  clear
  write lead
  new_line
  number
end
' >"$dir/good.tbl"
if "$tblgen" "$dir/good.tbl" "$dir/good.hpp" &&
  grep -q '^    low,$' "$dir/good.hpp" && grep -q '^    high,$' "$dir/good.hpp" &&
  grep -qF '{Text{}, Choice::low},  // 0' "$dir/good.hpp" &&
  grep -qF '{Text{"cd", 2}, Choice::high},  // 1' "$dir/good.hpp" &&
  grep -qF '{51, 3},  // "3"' "$dir/good.hpp" &&
  grep -qF '{49, first},  // "1"' "$dir/good.hpp" &&
  grep -qF 'Step{StepKind::write, {}, {}, 0, 0, lead},' "$dir/good.hpp" &&
  grep -qF 'Step{StepKind::new_line},' "$dir/good.hpp" && grep -qF 'Step{StepKind::number},' "$dir/good.hpp"; then
  echo "ok: good table"
else
  echo "FAIL: good table" >&2
  cat "$dir/good.hpp" >&2
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
