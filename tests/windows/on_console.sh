#!/bin/sh
# Runs a Windows test program on a console: wine gives a program a console when its standard
# input and output are a terminal, so the program runs on a pseudo-terminal made by script.
#   on_console.sh SCRIPT WINE TEST.exe [ARGUMENT...]
# script's own input is a pipe that never ends while it runs: at the end of its input script
# types the terminal's end-of-file character, which wine's console turns into a key (Ctrl-@)
# in the middle of whatever test is running.
set -eu
script_program=$1 wine=$2
shift 2
command="stty cols 100 rows 30 2>/dev/null;"
for word in "$wine" "$@"; do
  command="$command '$(printf '%s' "$word" | sed "s/'/'\\\\''/g")'"
done
fifo=$(mktemp -u)
mkfifo "$fifo"
exec 3<>"$fifo"
rm -f "$fifo"
exec "$script_program" -qec "$command" /dev/null <&3
