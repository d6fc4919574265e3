#!/bin/sh
# One run of the program in the terminal: the terminal's modes are asked before and after,
# the screen is cleared first (so that what the program prints at its end starts on row 1),
# and the program's process id and exit status are written beside: q.TAG.before,
# q.TAG.after, pid.TAG, rc.TAG. The remaining arguments are the command.
here=$(dirname "$0")
tag=$1
shift
# metaSendsEscape on, set before every run, so that the program has to put back what it
# found rather than what is usual. (The cursor's shape is left to the terminal's own
# default, which the launch sets to a blinking underline where the terminal has an option.)
printf '\033[0 q\033[?1036h'
bash "$here/query.sh" "q.$tag.before"
printf '\033[H\033[2J'
sh -c 'echo $$ > "$0"; exec "$@"' "pid.$tag" "$@"
echo $? > "rc.$tag"
bash "$here/query.sh" "q.$tag.after"
