// The fault injection of the file layer: the host's file system, with each fault point
// counted and made to fail as fileFaults says.
#include "platform/file_faults.h"

#include "platform/file_system.h"

FileFaults fileFaults;

namespace {

// Counts one operation; true (with errno set) when it is the one to fail.
bool Injected(int& count, int failAt, int err) {
  ++count;
  if (failAt != 0 && count == failAt) {
    errno = err;
    return true;
  }
  return false;
}

struct FaultInjection : PosixFileSystem {
  bool shortNext = false; // the write about to be made writes part of its bytes

  // A write at its fault point: failed, refused for a full disk, or made short.
  bool WriteFails(int& count, int failAt, int err, int shortAt) {
    if (Injected(count, failAt, err)) return true;
    if (fileFaults.diskFull) {
      errno = ENOSPC;
      return true;
    }
    shortNext = count == shortAt;
    return false;
  }

  bool Fails(FaultPoint point) override {
    FileFaults& f = fileFaults;
    switch (point) {
    case faultReadOpen: return Injected(f.opens, f.failOpen, f.readErrno);
    case faultReadStat: return Injected(f.stats, f.failStat, f.readErrno);
    case faultRead: return Injected(f.reads, f.failRead, f.readErrno);
    case faultReadClose: return Injected(f.readCloses, f.failReadClose, f.readErrno);
    case faultCreateUnnamed:
      if (f.noUnnamedFiles) {
        errno = EOPNOTSUPP;
        return true;
      }
      return Injected(f.creates, f.failCreate, f.createErrno);
    case faultCreate: return Injected(f.creates, f.failCreate, f.createErrno);
    case faultWrite: return WriteFails(f.writes, f.failWrite, EIO, f.shortWrite);
    case faultPutBackWrite: return WriteFails(f.putBackWrites, f.failPutBackWrite, ENOSPC, f.shortPutBackWrite);
    case faultFlush: return Injected(f.flushes, f.failFlush, EIO);
    case faultPutBackFlush: return Injected(f.putBackFlushes, f.failPutBackFlush, EIO);
    case faultDirectoryFlush: return Injected(f.directoryFlushes, f.failDirectoryFlush, EIO);
    case faultCut: return Injected(f.cuts, f.failCut, EIO);
    case faultPutBackCut: return Injected(f.putBackCuts, f.failPutBackCut, EIO);
    case faultClose: return Injected(f.closes, f.failClose, EIO);
    case faultExchange:
      if (f.noExchange) {
        errno = EINVAL;
        return true;
      }
      return Injected(f.renames, f.failRename, EIO);
    case faultRename: return Injected(f.renames, f.failRename, EIO);
    case faultAttributeCopy: return Injected(f.attributeCopies, f.failAttributeCopy, EPERM);
    case faultCarryOwner: return f.ownerNotCarried;
    }
    return false;
  }

  ssize_t Write(int fd, const void* data, size_t size) override {
    return PosixFileSystem::Write(fd, data, Shortened(size));
  }
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override {
    return PosixFileSystem::WriteAt(fd, data, Shortened(size), offset);
  }
  size_t Shortened(size_t size) {
    bool shortened = shortNext && size > 1;
    shortNext = false;
    return shortened ? size / 2 : size;
  }

  bool StopsAt(SaveStep step) override {
    if (fileFaults.atStep != nullptr) fileFaults.atStep(step);
    return fileFaults.stopAt == step;
  }

  void Reset() override {
    fileFaults = FileFaults{};
    shortNext = false;
  }
};
FaultInjection faultInjection;

// The program runs on the fault injection from its start.
struct Installed {
  Installed() { fileSystem = &faultInjection; }
} installed;

} // namespace
