#!/usr/bin/env bash
# The Ripper Setup page from the menu: device, port, DMA channel and sample directory
# changed, saved with 5.
. "$2/tests/e2e/lib/harness.bash" "$@"

start
check "the menu comes up" wait_for "5. Exit & Save"
keys 3
check "3 opens the Ripper Setup page" wait_for "[ RIPPER SETUP ]"
keys g                # GUS at once
check "the device is GUS" wait_row 12 'GUS'
keys Enter
keys -l 240           # read as 240h
check "the port is 240" wait_row 12 '240'
keys Enter
keys 5
check "the DMA channel is 5" wait_row 12 'RIPPER DMA  5'
keys Enter
keys C-y
keys -l 'd:\samples'
check "the directory is D:\\SAMPLES" wait_row 14 'D:\SAMPLES'
keys C-j              # stores the directory and closes the page
check "Ctrl-J closes the page" wait_gone "[ RIPPER SETUP ]"
keys 5
code=$(wait_end)
check "5 saves and ends (exit $code)" test "$code" = 0
check "the saved ZORV.CFG has these edits and no other" \
  saved_with 's/^RIPPER_DEVICE=.*\r$/RIPPER_DEVICE=GUS               \r/' 's/^RIPPER_PORT=.*\r$/RIPPER_PORT=$240\r/' \
    's/^RIPPER_DMA=.*\r$/RIPPER_DMA=5\r/' 's/^RIPPER_DIR=.*\r$/RIPPER_DIR=D:\\SAMPLES\r/'
finish
