// The save, in the order its steps run.
//
// SaveOpen: hold the end signals (and ignore SIGXFSZ, so that a file size limit is an error
// of the write); follow the target's links (only where the file was read through one),
// refusing one planted by another user in a shared directory; open the target's directory and
// take its lock (or report it busy); deal with what killed saves left there; look at the
// target through a descriptor of its own and compare it with what was read; create the new
// file, unnamed and carrying the target's owner, group, mode and attributes, or, where the
// directory takes no new file, the new file cannot carry them or the target has other names,
// prepare the rewrite in place.
// SaveWriteLine: the lines, through a buffer.
// SaveCommit: write and flush the new file; give it two temporary names; make the version
// read the backup (the older backup keeps a second name until the end); look once more (the
// identity in the target's place carried, a numbered name free for what will come out, the
// directory still at its path); swap the new file with the target in one step; look again
// (the directory, the identity of what came out: the swap undone where they changed beyond
// what the new file can follow); look at what came out: the version read is dropped (the
// backup holds it), anything else is kept under a name of its own; flush the directory. In
// place: the earlier bytes into the backup and flushed, a last look at the target, then the
// target rewritten, cut and flushed, the earlier bytes put back on a failure; a refusal before
// the write puts the older backup back.
#include "platform/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/content_digest.h"
#include "platform/dos.h"
#include "platform/file_system.h"
#include "platform/host_paths.h"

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

namespace {

constexpr size_t saveBufferBytes = 4096;
constexpr size_t copyBlockBytes = 1 << 16;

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

// The writes, cuts and flushes of the put-back are counted apart from the save's own.
enum WriteKind { saveWrite, putBackWrite };

// Writes all of data at offset (or at the file position when offset is -1), retrying short
// writes; each write(2) is one write at its fault point.
bool CountedWriteAll(int fd, std::string_view data, off_t offset = -1, WriteKind kind = saveWrite) {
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

bool CountedFlush(int fd, WriteKind kind = saveWrite) {
  if (fileSystem->Fails(kind == putBackWrite ? faultPutBackFlush : faultFlush)) return false;
  return fileSystem->Flush(fd) == 0;
}

bool CountedCut(int fd, off_t length, WriteKind kind = saveWrite) {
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
                   unsigned flags = 0) {
  if (fileSystem->Fails(flags & RENAME_EXCHANGE ? faultExchange : faultRename)) return false;
  return fileSystem->Rename(fromDirectory, from.c_str(), toDirectory, to.c_str(), flags) == 0;
}

// The name a save of this process gives a file while it is written: ".NAME.~pid.n"; the new
// file's second name, the one swapped with the target, ends in ".x"; the older backup's
// second name in ".old".
std::string TemporaryName(const std::string& baseName, int attempt) {
  return "." + baseName + ".~" + std::to_string(getpid()) + "." + std::to_string(attempt);
}
const char* const swapSuffix = ".x";
const char* const olderSuffix = ".old";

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

// Another program changed the target of a save in place (put another file there, rewrote or
// removed it) after the save looked at it: nothing is written, and the caller may try again.
int ChangedWhileInPlace(SaveFile& file) {
  file.changedOnDisk = true;
  return Refused(file, dosAccessDenied,
                 file.targetPath + " was changed by another program while it was saved in place, which leaves "
                                   "no way to keep that version; not saved");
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

// The signals that end the program are held while a save is under way, so that the save
// either completes or is abandoned (its new file removed) before the program ends. SIGXFSZ
// is ignored, so that a file size limit fails the write (EFBIG) instead of killing the
// program with the terminal still in the editor's modes.
sigset_t maskBeforeSave;
struct sigaction fileSizeActionBeforeSave;
bool endSignalsHeld = false;

void HoldEndSignals() {
  if (endSignalsHeld) return;
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP}) sigaddset(&held, sig);
  if (sigprocmask(SIG_BLOCK, &held, &maskBeforeSave) != 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &fileSizeActionBeforeSave);
  endSignalsHeld = true;
}

void ReleaseEndSignals() {
  if (!endSignalsHeld) return;
  endSignalsHeld = false;
  sigaction(SIGXFSZ, &fileSizeActionBeforeSave, nullptr);
  sigprocmask(SIG_SETMASK, &maskBeforeSave, nullptr);
}

// Ends a save, closing every descriptor (the lock goes with the directory's); the names made
// for it are removed unless keepNames (a stop where a kill would come). What the swap took
// out of the target's place is never removed here.
void EndSave(SaveFile& file, bool keepNames) {
  if (!keepNames) {
    if (!file.newName.empty() && file.directoryFd >= 0) fileSystem->Unlink(file.directoryFd, file.newName.c_str());
    if (!file.swapName.empty() && !file.swapped && file.directoryFd >= 0)
      fileSystem->Unlink(file.directoryFd, file.swapName.c_str());
    if (file.backupDirectoryFd >= 0) {
      if (!file.tempBackupName.empty()) fileSystem->Unlink(file.backupDirectoryFd, file.tempBackupName.c_str());
      if (!file.olderBackupName.empty()) fileSystem->Unlink(file.backupDirectoryFd, file.olderBackupName.c_str());
    }
  }
  CloseIfOpen(file.fd);
  CloseIfOpen(file.earlierFd);
  CloseIfOpen(file.backupFd);
  CloseIfOpen(file.outFd);
  CloseIfOpen(file.newFd);
  if (file.backupDirectoryFd != file.directoryFd) CloseIfOpen(file.backupDirectoryFd);
  file.backupDirectoryFd = -1;
  CloseIfOpen(file.directoryFd);
  file.newName.clear();
  file.swapName.clear();
  file.tempBackupName.clear();
  file.olderBackupName.clear();
  file.pending.clear();
  ReleaseEndSignals();
}

// A step of the save, told to the file system: one of a test may change the target there as
// another program would, or stop the save dead, as a kill would at that moment.
void StopPoint(SaveFile& file, SaveStep step) {
  if (!fileSystem->StopsAt(step)) return;
  EndSave(file, true);
  throw SaveStopped{step};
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

// ---- Kept names: a file kept under a numbered name beside the backup.

// The numbered names: the backup's name with its last two characters numbered (ZORV.B01 to
// ZORV.B99), which no save takes for anything else.
std::string NumberedStem(const SaveFile& file) {
  std::string model = file.backupPath.empty() ? file.targetPath : file.backupPath;
  return model.size() >= 2 ? model.substr(0, model.size() - 2) : model;
}

// Gives the file named from (in fromDirectoryFd) the first free numbered name, never over
// another file; 0 with the path in kept, or an errno.
int RenameToNumberedName(SaveFile& file, int fromDirectoryFd, const std::string& from, std::string& kept) {
  std::string stem = NumberedStem(file);
  for (int n = 1; n <= 99; ++n) {
    std::string path = stem + (n < 10 ? "0" : "") + std::to_string(n);
    std::string name = BasePart(path);
    if (fileSystem->Rename(fromDirectoryFd, from.c_str(), file.backupDirectoryFd, name.c_str(), RENAME_NOREPLACE) == 0) {
      kept = path;
      return 0;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      // No such rename here: a link never replaces a name.
      if (fileSystem->Link(fromDirectoryFd, from.c_str(), file.backupDirectoryFd, name.c_str(), 0) == 0) {
        fileSystem->Unlink(fromDirectoryFd, from.c_str());
        kept = path;
        return 0;
      }
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Whether a numbered name is free now, for what may come out of the swap.
bool FreeNumberedName(const SaveFile& file) {
  std::string stem = BasePart(NumberedStem(file));
  for (int n = 1; n <= 99; ++n) {
    std::string name = stem + (n < 10 ? "0" : "") + std::to_string(n);
    struct stat st;
    if (fileSystem->StatAt(file.backupDirectoryFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      return true;
  }
  return false;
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

// Whether the open file fd is, byte for byte, a version already kept: the target, the backup
// or a numbered name.
bool AlreadyKept(const SaveFile& file, int fd) {
  std::vector<std::pair<int, std::string>> kept = {{file.directoryFd, file.baseName},
                                                   {file.backupDirectoryFd, file.backupBaseName}};
  std::string stem = BasePart(NumberedStem(file));
  for (int n = 1; n <= 99; ++n) kept.emplace_back(file.backupDirectoryFd, stem + (n < 10 ? "0" : "") + std::to_string(n));
  for (const auto& [directoryFd, name] : kept) {
    int other = fileSystem->OpenAt(directoryFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (other < 0) continue;
    struct stat st;
    bool same = fileSystem->Stat(other, st) == 0 && S_ISREG(st.st_mode) && SameContent(fd, other);
    fileSystem->Close(other);
    if (same) return true;
  }
  return false;
}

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
int CopyUnderTemporaryName(SaveFile& file, int from, int* reader = nullptr) {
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

// ---- Step 3: names left by saves that were killed, removed once their process is gone.

enum StaleKind { notStale, staleName, staleSwapName };

// A name of ours (".NAME.~pid.n", ".NAME.~pid.n.x", ".NAME.~pid.n.old") whose save has ended.
StaleKind StaleNameKind(const std::string& name, const std::string& baseName) {
  std::string prefix = "." + baseName + ".~";
  if (name.compare(0, prefix.size(), prefix) != 0) return notStale;
  size_t dot = name.find('.', prefix.size());
  if (dot == std::string::npos || dot == prefix.size()) return notStale;
  std::string pidText = name.substr(prefix.size(), dot - prefix.size());
  if (pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9) return notStale;
  size_t end = name.find_first_not_of("0123456789", dot + 1);
  if (end == dot + 1) return notStale;
  StaleKind kind = staleName;
  if (end != std::string::npos) {
    std::string suffix = name.substr(end);
    if (suffix == swapSuffix) kind = staleSwapName;
    else if (suffix != olderSuffix) return notStale;
  }
  // This process saves one file at a time, so a name of its own is left over as well.
  pid_t pid = pid_t(std::stol(pidText));
  return pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH) ? kind : notStale;
}

// What a killed save had swapped out of the target's place (left under its swap name) is kept
// under a numbered name, unless it is a file whose bytes are already kept under another name
// (the target, the backup, a numbered name): then the name goes. Where no numbered name is
// free it stays as it is, and is named all the same.
void RescueSwappedOut(SaveFile& file, int directoryFd, const std::string& name, bool regular) {
  if (regular) {
    int fd = fileSystem->OpenAt(directoryFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    bool kept = fd >= 0 && AlreadyKept(file, fd);
    CloseIfOpen(fd);
    if (kept && fileSystem->Unlink(directoryFd, name.c_str()) == 0) return;
  }
  std::string kept;
  int err = RenameToNumberedName(file, directoryFd, name, kept);
  if (err == 0) file.rescuedPaths.push_back(kept);
  else if (err == EEXIST)
    file.rescuedPaths.push_back(
        JoinPathOmittingDot(directoryFd == file.directoryFd ? file.directory : file.backupDirectory, name));
}

// Names of files of our own are removed; in a shared directory another user's file is not
// ours to remove. A swap name whose file has no other name holds what a killed save had just
// swapped out of the target's place: it is kept under a numbered name, never removed.
void RemoveStaleNames(SaveFile& file, int directoryFd, const std::string& baseName, const std::string& otherBase) {
  int listFd = dup(directoryFd);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (dir == nullptr) {
    close(listFd);
    return;
  }
  rewinddir(dir);
  std::vector<std::string> names, swapNames;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    StaleKind kind = StaleNameKind(name, baseName);
    if (kind == notStale && !otherBase.empty()) kind = StaleNameKind(name, otherBase);
    if (kind == staleSwapName) swapNames.push_back(name);
    else if (kind == staleName) names.push_back(name);
  }
  closedir(dir);
  // The swap names first: until the swap, the new file's first name is a second name of it.
  // In the order of their names, so that what is kept is numbered the same way every time.
  std::sort(swapNames.begin(), swapNames.end());
  for (const std::string& name : swapNames) {
    struct stat st;
    if (fileSystem->StatAt(directoryFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if ((S_ISREG(st.st_mode) && st.st_nlink == 1) || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) {
      RescueSwappedOut(file, directoryFd, name, S_ISREG(st.st_mode));
    } else if (st.st_uid == geteuid()) {
      fileSystem->Unlink(directoryFd, name.c_str());
    }
  }
  for (const std::string& name : names) {
    struct stat st;
    if (fileSystem->StatAt(directoryFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == geteuid())
      fileSystem->Unlink(directoryFd, name.c_str());
  }
}

// ---- Step 4: the target as it is now, and whether it is still the file that was read.

const int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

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

// ---- Step 5: the new file, or the rewrite in place.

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

// In place: the target opened for writing by its name in its directory (whether it is still
// the file looked at is seen at the commit). A name that no longer opens as a file (another
// program removed it, or put a link or a directory there) leaves nothing to write in place.
int OpenTargetToWrite(SaveFile& file) {
  file.fd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(),
                               O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (file.fd >= 0) return 0;
  int err = errno;
  if (err == ENOENT || err == ELOOP || err == EISDIR || err == ENXIO) return ChangedWhileInPlace(file);
  return Failed(file, err, "cannot write " + file.targetPath);
}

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

// A descriptor of the version read, where its bytes still are: the reader's own descriptor
// (also when another program has moved the file away) or the target as the save found it;
// -1 when the version read is gone (rewritten, or never read).
int VersionReadFd(SaveFile& file) {
  if (file.expected.heldFd >= 0 && StillAsRead(file.expected.heldFd, file.expected)) return file.expected.heldFd;
  if (StillAsRead(file.earlierFd, file.expected)) return file.earlierFd;
  return -1;
}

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

constexpr int lookAgain = -1;

// Where the file system has no swap: the target is looked at once more, at the last moment,
// and replaced by a rename, the file that was there kept at hand through a descriptor.
// lookAgain where another file came meanwhile (it becomes the one looked at).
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
    if (!CountedRename(file.directoryFd, file.swapName, file.directoryFd, base))
      return Failed(file, errno, "cannot replace " + file.targetPath);
    file.swapName.clear();
    file.outFd = dup(file.earlierFd);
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

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  if (a.mode != b.mode || a.owner != b.owner || a.group != b.group || a.attributes.size() != b.attributes.size())
    return false;
  for (size_t i = 0; i < a.attributes.size(); ++i)
    if (a.attributes[i].name != b.attributes[i].name || a.attributes[i].value != b.attributes[i].value) return false;
  return true;
}

// The new file is given the identity of the open file fd (the file in the target's place, or
// the version read where there is none) where another program changed it during the save; a
// refusal where a new file cannot have it (the next save rewrites the file in place).
int CarryIdentityOf(SaveFile& file, int fd) {
  FileIdentity now;
  if (fd < 0 || !ReadIdentity(fd, now) || SameIdentity(now, file.identity)) return 0;
  if (file.newFd >= 0 && CarryIdentity(file.newFd, now)) {
    file.identity = now;
    return 0;
  }
  file.changedOnDisk = true;
  return Refused(file, dosAccessDenied,
                 "another program gave " + file.targetPath + " an owner, group or attributes meanwhile that a new file "
                 "cannot have; not saved");
}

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

int CommitNewFile(SaveFile& file) {
  if (!CountedWriteAll(file.fd, file.pending)) return Failed(file, errno, "cannot write the new " + file.targetPath);
  file.pending.clear();
  StopPoint(file, stepNewWritten);
  if (!CountedFlush(file.fd)) return Failed(file, errno, "cannot write the new " + file.targetPath);
  StopPoint(file, stepNewFlushed);
  if (int error = NameNewFile(file)) return error;
  StopPoint(file, stepNewNamed);
  file.newFd = fcntl(file.fd, F_DUPFD_CLOEXEC, 3);
  if (!CountedClose(file.fd)) return Failed(file, errno, "cannot write the new " + file.targetPath);
  if (int error = MakeBackup(file)) return error;
  int error = ReadyForTheSwap(file);
  if (error == 0) StopPoint(file, stepSwapDue);
  if (error == 0) error = SwapIntoPlace(file);
  if (error != 0) {
    RestoreOlderBackup(file);
    return error;
  }
  // The first name has served: it marked the new file as ours until the swap.
  if (!file.newName.empty()) fileSystem->Unlink(file.directoryFd, file.newName.c_str());
  file.newName.clear();
  StopPoint(file, stepReplaced);
  error = AfterTheSwap(file);
  if (error == 0) error = SettleWhatCameOut(file);
  if (!file.olderBackupName.empty()) fileSystem->Unlink(file.backupDirectoryFd, file.olderBackupName.c_str());
  file.olderBackupName.clear();
  if (error != 0) return error;
  if (!CountedFlushDirectory(file.directoryFd))
    return Failed(file, errno, file.targetPath + " was replaced, but its directory could not be flushed to the disk");
  if (file.backupDirectoryFd >= 0 && file.backupDirectoryFd != file.directoryFd) fileSystem->Flush(file.backupDirectoryFd);
  return 0;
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
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  file.earlierFd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), O_RDONLY | flags, 0);
  file.fd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), O_WRONLY | flags, 0);
  if (file.earlierFd < 0 || file.fd < 0) return ChangedWhileInPlace(file);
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
  KeepOlderBackupName(file);
  if (!CountedRename(file.backupDirectoryFd, file.tempBackupName, file.backupDirectoryFd, file.backupBaseName))
    return Failed(file, errno, KeepingWhat(file));
  file.tempBackupName.clear();
  file.backupMade = true;
  file.backupReplaced = true;
  return 0;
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
      KeepOlderBackupName(file);
      if (!CountedRename(file.backupDirectoryFd, file.tempBackupName, file.backupDirectoryFd, file.backupBaseName))
        return Failed(file, errno, KeepingWhat(file));
      file.tempBackupName.clear();
      file.backupMade = true;
      file.backupReplaced = true;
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

// A save in place that ends before the target is written writes nothing: the older backup
// is the backup again, and a kept copy of a version that is still the target's goes.
void UndoKeepingInPlace(SaveFile& file) {
  RestoreOlderBackup(file);
  int target = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), readFlags, 0);
  for (auto kept = file.keptPaths.begin(); kept != file.keptPaths.end();) {
    std::string name = BasePart(*kept);
    int copy = fileSystem->OpenAt(file.backupDirectoryFd, name.c_str(), readFlags, 0);
    bool still = target >= 0 && copy >= 0 && SameContent(copy, target);
    CloseIfOpen(copy);
    if (still && fileSystem->Unlink(file.backupDirectoryFd, name.c_str()) == 0) kept = file.keptPaths.erase(kept);
    else ++kept;
  }
  CloseIfOpen(target);
}

int CommitInPlace(SaveFile& file) {
  if (file.newBackupInPlace) {
    if (int error = KeepEarlierBytes(file)) {
      UndoKeepingInPlace(file);
      return error;
    }
  } else {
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
  }
  // Overwritten from the start and cut afterwards, so that blocks the earlier file already
  // holds are reused and a full disk fails as late as possible.
  bool written = CountedWriteAll(file.fd, file.pending, 0);
  if (written) StopPoint(file, stepInPlaceWritten);
  bool cut = written && CountedCut(file.fd, off_t(file.pending.size()));
  if (cut) StopPoint(file, stepInPlaceCut);
  if (!cut || !CountedFlush(file.fd)) {
    int err = errno;
    bool putBack = PutBackInPlace(file);
    int error = Failed(file, err, "cannot write " + file.targetPath);
    file.failure += AfterPutBack(file, putBack);
    return error;
  }
  int fd = file.fd;
  file.fd = -1;
  if (!CountedClose(fd)) {
    int err = errno;
    file.fd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    bool putBack = file.fd >= 0 && PutBackInPlace(file);
    int error = Failed(file, err, "cannot write " + file.targetPath);
    file.failure += AfterPutBack(file, putBack);
    return error;
  }
  return 0;
}

// The new file, or the rewrite in place: where the directory takes no new file (as DOS saved),
// where a new file cannot carry the target's owner, group or attributes (the file keeps its
// identity), and where the target has other names, which must go on naming the saved file
// (as careful editors keep hard links). A version another program put there is kept under a
// name of its own at the commit where the directory takes new files; where it takes none,
// there is no name to keep it under, and nothing is saved.
int NewFileOrInPlace(SaveFile& file) {
  int created = CreateNewFile(file);
  if (created == 0 && file.hadTarget && file.linkCount > 1) {
    DropNewFile(file);
    created = 1;
  }
  if (created == 0) return 0;
  int err = errno;
  if (created < 0 && !((err == EACCES || err == EPERM) && (file.hadTarget || file.changedSinceRead)))
    return Failed(file, err, "cannot create the new " + file.targetPath);
  if (file.changedSinceRead && created < 0) {
    file.changedOnDisk = true;
    return Refused(file, dosAccessDenied,
                   file.targetPath + " was changed by another program since it was read, and its directory takes "
                                     "no new file, which leaves no way to keep that version; not saved");
  }
  return created < 0 ? PrepareInPlace(file) : PrepareInPlaceKeepingIdentity(file);
}

void ResetSaveFile(SaveFile& file, const std::string& backupPath) {
  EndSave(file, false);
  file = SaveFile{};
  file.backupPath = backupPath;
}

} // namespace

// ---- The save

int SaveOpen(SaveFile& file, const std::string& targetPath, const std::string& backupPath,
             const FileAsRead* asRead) {
  ResetSaveFile(file, backupPath);
  if (targetPath.empty()) return Refused(file, dosPathNotFound, "no file name to save to");
  HoldEndSignals();
  // The version the save is to replace: the one read, or without a reading, the target as
  // the save finds it.
  if (asRead != nullptr) {
    file.expected = *asRead;
    file.readGiven = true;
  }
  int error = ResolveTarget(file, targetPath);
  if (error == 0) error = OpenDirectories(file);
  if (error == 0) error = LockDirectory(file);
  if (error == 0) {
    StopPoint(file, stepLocked);
    RemoveStaleNames(file, file.directoryFd, file.baseName,
                     file.backupDirectoryFd == file.directoryFd ? file.backupBaseName : "");
    if (file.backupDirectoryFd >= 0 && file.backupDirectoryFd != file.directoryFd)
      RemoveStaleNames(file, file.backupDirectoryFd, file.backupBaseName, "");
    error = LookAtTarget(file);
  }
  if (error == 0) {
    CompareWithRead(file);
    StopPoint(file, stepChecked);
    error = NewFileOrInPlace(file);
  }
  if (error != 0) EndSave(file, false);
  return error;
}

int SaveWriteLine(SaveFile& file, std::string_view line) {
  if (file.fd < 0) return dosFileNotOpen;
  file.pending.append(line);
  file.pending.append("\r\n");
  // In place nothing reaches the target before the commit, so a failure leaves it whole.
  if (!file.inPlace && file.pending.size() >= saveBufferBytes) {
    if (!CountedWriteAll(file.fd, file.pending)) {
      int error = Failed(file, errno, "cannot write the new " + file.targetPath);
      EndSave(file, false);
      return error;
    }
    file.pending.clear();
  }
  return 0;
}

int SaveCommit(SaveFile& file) {
  if (file.fd < 0) return dosFileNotOpen;
  int error = file.inPlace ? CommitInPlace(file) : CommitNewFile(file);
  EndSave(file, false);
  return error;
}

void SaveAbandon(SaveFile& file) {
  EndSave(file, false);
}
