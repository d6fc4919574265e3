// The first steps of SaveOpen: the target found (its links followed), its directory opened
// and locked, and the target as it is now looked at and compared with what was read; and
// whether the directories are still at their paths, which the later steps ask again.
#include "platform/save_steps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/host_paths.h"

// ---- SaveOpen, step 1: the target, followed through its links.

// Follows a chain of symbolic links to the file that a save must replace; a dangling link
// gives the path that it names. In a sticky directory that anyone may write, a link is
// followed only when it belongs to the user or to the directory's owner (the rule of the
// kernel's protected_symlinks), so that a link planted there by another user is refused.
int ResolveTarget(SaveFile& file, const std::string& path) {
  std::string resolved = path;
  // A link where a file was read, not through a link, is another program's since the read:
  // not followed, it is kept aside like any other change.
  bool follow = !(file.readGiven && file.expected.opened && !file.expected.throughLink);
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (!follow || lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      file.targetPath = resolved;
      return 0;
    }
    struct stat directory;
    if (stat(DirectoryPart(resolved).c_str(), &directory) == 0 && (directory.st_mode & S_ISVTX) &&
        (directory.st_mode & S_IWOTH) && st.st_uid != geteuid() && st.st_uid != directory.st_uid) {
      return Refused(file, dosAccessDenied,
                     resolved + " is a symbolic link of another user in a shared directory; not followed");
    }
    std::string target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t length = readlink(resolved.c_str(), target.data(), target.size());
    if (length < 0) return Failed(file, errno, "cannot follow the link " + resolved);
    target.resize(size_t(length));
    if (target.empty() || target[0] != '/') target = JoinPathOmittingDot(DirectoryPart(resolved), target);
    resolved = target;
  }
  return Refused(file, dosPathNotFound, path + " is a loop of symbolic links");
}

// ---- Step 2: the directory, opened and locked.

int OpenDirectories(SaveFile& file) {
  file.directory = DirectoryPart(file.targetPath);
  file.baseName = BasePart(file.targetPath);
  file.directoryFd = fileSystem->Open(file.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.directoryFd < 0) {
    int err = errno;
    // Gone where a file was read: another program moved it away (and may be putting another
    // in its place this very moment).
    if (err == ENOENT && file.readGiven && file.expected.opened) return DirectoryMoved(file);
    int error = Failed(file, err, "cannot open the directory of " + file.targetPath);
    return err == ENOENT ? dosPathNotFound : error;
  }
  if (file.backupPath.empty()) {
    // No backup: a changed target is still kept beside it, through the same names.
    file.backupDirectory = file.directory;
    file.backupBaseName = file.baseName;
    file.backupDirectoryFd = file.directoryFd;
    return 0;
  }
  file.backupDirectory = DirectoryPart(file.backupPath);
  file.backupBaseName = BasePart(file.backupPath);
  if (file.backupDirectory == file.directory) {
    file.backupDirectoryFd = file.directoryFd;
    return 0;
  }
  file.backupDirectoryFd = fileSystem->Open(file.backupDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.backupDirectoryFd < 0) {
    int err = errno;
    int error = Failed(file, err, "cannot open the directory of the backup " + file.backupPath);
    return err == ENOENT ? dosPathNotFound : error;
  }
  return 0;
}

// The lock is taken or reported busy at once: the caller waits, so that it can show the wait
// and let the user end it. A file system without locks (some network file systems) is saved
// to without one.
int LockDirectory(SaveFile& file) {
  for (;;) {
    if (fileSystem->Lock(file.directoryFd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return 0;
    file.busy = true;
    return Refused(file, dosAccessDenied, "another program is saving " + file.targetPath);
  }
}

// ---- Step 4: the target as it is now, and whether it is still the file that was read.

namespace {

// 0 when the user may write the open file fd (or, without one, the target) by the effective
// ids: the test of the very file opened, through /proc/self/fd; by name where /proc is missing.
int WriteAccess(const SaveFile& file, int fd) {
  if (fd >= 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) == 0) return 0;
    if (errno != ENOENT || access("/proc/self/fd", F_OK) == 0) return errno;
  }
  return faccessat(file.directoryFd, file.baseName.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The file looked at, opened as fd (-1: it cannot be read), is the target: it must be one the
// user may write.
int TargetFound(SaveFile& file, int fd, const struct stat& st) {
  // All write bits off is the read-only attribute; checked apart from the access test, which
  // lets root write anything. The test goes by the effective user and groups.
  int err = (st.st_mode & 0222) == 0 ? -1 : WriteAccess(file, fd);
  if (err != 0) {
    CloseIfOpen(fd);
    if (err < 0) return Refused(file, dosAccessDenied, "cannot write " + file.targetPath + ": the file is read-only");
    if (err == EROFS)
      return Refused(file, dosAccessDenied, "cannot write " + file.targetPath + ": the file system is read-only");
    return Failed(file, err, "cannot write " + file.targetPath);
  }
  file.hadTarget = true;
  // Its other names, but the backup: a save stopped between making the version read the
  // backup and the swap leaves the two one file, which is no link of the user's.
  file.linkCount = unsigned(st.st_nlink);
  struct stat backup;
  if (file.linkCount > 1 && !file.backupPath.empty() &&
      fileSystem->StatAt(file.backupDirectoryFd, file.backupBaseName.c_str(), backup, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(backup, st))
    --file.linkCount;
  file.identity.mode = st.st_mode & 07777;
  file.identity.owner = st.st_uid;
  file.identity.group = st.st_gid;
  file.earlierFd = fd;
  file.identityKnown = fd >= 0 && ReadIdentity(fd, file.identity);
  return 0;
}

// Nothing that is a file in the target's place. Where a file was read there, another program
// removed it, or put a link or a directory there, which the swap takes out and keeps: the new
// file gets the identity of the version read, which the reader holds. Else a link or a
// directory there is refused.
int NoFileInPlace(SaveFile& file, bool somethingThere) {
  bool wasRead = file.readGiven && file.expected.opened;
  if (somethingThere && !wasRead)
    return Refused(file, dosAccessDenied, "cannot write " + file.targetPath + ": it is not a file");
  if (wasRead && file.expected.heldFd >= 0) file.identityKnown = ReadIdentity(file.expected.heldFd, file.identity);
  return 0;
}

} // namespace

// The target is looked at by name, opened, and looked at through the descriptor, so that what
// is checked is the file opened; until the two are the same file.
int LookAtTarget(SaveFile& file) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    struct stat st, opened;
    if (fileSystem->StatAt(file.directoryFd, file.baseName.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return NoFileInPlace(file, false);
      return Failed(file, errno, "cannot look at " + file.targetPath);
    }
    if (!S_ISREG(st.st_mode)) return NoFileInPlace(file, true);
    int fd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), readFlags, 0);
    if (fd < 0 && (errno == ENOENT || errno == ELOOP || errno == ENXIO)) continue; // replaced meanwhile
    if (fd >= 0 && (fileSystem->Stat(fd, opened) != 0 || !SameFile(st, opened))) {
      CloseIfOpen(fd);
      continue;
    }
    return TargetFound(file, fd, st);
  }
  file.changedOnDisk = true;
  return Refused(file, dosAccessDenied, file.targetPath + " is replaced by another program all the time; not saved");
}

// Whether the target is still what was read; without a reading, what it is now stands for it.
void CompareWithRead(SaveFile& file) {
  if (!file.readGiven) {
    if (file.hadTarget) file.expected = DescribeFile(file.earlierFd);
    return;
  }
  if (!file.expected.opened) file.changedSinceRead = file.hadTarget; // none then: one now
  else file.changedSinceRead = !file.hadTarget || !StillAsRead(file.earlierFd, file.expected);
}

// ---- The directories, looked at again before and after the swap and before a rewrite

// Whether the directories the save works in are still the ones at their paths: another
// program may rename one away, and put another in its place, at any moment.
bool DirectoryInPlace(const SaveFile& file) {
  auto same = [](int fd, const std::string& path) {
    struct stat here, there;
    return fileSystem->Stat(fd, here) == 0 && fileSystem->StatAt(AT_FDCWD, path.c_str(), there, 0) == 0 &&
           SameFile(here, there);
  };
  return same(file.directoryFd, file.directory) &&
         (file.backupDirectoryFd == file.directoryFd || same(file.backupDirectoryFd, file.backupDirectory));
}
