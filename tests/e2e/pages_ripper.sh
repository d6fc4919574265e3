#!/usr/bin/env bash
# The Ripper Setup page from the menu: device, port, DMA channel and sample directory
# changed, saved with 5.
. "$(dirname "$0")/lib/pages.bash" "$@"

start_program
keys 3
wait_for_text "[ RIPPER SETUP ]"
type_text g           # GUS at once
wait_for_row_text 12 'GUS'
keys Enter
type_text 240         # read as 240h
wait_for_row_text 12 '240'
keys Enter
type_text 5
wait_for_row_text 12 'RIPPER DMA  5'
keys Enter
keys C-y
type_text 'd:\samples'
wait_for_row_text 14 'D:\SAMPLES'
keys C-j              # stores the directory and closes the page
wait_for_no_text "[ RIPPER SETUP ]"
save_and_exit
expect_saved_with 's/^RIPPER_DEVICE=.*\r$/RIPPER_DEVICE=GUS               \r/' 's/^RIPPER_PORT=.*\r$/RIPPER_PORT=$240\r/' \
  's/^RIPPER_DMA=.*\r$/RIPPER_DMA=5\r/' 's/^RIPPER_DIR=.*\r$/RIPPER_DIR=D:\\SAMPLES\r/'
echo "pages_ripper: ok"
