// The save's other path, the rewrite in place: where the directory takes no new file, a new
// file cannot carry the target's owner, group or attributes, or the target has other names.
// The earlier bytes are kept complete and flushed in a backup (and a version another program
// put there under a name of its own) before the target is touched, the target is looked at
// once more last, and after a failed rewrite the earlier bytes are put back.
#include "platform/save_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/host_paths.h"

namespace {

// Another program changed the target of a save in place (put another file there, rewrote or
// removed it) after the save looked at it: nothing is written, and the caller may try again.
int ChangedWhileInPlace(SaveFile& file) {
  file.changedOnDisk = true;
  return Refused(file, dosAccessDenied,
                 file.targetPath + " was changed by another program while it was saved in place, which leaves "
                                   "no way to keep that version; not saved");
}

// In place: the target opened for writing by its name in its directory (whether it is still
// the file looked at is seen at the commit). A name that no longer opens as a file (another
// program removed it, or put a link or a directory there) leaves nothing to write in place.
int OpenTargetToWrite(SaveFile& file) {
  file.fd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), writeFlags, 0);
  if (file.fd >= 0) return 0;
  int err = errno;
  if (err == ENOENT || err == ELOOP || err == EISDIR || err == ENXIO) return ChangedWhileInPlace(file);
  return Failed(file, err, "cannot write " + file.targetPath);
}

} // namespace

// ---- Step 5: the rewrite in place, prepared.

// In place in a directory that takes no new file: the earlier bytes must be safe before the
// target is touched, so the backup must already exist as a file of our own that we may
// write into. It is never followed as a link, never another name of some file, never
// another user's, and never readable by more users than the target.
int PrepareInPlace(SaveFile& file) {
  if (!file.hadTarget) return ChangedWhileInPlace(file);
  if (file.backupPath.empty())
    return Refused(file, dosAccessDenied,
                   "the directory of " + file.targetPath + " takes no new file and no backup is kept; not saved");
  if (file.earlierFd < 0)
    return Refused(file, dosAccessDenied, KeepingWhat(file) + ": the file cannot be read");
  bool created = false;
  file.backupFd = fileSystem->OpenAt(file.backupDirectoryFd, file.backupBaseName.c_str(),
                                     O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (file.backupFd < 0 && errno == ENOENT) {
    file.backupFd = CountedCreateAt(file.backupDirectoryFd, file.backupBaseName, O_RDWR | O_CREAT | O_EXCL,
                                    mode_t(file.identity.mode & 0700));
    created = file.backupFd >= 0;
    if (!created) {
      int err = errno;
      return Failed(file, err, KeepingWhat(file) + ": the directory takes no new file, and there is no backup to write into");
    }
    GiveCopyIdentity(file.backupFd, file.identity);
  }
  if (file.backupFd < 0) {
    int err = errno;
    if (err == ELOOP) return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it is a symbolic link");
    return Failed(file, err, KeepingWhat(file));
  }
  struct stat b, t;
  if (fileSystem->Stat(file.backupFd, b) != 0 || fileSystem->Stat(file.earlierFd, t) != 0)
    return Failed(file, errno, "cannot look at the backup " + file.backupPath);
  if (!S_ISREG(b.st_mode)) return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it is not a file");
  if (SameFile(b, t))
    return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it is another name of " + file.targetPath);
  if (b.st_nlink > 1)
    return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it has other names (hard links)");
  if (b.st_uid != geteuid())
    return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it belongs to another user");
  if (!created && ((b.st_mode & 0777 & ~mode_t(file.identity.mode)) != 0 ||
                   ((b.st_mode & 0070) && b.st_gid != file.identity.group)))
    return Refused(file, dosAccessDenied,
                   KeepingWhat(file) + ": it may be read by more users than " + file.targetPath);
  if (int error = OpenTargetToWrite(file)) return error;
  file.inPlace = true;
  return 0;
}

// In place because a new file cannot carry the target's owner, group or attributes: the
// directory takes new files, so the backup is a new complete copy that replaces the older
// one before the target is touched.
int PrepareInPlaceKeepingIdentity(SaveFile& file) {
  if (file.backupPath.empty())
    return Refused(file, dosAccessDenied,
                   "a new " + file.targetPath + " cannot have the owner, group or attributes of the file, which is "
                   "therefore rewritten in place, and no backup is kept; not saved");
  if (!file.hadTarget) return ChangedWhileInPlace(file);
  if (file.earlierFd < 0)
    return Refused(file, dosAccessDenied, KeepingWhat(file) + ": the file cannot be read");
  if (int error = OpenTargetToWrite(file)) return error;
  file.inPlace = true;
  file.newBackupInPlace = true;
  return 0;
}

// ---- SaveCommit in place: the earlier bytes kept, a last look, and the put-back.

namespace {

// Whether the open file fd holds exactly the bytes described (a description of another file).
bool SameBytes(int fd, const FileAsRead& described) {
  struct stat st;
  uint64_t digest = 0;
  return fd >= 0 && described.opened && fileSystem->Stat(fd, st) == 0 && int64_t(st.st_size) == described.size &&
         DigestOf(fd, uint64_t(st.st_size), digest) && digest == described.digest;
}

// Whether the target's name still names the file looked at, which is the file opened to write
// (and, given bytesSeen, a look at that file once its bytes were read, still its size and
// times: no write since).
bool NameIsTarget(SaveFile& file, const struct stat* bytesSeen = nullptr) {
  struct stat target, earlier, open;
  return fileSystem->StatAt(file.directoryFd, file.baseName.c_str(), target, AT_SYMLINK_NOFOLLOW) == 0 &&
         fileSystem->Stat(file.earlierFd, earlier) == 0 && fileSystem->Stat(file.fd, open) == 0 &&
         SameFile(target, earlier) && SameFile(open, earlier) &&
         (bytesSeen == nullptr ||
          (earlier.st_size == bytesSeen->st_size && earlier.st_mtim.tv_sec == bytesSeen->st_mtim.tv_sec &&
           earlier.st_mtim.tv_nsec == bytesSeen->st_mtim.tv_nsec && earlier.st_ctim.tv_sec == bytesSeen->st_ctim.tv_sec &&
           earlier.st_ctim.tv_nsec == bytesSeen->st_ctim.tv_nsec));
}

// In place, the target is written only while it is still the file looked at, with the bytes
// that a failure would put back (the version read, or those of keptBytes), in the directory
// still at its path. The name is looked at once more last, just before the write, with the
// file's size and times as they were once its bytes were read: a rename over it or a write
// into it is what another program does in an instant.
enum LastLook { lookedSame, lookedChanged, lookedDirectoryMoved };
LastLook LookBeforeWriting(SaveFile& file, const FileAsRead* keptBytes = nullptr) {
  if (!NameIsTarget(file)) return lookedChanged;
  if (!(keptBytes == nullptr ? StillAsRead(file.earlierFd, file.expected) : SameBytes(file.earlierFd, *keptBytes)))
    return lookedChanged;
  struct stat bytesSeen;
  if (fileSystem->Stat(file.earlierFd, bytesSeen) != 0) return lookedChanged;
  if (!DirectoryInPlace(file)) return lookedDirectoryMoved;
  return NameIsTarget(file, &bytesSeen) ? lookedSame : lookedChanged;
}

// After another program changed the target of a save in place: where it put another file in
// the target's place, that file is the one written now. 0, or the refusal where there is no
// file there that may be written.
int LookAgain(SaveFile& file) {
  struct stat now, earlier;
  if (fileSystem->StatAt(file.directoryFd, file.baseName.c_str(), now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(now.st_mode) ||
      (now.st_mode & 0222) == 0)
    return ChangedWhileInPlace(file);
  if (fileSystem->Stat(file.earlierFd, earlier) == 0 && SameFile(now, earlier)) return 0;
  CloseIfOpen(file.earlierFd);
  CloseIfOpen(file.fd);
  file.earlierFd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), readFlags, 0);
  file.fd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), writeFlags, 0);
  if (file.earlierFd < 0 || file.fd < 0) return ChangedWhileInPlace(file);
  return 0;
}

// The copy of the version read under the backup's temporary name becomes the backup: renamed
// over the older one, which keeps a second name until the end of the save.
int CopyBecomesBackup(SaveFile& file) {
  KeepOlderBackupName(file);
  if (!CountedRename(file.backupDirectoryFd, file.tempBackupName, file.backupDirectoryFd, file.backupBaseName))
    return Failed(file, errno, KeepingWhat(file));
  file.tempBackupName.clear();
  file.backupMade = true;
  file.backupReplaced = true;
  return 0;
}

// The version read, where it is still at hand though the target is another version now (the
// reader's descriptor of a file another program moved away), becomes the backup: a complete
// copy that replaces the older backup.
int BackUpVersionRead(SaveFile& file) {
  if (file.backupMade) return 0;
  int versionFd = VersionReadFd(file);
  if (versionFd < 0) return 0;
  if (int err = CopyUnderTemporaryName(file, versionFd)) return Failed(file, err, KeepingWhat(file));
  return CopyBecomesBackup(file);
}

// In place in a directory that takes new files: the bytes the target holds are kept complete
// and flushed before it is touched, in a copy that also serves to put them back: the version
// read as the backup; a version another program put there under a numbered name of its own,
// and then the version read, where it is still at hand, as the backup. Where the target
// changes once more before the last look, what it holds then is kept in turn.
int KeepEarlierBytes(SaveFile& file) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    CloseIfOpen(file.backupFd);
    if (int err = CopyUnderTemporaryName(file, file.earlierFd, &file.backupFd)) return Failed(file, err, KeepingWhat(file));
    // The copy holds the version read when the target still is that version once it is made.
    bool versionRead = (attempt > 0 || !file.changedSinceRead) && StillAsRead(file.earlierFd, file.expected);
    FileAsRead kept;
    if (versionRead) {
      if (int error = CopyBecomesBackup(file)) return error;
      file.putBackPath = file.backupPath;
    } else {
      kept = DescribeFile(file.backupFd);
      std::string path;
      int err = RenameToNumberedName(file, file.backupDirectoryFd, file.tempBackupName, path);
      if (err == EEXIST) return NoFreeName(file, NumberedStem(file));
      if (err != 0)
        return Failed(file, err,
                      "cannot keep the version another program had put in place of " + file.targetPath +
                          " under a name of its own; not saved");
      file.tempBackupName.clear();
      file.keptPaths.push_back(path);
      file.putBackPath = path;
      if (int error = BackUpVersionRead(file)) return error;
    }
    fileSystem->Flush(file.backupDirectoryFd);
    StopPoint(file, stepInPlaceBackedUp);
    LastLook looked = LookBeforeWriting(file, versionRead ? nullptr : &kept);
    if (looked == lookedSame) return 0;
    if (looked == lookedDirectoryMoved) return DirectoryMoved(file);
    if (int error = LookAgain(file)) return error;
  }
  file.changedOnDisk = true;
  return Refused(file, dosAccessDenied, file.targetPath + " is changed by another program all the time; not saved");
}

// In place in a directory that takes no new file: the earlier bytes copied into the backup
// that PrepareInPlace opened, and the target looked at once more last.
int CopyIntoBackup(SaveFile& file) {
  if (!CopyBytes(file.earlierFd, file.backupFd)) return Failed(file, errno, KeepingWhat(file));
  // The backup is closed as a file finished; a second descriptor of it stays for putting
  // the earlier bytes back.
  int reader = dup(file.backupFd);
  if (!CountedClose(file.backupFd)) {
    int err = errno;
    if (reader >= 0) fileSystem->Close(reader);
    return Failed(file, err, KeepingWhat(file));
  }
  file.backupFd = reader;
  StopPoint(file, stepInPlaceBackedUp);
  LastLook looked = LookBeforeWriting(file);
  if (looked == lookedDirectoryMoved) return DirectoryMoved(file);
  if (looked != lookedSame) return ChangedWhileInPlace(file);
  return 0;
}

} // namespace

// Before the target is touched: its earlier bytes complete and flushed in a backup, and the
// target looked at once more last. A refusal or a failure here leaves the target as it is;
// where the directory takes new files, it writes nothing at all.
int BackUpBeforeRewrite(SaveFile& file) {
  if (!file.newBackupInPlace) return CopyIntoBackup(file);
  int error = KeepEarlierBytes(file);
  if (error != 0) UndoKeeping(file);
  return error;
}

// After a failed rewrite in place: the earlier bytes go back from the backup, which holds
// them complete and flushed. The target is cut to their length only once all of them are
// back: a put-back that fails leaves every byte where it is, the earlier version whole in the
// backup. True when the target holds the earlier bytes again, flushed.
bool PutBackInPlace(SaveFile& file) {
  std::string buffer(copyBlockBytes, '\0');
  off_t offset = 0;
  for (;;) {
    ssize_t got = fileSystem->ReadAt(file.backupFd, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!CountedWriteAll(file.fd, std::string_view(buffer.data(), size_t(got)), offset, putBackWrite)) return false;
    offset += got;
  }
  StopPoint(file, stepPutBackWritten);
  if (!CountedCut(file.fd, offset, putBackWrite)) return false;
  StopPoint(file, stepPutBackCut);
  return CountedFlush(file.fd, putBackWrite);
}

// The words after a failed rewrite in place: where the earlier version is.
std::string AfterPutBack(const SaveFile& file, bool putBack) {
  const std::string& kept = file.putBackPath.empty() ? file.backupPath : file.putBackPath;
  if (putBack) return "; its earlier bytes are put back (and kept in " + kept + ")";
  return "; its earlier bytes could not all be put back: the earlier version is in " + kept;
}
