// The one sink to which the readers report what they drop, cut or read otherwise.
#include "settings/reading_findings.h"

#include "platform/dos.h"
#include "platform/runtime.h"

void NoFindings(const std::string&, int, const std::string&, FindingKind) {}
FindingSink findingSink = NoFindings;

void StopOutOfDescriptors(const std::string& file, bool searched) {
  findingSink(file, 0, searched ? "cannot be opened: out of file descriptors"
                                : "cannot be looked for: out of file descriptors",
              findingFatal);
  RunError(dosTooManyOpenFiles, (searched ? "cannot open " : "cannot look for ") + file +
                                    ": out of file descriptors");
}
