#pragma once
// DOS services as the system uses them: time of day, current directory, directory search,
// file search along a path list, sequential text files with one pending input/output
// status, and DOS error numbers. Paths handed in by the system are host paths or DOS-form
// texts; DOS-form texts (backslashes, drive letters) are mapped to host paths here.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h" // names compared as DOS compares them
#include "platform/content_digest.h"
#include "platform/save.h"

// DOS error numbers used by the system.
enum DosError : int {
  dosOk = 0,
  dosFileNotFound = 2,
  dosPathNotFound = 3,
  dosTooManyOpenFiles = 4,
  dosAccessDenied = 5,
  dosInvalidDrive = 15,
  dosDiskReadError = 100,
  dosDiskWriteError = 101,
  dosFileNotAssigned = 102,
  dosFileNotOpen = 103,
  dosFileNotOpenForInput = 104,
  dosFileNotOpenForOutput = 105,
};
int DosErrorFromErrno(int err, bool writing);
const char* DosErrorText(int code); // short English words for a code ("access denied")
const char* ErrnoCause(int err);    // the cause of a failed system call, in words

// Time of day (function 2Ch).
void DosGetTime(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& hundredths);

// The one pending input/output status of the file and directory operations: the first
// failure is kept until IOResult reads and clears it; while it is set, further file
// operations do nothing.
extern int pendingIoStatus;
int IOResult();

// The drives of this PC: a letter stands for a host directory, its root. With no drive at
// all every drive letter is an invalid drive and every path is taken from the host's current
// directory or root. Each drive keeps its own current directory; the current drive is the
// one whose tree holds the host's current directory (none when no drive holds it).
struct DosDrive {
  std::string root;    // absolute host path, symbolic links resolved; empty: no such drive
  std::string current; // the drive's current directory: root or a host path below it
  bool longNames = false; // the host's long names are DOS names too, beside the 8.3 ones
};
extern DosDrive dosDrives[26];
extern char dosCurrentDrive; // 'A'..'Z', or 0
// Makes letter (either case) the drive of hostDirectory; false when that is no directory.
bool DosMountDrive(char letter, const std::string& hostDirectory, bool longNames = false);
void DosClearDrives();
bool DosHasDrives();
// The current drive and its current directory, taken from the host's current directory:
// the drive with the deepest root above it (none when no root is above it).
void DosFollowCurrentDirectory();
// Whether a path starts with a drive letter (either case) and a colon: "C:", "c:\\ZORV".
inline bool HasDriveLetter(std::string_view path) { return path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]); }

// The drive a DOS-form path lies on: its own drive letter (upper case, mapped or not), or the
// current drive; 0 for a host path ("/" first) and when there is no current drive.
char DosPathDrive(std::string_view path);
// The DOS name of a drive's current directory, as "C:\ZORV" (its root as "C:\").
std::string DosDirectoryName(char letter);

// Current directory of the host, as an absolute host path.
std::string DosCurrentDirectory();
// A host path made absolute (from the current directory) with ".", ".." and repeated "/"
// resolved without looking at the disk, so that symbolic links stay as the user named them.
std::string DosAbsolutePath(const std::string& path);
// Changes the current directory. DOS-form texts are mapped (see DosMapPath); a drive letter
// makes that drive current, and a letter and colon alone changes to that drive's current
// directory. A failure is left in the pending status (3 path not found, 15 invalid drive, ...).
void DosChangeDirectory(std::string_view path);
// Changes back to a host path recorded earlier (the current drive follows it); returns the
// DOS error number (0 on success) without touching the pending status.
int DosRestoreDirectory(const std::string& hostPath);

// Maps a DOS-form or host path to an existing host path: backslash and slash separate
// directories, each component matches regardless of letter case (an exact spelling wins).
// A leading drive letter and colon names a drive of the table above (15, invalid drive, for
// any other); the path goes on from that drive's root ("C:\UTIL") or its current directory
// ("C:UTIL", "C:"), and never above its root. On a current drive, a path rooted at a
// backslash starts at the drive's root and a relative one at its current directory; a path
// that begins with "/" is a host path. Returns the error that prevents the mapping (0 when
// mapped; the path may still not exist as a whole when its last component is missing: then
// the result holds the unmapped last part); on an error the result holds where the path was
// looked for, the unmatched rest as spelt (empty for an invalid drive).
// On a drive each name is matched by the name DOS knows its file by (platform/dos_names.h):
// the 8.3 name, or with the drive's long names also the host's name in any letter case;
// dosLongNamesToo takes the host's names on every drive, to tell what DOS would not find.
enum DosNameRule : int { dosNamesOfTheDrive, dosLongNamesToo };
int DosMapPath(std::string_view path, std::string& hostPath,
               DosNameRule names = dosNamesOfTheDrive);
// The DOS name of a host path on a drive ("C:\\LONGDI~1\\ARJ.EXE"), each name as DOS knows it;
// empty when the path lies on no drive.
std::string DosNameOfHostPath(const std::string& hostPath);

// Directory search for the first entry matching path with the archive attribute: true for
// an ordinary file; a path ending in "\NUL" is true exactly when that directory exists.
bool DosFindFirstFile(std::string_view path);

// File search along a list of directories (elements separated by ':' on this host; the
// bare name in the current directory first), with full-path expansion. Names match
// regardless of letter case, an exact spelling winning; anything but a regular file is
// skipped. Returns the absolute path or the empty text. notRegular (when given) receives the
// first candidate passed over that is neither a regular file nor a directory (a FIFO, a
// device, a socket), or the empty text.
std::string DosFileSearch(std::string_view name, std::string_view pathList,
                          std::string* notRegular = nullptr);

// File search along a DOS PATH (elements separated by ';', each a DOS path through the
// drives, as DOS joins an element and the name): the host path of the first regular file
// of that name, or empty; dosName (when given) receives its DOS name ("C:\\ZORV\\ZORV.CFG").
std::string DosPathSearch(std::string_view name, std::string_view dosPath, std::string* dosName = nullptr);

// A sequential text file opened for reading, through a buffer. Lines end at CR, CR LF or
// LF; Ctrl-Z ends the file; a line is cut to 255 characters and the rest of it skipped.
// While it is read, asRead records which file it is and a digest of the bytes read, so that
// a save can tell later whether the file on disk is still that one.
struct TextFile {
  int fd = -1;
  bool open = false;
  bool notRegular = false; // the path named a FIFO, a device or a socket: not opened
  bool atEnd = false;
  std::string path;
  std::vector<char> buffer;
  size_t start = 0, end = 0;            // the unread bytes of the buffer
  size_t nextCr = 0, nextLf = 0, nextEof = 0; // where each line-ending byte lies next (end: none)
  uint64_t offset = 0;    // of the file, up to which it has been taken
  uint64_t dataLeft = 0;  // data bytes before the next hole
  uint64_t holeLeft = 0;  // NUL bytes of a hole not yet taken into a line
  FileAsRead asRead;
  ContentDigest digest;
};
void TextOpenRead(TextFile& file, const std::string& path); // failure -> pending status
bool TextEof(TextFile& file);                               // true also when not open
void TextReadLine(TextFile& file, std::string& line);       // failure -> pending status
void TextClose(TextFile& file); // closing a file that was never opened is a failure (103)
// Whether bytes follow the Ctrl-Z that ended an open file (they are never read as lines).
bool TextBytesRemain(TextFile& file);
// The next bytes of an open file as they are, for a reader that takes the file whole instead
// of by lines (Ctrl-Z is a byte like any other here): a piece of the buffer, or NUL bytes for
// a hole; empty at the end of the file and after a failure (left in the pending status). The
// piece stays valid until the next call.
std::string_view TextReadPiece(TextFile& file);
