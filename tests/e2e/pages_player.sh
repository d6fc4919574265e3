#!/usr/bin/env bash
# The Player Configuration page from the menu: the second player renamed and a letter taken
# out of its file mask, the third player deleted, saved with 5.
. "$(dirname "$0")/lib/pages.bash" "$@"

start_program
keys 2
wait_for_text "[ PLAYER CONFIGS ]"
keys Down             # record 2: Inertia Player, mask 6FMRSU
wait_for_row_text 9 ' 2'
wait_for_text "Inertia Player"
keys End
type_text ' 1.22'
wait_for_text 'Inertia Player 1.22'
keys Enter            # name stored, on to the file mask
keys Delete           # takes out the 6
keys Enter            # the mask is now exactly FMRSU; on to OPTIONS
wait_for_row_text 11 'FMRSU'
keys Down             # record 3: MED Player
wait_for_text "MED Player"
keys C-d              # deleted; record 2 is shown again
wait_for_no_text "MED Player"
keys Escape
wait_for_no_text "[ PLAYER CONFIGS ]"
save_and_exit
# Everything from the MED Player's section on goes; the file then ends after the second
# player's empty line.
expect_saved_with 's/^\[Inertia Player\]\r$/[Inertia Player 1.22]\r/' 's/^FILEMASK=6FMRSU\r$/FILEMASK=FMRSU\r/' \
  '/^\[MED Player\]\r$/,$d'
echo "pages_player: ok"
