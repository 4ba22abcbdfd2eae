#!/bin/sh
# A text changed in a screen table costs one command. In a copy of the tree whose menu's
# last line says a little more (its text and its byte count changed, as an editor of the
# table would), the whole suite runs: only tests that compare with the recordings in
# tests/golden/ may fail, and each of them must name the command that records them anew.
# Then that command, and the whole suite again: it must pass, with nothing changed but
# the table and tests/golden/.
#   tests/text_change_test.sh [WORK]
# WORK holds the copy and its build (a temporary directory without it, removed after);
# SHINDAN_TEST_JOBS sets how many tests and compilations run at once (the processors).
# A test that fails once and passes when run again alone is named as one that failed
# without cause and not counted. Exits 77 (skipped) without python3, which the
# recording needs.
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
command -v python3 >/dev/null 2>&1 || { echo "SKIP: python3 is not installed" >&2; exit 77; }
if [ $# -gt 0 ]; then
  work=$1
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
jobs=${SHINDAN_TEST_JOBS:-$(nproc)}
copy=$work/tree
build=$copy/build
refresh="--target golden"  # what every golden failure's message names
say() { echo "text change: $*" >&2; }
failed=0
fail() {
  say "FAIL: $*"
  failed=1
}

# The tree as it stands, without its builds, as a repository of its own to tell what
# changes in it.
rm -rf "$copy"
mkdir -p "$copy"
tar -C "$source" --exclude='./build*' --exclude=node_modules --exclude=__pycache__ --exclude=./.git -cf - . |
  tar -C "$copy" -xf -
git -C "$copy" init -q
git -C "$copy" add -A
git -C "$copy" -c user.name=test -c user.email=test@example.invalid commit -qm "the tree as it stands"

# The menu's last text, one character longer: "！" (two bytes) in its middle, so that no
# copy of the text as it was matches it whole.
python3 - "$copy/content/menu.tbl" <<'EOF'
import re, sys
path = sys.argv[1]
lines = open(path, encoding="utf-8").read().split("\n")
start = lines.index("layout main_menu_layout")
end = lines.index("end", start)
last = max(i for i in range(start, end) if lines[i].split()[:1] == ["type"])
m = re.match(r'^(\s*type\s+\d+\s+\d+\s+\S+\s+)(\d+)(\s+)"(.*)"(.*)$', lines[last])
text = m.group(4)
middle = len(text) // 2
lines[last] = f'{m.group(1)}{int(m.group(2)) + 2}{m.group(3)}"{text[:middle]}！{text[middle:]}"{m.group(5)}'
open(path, "w", encoding="utf-8").write("\n".join(lines))
EOF
say "the menu's last line now: $(git -C "$copy" diff -U0 content/menu.tbl | grep '^+ ' || echo '(unchanged!)')"

cmake -S "$copy" -B "$build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; exit 1; }
grep -q '^menu_end=.*！.' "$build/tests/screen_texts.sh" || fail "the changed text did not reach the build"

# run NAME: the whole suite; then each test that failed, alone, its output kept in
# $work/NAME.N.log. Sets $failing to those that failed alone too.
run() {
  name=$1
  list=$build/Testing/Temporary/LastTestsFailed.log
  rm -f "$list"
  began=$(date +%s)
  ctest --test-dir "$build" -j "$jobs" --no-tests=error >"$work/$name.log" 2>&1 || :
  say "$name: $(grep -E '^[0-9]+% tests passed' "$work/$name.log") in $(($(date +%s) - began)) s"
  failing=""
  [ -s "$list" ] || return 0
  cp "$list" "$work/$name.failed"
  while IFS=: read -r number test; do
    if ctest --test-dir "$build" -I "$number,$number" --output-on-failure >"$work/$name.$number.log" 2>&1; then
      say "$name: $test failed, then passed alone: a test that failed without cause"
    else
      failing="$failing $number"
    fi
  done <"$work/$name.failed"
}

# The text changed: only golden tests fail, each naming the command.
run changed
[ -n "$failing" ] || fail "no test failed with the menu's text changed: the recordings are not compared"
for number in $failing; do
  test=$(grep "^$number:" "$work/changed.failed" | cut -d: -f2-)
  if grep -qF -- "$refresh" "$work/changed.$number.log"; then
    say "changed: $test fails, naming the command"
  else
    fail "$test fails without naming the command that records the screens anew:"
    sed 's/^/  | /' "$work/changed.$number.log" | tail -40 >&2
  fi
done

# The one command, then everything passes, and only the recordings changed.
if ! cmake --build "$build" $refresh >"$work/golden.log" 2>&1; then
  fail "the refresh command failed"
  tail -40 "$work/golden.log" >&2
fi
run recorded
for number in $failing; do
  fail "after the refresh command, $(grep "^$number:" "$work/recorded.failed" | cut -d: -f2-) still fails:"
  sed 's/^/  | /' "$work/recorded.$number.log" | tail -40 >&2
done
changed=$(git -C "$copy" status --porcelain | grep -v -e ' content/menu.tbl$' -e ' tests/golden/' || :)
[ -z "$changed" ] || fail "the refresh command changed more than tests/golden/: $changed"
recorded=$(git -C "$copy" status --porcelain | grep ' tests/golden/' | sed 's|.*tests/golden/||' | tr '\n' ' ')
say "recorded anew: $recorded"

[ "$failed" -eq 0 ] || exit 1
say "passed"
