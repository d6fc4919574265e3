#pragma once
// Where the DOS files live: the drive map, DOS drive letters to host directories, from the
// command line (--drive C=DIR), from the autoexec of the emulators' own configuration files
// as each emulator runs it (settings/autoexec_run.h) and from the directories an emulator
// takes as its drives (dosemu2's drive C); those sources are listed in
// settings/emulator_files.cpp. For each letter the first source that names it stands. The map changes
// only where the program looks for a path (platform/dos.cpp resolves the letters), never what
// it writes. Without any drive everything is as on a PC with none.
#include <string>
#include <string_view>
#include <vector>

// A drive letter and where it came from.
struct MappedDrive {
  char letter = 0;
  std::string directory; // host directory (or disk image), absolute
  std::string given;     // as the line writes it, when it is relative
  std::string source;    // "--drive", "~/.dosbox/dosbox-0.74-3.conf:31", "~/.dosemu/drive_c"
  std::string unusable;  // empty: the drive can be looked into; otherwise why it cannot
  bool longNames = false; // the host's long names are DOS names on it too
  bool operator==(const MappedDrive&) const = default;
};
struct DriveMap {
  std::vector<MappedDrive> drives;    // the entry that stands for each letter, by letter
  std::vector<MappedDrive> unused;    // later entries for a letter taken already
  std::vector<MappedDrive> failed;    // mounts that fail (unusable says why): the letter stays free
  std::vector<std::string> skipped;   // "SOURCE:LINE: reason" of mount lines that mount nothing
  std::vector<std::string> assumed;   // "SOURCE:LINE: what" the map takes without knowing
  std::vector<std::string> emulators; // which files each emulator reads, and why
  std::vector<std::string> found;     // each file read: "FILE: C: D:" (or "no mount line")
  std::vector<std::string> absent;    // the places looked at where nothing was
  std::string dosPath;                // the DOS PATH an autoexec sets ("C:\ZORV;C:\UTIL"), or ""
  std::string dosPathSource;          // "SOURCE:LINE" of it
};
extern DriveMap driveMap;

// Whether text is a --drive value, C=DIR (the letter in either case, a colon allowed after it).
bool IsDriveOption(std::string_view text);
// Builds driveMap from the --drive values (a directory relative to callerDirectory), the
// emulators' configuration files ($HOME, $XDG_CONFIG_HOME, the current directory, where the
// emulator is taken to start) and dosemu2's drive C. False with one line in err when a
// --drive value names no directory.
bool FindDriveMap(const std::vector<std::string>& driveOptions, const std::string& callerDirectory,
                  std::string& err);
// Gives the DOS layer the drives that can be looked into; the current drive is the one that
// holds the current directory.
void UseDriveMap();
// Whether any source named a drive, one that cannot be looked into or whose mount fails
// among them: then every path of the settings is accounted for on the drives.
bool DriveMapGiven();
// The entry that stands for a letter, or nullptr; a failed mount of a letter that stays free.
const MappedDrive* MappedDriveOf(char letter);
const MappedDrive* FailedMountOf(char letter);
// Why a directory cannot be looked into ("no such directory", "not a directory"), or "".
std::string DirectoryFault(const std::string& directory);
// A path below $HOME as "~/...", for a person to read.
std::string HomeShown(const std::string& path);
// What --drives prints: the map with its sources, what cannot be looked into and why, the
// files each emulator reads, what the map assumes, the DOS PATH, the current drive and
// directory; every name made visible text.
std::string DriveMapText();
