// Versions of the file: the stretches a reader takes (data and holes), whether an open file
// is still the version that was read, whether two files hold the same bytes, a complete copy
// of one under a working name, and the backup made of the version read, the older backup
// keeping a second name until the end of the save.
#include "platform/save_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/content_digest.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"

FileStretch StretchAt(int fd, uint64_t offset) {
  constexpr uint64_t unknown = ~uint64_t(0);
  off_t here = fileSystem->Seek(fd, 0, SEEK_CUR);
  FileStretch stretch;
  off_t data = fileSystem->Seek(fd, off_t(offset), SEEK_DATA);
  if (data < 0) {
    struct stat st;
    if (errno == ENXIO && fileSystem->Stat(fd, st) == 0 && uint64_t(st.st_size) > offset) {
      // No data from offset on: a hole up to the end.
      stretch.hole = true;
      stretch.length = uint64_t(st.st_size) - offset;
    } else {
      // At the end (which the read itself tells: some files give no size) or no hole search.
      stretch.length = unknown;
    }
  } else if (uint64_t(data) > offset) {
    stretch.hole = true;
    stretch.length = uint64_t(data) - offset;
  } else {
    off_t hole = fileSystem->Seek(fd, off_t(offset), SEEK_HOLE);
    stretch.length = hole > data ? uint64_t(hole - data) : unknown;
  }
  if (here >= 0) fileSystem->Seek(fd, here, SEEK_SET);
  return stretch;
}

void ReleaseAsRead(FileAsRead& asRead) {
  if (asRead.heldFd >= 0) fileSystem->Close(asRead.heldFd);
  asRead.heldFd = -1;
}

// ---- Reading a file's bytes as the reader took them

// The digest of the first length bytes of fd, holes as holes; false when they cannot be read.
bool DigestOf(int fd, uint64_t length, uint64_t& value) {
  ContentDigest digest;
  // No bigger than the file needs: a small file is read in one piece, and nothing is cleared
  // that is not read into.
  std::string buffer(size_t(std::min<uint64_t>(length, 1 << 20)), '\0');
  uint64_t offset = 0;
  while (offset < length) {
    FileStretch stretch = StretchAt(fd, offset);
    uint64_t rest = std::min(stretch.length, length - offset);
    if (rest == 0) return false;
    if (stretch.hole) {
      DigestHole(digest, rest);
      offset += rest;
      continue;
    }
    while (rest > 0) {
      ssize_t got = fileSystem->ReadAt(fd, buffer.data(), size_t(std::min<uint64_t>(buffer.size(), rest)), off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      DigestAdd(digest, buffer.data(), size_t(got));
      offset += uint64_t(got);
      rest -= uint64_t(got);
    }
  }
  value = DigestValue(digest);
  return true;
}

// Whether the open file fd is still the file asRead describes, with the bytes it read. The
// time of the last change counts only for bytes the reader did not reach: a file read whole
// is the same file while its identity and its bytes are.
bool StillAsRead(int fd, const FileAsRead& asRead) {
  struct stat st;
  if (fd < 0 || !asRead.opened || fileSystem->Stat(fd, st) != 0) return false;
  int64_t modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  bool readWhole = asRead.bytesRead >= uint64_t(asRead.size);
  if (uint64_t(st.st_dev) != asRead.device || uint64_t(st.st_ino) != asRead.inode ||
      int64_t(st.st_size) != asRead.size || (!readWhole && modifiedNs != asRead.modifiedNs))
    return false;
  uint64_t digest = 0;
  return DigestOf(fd, asRead.bytesRead, digest) && digest == asRead.digest;
}

// The open file fd as if a reader had read it whole just now.
FileAsRead DescribeFile(int fd) {
  FileAsRead described;
  struct stat st;
  if (fd < 0 || fileSystem->Stat(fd, st) != 0) return described;
  described.opened = true;
  described.device = uint64_t(st.st_dev);
  described.inode = uint64_t(st.st_ino);
  described.size = int64_t(st.st_size);
  described.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  described.bytesRead = uint64_t(st.st_size);
  if (!DigestOf(fd, described.bytesRead, described.digest)) described.opened = false;
  return described;
}

// Whether the open files a and b hold the same bytes.
bool SameContent(int a, int b) {
  struct stat sa, sb;
  if (fileSystem->Stat(a, sa) != 0 || fileSystem->Stat(b, sb) != 0 || sa.st_size != sb.st_size) return false;
  std::string x(copyBlockBytes, '\0'), y(copyBlockBytes, '\0');
  for (off_t offset = 0; offset < sa.st_size;) {
    ssize_t got = fileSystem->ReadAt(a, x.data(), x.size(), offset);
    if (got <= 0 || fileSystem->ReadAt(b, y.data(), size_t(got), offset) != got) return false;
    if (std::memcmp(x.data(), y.data(), size_t(got)) != 0) return false;
    offset += got;
  }
  return true;
}

// ---- Copies and the backup

// Copies the bytes of the open file from into the open file to, from the start, cuts to to
// their length and flushes.
bool CopyBytes(int from, int to) {
  std::string buffer(copyBlockBytes, '\0');
  off_t offset = 0;
  for (;;) {
    ssize_t got = fileSystem->ReadAt(from, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!CountedWriteAll(to, std::string_view(buffer.data(), size_t(got)), offset)) return false;
    offset += got;
  }
  return CountedCut(to, offset) && CountedFlush(to);
}

// A complete copy of the open file from under a temporary name in the backup's directory
// (file.tempBackupName), never giving more access than from gives; reader (when not null)
// gets a descriptor of the copy for reading. Returns 0 or an errno.
int CopyUnderTemporaryName(SaveFile& file, int from, int* reader) {
  // Where the original's attributes cannot be read whole, no group's bits are given.
  FileIdentity identity;
  if (!ReadIdentity(from, identity)) {
    identity = file.identity;
    identity.mode &= ~uint32_t(070);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(file.backupBaseName, attempt);
    int copy = CountedCreateAt(file.backupDirectoryFd, name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (copy < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    file.tempBackupName = name;
    GiveCopyIdentity(copy, identity);
    bool copied = CopyBytes(from, copy);
    int err = errno;
    if (copied && reader != nullptr) *reader = dup(copy);
    if (!CountedClose(copy) && copied) {
      copied = false;
      err = errno;
    }
    if (!copied && reader != nullptr) CloseIfOpen(*reader);
    return copied ? 0 : err;
  }
  return EEXIST;
}

// A descriptor of the version read, where its bytes still are: the reader's own descriptor
// (also when another program has moved the file away) or the target as the save found it;
// -1 when the version read is gone (rewritten, or never read).
int VersionReadFd(SaveFile& file) {
  if (file.expected.heldFd >= 0 && StillAsRead(file.expected.heldFd, file.expected)) return file.expected.heldFd;
  if (StillAsRead(file.earlierFd, file.expected)) return file.earlierFd;
  return -1;
}

// Before the backup is first replaced: a second name of the older backup, kept until the end
// of the save, so that it can go back should the save not be made (olderBackupMissing where
// there is none).
void KeepOlderBackupName(SaveFile& file) {
  if (file.backupReplaced || !file.olderBackupName.empty()) return;
  file.olderBackupMissing = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(file.backupBaseName, attempt) + olderSuffix;
    if (fileSystem->Link(file.backupDirectoryFd, file.backupBaseName.c_str(), file.backupDirectoryFd, name.c_str(), 0) == 0) {
      file.olderBackupName = name;
      return;
    }
    file.olderBackupMissing = errno == ENOENT;
    if (errno != EEXIST) return;
  }
}

// After a failure, or where the new backup turns out to be no version of its own: the older
// backup is the backup again.
void RestoreOlderBackup(SaveFile& file) {
  if (!file.backupReplaced) return;
  if (!file.olderBackupName.empty()) {
    if (fileSystem->Rename(file.backupDirectoryFd, file.olderBackupName.c_str(), file.backupDirectoryFd,
                           file.backupBaseName.c_str(), 0) == 0)
      file.olderBackupName.clear();
  } else if (file.olderBackupMissing) {
    fileSystem->Unlink(file.backupDirectoryFd, file.backupBaseName.c_str());
  }
  file.backupReplaced = false;
}
