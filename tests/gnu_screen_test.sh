#!/bin/bash
# The real program inside GNU screen in a Japanese UTF-8 locale, in a tmux pane that shows
# ambiguous characters one column wide, as an xterm does by default. With "cjkwidth off"
# in the screenrc, as the manual advises, screen counts them as its outer terminal does and
# the menu's frame is whole: every frame row ends in its corner or edge at the same column.
#   gnu_screen_test.sh BINARY TEXTS
# TEXTS is the screens' texts made from the screen tables (build/tests/screen_texts.sh).
# Exits 77 (skipped) without tmux, screen, localedef or python3.
set -u
binary=$1
# shellcheck source=/dev/null
. "$2"
for tool in tmux screen localedef python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
socket="shindan-screen-$$"
tmp=$(mktemp -d)
session="shindan-screen-$$"
# screen's own server outlives the pane it was started in: it is told to quit first.
trap 'SCREENDIR="$tmp/screens" screen -S "$session" -X quit >/dev/null 2>&1; tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/locales"
localedef --no-warnings=ascii -i ja_JP -f UTF-8 "$tmp/locales/ja_JP.UTF-8" >"$tmp/localedef.log" 2>&1 ||
    { echo "SKIP: localedef could not make ja_JP.UTF-8" >&2; exit 77; }
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

t() { tmux -L "$socket" "$@"; }
pane() { t capture-pane -p -t outer; }
screen() { pane; }
# shellcheck source=support/wait_for.sh
. "$(dirname "$0")/support/wait_for.sh"

# frame_whole: the menu's outer frame, rows 1 to 23, as the pane shows them: the top and
# bottom rows end in a corner and every row between in an edge, all at one column, counted
# as the pane counts (ambiguous characters one column).
frame_whole() {
    python3 -c '
import sys, unicodedata
def width(s):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)
rows = sys.stdin.read().split("\n")[:23]
ends = []
for number, row in enumerate(rows, 1):
    row = row.rstrip()
    last = row[-1:] or " "
    wanted = "\u2642" if number in (1, 23) else "\u2503"
    if last != wanted:
        print(f"row {number} ends in {last!r}, not {wanted!r}: {row!r}")
        sys.exit(1)
    ends.append(width(row))
if len(set(ends)) != 1:
    print("the right edge is not straight: it ends at columns", ends)
    sys.exit(1)
'
}

# run_in_screen SCREENRC_LINES: the program in screen in the pane, until the menu is typed.
run_in_screen() {
    SCREENDIR="$tmp/screens" screen -S "$session" -X quit >/dev/null 2>&1
    t kill-server 2>/dev/null
    printf 'startup_message off\n%s\n' "$1" >"$tmp/screenrc"
    t -f /dev/null new-session -d -s outer -x 100 -y 30 \
        "env LOCPATH=$tmp/locales LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 TERM=xterm HOME=$tmp SCREENDIR=$tmp/screens screen -S $session -c $tmp/screenrc $binary; sleep 60"
    wait_for "$menu_end" || { fail "no menu in screen ($1): no \"$menu_end\"; the pane shows:"; pane | sed 's/^/  |/' >&2; return 1; }
    sleep 0.5
}

mkdir -p "$tmp/screens" && chmod 700 "$tmp/screens"
if run_in_screen "cjkwidth off"; then
    report=$(pane | frame_whole) || { fail "with cjkwidth off the frame is broken: $report"; pane >&2; }
fi

exit $((failures > 0))
