// The Start-up page: the temporary directory, the start path, five switches and the
// screen-saver timeout, edited in place in settings.
#include <iterator>

#include "pages/page_cells.h"
#include "pages/pages.h"
#include "settings/settings_store.h"
#include "tui/text_screen.h"

namespace {

// One for each field, in visiting order; drawn in that order too. The timeout is a number:
// an empty or unreadable text stores 65535, and 0 is taken (the saver then never starts by
// itself).
constexpr PageCell startupCells[] = {
    {10, "TEMP", 4, 10, 66, &settings.temp},
    {12, "START PATH", 4, 16, 60, &settings.startPath},
    {14, "ALWAYS REREAD", 4, 19, 5, &settings.alwaysReread},
    {14, "READ ARCHIVES", 26, 41, 5, &settings.readArchives},
    {14, "USE ZORV DESCRIPTIONS", 48, 71, 5, &settings.useDescription},
    {16, "SCAN ALL DIRECTORIES", 4, 26, 5, &settings.zorvDir},
    {16, "SCREENSAVER TIMEOUT", 33, 53, 3, &settings.screensaverTimeout},
    {16, "USE LOGFILE", 58, 71, 5, &settings.useLogfile},
};
static_assert(CellsHold(startupCells), "a Start-up cell without its one setting");

void RunStartupField(int field) { RunCellField(startupCells[field]); }

} // namespace

void StartupPage() {
  OpenPageWindow("[ START-UP ]", startupCells);
  DrawPageCells(startupCells);
  ShowCellValues(startupCells);
  ShowCursor(false);
  WalkFields(int(std::size(startupCells)), RunStartupField);
  ClosePageWindow();
}
