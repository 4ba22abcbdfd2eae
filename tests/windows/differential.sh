#!/bin/sh
# shindan.exe against the Linux build, on the same pipes and files: the same standard
# output, standard error and exit status for seeded random key streams and the README's
# scripted session; the same status (and message) for a closed pipe, a full disk, input
# that is a directory or closed, and bad arguments; --help that speaks of Windows. And the
# keys of key_cases.hpp typed as console records into wine's console for shindan.exe (its
# output into a file), beside the bytes a POSIX terminal sends for them piped into the
# Linux build: the same output, errors and status again.
#   differential.sh LINUX-BINARY SHINDAN.EXE [WINE [WITHOUT-INPUT.EXE [CONSOLE-KEYS.EXE SCRIPT]]]
# A run of shindan.exe that ends with status 1, no output and no message of the program's
# own is wine failing to start it (it happens now and then on a new prefix): such a run
# is made once more, with a note in the log.
# Statuses are compared as a POSIX shell shows them: a closed pipe ends the Linux build by
# SIGPIPE (141 in a shell) and shindan.exe with exit status 141, the number it uses for a
# closed pipe because a Windows process cannot die by a signal.
set -u
# The messages in English on both (the Linux build speaks Japanese under a Japanese locale).
LC_ALL=C
export LC_ALL
linux=$1 exe=$2 wine=${3:-wine} without_input=${4:-} console_keys=${5:-} script_program=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
streams=${SHINDAN_DIFFERENTIAL_STREAMS:-200}
work=$(mktemp -d)
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# Runs one program with its keys through a pipe and its output into one: out, err and
# status in $dir/$name.*
run_on_pipes() {  # program dir name keys-file
  { cat "$4" | $1 2>"$2/$3.err"; echo $? >"$2/$3.status"; } | cat >"$2/$3.out"
}

# Wine, not the program, failed: status 1 and neither output nor a line of the program's.
wine_failed() {  # dir name
  [ "$(cat "$1/$2.status")" = 1 ] && [ ! -s "$1/$2.out" ] && ! grep -q '^shindan' "$1/$2.err"
}

# Runs a command of shindan.exe with the standard input it is given, out, err and status in
# $work/windows.*; once more when wine failed to start it.
run_windows() {  # what command...
  what=$1
  shift
  { "$@" 2>"$work/windows.err"; echo $? >"$work/windows.status"; } | cat >"$work/windows.out"
  if wine_failed "$work" windows; then
    echo "note: $what: wine failed to start shindan.exe (status 1, no output, no message: $(head -c 200 "$work/windows.err")); run once more"
    { "$@" 2>"$work/windows.err"; echo $? >"$work/windows.status"; } | cat >"$work/windows.out"
  fi
}

# Runs shindan.exe as run_on_pipes does, once more when wine failed to start it.
run_windows_on_pipes() {  # dir name keys-file what
  run_on_pipes "$wine $exe" "$1" "$2" "$3"
  if wine_failed "$1" "$2"; then
    echo "note: $4: wine failed to start shindan.exe (status 1, no output, no message: $(head -c 200 "$1/$2.err")); run once more"
    run_on_pipes "$wine $exe" "$1" "$2" "$3"
  fi
}

# Prints nothing when linux.* and windows.* in dir agree in the given parts, else why not.
differs() {  # dir part...
  dir=$1
  shift
  for part in "$@"; do
    if ! cmp -s "$dir/linux.$part" "$dir/windows.$part"; then
      echo "standard $part differs (linux $(wc -c <"$dir/linux.$part") bytes, windows $(wc -c <"$dir/windows.$part") bytes; status $(cat "$dir/linux.status") and $(cat "$dir/windows.status"))"
      return
    fi
  done
}

same() {  # what part...
  what=$1
  shift
  why=$(differs "$work" "$@")
  if [ -n "$why" ]; then fail "$what: $why"; else pass; fi
}

compare_keys() {  # dir keys-file what; leaves dir/verdict empty when both agree
  run_on_pipes "$linux" "$1" linux "$2"
  run_windows_on_pipes "$1" windows "$2" "$3"
  differs "$1" out err status >"$1/verdict"
}

# A key stream from a seed: mostly the keys the screens take, with Return, other printable
# keys, control bytes (0x1A, LF, CR LF among them) and bytes of every value.
make_keys() {  # seed file
  LC_ALL=C awk -v seed="$1" 'BEGIN {
    srand(seed)
    taken = "abcdz0123mwM"
    length_ = 1 + int(rand() * 300)
    for (i = 0; i < length_; i++) {
      r = rand()
      if (r < 0.55) printf "%s", substr(taken, 1 + int(rand() * length(taken)), 1)
      else if (r < 0.80) printf "\r"
      else if (r < 0.85) printf "%c", 26
      else if (r < 0.88) printf "\r\n"
      else if (r < 0.92) printf "%c", 32 + int(rand() * 95)
      else printf "%c", 1 + int(rand() * 255)
    }
  }' >"$2"
}

# The keys on a console, while the rest runs: each case at the main menu, and at the
# work-finished prompt (after "a" and the wrong answer "x"), on code pages 932 and 437;
# "wwzmzm" after it ends a run from every screen (at a reference page the first "m" leads
# to the menu, at a Return confirmation the first "w" ends it). Wine gives a program a
# console on a terminal: console_keys runs on a pseudo-terminal of script's.
keys="$work/keys"
after_keys=wwzmzm
on_consoles=""
console_cases=0
if [ -n "$console_keys" ] && [ -x "$script_program" ]; then
  mkdir -p "$keys/menu" "$keys/prompt"
  console_cases=$($wine "$console_keys" bytes "$keys" | tr -d '\r')
  for context in menu prompt; do
    before=""
    [ "$context" = prompt ] && before=ax
    sh "$here/on_console.sh" "$script_program" "$wine" "$console_keys" run "$exe" "$keys/$context" "$before" \
      "$after_keys" >"$keys/$context.log" 2>&1 &
    on_consoles="$on_consoles $!"
  done
else
  echo "note: no console_keys.exe or no script: the keys on a console are left out"
fi

# The streams, a few at a time.
streaming=""
seed=1
while [ "$seed" -le "$streams" ]; do
  mkdir "$work/$seed"
  make_keys "$seed" "$work/$seed/keys"
  compare_keys "$work/$seed" "$work/$seed/keys" "random key stream $seed" &
  streaming="$streaming $!"
  if [ $((seed % 4)) -eq 0 ]; then
    # shellcheck disable=SC2086
    wait $streaming
    streaming=""
  fi
  seed=$((seed + 1))
done
# shellcheck disable=SC2086
wait $streaming
seed=1
while [ "$seed" -le "$streams" ]; do
  if [ -s "$work/$seed/verdict" ]; then fail "random key stream $seed: $(cat "$work/$seed/verdict")"; else pass; fi
  seed=$((seed + 1))
done

mkdir "$work/scripted"
printf 'a2\r1\r2\r1\r1\r1\r1\r\r2w' >"$work/scripted/keys"
compare_keys "$work/scripted" "$work/scripted/keys" "the README's scripted session"
if [ -s "$work/scripted/verdict" ]; then
  fail "the README's scripted session: $(cat "$work/scripted/verdict")"
elif [ "$(cat "$work/scripted/linux.status")" != 0 ] || [ "$(wc -c <"$work/scripted/linux.out")" -lt 5000 ]; then
  fail "the README's scripted session: status $(cat "$work/scripted/linux.status") and $(wc -c <"$work/scripted/linux.out") bytes, not a whole session"
else
  pass
fi

# Wrong keys at the menu: each one redraws it, far more output than a pipe holds.
LC_ALL=C awk 'BEGIN { for (i = 0; i < 3000; i++) printf "x" }' >"$work/redraws"

# A closed pipe: the reader takes one byte and goes.
closed_pipe() {  # program name
  { $1 <"$work/redraws" 2>"$work/$2.err"; echo $? >"$work/$2.status"; } | head -c 1 >/dev/null
  : >"$work/$2.out"
}
closed_pipe "$linux" linux
closed_pipe "$wine $exe" windows
if wine_failed "$work" windows; then
  echo "note: closed pipe: wine failed to start shindan.exe; run once more"
  closed_pipe "$wine $exe" windows
fi
if [ "$(cat "$work/windows.status")" != 141 ] || [ -s "$work/windows.err" ]; then
  fail "closed pipe: shindan.exe gave status $(cat "$work/windows.status") and $(wc -c <"$work/windows.err") bytes on standard error, not 141 and nothing"
else
  same "closed pipe" err status
fi

# A full disk: standard output is a file on a tmpfs of 16 KiB (root mounts one; without
# the right to, /dev/full stands in).
full="$work/full"
mkdir "$full"
if mount -t tmpfs -o size=16k shindan-full "$full" 2>/dev/null; then
  mounted=$full
  target="$full/screens"
else
  echo "note: no tmpfs could be mounted; /dev/full stands in for the full disk"
  target=/dev/full
fi
full_disk() {  # program name
  rm -f "$target" 2>/dev/null
  $1 <"$work/redraws" >"$target" 2>"$work/$2.err"
  echo $? >"$work/$2.status"
  : >"$work/$2.out"
}
full_disk "$linux" linux
full_disk "$wine $exe" windows
if wine_failed "$work" windows; then
  echo "note: full disk: wine failed to start shindan.exe; run once more"
  full_disk "$wine $exe" windows
fi
if [ "$(cat "$work/windows.status")" != 1 ] || ! grep -q "No space left on device" "$work/windows.err"; then
  fail "full disk: shindan.exe gave status $(cat "$work/windows.status") and: $(cat "$work/windows.err")"
else
  same "full disk" err status
fi

# Standard input that cannot be read: a directory, and none at all. Wine opens a directory
# in place of a closed descriptor, so shindan.exe gets no input handle from without_input,
# as from a Windows shell.
{ $linux <"$work" 2>"$work/linux.err"; echo $? >"$work/linux.status"; } | cat >"$work/linux.out"
run_windows "a directory as input" $wine $exe <"$work"
same "a directory as input" out err status
if [ -n "$without_input" ]; then
  { $linux <&- 2>"$work/linux.err"; echo $? >"$work/linux.status"; } | cat >"$work/linux.out"
  run_windows "no input" $wine "$without_input" "$exe" </dev/null
  same "no input" out err status
fi

# Arguments: bad ones and the two it answers, with their output; --help differs where it
# speaks of the system.
for arguments in --bogus -x "--help extra" --help --version; do
  # shellcheck disable=SC2086
  { $linux $arguments 2>"$work/linux.err"; echo $? >"$work/linux.status"; } </dev/null | cat >"$work/linux.out"
  # shellcheck disable=SC2086
  run_windows "arguments $arguments" $wine $exe $arguments </dev/null
  if [ "$arguments" = --help ]; then
    if grep -q 'SIGPIPE\|man shindan\|GNU' "$work/windows.out" || ! grep -q 'Windows' "$work/windows.out" ||
       ! grep -q 'not a medical diagnosis' "$work/windows.out"; then
      fail "--help on Windows speaks of SIGPIPE, man or GNU screen, or not of Windows or of what the result is not: $(cat "$work/windows.out")"
    else
      same "arguments $arguments" err status
    fi
  else
    same "arguments $arguments" out err status
  fi
done

# The keys on a console, as each case of the runs above ended.
if [ "$console_cases" -gt 0 ]; then
  # shellcheck disable=SC2086
  wait $on_consoles
  grep -h '^note' "$keys/menu.log" "$keys/prompt.log" | tr -d '\r'
  for context in menu prompt; do
    before=""
    [ "$context" = prompt ] && before=ax
    n=1
    while [ "$n" -le "$console_cases" ]; do
      for code_page in 932 437; do
        bytes=65001
        [ "$code_page" = 932 ] && bytes=932
        dir="$keys/$context/$n.$code_page"
        mkdir "$dir"
        { printf '%s' "$before"; cat "$keys/$n.$bytes"; printf '%s' "$after_keys"; } >"$dir/keys"
        run_on_pipes "$linux" "$dir" linux "$dir/keys"
        for part in out err status; do
          cp "$keys/$context/$n.$code_page.$part" "$dir/windows.$part" 2>/dev/null || : >"$dir/windows.$part"
        done
        tr -d '\r' <"$dir/windows.status" >"$dir/status" && mv "$dir/status" "$dir/windows.status"
        why=$(differs "$dir" out err status)
        if [ -n "$why" ]; then
          fail "keys on a console, at the $context on $code_page: $(cat "$keys/$n.what"): $why"
        else
          pass
        fi
      done
      n=$((n + 1))
    done
  done
fi

echo "differential: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
