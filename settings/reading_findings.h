#pragma once
// What the readers drop, cut or read otherwise than a line says, reported from the place
// where each rule is applied, to the one finding sink. There is always a sink: the editor's,
// NoFindings, takes nothing, and while it is the sink the readers' checks do nothing at all
// (they build no message, look at no path and read no byte more), so that the editor reads
// exactly as without them. A checker puts its own sink in place for the time it reads; with
// it in place, a failure to read a file is reported to it in place of the error box.
#include <string>

enum FindingKind : int {
  findingPlain = 0,  // the file reads, but not as written
  findingUnread = 1, // the file could not be read whole (the error box of the editor)
  findingFatal = 2,  // the program cannot work with the file (a fatal format condition)
  findingPath = 3,   // a path of the settings names nothing on the DOS drives
};

// file: the path the reader read; line: from 1, 0 for the file as a whole.
using FindingSink = void (*)(const std::string& file, int line, const std::string& message,
                             FindingKind kind);
void NoFindings(const std::string& file, int line, const std::string& message, FindingKind kind);
extern FindingSink findingSink; // never empty; NoFindings unless a checker collects
inline bool FindingsCollected() { return findingSink != NoFindings; }

// Out of file descriptors a file cannot be opened (nor its directory searched), and that must
// not read as a file that is empty or not there: the program stops with the run-time error
// (a fatal finding first), before anything is edited that could not be saved. file: the
// path, or the bare name when the search itself failed.
[[noreturn]] void StopOutOfDescriptors(const std::string& file, bool searched);
