// The save's calls of the file system, each counted at its fault point (so that the fault
// injection of the tests can fail any one of them), and what a failed or refused step says.
#include "platform/save_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos.h"
#include "platform/file_system.h"

int CountedCreateAt(int directoryFd, const std::string& name, int flags, mode_t mode) {
  if (fileSystem->Fails(faultCreate)) return -1;
  return fileSystem->OpenAt(directoryFd, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

// An unnamed file in the directory (O_TMPFILE); fails with EOPNOTSUPP (or EISDIR, EINVAL on
// older kernels) where the file system has none.
int CountedCreateUnnamed(int directoryFd, mode_t mode) {
  if (fileSystem->Fails(faultCreateUnnamed)) return -1;
#ifdef O_TMPFILE
  return fileSystem->OpenAt(directoryFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
  (void)directoryFd;
  (void)mode;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives the open file fd (or, without one, the file at path) the name in directoryFd, which
// must not exist yet. Through /proc/self/fd, which needs no privilege and links exactly the
// file that is open (ENOENT when that file has no name left); by the path where /proc is
// missing.
bool CountedLinkOpenFile(int fd, const std::string& path, int directoryFd, const std::string& name) {
  if (fileSystem->Fails(faultCreate)) return false;
  if (fd >= 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (fileSystem->Link(AT_FDCWD, self.c_str(), directoryFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT || access("/proc/self/fd", F_OK) == 0) return false;
  }
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  return fileSystem->Link(AT_FDCWD, path.c_str(), directoryFd, name.c_str(), 0) == 0;
}

// Writes all of data at offset (or at the file position when offset is -1), retrying short
// writes; each write(2) is one write at its fault point.
bool CountedWriteAll(int fd, std::string_view data, off_t offset, WriteKind kind) {
  FaultPoint point = kind == putBackWrite ? faultPutBackWrite : faultWrite;
  while (!data.empty()) {
    if (fileSystem->Fails(point)) return false;
    ssize_t written = offset < 0 ? fileSystem->Write(fd, data.data(), data.size())
                                 : fileSystem->WriteAt(fd, data.data(), data.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(size_t(written));
    if (offset >= 0) offset += written;
  }
  return true;
}

bool CountedFlush(int fd, WriteKind kind) {
  if (fileSystem->Fails(kind == putBackWrite ? faultPutBackFlush : faultFlush)) return false;
  return fileSystem->Flush(fd) == 0;
}

bool CountedCut(int fd, off_t length, WriteKind kind) {
  if (fileSystem->Fails(kind == putBackWrite ? faultPutBackCut : faultCut)) return false;
  return fileSystem->Cut(fd, length) == 0;
}

bool CountedFlushDirectory(int fd) {
  if (fileSystem->Fails(faultDirectoryFlush)) return false;
  // Some file systems cannot flush a directory; that is no failure of the save.
  return fileSystem->Flush(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

// Closes fd in every case; reports whether the close succeeded.
bool CountedClose(int& fd) {
  bool injected = fileSystem->Fails(faultClose);
  int saved = errno;
  bool closed = fileSystem->Close(fd) == 0;
  fd = -1;
  if (injected) {
    errno = saved;
    return false;
  }
  return closed;
}

// flags 0: rename(2); else renameat2 with RENAME_EXCHANGE or RENAME_NOREPLACE.
bool CountedRename(int fromDirectory, const std::string& from, int toDirectory, const std::string& to,
                   unsigned flags) {
  if (fileSystem->Fails(flags & RENAME_EXCHANGE ? faultExchange : faultRename)) return false;
  return fileSystem->Rename(fromDirectory, from.c_str(), toDirectory, to.c_str(), flags) == 0;
}

// ---- Failures and refusals

// Records what failed and returns its DOS error number.
int Failed(SaveFile& file, int err, const std::string& what) {
  file.failure = what + ": " + ErrnoCause(err);
  return DosErrorFromErrno(err, true);
}

// A failure of the backup names the backup, and the file it was to keep.
std::string KeepingWhat(const SaveFile& file) {
  return "cannot keep the earlier " + file.targetPath + " as the backup " + file.backupPath;
}

int Refused(SaveFile& file, int dosError, const std::string& what) {
  file.failure = what;
  return dosError;
}

// Another program moved the target's directory away (or put another in its place) during the
// save: the result would go where no one looks, so nothing is written.
int DirectoryMoved(SaveFile& file) {
  file.changedOnDisk = true;
  return Refused(file, dosAccessDenied,
                 "the directory of " + file.targetPath + " was moved or replaced by another program meanwhile; not saved");
}

// Another program's version would need a numbered name of its own, and none is free: nothing
// is written, so that no version goes where no one looks.
int NoFreeName(SaveFile& file, const std::string& stem) {
  file.noFreeName = true;
  return Refused(file, dosAccessDenied,
                 "another program's version of " + file.targetPath + " would have to be kept under a name of its own, "
                 "and " + stem + "01 to " + stem + "99 are all taken; not saved");
}

// ---- Descriptors and names

void CloseIfOpen(int& fd) {
  if (fd >= 0) fileSystem->Close(fd);
  fd = -1;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name in directoryFd is the open file fd.
bool NameIsFile(int directoryFd, const std::string& name, int fd) {
  struct stat a, b;
  return fd >= 0 && fileSystem->StatAt(directoryFd, name.c_str(), a, AT_SYMLINK_NOFOLLOW) == 0 &&
         fileSystem->Stat(fd, b) == 0 &&
         SameFile(a, b);
}
