#pragma once
// Where the DOS files live: the drive map, DOS drive letters to host directories, from the
// command line (--drive C=DIR), from the mount lines of the emulators' own configuration
// files and from dosemu2's drive C. For each letter the first source that names it stands.
// The map changes only where the program looks for a path (platform/dos.cpp resolves the
// letters), never what it writes. Without any drive everything is as on a PC with none.
#include <string>
#include <string_view>
#include <vector>

// One line of an [autoexec] section, as the mount-line reader reads it.
enum MountKind : int {
  mountNone = 0,  // no mount line: another command, a comment, a blank line
  mountDirectory, // mount LETTER DIR: the drive is that host directory
  mountImage,     // imgmount LETTER FILE: a disk image, which is never opened
  mountRemoved,   // mount -u LETTER: the drive is unmounted again
  mountSkipped,   // a mount line the reader cannot take; reason says why
};
struct MountLine {
  MountKind kind = mountNone;
  char letter = 0;       // upper case
  std::string directory; // host directory or image, "~" and a relative path resolved
  std::string given;     // the directory as the line writes it, when it is relative
  std::string reason;    // of a skipped line
};
// home: the user's home directory ($HOME); base: the configuration file's directory, which a
// relative path is taken from. Reads the words only: nothing on the line is run or opened.
MountLine ReadMountLine(std::string_view line, const std::string& home, const std::string& base);

// A drive letter and where it came from.
struct MappedDrive {
  char letter = 0;
  std::string directory; // host directory (or disk image), absolute
  std::string given;     // as the line writes it, when it is relative
  std::string source;    // "--drive", "~/.dosbox/dosbox-0.74-3.conf:31", "~/.dosemu/drive_c"
  std::string unusable;  // empty: the drive can be looked into; otherwise why it cannot
};
struct DriveMap {
  std::vector<MappedDrive> drives;  // the entry that stands for each letter, by letter
  std::vector<MappedDrive> unused;  // later entries for a letter taken already
  std::vector<std::string> skipped; // "SOURCE:LINE: reason" of mount lines not taken
  std::vector<std::string> found;   // each file read: "FILE: C: D:" (or "no mount line")
  std::vector<std::string> absent;  // the places looked at where nothing was
};
extern DriveMap driveMap;

// Whether text is a --drive value, C=DIR (the letter in either case, a colon allowed after it).
bool IsDriveOption(std::string_view text);
// Builds driveMap from the --drive values (a directory relative to callerDirectory), the
// configuration files ($HOME, $XDG_CONFIG_HOME, a dosbox.conf in the current directory) and
// dosemu2's drive C. False with one line in err when a --drive value names no directory.
bool FindDriveMap(const std::vector<std::string>& driveOptions, const std::string& callerDirectory,
                  std::string& err);
// Gives the DOS layer the drives that can be looked into; the current drive is the one that
// holds the current directory.
void UseDriveMap();
// The entry that stands for a letter, or nullptr.
const MappedDrive* MappedDriveOf(char letter);
// A path below $HOME as "~/...", for a person to read.
std::string HomeShown(const std::string& path);
// What --drives prints: the map with its sources, what cannot be looked into and why, the
// current drive and directory; every name made visible text.
std::string DriveMapText();
