#pragma once
// Saving a file whole, and the fault injection of the file layer.
//
// The save never leaves the target without one complete version: the lines go to a new
// file (unnamed while it is written, with no more permission than the target has), which
// replaces the target only once everything is written and flushed; the earlier file is kept
// as the backup first. Where the directory takes no new file, the target is rewritten in
// place, but only after the earlier bytes are complete and flushed in a backup of our own.
// Saves of one directory are serialised by an advisory lock on it, held from SaveOpen to the
// end of SaveCommit or SaveAbandon; a target that is no longer the file that was read is kept
// under a name of its own before it is replaced (or, in place, the save is refused).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A digest of a file's bytes, the same however the bytes are split into pieces.
struct ContentDigest {
  uint64_t lanes[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                       0x27D4EB2F165667C5ull};
  unsigned char tail[32] = {};
  size_t tailLength = 0;
  uint64_t total = 0;
};
void DigestAdd(ContentDigest& digest, const char* data, size_t size);
void DigestHole(ContentDigest& digest, uint64_t length); // a hole of a sparse file
uint64_t DigestValue(const ContentDigest& digest);

// The stretch of a file at offset: a hole (bytes that read as NUL and take no room on the
// disk, which a reader need not read) or data up to the next hole (of unknown length at the
// end of the file and where the file system has no holes to tell).
struct FileStretch {
  bool hole = false;
  uint64_t length = 0;
};
FileStretch StretchAt(int fd, uint64_t offset); // leaves the file position alone

// What a reader saw of a file: which file it was when opened, and the bytes it read.
struct FileAsRead {
  bool opened = false;
  uint64_t device = 0, inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  uint64_t bytesRead = 0; // the first bytesRead bytes of the file were read
  uint64_t digest = 0;    // DigestValue of those bytes
};

struct SaveFile {
  std::string targetPath;  // the file replaced: the path given, followed through its links
  std::string backupPath;  // where the earlier file is kept ("" for none)
  std::string keptPath;    // set when the file on disk was not the one read: where it was kept
  std::string failure;     // after a failure: what failed and why, naming the file
  // Internal state of one save.
  std::string directory, baseName, backupDirectory, backupBaseName;
  std::string tempName;       // name of the new file in directory while it has one
  std::string tempBackupName; // name of the backup's link in backupDirectory while it has one
  int fd = -1;                // the new file, or the target itself in place
  int directoryFd = -1;       // the target's directory, also the lock
  int backupDirectoryFd = -1;
  int earlierFd = -1;         // the target as it is before the save, for reading
  int backupFd = -1;          // in place: the backup written into
  bool inPlace = false;
  bool hadTarget = false;
  bool changedSinceRead = false;
  uint32_t mode = 0644, owner = 0, group = 0;
  std::string pending;        // bytes not yet written
};

// Opens a save of targetPath; asRead (optional) is what was read of it, to tell whether the
// file on disk is still that one. Each call returns 0 or the DOS error number of the first
// failure (file.failure then says what failed); after a failure SaveAbandon cleans up.
int SaveOpen(SaveFile& file, const std::string& targetPath, const std::string& backupPath,
             const FileAsRead* asRead = nullptr);
int SaveWriteLine(SaveFile& file, std::string_view line); // appends CR LF
int SaveCommit(SaveFile& file);
void SaveAbandon(SaveFile& file);

// How long SaveOpen waits for another save of the same directory to finish.
extern int saveLockWaitMs;

// The points of a save where the fault injection may stop it dead, as a kill would.
enum SaveStep : int {
  stepNone = 0,
  stepLocked,           // the directory locked, nothing written
  stepNewWritten,       // the new file written and flushed, unnamed
  stepOtherKept,        // a changed target kept under a name of its own
  stepBackupLinked,     // the earlier file linked (or copied) under the backup's temporary name
  stepBackupInPlace,    // the earlier file renamed to the backup name
  stepNewNamed,         // the new file given its temporary name
  stepReplaced,         // the new file renamed over the target
  stepInPlaceBackedUp,  // in place: the earlier bytes written and flushed into the backup
  stepInPlaceWritten,   // in place: the new bytes written over the target, not yet cut
  stepInPlaceCut,       // in place: the target cut to the new length, not yet flushed
};
// Thrown where a save is stopped; descriptors are closed, nothing is cleaned up.
struct SaveStopped {
  SaveStep step;
};

// Fault injection for the file layer: the Nth call (counted from 1) of an operation fails
// with the given errno; 0 means never. diskFull makes every write fail with ENOSPC.
struct FileFaults {
  // the save
  int failCreate = 0, failWrite = 0, failFlush = 0, failClose = 0, failRename = 0;
  int failDirectoryFlush = 0;
  bool diskFull = false;
  bool noUnnamedFiles = false; // as on a file system without O_TMPFILE
  int createErrno = EIO; // errno of an injected create failure (EACCES: a closed directory)
  SaveStep stopAt = stepNone;
  int creates = 0, writes = 0, flushes = 0, closes = 0, renames = 0, directoryFlushes = 0;
  // reading text files
  int failOpen = 0, failStat = 0, failRead = 0, failReadClose = 0;
  int readErrno = EIO;
  int opens = 0, stats = 0, reads = 0, readCloses = 0;
};
extern FileFaults fileFaults;
// Counts one call of an operation; true (with errno set) when it is the one to fail.
bool InjectedFault(int& count, int failAt, int err);
