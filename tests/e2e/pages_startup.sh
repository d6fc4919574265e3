#!/usr/bin/env bash
# The Start-up page from the menu: a new TEMP, a switch turned on, saved with 5.
. "$(dirname "$0")/lib/pages.bash" "$@"

start_program
keys 1
wait_for_text "[ START-UP ]"
keys C-y
type_text 'd:\scratch'
keys Enter            # TEMP stored, on to START PATH
wait_for_row_text 10 'D:\SCRATCH'
keys Enter            # START PATH kept, on to ALWAYS REREAD
type_text t
wait_for_row_text 14 'ALWAYS REREAD  TRUE'
keys C-j              # stores the switch and closes the page
wait_for_no_text "[ START-UP ]"
save_and_exit
expect_saved_with 's/^TEMP=.*\r$/TEMP=D:\\SCRATCH\r/' 's/^ALWAYS_REREAD=.*\r$/ALWAYS_REREAD=TRUE \r/'
echo "pages_startup: ok"
