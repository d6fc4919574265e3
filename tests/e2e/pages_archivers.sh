#!/usr/bin/env bash
# The Archivers page from the menu: the ZIP switch turned off (the UNZIP row follows) and a
# new UNZIP path, saved with 5.
. "$(dirname "$0")/lib/pages.bash" "$@"

start_program
keys 4
wait_for_text "[ ARCHIVERS ]"
keys Enter Enter      # past the ARJ switch and path
type_text f
keys Enter            # ZIP switch stored, on to the ZIP path
wait_for_row_text 10 'UNZIP  FALSE'
keys Enter            # straight on to the UNZIP path
keys C-y
type_text 'c:\unzip.exe'
wait_for_row_text 10 'C:\UNZIP.EXE'
keys C-j
wait_for_no_text "[ ARCHIVERS ]"
save_and_exit
expect_saved_with 's/^USE_ZIP=.*\r$/USE_ZIP=FALSE\r/' 's/^UNZIP_PATH=.*\r$/UNZIP_PATH=C:\\UNZIP.EXE\r/'
echo "pages_archivers: ok"
