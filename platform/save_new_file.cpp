// The save's usual path: a new file, made unnamed and carrying the target's identity,
// written and flushed, given two working names, the version read made the backup, then
// swapped with the target in one step; what came out of the target's place is looked at,
// and kept under a name of its own where it is not the version read.
#include "platform/save_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/host_paths.h"

// ---- Step 5: the new file.

void DropNewFile(SaveFile& file) {
  CloseIfOpen(file.fd);
  if (!file.newName.empty()) fileSystem->Unlink(file.directoryFd, file.newName.c_str());
  file.newName.clear();
}

// 0: the new file is made and carries the target's identity. -1 (errno set): no new file
// (EACCES, EPERM: the directory takes none). 1: a new file cannot carry the target's owner,
// group or attributes (it is removed again).
int CreateNewFile(SaveFile& file) {
  // The identity of the target, or of the version read where no file is in its place.
  bool carry = file.hadTarget || file.identityKnown;
  // Only the owner's bits until it carries the target's owner and group.
  mode_t mode = carry ? mode_t(file.identity.mode & 0700) : 0666;
  file.fd = CountedCreateUnnamed(file.directoryFd, mode);
  if (file.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(file.baseName, attempt);
      file.fd = CountedCreateAt(file.directoryFd, name, O_RDWR | O_CREAT | O_EXCL, mode);
      if (file.fd >= 0) {
        file.newName = name;
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  if (file.fd < 0) return -1;
  if (carry && (fileSystem->Fails(faultCarryOwner) || !(file.identityKnown && CarryIdentity(file.fd, file.identity)))) {
    DropNewFile(file);
    return 1;
  }
  return 0;
}

// ---- SaveCommit: the new file named, the backup, the swap, what came out.

// The new file's two names: the first marks it as ours until the end; the second is the one
// swapped with the target, so that after the swap the second name holds what came out, with
// no other name unless the backup is that file.
int NameNewFile(SaveFile& file) {
  for (int attempt = 0; attempt < 100 && file.newName.empty(); ++attempt) {
    std::string name = TemporaryName(file.baseName, attempt);
    if (CountedLinkOpenFile(file.fd, "", file.directoryFd, name)) {
      file.newName = name;
    } else if (errno != EEXIST) {
      return Failed(file, errno, "cannot name the new " + file.targetPath);
    }
  }
  if (file.newName.empty()) return Refused(file, dosAccessDenied, "cannot name the new " + file.targetPath);
  std::string swap = file.newName + swapSuffix;
  if (fileSystem->Fails(faultCreate) ||
      fileSystem->Link(file.directoryFd, file.newName.c_str(), file.directoryFd, swap.c_str(), 0) != 0) {
    int err = errno;
    if (err != EPERM && err != ENOTSUP && err != EMLINK) return Failed(file, err, "cannot name the new " + file.targetPath);
    // No second name to be had here: the one name serves.
    file.swapName = file.newName;
    file.newName.clear();
    return 0;
  }
  file.swapName = swap;
  return 0;
}

namespace {

// The version read under the backup's temporary name: a link of the very file, or a complete
// copy where no link can be made (another file system, none at all, too many names, or the
// file has no name left). Returns 0 or an errno.
int VersionUnderTemporaryName(SaveFile& file, int versionFd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(file.backupBaseName, attempt);
    if (CountedLinkOpenFile(versionFd, versionFd == file.earlierFd ? file.targetPath : "", file.backupDirectoryFd,
                            name)) {
      file.tempBackupName = name;
      return 0;
    }
    int err = errno;
    if (err == EEXIST) continue;
    if (err != EXDEV && err != EPERM && err != EMLINK && err != ENOTSUP && err != ENOENT) return err;
    return CopyUnderTemporaryName(file, versionFd);
  }
  return EEXIST;
}

} // namespace

// The version read becomes the backup before the new file takes the target's place,
// replacing the older backup only once the new one holds every byte: the version under a
// temporary name, renamed over the backup's name (which replaces the name, never writing
// through a link or into another file). The older backup keeps a second name until the end,
// so that it can go back should the save fail. Where the version read is gone, the older
// backup stays.
int MakeBackup(SaveFile& file) {
  if (file.backupPath.empty()) return 0;
  int versionFd = VersionReadFd(file);
  if (versionFd < 0) return 0;
  if (int err = VersionUnderTemporaryName(file, versionFd)) return Failed(file, err, KeepingWhat(file));
  StopPoint(file, stepBackupLinked);
  KeepOlderBackupName(file);
  if (!CountedRename(file.backupDirectoryFd, file.tempBackupName, file.backupDirectoryFd, file.backupBaseName))
    return Failed(file, errno, KeepingWhat(file));
  // A rename between two links of one file does nothing and leaves the temporary name.
  fileSystem->Unlink(file.backupDirectoryFd, file.tempBackupName.c_str());
  file.tempBackupName.clear();
  file.backupReplaced = true;
  StopPoint(file, stepBackupInPlace);
  return 0;
}

namespace {

// The new file is given the identity of the open file fd (the file in the target's place, or
// the version read where there is none) where another program changed it during the save; a
// refusal where a new file cannot have it (the next save rewrites the file in place).
int CarryIdentityOf(SaveFile& file, int fd) {
  FileIdentity now;
  if (fd < 0 || !ReadIdentity(fd, now) || now == file.identity) return 0;
  if (file.newFd >= 0 && CarryIdentity(file.newFd, now)) {
    file.identity = now;
    return 0;
  }
  file.changedOnDisk = true;
  return Refused(file, dosAccessDenied,
                 "another program gave " + file.targetPath + " an owner, group or attributes meanwhile that a new file "
                 "cannot have; not saved");
}

} // namespace

// Just before the swap: the new file carries the identity of what is in the target's place
// now; where that is not the file the save looked at, or not the version read, a numbered
// name is free to keep it under; and the directory is still the one at its path.
int ReadyForTheSwap(SaveFile& file) {
  struct stat now, earlier;
  bool present = fileSystem->StatAt(file.directoryFd, file.baseName.c_str(), now, AT_SYMLINK_NOFOLLOW) == 0;
  bool same = present && file.earlierFd >= 0 && fileSystem->Stat(file.earlierFd, earlier) == 0 && SameFile(now, earlier);
  int error = 0;
  if (same) {
    error = CarryIdentityOf(file, file.earlierFd);
  } else if (present && S_ISREG(now.st_mode)) {
    int fd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), readFlags, 0);
    error = CarryIdentityOf(file, fd);
    CloseIfOpen(fd);
  } else if (file.readGiven && file.expected.opened) {
    error = CarryIdentityOf(file, file.expected.heldFd);
  }
  if (error != 0) return error;
  // (Where nothing is there, nothing comes out: the new file takes the name.)
  if (present && (file.changedSinceRead || !same) && !FreeNumberedName(file))
    return NoFreeName(file, NumberedStem(file));
  return DirectoryInPlace(file) ? 0 : DirectoryMoved(file);
}

namespace {

constexpr int lookAgain = -1;

// Without the swap, a rename cannot be undone: the file in the target's place, where it is
// not the version read, is kept under a numbered name of its own before the rename (a link
// of the very file, or a complete copy), or nothing is saved where no name is free.
int KeepBeforeRename(SaveFile& file) {
  if (int err = VersionUnderTemporaryName(file, file.earlierFd))
    return Failed(file, err,
                  "cannot keep the version another program had put in place of " + file.targetPath +
                      " under a name of its own; not saved");
  std::string kept;
  int err = RenameToNumberedName(file, file.backupDirectoryFd, file.tempBackupName, kept);
  if (err == EEXIST) return NoFreeName(file, NumberedStem(file));
  if (err != 0)
    return Failed(file, err,
                  "cannot keep the version another program had put in place of " + file.targetPath +
                      " under a name of its own; not saved");
  file.tempBackupName.clear();
  file.keptPaths.push_back(kept);
  return 0;
}

// Where the file system has no swap: the target is looked at once more, at the last moment,
// and replaced by a rename, the file that was there kept at hand through a descriptor, or,
// where it is not the version read, kept under a numbered name first and looked at once
// more. lookAgain where another file came meanwhile (it becomes the one looked at).
int RenameIntoPlace(SaveFile& file) {
  const std::string& base = file.baseName;
  struct stat now;
  if (fileSystem->StatAt(file.directoryFd, base.c_str(), now, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Failed(file, errno, "cannot look at " + file.targetPath);
    if (fileSystem->Fails(faultRename) ||
        fileSystem->Link(file.directoryFd, file.swapName.c_str(), file.directoryFd, base.c_str(), 0) != 0) {
      if (errno == EEXIST) return lookAgain;
      return Failed(file, errno, "cannot replace " + file.targetPath);
    }
    fileSystem->Unlink(file.directoryFd, file.swapName.c_str());
    file.swapName.clear();
    return 0;
  }
  // A link or a directory in the target's place: a rename would replace it, or fail, and
  // without the swap there is no other way to keep it.
  file.changedOnDisk = true;
  if (!S_ISREG(now.st_mode))
    return Refused(file, dosAccessDenied,
                   "another program put a link or a directory in place of " + file.targetPath +
                       ", which this file system cannot keep aside; not saved");
  struct stat looked;
  if (file.earlierFd >= 0 && fileSystem->Stat(file.earlierFd, looked) == 0 && SameFile(looked, now)) {
    file.changedOnDisk = false;
    bool keptFirst = !StillAsRead(file.earlierFd, file.expected);
    if (keptFirst) {
      // It is kept, and the new file carries its identity, where after a swap what came out
      // would be looked at.
      if (int error = KeepBeforeRename(file)) return error;
      if (int error = CarryIdentityOf(file, file.earlierFd)) return error;
    }
    // The reads and the keeping took a while: the name is looked at once more. What another
    // program renames into the target's place from this look to the rename is lost: that is
    // the window that is left without the swap.
    if (fileSystem->StatAt(file.directoryFd, base.c_str(), now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(looked, now))
      return lookAgain;
    if (!CountedRename(file.directoryFd, file.swapName, file.directoryFd, base))
      return Failed(file, errno, "cannot replace " + file.targetPath);
    file.swapName.clear();
    if (!keptFirst) {
      file.outFd = dup(file.earlierFd);
      return 0;
    }
    // The backup a second name of the file kept (the version read rewritten in place): the
    // older backup goes back, so that the two are never one file.
    if (file.backupReplaced && NameIsFile(file.backupDirectoryFd, file.backupBaseName, file.earlierFd))
      RestoreOlderBackup(file);
    return 0;
  }
  CloseIfOpen(file.earlierFd);
  file.earlierFd = fileSystem->OpenAt(file.directoryFd, base.c_str(), readFlags, 0);
  if (file.earlierFd < 0 && errno != ENOENT)
    return Refused(file, dosAccessDenied,
                   file.targetPath + " was replaced by another program meanwhile, and that version cannot be "
                                     "read to keep it; not saved");
  file.changedOnDisk = false;
  return lookAgain;
}

} // namespace

// The new file takes the target's place: swapped with whatever is there in one step, so that
// nothing another program puts there can be lost between a look and the replacement (by a
// rename after a last look where the file system has no such swap). Afterwards file.outFd
// (and, after a swap, file.swapName) is what came out.
int SwapIntoPlace(SaveFile& file) {
  const std::string& base = file.baseName;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (CountedRename(file.directoryFd, file.swapName, file.directoryFd, base, RENAME_EXCHANGE)) {
      file.swapped = true;
      file.outFd = fileSystem->OpenAt(file.directoryFd, file.swapName.c_str(), readFlags, 0);
      return 0;
    }
    int err = errno;
    if (err == ENOENT) {
      // Nothing in the target's place: the name is taken, but never over a file that came.
      if (CountedRename(file.directoryFd, file.swapName, file.directoryFd, base, RENAME_NOREPLACE)) {
        file.swapName.clear();
        return 0;
      }
      err = errno;
      if (err == EEXIST) continue;
    }
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return Failed(file, err, "cannot replace " + file.targetPath);
    int result = RenameIntoPlace(file);
    if (result != lookAgain) return result;
  }
  file.changedOnDisk = true;
  return Refused(file, dosAccessDenied, file.targetPath + " is replaced by another program all the time; not saved");
}

namespace {

// Undoes the swap: what came out goes back to the target's place, the new file, out again, is
// removed, and the older backup is the backup again. True when that is how it ends.
bool Unswap(SaveFile& file) {
  if (!file.swapped || fileSystem->Rename(file.directoryFd, file.swapName.c_str(), file.directoryFd,
                                          file.baseName.c_str(), RENAME_EXCHANGE) != 0)
    return false;
  // Another program's file where the new one was (it came in the microseconds between): it is
  // what came out now, and stays under the swap name.
  if (!NameIsFile(file.directoryFd, file.swapName, file.newFd)) return false;
  fileSystem->Unlink(file.directoryFd, file.swapName.c_str());
  file.swapped = false;
  file.swapName.clear();
  CloseIfOpen(file.outFd);
  RestoreOlderBackup(file);
  return true;
}

// Where the directory is now, for a save made in one that another program moved away.
std::string DirectoryNow(const SaveFile& file) {
  std::string self = "/proc/self/fd/" + std::to_string(file.directoryFd), where(4096, '\0');
  ssize_t length = readlink(self.c_str(), where.data(), where.size());
  if (length <= 0) return "a directory no longer at " + file.directory;
  where.resize(size_t(length));
  return JoinPathOmittingDot(where, file.baseName);
}

} // namespace

// Just after the swap, the looks before it once more: the directory moved away in the
// microseconds between undoes the swap (the result would be where no one looks); the file
// that came out given another mode, owner or attributes meanwhile has the new file carry
// them too, or the swap is undone where it cannot.
int AfterTheSwap(SaveFile& file) {
  if (!DirectoryInPlace(file)) {
    if (Unswap(file)) return DirectoryMoved(file);
    file.savedIn = DirectoryNow(file); // the swap cannot be undone: the caller names where it is
  }
  struct stat st;
  if (file.outFd < 0 || fileSystem->Stat(file.outFd, st) != 0 || !S_ISREG(st.st_mode)) return 0;
  int error = CarryIdentityOf(file, file.outFd);
  if (error != 0 && !Unswap(file)) {
    file.changedOnDisk = false;
    file.failure = file.targetPath + " is saved, but " + file.failure.substr(0, file.failure.rfind("; not saved"));
  }
  return error;
}

// What came out of the target's place: the version read is dropped (the backup holds it; or,
// where no backup was made of it, it becomes the backup). Anything else was put there or
// changed by another program since the read, and is kept under a numbered name of its own
// (the very file, or a copy where the swap was a rename). Where the backup is that very
// file, the version read having been rewritten in place, the older backup goes back, so
// that the two are never one file.
int SettleWhatCameOut(SaveFile& file) {
  if (!file.swapped && file.outFd < 0) return 0;
  if (StillAsRead(file.outFd, file.expected)) {
    if (file.backupReplaced || file.backupPath.empty()) {
      if (file.swapped) fileSystem->Unlink(file.directoryFd, file.swapName.c_str());
      file.swapped = false;
      file.swapName.clear();
      return 0;
    }
    // No backup was made of it (it was not to be had when the backup was due): it is made now.
    bool backedUp = false;
    if (file.swapped) {
      backedUp = fileSystem->Rename(file.directoryFd, file.swapName.c_str(), file.backupDirectoryFd,
                                    file.backupBaseName.c_str(), 0) == 0;
    } else if (CopyUnderTemporaryName(file, file.outFd) == 0) {
      backedUp = CountedRename(file.backupDirectoryFd, file.tempBackupName, file.backupDirectoryFd, file.backupBaseName);
      if (backedUp) file.tempBackupName.clear();
    }
    if (backedUp) {
      file.swapped = false;
      file.swapName.clear();
      return 0;
    }
  }
  std::string kept;
  int err = 0;
  if (file.swapped) {
    err = RenameToNumberedName(file, file.directoryFd, file.swapName, kept);
    // No name for it after all (another program took the last one since the look before the
    // swap): the swap is undone, and nothing is saved.
    if (err == EEXIST && Unswap(file)) return NoFreeName(file, NumberedStem(file));
  } else {
    err = CopyUnderTemporaryName(file, file.outFd);
    if (err == 0) err = RenameToNumberedName(file, file.backupDirectoryFd, file.tempBackupName, kept);
    if (err == 0) file.tempBackupName.clear();
  }
  if (err != 0) {
    std::string where = file.swapped ? " (it is left as " + JoinPathOmittingDot(file.directory, file.swapName) + ")" : "";
    if (!file.swapped && !file.tempBackupName.empty()) {
      // The copy is all there is of it: it stays.
      where = " (it is left as " + JoinPathOmittingDot(file.backupDirectory, file.tempBackupName) + ")";
      file.tempBackupName.clear();
    }
    file.swapName.clear(); // what came out is never removed
    file.swapped = false;
    return Failed(file, err,
                  file.targetPath + " is saved, but the version another program had put there meanwhile cannot be "
                                    "kept under a name of its own" + where);
  }
  file.swapped = false;
  file.swapName.clear();
  file.keptPaths.push_back(kept);
  StopPoint(file, stepOtherKept);
  if (file.backupReplaced && NameIsFile(file.backupDirectoryFd, file.backupBaseName, file.outFd))
    RestoreOlderBackup(file);
  return 0;
}
