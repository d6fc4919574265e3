#!/usr/bin/env bash
# The Player Configuration page from the menu: the second player renamed and a letter taken
# out of its file mask, the third player deleted, saved with 5.
. "$2/tests/e2e/lib/harness.bash" "$@"

start
check "the menu comes up" wait_for "5. Exit & Save"
keys 2
check "2 opens the Player Configs page" wait_for "[ PLAYER CONFIGS ]"
keys Down             # record 2: Inertia Player, mask 6FMRSU
check "Down shows record 2" wait_row 9 ' 2'
check "record 2 is the Inertia Player" wait_for "Inertia Player"
keys End
keys -l ' 1.22'
check "the name is typed" wait_for 'Inertia Player 1.22'
keys Enter            # name stored, on to the file mask
keys Delete           # takes out the 6
keys Enter            # the mask is now exactly FMRSU; on to OPTIONS
check "the mask is FMRSU" wait_row 11 'FMRSU'
keys Down             # record 3: MED Player
check "Down shows the MED Player" wait_for "MED Player"
keys C-d              # deleted; record 2 is shown again
check "Ctrl-D deletes it" wait_gone "MED Player"
keys Escape
check "Escape closes the page" wait_gone "[ PLAYER CONFIGS ]"
keys 5
code=$(wait_end)
check "5 saves and ends (exit $code)" test "$code" = 0
# Everything from the MED Player's section on goes; the file then ends after the second
# player's empty line.
check "the saved ZORV.CFG has these edits and no other" \
  saved_with 's/^\[Inertia Player\]\r$/[Inertia Player 1.22]\r/' 's/^FILEMASK=6FMRSU\r$/FILEMASK=FMRSU\r/' \
    '/^\[MED Player\]\r$/,$d'
finish
