#!/bin/bash
# The real program on a real terminal (a tmux pane running an interactive bash), as a user
# meets it: every way out leaves the shell's next line at column 1 of a line of its own,
# below the screen, in the terminal's default rendition; Ctrl-Z and fg bring the screen
# back with no key; a window too small gets a notice and the screen comes back when it is
# large enough, with a key typed meanwhile kept; Ctrl-L repaints a screen scribbled on and
# the Return that follows still confirms.
#   terminal_life_test.sh BINARY TEXTS [CASE]   (one of those named in $cases below; all without it)
# TEXTS is the screens' texts made from the screen tables (build/tests/screen_texts.sh).
# Exits 77 (skipped) without tmux.
set -u
binary=$1
# shellcheck source=/dev/null
. "$2"
command -v tmux >/dev/null 2>&1 || { echo "SKIP: tmux is not installed" >&2; exit 77; }
socket="shindan-life-$$"
tmp=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

t() { tmux -L "$socket" "$@"; }
screen() { t capture-pane -p -t life; }
# shellcheck source=support/wait_for.sh
. "$(dirname "$0")/support/wait_for.sh"
# give_up MESSAGE: what was awaited did not come; says so with the pane as it stands, and
# ends the case, since nothing after it can be right.
give_up() {
    fail "$*"
    echo "the pane shows:" >&2
    screen | sed 's/^/  |/' >&2
    exit 1
}
# wait_gone TEXT: polls the pane until it no longer shows TEXT (5 s at most).
wait_gone() {
    for _ in $(seq 1 250); do
        screen | grep -qF -- "$1" || return 0
        sleep 0.02
    done
    return 1
}
# wait_logged TEXT FILE: polls FILE, where the pane's output goes, until it holds TEXT.
wait_logged() {
    for _ in $(seq 1 250); do
        grep -qF -- "$1" "$2" 2>/dev/null && return 0
        sleep 0.02
    done
    return 1
}
# settle: waits until the pane stops changing (typing done).
settle() {
    local before after
    before=$(screen)
    for _ in $(seq 1 200); do
        sleep 0.15
        after=$(screen)
        [ "$after" = "$before" ] && return 0
        before=$after
    done
    return 1
}
start_shell() {
    t kill-server 2>/dev/null
    sleep 0.2
    t -f /dev/null new-session -d -s life -x 80 -y 24 "env -i HOME=$tmp PATH=/usr/bin:/bin TERM=xterm-256color LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile -i"
    t set-option -t life window-size manual >/dev/null
    wait_for '$' || give_up "no shell prompt"
}
# same_screen MESSAGE: once the pane has settled, it shows what $before holds; else
# MESSAGE fails, with the difference.
same_screen() {
    settle
    local after
    after=$(screen)
    [ "$after" = "$before" ] || { fail "$1"; diff <(echo "$before") <(echo "$after") >&2; }
}
run_program() {
    t send-keys -t life "clear; $binary; echo END\$?" Enter
    wait_for "$menu_end" || give_up "$1: the menu did not show: no \"$menu_end\""
    settle
}

# way out NAME KEYS...: the keys end the program; the shell's line comes next.
way_out() {
    local name=$1
    shift
    start_shell
    run_program "$name"
    for key in "$@"; do
        t send-keys -t life "$key"
        sleep 0.3
        settle
    done
    wait_for "END0" || give_up "$name: the program did not end with status 0"
    local rows end_row last_drawn
    mapfile -t rows < <(screen)
    for i in "${!rows[@]}"; do [[ ${rows[$i]} == END0* ]] && end_row=$i; done
    [ -n "${end_row:-}" ] || { fail "$name: END0 is not at column 1 of its own line"; screen >&2; return; }
    last_drawn=-1
    for ((i = 0; i < end_row; i++)); do [[ ${rows[$i]} =~ [^\ ] ]] && last_drawn=$i; done
    [ "$last_drawn" -eq $((end_row - 1)) ] ||
        fail "$name: the shell's line is on row $((end_row + 1)), not right below the screen (row $((last_drawn + 1)))"
    local coloured
    coloured=$(t capture-pane -p -e -t life | grep -F "END0")
    # capture-pane -e writes a cell's rendition as it changes; resets (0, 39, 49) are fine.
    local renditions
    renditions=$(grep -oE $'\e\\[[0-9;]*m' <<<"$coloured" | grep -vE $'^\e\\[(0|39|49|39;49)?m$')
    [ -z "$renditions" ] || fail "$name: the shell's line is not in the default rendition: ${coloured@Q}"
}

# The cases, each a function; the second argument picks one of them.
closing_page() { way_out closing_page z m; }
keyboard_break() { way_out keyboard_break C-c; }
wrong_key() { way_out wrong_key_at_confirmation a 2 x; }
break_at_finished() { way_out keyboard_break_at_work_finished_prompt a 9 C-c; }

# Ctrl-Z and fg: the screen comes back at once, no key needed.
suspend_once() {
    start_shell
    run_program suspend
    before=$(screen)
    t send-keys -t life C-z
    wait_for "Stopped" || give_up "suspend: no Stopped line"
    t send-keys -t life "fg" Enter
    # Back when the screen is drawn again over the Stopped line.
    wait_gone "Stopped" || give_up "suspend: the screen did not come back after fg"
    wait_for "$menu_end" || give_up "suspend: the menu did not come back after fg: no \"$menu_end\""
    same_screen "suspend: the screen after fg differs from the one before"
    t send-keys -t life z
    wait_for "$closing_end" || give_up "suspend: keys after fg do not reach the menu: no \"$closing_end\""
}

# Ctrl-Z, fg, Ctrl-Z again: each time the farewell first, so the shell's "Stopped" line
# comes right below the screen, in the default rendition, with nothing of the screen after it.
stopped_below_screen() {
    local name=$1 rows stopped_row last_drawn
    wait_for "Stopped" || give_up "$name: no Stopped line"
    settle
    mapfile -t rows < <(screen)
    for i in "${!rows[@]}"; do [[ ${rows[$i]} =~ ^\[1\]\+\ +Stopped ]] && stopped_row=$i; done
    [ -n "${stopped_row:-}" ] || { fail "$name: the Stopped line is not at column 1"; screen >&2; return; }
    # Above it the screen's bottom edge, then at most the shell's blank line; below it only
    # the shell's own lines, none of the screen's frame.
    last_drawn=-1
    for ((i = 0; i < stopped_row; i++)); do [[ ${rows[$i]} =~ [^\ ] ]] && last_drawn=$i; done
    [[ $last_drawn -ge $((stopped_row - 2)) && ${rows[$last_drawn]} == *━━━━━━━━━━* ]] ||
        fail "$name: the Stopped line is not right below the screen's bottom edge"
    for ((i = stopped_row + 1; i < ${#rows[@]}; i++)); do
        [[ ${rows[$i]} == *[┃━]* ]] && { fail "$name: the screen goes on below the Stopped line"; screen >&2; break; }
    done
    local renditions
    renditions=$(t capture-pane -p -e -t life | grep -F "Stopped" | grep -oE $'\e\\[[0-9;]*m' |
        grep -vE $'^\e\\[(0|39|49|39;49)?m$')
    [ -z "$renditions" ] || fail "$name: the Stopped line is not in the default rendition"
}
suspend_twice() {
    start_shell
    run_program suspend_twice
    t send-keys -t life C-z
    stopped_below_screen "suspend_twice, first"
    t send-keys -t life "fg" Enter
    # Back when the screen is drawn again over the Stopped line.
    wait_gone "Stopped" || give_up "suspend_twice: the screen did not come back after fg"
    wait_for "$menu_end" || give_up "suspend_twice: the menu did not come back after fg: no \"$menu_end\""
    settle
    t send-keys -t life C-z
    stopped_below_screen "suspend_twice, second"
    t send-keys -t life "fg" Enter
    wait_for "$menu_end" || give_up "suspend_twice: the menu did not come back after the second fg: no \"$menu_end\""
    t send-keys -t life z
    wait_for "$closing_end" || give_up "suspend_twice: keys after the second fg do not reach the menu: no \"$closing_end\""
}

# A window too small: a notice; back to 80x24: the screen again, and a key typed while
# it was small takes effect then.
resize() {
    start_shell
    run_program resize
    before=$(screen)
    t pipe-pane -O -t life "cat >>$tmp/resize.log"
    t resize-window -t life -x 70 -y 20
    wait_for "80x24" || give_up "resize: no notice in a 70x20 window"
    screen | grep -qF "70x20" || fail "resize: the notice does not name the size found"
    t send-keys -t life b
    # The key is held, not acted on: a later change of size, still too small, brings a new
    # notice, and the page has not been drawn before it (the pane's output from the first
    # notice on is logged).
    t resize-window -t life -x 72 -y 21
    wait_logged "72x21" "$tmp/resize.log" || give_up "resize: no new notice in a 72x21 window"
    grep -qF "$younger_title" "$tmp/resize.log" && fail "resize: the key typed while too small was acted on at once"
    t pipe-pane -t life
    t resize-window -t life -x 80 -y 24
    wait_for "$younger_title" || give_up "resize: the key typed while small was lost, or the screen did not come back: no \"$younger_title\""
    t send-keys -t life m
    wait_for "$menu_end" || give_up "resize: m did not lead back to the menu: no \"$menu_end\""
    same_screen "resize: the menu after growing back differs"
}

# Ctrl-L at a Return confirmation: the scribbled screen comes back, and Return confirms.
ctrl_l() {
    start_shell
    run_program ctrl_l
    t send-keys -t life a 2
    wait_for "$confirmation_end" || give_up "ctrl_l: no confirmation: no \"$confirmation_end\""
    settle
    before=$(screen)
    tty=$(t display-message -p -t life "#{pane_tty}")
    printf '\033[2J\033[5;5HSCRIBBLE' >"$tty"
    wait_for "SCRIBBLE" || give_up "ctrl_l: could not scribble"
    t send-keys -t life C-l
    wait_gone "SCRIBBLE" || give_up "ctrl_l: the scribble is still there after Ctrl-L"
    same_screen "ctrl_l: the screen after Ctrl-L differs"
    t send-keys -t life Enter
    wait_for "$question_2_opening" || give_up "ctrl_l: Return after Ctrl-L did not confirm: no \"$question_2_opening\""
}

cases="closing_page keyboard_break wrong_key break_at_finished suspend_once suspend_twice resize ctrl_l"
for case_name in ${3:-$cases}; do
    "$case_name"
done

if [ "$failures" -ne 0 ]; then
    echo "terminal life: $failures failure(s)" >&2
    exit 1
fi
echo "terminal life: all cases passed"
