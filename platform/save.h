#pragma once
// Saving a file whole.
//
// The save never leaves the target without one complete version: the lines go to a new
// file (unnamed while it is written, with exactly the owner, group, mode and attributes of
// the target, looked at again at the swap), which is swapped with the target in one step
// only once everything is written and flushed; the version that was read is made the backup
// first. Whatever comes out of the swap is looked at: anything that is not the version read
// (a file, a link or a directory another program put there meanwhile) is kept under a name
// of its own. Where the directory takes no new file, the new file cannot carry the target's
// owner, group or attributes, or the target has other names (hard links, which must go on
// naming the saved file), the target is rewritten in place, but only after the earlier bytes
// are complete and flushed in a backup; a version another program put there is kept under a
// name of its own first where the directory takes new files. Where going on would lose a
// version or put the result where no one looks (another program's version with no name to
// keep it under, the target's directory moved away), nothing is written and the save is
// refused (file.changedOnDisk or file.noFreeName), to be tried again. Saves of one directory
// take turns through an advisory lock on it, held from SaveOpen to the end of SaveCommit or
// SaveAbandon; SaveOpen does not wait for it (file.busy says it is taken).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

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
  int heldFd = -1;        // the file read, kept open by the reader (or -1): its bytes stay
                          // at hand for the backup even when another program moves it away
  bool throughLink = false; // the path named a symbolic link when it was read
};
// Closes the descriptor the reader kept, if any.
void ReleaseAsRead(FileAsRead& asRead);

struct SaveFile {
  std::string targetPath;  // the file replaced: the path given, followed through its links
  std::string backupPath;  // where the earlier file is kept ("" for none)
  // Versions found in the target's place that were not the one read, where each is kept;
  // and versions that an interrupted save had taken out of the target's place, kept now.
  std::vector<std::string> keptPaths, rescuedPaths;
  std::string failure;     // after a failure: what failed and why, naming the file
  bool busy = false;       // SaveOpen failed because another save holds the directory's lock
  // Refused because another program changed the target or its directory since it was read,
  // where there is no way to keep that version (in place) or the result would go where no one
  // looks (the directory moved away): nothing written, the save may be tried again.
  bool changedOnDisk = false;
  // Refused because another program's version would need a numbered name of its own and all
  // of them are taken: nothing written, the save may be tried again once one is free.
  bool noFreeName = false;
  // Saved, but in the directory that another program moved away at the last moment: where
  // the result is now ("" when it is where it was asked to go).
  std::string savedIn;
  // Internal state of one save.
  std::string directory, baseName, backupDirectory, backupBaseName;
  std::string newName;        // the new file's name in directory while it has one
  std::string swapName;       // its second name, the one swapped with the target
  std::string tempBackupName; // the backup's name in backupDirectory while it is made
  std::string olderBackupName; // a second name of the older backup while it is replaced
  int fd = -1;                // the new file, or the target itself in place
  int directoryFd = -1;       // the target's directory, also the lock
  int backupDirectoryFd = -1;
  int earlierFd = -1;         // the target as it was when the save looked at it
  int backupFd = -1;          // in place: the backup, read to put the earlier bytes back
  int outFd = -1;             // what came out of the target's place, while it is looked at
  int newFd = -1;             // the new file, kept open to give it the identity at the swap
  bool inPlace = false;
  bool newBackupInPlace = false; // in place in a directory that takes new files
  bool backupMade = false;       // in place: the version read is the backup
  std::string putBackPath;       // in place: the copy the earlier bytes are put back from
  bool hadTarget = false;      // a file was in the target's place when the save looked
  bool readGiven = false;      // what was read was given (expected is that)
  bool changedSinceRead = false;
  unsigned linkCount = 1;      // the target's names
  bool swapped = false;        // swapName holds what the swap took out of the target's place
  bool backupReplaced = false; // the older backup has been replaced by the new one
  bool olderBackupMissing = false; // there was no older backup to keep a second name of
  FileAsRead expected;         // the version read (or, with none given, the target as found)
  FileIdentity identity;       // the target's (the version read's where there is none)
  bool identityKnown = false;  // identity was read whole (its attributes too)
  std::string pending;         // bytes not yet written
};

// Opens a save of targetPath; asRead (optional) is what was read of it, to tell whether the
// file on disk is still that one. Each call returns 0 or the DOS error number of the first
// failure (file.failure then says what failed); after a failure SaveAbandon cleans up.
int SaveOpen(SaveFile& file, const std::string& targetPath, const std::string& backupPath,
             const FileAsRead* asRead = nullptr);
int SaveWriteLine(SaveFile& file, std::string_view line); // appends CR LF
int SaveCommit(SaveFile& file);
void SaveAbandon(SaveFile& file);

// The steps of a save, which it tells the file system (platform/file_system.h) as it
// reaches them: where a test's file system may stop it dead, as a kill would, or change the
// target, as another program would.
enum SaveStep : int {
  stepNone = 0,
  stepLocked,           // the directory locked, nothing written
  stepChecked,          // the target looked at and compared with what was read
  stepNewWritten,       // the new file written, not yet flushed
  stepNewFlushed,       // the new file flushed, unnamed
  stepNewNamed,         // the new file given its two temporary names
  stepBackupLinked,     // the version read linked (or copied) under the backup's temporary name
  stepBackupInPlace,    // that renamed to the backup's name
  stepSwapDue,          // the target, its identity and its directory looked at once more: the
                        // moment before the swap
  stepReplaced,         // the new file swapped with the target, what came out not yet looked at
  stepOtherKept,        // what came out, not the version read, kept under a name of its own
  stepInPlaceBackedUp,  // in place: the earlier bytes written and flushed into the backup
  stepInPlaceWritten,   // in place: the new bytes written over the target, not yet cut
  stepInPlaceCut,       // in place: the target cut to the new length, not yet flushed
  stepPutBackWritten,   // in place, after a failure: the earlier bytes written back, not yet cut
  stepPutBackCut,       // in place, after a failure: the target cut to the earlier length
};
// Thrown where a save is stopped; descriptors are closed, nothing is cleaned up.
struct SaveStopped {
  SaveStep step;
};

