// Terminfo look-ups through ncurses.
#define NCURSES_WIDECHAR 1
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace {
std::string* expanding = nullptr;
int Append(int c) {
  expanding->push_back(char(c));
  return c;
}
// Padding ("$<2>") is turned into what the terminal needs, as tputs does.
std::string Expanded(const char* value) {
  std::string out;
  expanding = &out;
  tputs(value, 1, Append);
  expanding = nullptr;
  return out;
}

const char* Lookup(const char* name) {
  char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}
} // namespace

bool TerminfoKnows(const char* term, int fd, bool& placesCursor) {
  int error = 0;
  TERMINAL* previous = cur_term;
  placesCursor = false;
  if (setupterm(term, fd, &error) != OK) return false;
  placesCursor = Lookup("cup") != nullptr;
  TERMINAL* probe = set_curterm(previous);
  if (probe && probe != previous) del_curterm(probe);
  return true;
}

bool TerminfoUse(const char* term, int fd) {
  int error = 0;
  return setupterm(term, fd, &error) == OK;
}

std::string TerminfoString(const char* name) {
  const char* value = Lookup(name);
  return value ? Expanded(value) : "";
}

std::string TerminfoWithNumber(const char* name, int number) {
  const char* value = Lookup(name);
  if (!value) return "";
  const char* filled = tiparm(value, number);
  return filled ? Expanded(filled) : "";
}

std::string TerminfoCursorTo(int row, int column) {
  const char* value = Lookup("cup");
  if (!value) return "";
  const char* filled = tiparm(value, row, column);
  return filled ? Expanded(filled) : "";
}
