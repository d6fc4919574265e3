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

// Time of day (function 2Ch).
void DosGetTime(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& hundredths);

// The one pending input/output status of the file and directory operations: the first
// failure is kept until IOResult reads and clears it; while it is set, further file
// operations do nothing.
extern int pendingIoStatus;
int IOResult();

// Current directory of the host, as an absolute host path.
std::string DosCurrentDirectory();
// Changes the current directory. DOS-form texts are mapped (see DosMapPath); a failure is
// left in the pending status (3 path not found, 15 invalid drive, ...).
void DosChangeDirectory(std::string_view path);
// Changes back to a host path recorded earlier; returns the DOS error number (0 on success)
// without touching the pending status.
int DosRestoreDirectory(const std::string& hostPath);

// Maps a DOS-form or host path to an existing host path: backslash and slash separate
// directories, each component matches regardless of letter case (an exact spelling wins),
// a leading drive letter and colon names a drive this host does not have. Returns the
// error that prevents the mapping (0 when mapped; the path may still not exist as a whole
// when its last component is missing: then the result holds the unmapped last part).
int DosMapPath(std::string_view path, std::string& hostPath);

// Directory search for the first entry matching path with the archive attribute: true for
// an ordinary file; a path ending in "\NUL" is true exactly when that directory exists.
bool DosFindFirstFile(std::string_view path);

// File search along a list of directories (elements separated by ':' on this host; the
// bare name in the current directory first), with full-path expansion. Names match
// regardless of letter case, an exact spelling winning; anything but a regular file is
// skipped. Returns the absolute path or the empty text.
std::string DosFileSearch(std::string_view name, std::string_view pathList);

// A sequential text file opened for reading. Lines end at CR, CR LF or LF; Ctrl-Z ends the
// file; a line is cut to 255 characters and the rest of it skipped.
struct TextFile {
  std::FILE* handle = nullptr;
  bool open = false;
  bool atEnd = false;
  std::string path;
};
void TextOpenRead(TextFile& file, const std::string& path); // failure -> pending status
bool TextEof(TextFile& file);                               // true also when not open
void TextReadLine(TextFile& file, std::string& line);       // failure -> pending status
void TextClose(TextFile& file); // closing a file that was never opened is a failure (103)
// Whether bytes follow the Ctrl-Z that ended an open file (they are never read as lines).
bool TextBytesRemain(TextFile& file);

// Saving a file whole: the lines go to a new file beside the target, which replaces the
// target only once everything is written and flushed. Each call returns 0 or the DOS error
// number of the first failure; after a failure SaveAbandon removes the new file.
struct SaveFile {
  std::string targetPath;  // where the file ends up
  std::string tempPath;    // the new file while it is written ("" when writing in place)
  std::string backupPath;  // where the earlier file is kept ("" for none)
  int fd = -1;
  bool inPlace = false;
  bool hadTarget = false;
  uint32_t mode = 0644;
  std::string pending;     // bytes not yet written
};
int SaveOpen(SaveFile& file, const std::string& targetPath, const std::string& backupPath);
int SaveWriteLine(SaveFile& file, std::string_view line); // appends CR LF
int SaveCommit(SaveFile& file);
void SaveAbandon(SaveFile& file);

// Fault injection for the save: the Nth call (counted from 1) of an operation fails with
// the given errno; 0 means never. diskFull makes every write fail with ENOSPC.
struct FileFaults {
  int failCreate = 0, failWrite = 0, failFlush = 0, failClose = 0, failRename = 0;
  bool diskFull = false;
  int createErrno = EIO; // errno of an injected create failure (EACCES: a closed directory)
  int creates = 0, writes = 0, flushes = 0, closes = 0, renames = 0;
};
extern FileFaults fileFaults;
