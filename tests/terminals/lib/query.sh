#!/bin/bash
# Asks the terminal on standard input and output for its modes and writes its replies, as
# sent, to the file $1: DECRQM for the private modes the program may change (cursor keys,
# keypad, cursor blink and visibility, mouse reports, metaSendsEscape, alternate screen,
# bracketed paste), DECRQSS for the cursor style, kitty's keyboard flags and xterm's
# modifyOtherKeys. A device-attributes request goes last: every terminal answers it, so its
# reply ends the wait, and a query that the terminal does not know is simply not answered.
# The cursor is saved before and restored after: a terminal that reads CSI ? u as its old
# "restore cursor" (st) would move it.
out=$1
saved=$(stty -g)
stty raw -echo
while IFS= read -r -t 0.05 -n 4096 _; do :; done # keys left over from an earlier run
queries=
for mode in 1 66 12 25 1000 1002 1003 1006 1036 1049 2004; do
  queries+="\033[?${mode}\$p"
done
queries+='\033P$q q\033\\'  # cursor style
queries+='\033[?u'          # kitty keyboard flags
queries+='\033[?4m'         # modifyOtherKeys
printf "\0337$queries\033[c"
# A terminal that answered nothing before (Eterm: the file no-reply in the current
# directory says so) is not waited for as long again.
wait=3
[ -f no-reply ] && wait=0.3
reply=
while IFS= read -r -d c -t "$wait" part; do
  reply+="${part}c"
  [[ $reply =~ $'\e'\[\?[0-9\;]*c$ ]] && break
done
stty "$saved"
[ -n "$reply" ] || : > no-reply
printf '%s' "$reply" > "$out"
printf '\033[m\0338'
