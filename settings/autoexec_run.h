#pragma once
// An emulator's configuration files as DOSBox 0.74-3 reads them, and their [autoexec] run as
// its shell runs it, for the drives it leaves mounted: mount and imgmount lines, set and
// %NAME%, path, goto, if, exit. Only words are taken; nothing in the files is run, and a disk
// image a line names is never opened.
#include <string>
#include <string_view>
#include <vector>

#include "settings/drive_map.h"

// One line of an [autoexec] section, as the mount-line reader reads it.
enum MountKind : int {
  mountNone = 0,  // no mount line: another command, a comment, a blank line
  mountDirectory, // mount LETTER DIR: the drive is that host directory
  mountImage,     // imgmount LETTER FILE: a disk image, which is never opened
  mountRemoved,   // mount -u LETTER: the drive is unmounted again
  mountSkipped,   // a mount line that mounts nothing; reason says why
};
struct MountLine {
  MountKind kind = mountNone;
  char letter = 0;       // upper case
  std::string directory; // host directory or image, "~" and a relative path resolved
  std::string given;     // the directory as the line writes it, when it is relative
  std::string reason;    // of a skipped line
};
// home: the user's home directory ($HOME); base: the directory a relative path is taken from.
// The words as DOSBox 0.74-3 splits them: blanks between (a tab is part of a word), a word
// that begins with a double quote runs to the next one. Nothing is looked up on the disk but
// another user's home (~user).
MountLine ReadMountLine(std::string_view line, const std::string& home, const std::string& base);

// What one configuration file gives the run: its [autoexec] lines and the [dos] settings
// that turn long names on.
struct ConfigFileText {
  std::string shown; // the file as --drives names it
  std::string base;  // the directory a relative mount path is taken from
  struct Line {
    int number;
    std::string text;
  };
  std::vector<Line> autoexec;
  std::string lfn, ver; // [dos] lfn= and ver= as written, "" when not given
};
// sectionsOf074: a section name DOSBox 0.74-3 does not know ([foo], "[ autoexec ]") leaves the
// lines in the section before it; ownSections: any section ends the one before (the files of
// DOSBox Staging and DOSBox-X, whose versions know the sections they write).
enum SectionRules : int { sectionsOf074, ownSections };
void ReadConfigSections(std::string_view bytes, SectionRules rules, ConfigFileText& text);

// What the run of an emulator's autoexec leaves.
struct AutoexecRun {
  std::vector<MappedDrive> mounted; // the drives mounted at its end, in the order mounted
  std::vector<MappedDrive> refused; // mounts of a letter mounted already (DOSBox refuses them)
  std::vector<MappedDrive> failed;  // mounts that fail (no such directory): the letter stays free
  std::vector<std::string> skipped; // "SOURCE:LINE: why" of mount lines that mount nothing
  std::vector<std::string> assumed; // "SOURCE:LINE: what", what the run cannot know here
  std::string dosPath = "Z:\\";     // the DOS PATH at its end
  std::string dosPathSource;        // "SOURCE:LINE" where the autoexec set it, or ""
};
// The files' [autoexec] lines, one after the other, as the emulator runs them when it starts;
// longNames: the drives it mounts take long names too.
void RunAutoexec(const std::vector<ConfigFileText>& files, const std::string& home, bool longNames,
                 AutoexecRun& run);
