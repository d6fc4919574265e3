#pragma once
// The sources of the drive map beyond --drive, in the order they stand: which configuration
// files each emulator reads when it is started without -conf in the directory the program
// works in, in the emulator's own order, and why (--drives says it); then the directories
// that are a drive of an emulator whatever its configuration says (dosemu2's drive C). A new
// source is a row of EmulatorsFiles or of DriveDirectories.
#include <string>
#include <vector>

#include "settings/autoexec_run.h"

struct EmulatorFiles {
  std::string name;               // "DOSBox 0.74-3", "DOSBox Staging", "DOSBox-X (Flatpak)"
  std::vector<std::string> files; // the files it reads, in order
  std::string why;                // which files and why, for a person to read
  std::string assumed;            // what the choice of files takes for granted, or ""
  SectionRules rules = sectionsOf074;
  bool dosboxX = false;           // reads DOSBox-X's [dos] lfn= and ver=
};
// home: $HOME; configHome: $XDG_CONFIG_HOME or ~/.config; startDirectory: where the emulator
// is taken to start (the directory of ZORV.CFG as the program was given it).
std::vector<EmulatorFiles> EmulatorsFiles(const std::string& home, const std::string& configHome,
                                          const std::string& startDirectory);
// A directory an emulator takes as one of its drives.
struct DriveDirectory {
  char letter;
  std::string path;  // host path
  std::string shown; // as --drives names it ("~/.dosemu/drive_c")
};
// home: $HOME (none without it).
std::vector<DriveDirectory> DriveDirectories(const std::string& home);
// Whether DOSBox-X's settings of these files turn long names on: lfn=true, or with lfn=auto
// (its default) a reported DOS version of 7 or more; the last file that gives one stands.
bool DosBoxXLongNames(const std::vector<ConfigFileText>& texts);
