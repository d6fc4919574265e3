#!/bin/sh
# The command server, started as the terminal's own program: it reads one command line at a
# time from the FIFO cmd in its directory and runs it on the terminal's tty, then writes the
# exit status to rc.N (N counts the commands from 1). It prints nothing of its own, so that the
# screen shows only what the commands draw.
dir=$1
cd "$dir/work" || exit 1
echo "$TERM" > "$dir/term"
: > "$dir/ready"
n=0
while :; do
  [ -p "$dir/cmd" ] || exit 0 # the harness has gone
  IFS= read -r line < "$dir/cmd" || continue
  [ "$line" = quit ] && exit 0
  n=$((n + 1))
  sh -c "$line"
  echo $? > "$dir/rc.new"
  mv "$dir/rc.new" "$dir/rc.$n"
done
