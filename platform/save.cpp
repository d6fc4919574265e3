// The save, in the order its steps run.
//
// SaveOpen: hold the end signals (and ignore SIGXFSZ, so that a file size limit is an error
// of the write); follow the target's links, refusing one planted by another user in a shared
// directory; open and lock the target's directory; remove what killed saves left there; look
// at the target and compare it with what was read; create the new file, unnamed and with no
// more permission than the target, or, where the directory takes no new file, prepare the
// rewrite in place (only with a backup file of our own to write into).
// SaveWriteLine: the lines, through a buffer.
// SaveCommit: write and flush the new file; keep a changed target under a name of its own;
// link the earlier file as the backup; name the new file and rename it over the target; flush
// the directory. In place: the earlier bytes into the backup and flushed, then the target
// rewritten, cut and flushed, the earlier bytes put back on a failure.
#include "platform/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/dos.h"

FileFaults fileFaults;
int saveLockWaitMs = 5000;

// ---- Content digest: four lanes of 64 bits over 32-byte blocks, the rest carried over.

namespace {

constexpr uint64_t prime1 = 0x9E3779B185EBCA87ull, prime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

void DigestBlock(ContentDigest& digest, const unsigned char* block) {
  for (int lane = 0; lane < 4; ++lane) {
    uint64_t word;
    std::memcpy(&word, block + lane * 8, 8);
    digest.lanes[lane] = Rotate(digest.lanes[lane] + word * prime2, 31) * prime1;
  }
}

} // namespace

void DigestAdd(ContentDigest& digest, const char* data, size_t size) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  digest.total += size;
  if (digest.tailLength > 0) {
    size_t take = std::min(size, sizeof digest.tail - digest.tailLength);
    std::memcpy(digest.tail + digest.tailLength, bytes, take);
    digest.tailLength += take;
    bytes += take;
    size -= take;
    if (digest.tailLength < sizeof digest.tail) return;
    DigestBlock(digest, digest.tail);
    digest.tailLength = 0;
  }
  while (size >= sizeof digest.tail) {
    DigestBlock(digest, bytes);
    bytes += sizeof digest.tail;
    size -= sizeof digest.tail;
  }
  std::memcpy(digest.tail, bytes, size);
  digest.tailLength = size;
}

void DigestHole(ContentDigest& digest, uint64_t length) {
  digest.total += length;
  digest.lanes[0] = Rotate(digest.lanes[0] ^ (length * prime1), 29) * prime2;
  digest.lanes[1] = Rotate(digest.lanes[1] + length, 23) * prime1;
}

FileStretch StretchAt(int fd, uint64_t offset) {
  constexpr uint64_t unknown = ~uint64_t(0);
  off_t here = lseek(fd, 0, SEEK_CUR);
  FileStretch stretch;
  off_t data = lseek(fd, off_t(offset), SEEK_DATA);
  if (data < 0) {
    struct stat st;
    if (errno == ENXIO && fstat(fd, &st) == 0 && uint64_t(st.st_size) > offset) {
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
    off_t hole = lseek(fd, off_t(offset), SEEK_HOLE);
    stretch.length = hole > data ? uint64_t(hole - data) : unknown;
  }
  if (here >= 0) lseek(fd, here, SEEK_SET);
  return stretch;
}

uint64_t DigestValue(const ContentDigest& digest) {
  uint64_t h = digest.total * prime1;
  for (uint64_t lane : digest.lanes) h = Rotate(h ^ lane, 27) * prime1 + prime2;
  for (size_t i = 0; i < digest.tailLength; ++i) h = Rotate(h ^ digest.tail[i], 11) * prime1;
  return h ^ (h >> 33);
}

// ---- Fault injection: each counted operation may be told to fail once.

bool InjectedFault(int& count, int failAt, int err) {
  ++count;
  if (failAt != 0 && count == failAt) {
    errno = err;
    return true;
  }
  return false;
}

namespace {

constexpr size_t saveBufferBytes = 4096;

int CountedCreateAt(int directoryFd, const std::string& name, int flags, mode_t mode) {
  if (InjectedFault(fileFaults.creates, fileFaults.failCreate, fileFaults.createErrno)) return -1;
  return openat(directoryFd, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

// An unnamed file in the directory (O_TMPFILE); fails with EOPNOTSUPP (or EISDIR, EINVAL on
// older kernels) where the file system has none.
int CountedCreateUnnamed(int directoryFd, mode_t mode) {
  if (InjectedFault(fileFaults.creates, fileFaults.failCreate, fileFaults.createErrno)) return -1;
#ifdef O_TMPFILE
  return openat(directoryFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
  (void)directoryFd;
  (void)mode;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives the open file fd (or, without one, the file at path) the name in directoryFd, which
// must not exist yet. Through /proc/self/fd, which needs no privilege and links exactly the
// file that is open; by the path where /proc is missing.
bool CountedLinkOpenFile(int fd, const std::string& path, int directoryFd, const std::string& name) {
  if (InjectedFault(fileFaults.creates, fileFaults.failCreate, fileFaults.createErrno)) return false;
  if (fd >= 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), directoryFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT || access("/proc/self/fd", F_OK) == 0) return false;
  }
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  return linkat(AT_FDCWD, path.c_str(), directoryFd, name.c_str(), 0) == 0;
}

// Writes all of data at offset (or at the file position when offset is -1), retrying short
// writes; each write(2) is one counted write.
bool CountedWriteAll(int fd, std::string_view data, off_t offset = -1) {
  while (!data.empty()) {
    if (InjectedFault(fileFaults.writes, fileFaults.failWrite, EIO)) return false;
    if (fileFaults.diskFull) {
      errno = ENOSPC;
      return false;
    }
    ssize_t written = offset < 0 ? write(fd, data.data(), data.size())
                                 : pwrite(fd, data.data(), data.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(size_t(written));
    if (offset >= 0) offset += written;
  }
  return true;
}

bool CountedFlush(int fd) {
  if (InjectedFault(fileFaults.flushes, fileFaults.failFlush, EIO)) return false;
  return fsync(fd) == 0;
}

bool CountedFlushDirectory(int fd) {
  if (InjectedFault(fileFaults.directoryFlushes, fileFaults.failDirectoryFlush, EIO)) return false;
  // Some file systems cannot flush a directory; that is no failure of the save.
  return fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

// Closes fd in every case; reports whether the close succeeded.
bool CountedClose(int& fd) {
  bool injected = InjectedFault(fileFaults.closes, fileFaults.failClose, EIO);
  int saved = errno;
  bool closed = close(fd) == 0;
  fd = -1;
  if (injected) {
    errno = saved;
    return false;
  }
  return closed;
}

bool CountedRename(int fromDirectory, const std::string& from, int toDirectory, const std::string& to) {
  if (InjectedFault(fileFaults.renames, fileFaults.failRename, EIO)) return false;
  return renameat(fromDirectory, from.c_str(), toDirectory, to.c_str()) == 0;
}

// ---- Small helpers

std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BasePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The name a save of this process gives a file while it is written: ".NAME.~pid.n".
std::string TemporaryName(const std::string& baseName, int attempt) {
  return "." + baseName + ".~" + std::to_string(getpid()) + "." + std::to_string(attempt);
}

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

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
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
// for it are removed unless keepNames (a stop where a kill would come).
void EndSave(SaveFile& file, bool keepNames) {
  if (!keepNames) {
    if (!file.tempName.empty() && file.directoryFd >= 0) unlinkat(file.directoryFd, file.tempName.c_str(), 0);
    if (!file.tempBackupName.empty() && file.backupDirectoryFd >= 0)
      unlinkat(file.backupDirectoryFd, file.tempBackupName.c_str(), 0);
  }
  CloseIfOpen(file.fd);
  CloseIfOpen(file.earlierFd);
  CloseIfOpen(file.backupFd);
  if (file.backupDirectoryFd != file.directoryFd) CloseIfOpen(file.backupDirectoryFd);
  file.backupDirectoryFd = -1;
  CloseIfOpen(file.directoryFd);
  file.tempName.clear();
  file.tempBackupName.clear();
  file.pending.clear();
  ReleaseEndSignals();
}

// Where the fault injection stops a save dead, as a kill would at that moment.
void StopPoint(SaveFile& file, SaveStep step) {
  if (fileFaults.stopAt != step) return;
  EndSave(file, true);
  throw SaveStopped{step};
}

// ---- SaveOpen, step 1: the target, followed through its links.

// Follows a chain of symbolic links to the file that a save must replace; a dangling link
// gives the path that it names. In a sticky directory that anyone may write, a link is
// followed only when it belongs to the user or to the directory's owner (the rule of the
// kernel's protected_symlinks), so that a link planted there by another user is refused.
int ResolveTarget(SaveFile& file, const std::string& path) {
  std::string resolved = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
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
    if (target.empty() || target[0] != '/') target = JoinPath(DirectoryPart(resolved), target);
    resolved = target;
  }
  return Refused(file, dosPathNotFound, path + " is a loop of symbolic links");
}

// ---- Step 2: the directory, opened and locked.

int OpenDirectories(SaveFile& file) {
  file.directory = DirectoryPart(file.targetPath);
  file.baseName = BasePart(file.targetPath);
  file.directoryFd = open(file.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.directoryFd < 0) {
    int err = errno;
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
  file.backupDirectoryFd = open(file.backupDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file.backupDirectoryFd < 0) {
    int err = errno;
    int error = Failed(file, err, "cannot open the directory of the backup " + file.backupPath);
    return err == ENOENT ? dosPathNotFound : error;
  }
  return 0;
}

// Another save of the same directory (another instance of the program) is waited for; a file
// system without locks (some network file systems) is saved to without one.
int LockDirectory(SaveFile& file) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (flock(file.directoryFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return 0;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= saveLockWaitMs)
      return Refused(file, dosAccessDenied, "another program is saving " + file.targetPath + " and does not finish");
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return 0;
}

// ---- Step 3: names left by saves that were killed, removed once their process is gone.

bool IsStaleName(const std::string& name, const std::string& baseName) {
  std::string prefix = "." + baseName + ".~";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  size_t dot = name.find('.', prefix.size());
  if (dot == std::string::npos || dot == prefix.size()) return false;
  std::string pidText = name.substr(prefix.size(), dot - prefix.size());
  if (pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9) return false;
  if (name.find_first_not_of("0123456789", dot + 1) != std::string::npos) return false;
  // This process saves one file at a time, so a name of its own is left over as well.
  pid_t pid = pid_t(std::stol(pidText));
  return pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH);
}

void RemoveStaleNames(int directoryFd, const std::string& baseName, const std::string& otherBase) {
  int listFd = dup(directoryFd);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (dir == nullptr) {
    close(listFd);
    return;
  }
  rewinddir(dir);
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!IsStaleName(name, baseName) && (otherBase.empty() || !IsStaleName(name, otherBase))) continue;
    struct stat st;
    // Only files of our own: in a shared directory another user's file is not ours to remove.
    if (fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == geteuid())
      unlinkat(directoryFd, name.c_str(), 0);
  }
  closedir(dir);
}

// ---- Step 4: the target as it is now, and whether it is still the file that was read.

int LookAtTarget(SaveFile& file) {
  struct stat st;
  if (lstat(file.targetPath.c_str(), &st) != 0) {
    if (errno == ENOENT) return 0;
    int err = errno;
    return Failed(file, err, "cannot look at " + file.targetPath);
  }
  if (!S_ISREG(st.st_mode))
    return Refused(file, dosAccessDenied, "cannot write " + file.targetPath + ": it is not a file");
  // All write bits off is the read-only attribute; checked apart from access(), which lets
  // root write anything.
  if ((st.st_mode & 0222) == 0 || access(file.targetPath.c_str(), W_OK) != 0)
    return Refused(file, dosAccessDenied, "cannot write " + file.targetPath + ": the file is read-only");
  file.hadTarget = true;
  file.mode = st.st_mode & 07777;
  file.owner = st.st_uid;
  file.group = st.st_gid;
  file.earlierFd = open(file.targetPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return 0;
}

bool SameAsRead(SaveFile& file, const FileAsRead& asRead) {
  if (!asRead.opened) return !file.hadTarget; // none then: none now
  if (!file.hadTarget) return true;           // removed since: there is no other version to keep
  struct stat st;
  if (file.earlierFd < 0 || fstat(file.earlierFd, &st) != 0) return false;
  int64_t modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // The time of the last change counts only for bytes the reader did not reach: a file read
  // whole is the same file while its identity and its bytes are.
  bool readWhole = asRead.bytesRead >= uint64_t(asRead.size);
  if (uint64_t(st.st_dev) != asRead.device || uint64_t(st.st_ino) != asRead.inode ||
      int64_t(st.st_size) != asRead.size || (!readWhole && modifiedNs != asRead.modifiedNs))
    return false;
  // The bytes as the reader took them: holes as holes, data read.
  ContentDigest digest;
  std::string buffer(1 << 20, '\0');
  uint64_t offset = 0;
  while (offset < asRead.bytesRead) {
    FileStretch stretch = StretchAt(file.earlierFd, offset);
    uint64_t rest = std::min(stretch.length, asRead.bytesRead - offset);
    if (rest == 0) return false;
    if (stretch.hole) {
      DigestHole(digest, rest);
      offset += rest;
      continue;
    }
    while (rest > 0) {
      ssize_t got = pread(file.earlierFd, buffer.data(), size_t(std::min<uint64_t>(buffer.size(), rest)), off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      DigestAdd(digest, buffer.data(), size_t(got));
      offset += uint64_t(got);
      rest -= uint64_t(got);
    }
  }
  return DigestValue(digest) == asRead.digest;
}

// ---- Step 5: the new file, or the rewrite in place.

int CreateNewFile(SaveFile& file) {
  // Created with no more permission than the target's; exactly its mode once it is ours.
  mode_t mode = file.hadTarget ? mode_t(file.mode & 0777) : 0666;
  file.fd = fileFaults.noUnnamedFiles ? (errno = EOPNOTSUPP, -1) : CountedCreateUnnamed(file.directoryFd, mode);
  if (file.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(file.baseName, attempt);
      file.fd = CountedCreateAt(file.directoryFd, name, O_WRONLY | O_CREAT | O_EXCL, mode);
      if (file.fd >= 0) {
        file.tempName = name;
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  if (file.fd < 0) return -1;
  if (file.hadTarget) {
    fchmod(file.fd, file.mode);
    if (fchown(file.fd, file.owner, file.group) != 0) {
      // Only root may give the file away; anyone else keeps it as the owner.
    }
  }
  return 0;
}

// In place the earlier bytes must be safe before the target is touched, and the directory
// takes no new file: so the backup must already exist as a file of our own that we may
// write into. It is never followed as a link, never another name of some file, never
// another user's, and never readable by more users than the target.
int PrepareInPlace(SaveFile& file) {
  if (file.backupPath.empty())
    return Refused(file, dosAccessDenied,
                   "the directory of " + file.targetPath + " takes no new file and no backup is kept; not saved");
  if (file.earlierFd < 0)
    return Refused(file, dosAccessDenied, KeepingWhat(file) + ": the file cannot be read");
  bool created = false;
  file.backupFd = openat(file.backupDirectoryFd, file.backupBaseName.c_str(),
                         O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.backupFd < 0 && errno == ENOENT) {
    file.backupFd = CountedCreateAt(file.backupDirectoryFd, file.backupBaseName, O_RDWR | O_CREAT | O_EXCL,
                                    mode_t(file.mode & 0777));
    created = file.backupFd >= 0;
    if (!created) {
      int err = errno;
      return Failed(file, err, KeepingWhat(file) + ": the directory takes no new file, and there is no backup to write into");
    }
  }
  if (file.backupFd < 0) {
    int err = errno;
    if (err == ELOOP) return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it is a symbolic link");
    return Failed(file, err, KeepingWhat(file));
  }
  struct stat b, t;
  if (fstat(file.backupFd, &b) != 0 || fstat(file.earlierFd, &t) != 0)
    return Failed(file, errno, "cannot look at the backup " + file.backupPath);
  if (!S_ISREG(b.st_mode)) return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it is not a file");
  if (b.st_dev == t.st_dev && b.st_ino == t.st_ino)
    return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it is another name of " + file.targetPath);
  if (b.st_nlink > 1)
    return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it has other names (hard links)");
  if (b.st_uid != geteuid())
    return Refused(file, dosAccessDenied, KeepingWhat(file) + ": it belongs to another user");
  if (!created && ((b.st_mode & 0777 & ~mode_t(file.mode)) != 0 || ((b.st_mode & 0070) && b.st_gid != file.group)))
    return Refused(file, dosAccessDenied,
                   KeepingWhat(file) + ": it may be read by more users than " + file.targetPath);
  file.fd = open(file.targetPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) return Failed(file, errno, "cannot write " + file.targetPath);
  file.inPlace = true;
  return 0;
}

// ---- SaveCommit: names kept, the backup, the replacement.

// Copies the bytes of the open file from into the open file to, from the start, cuts to to
// their length and flushes.
bool CopyBytes(int from, int to) {
  std::string buffer(1 << 16, '\0');
  off_t offset = 0;
  for (;;) {
    ssize_t got = pread(from, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!CountedWriteAll(to, std::string_view(buffer.data(), size_t(got)), offset)) return false;
    offset += got;
  }
  return ftruncate(to, offset) == 0 && CountedFlush(to);
}

// The earlier file under a temporary name in the backup's directory (file.tempBackupName): a
// link of the very file that was looked at, or a complete copy where the file system makes
// no such link. Returns 0 or an errno.
int EarlierUnderTemporaryName(SaveFile& file) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(file.backupBaseName, attempt);
    if (CountedLinkOpenFile(file.earlierFd, file.targetPath, file.backupDirectoryFd, name)) {
      file.tempBackupName = name;
      return 0;
    }
    int err = errno;
    if (err == EEXIST) continue;
    if ((err != EXDEV && err != EPERM && err != EMLINK && err != ENOTSUP) || file.earlierFd < 0) return err;
    int copy = CountedCreateAt(file.backupDirectoryFd, name, O_WRONLY | O_CREAT | O_EXCL, mode_t(file.mode & 0777));
    if (copy < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    file.tempBackupName = name;
    fchmod(copy, file.mode);
    bool copied = CopyBytes(file.earlierFd, copy);
    int copyErr = errno;
    if (!CountedClose(copy) && copied) {
      copied = false;
      copyErr = errno;
    }
    return copied ? 0 : copyErr;
  }
  return EEXIST;
}

// A target that was changed by someone else since it was read is kept under a name that no
// later save takes: the backup's name with its last two characters numbered (ZORV.B01).
int KeepOtherVersion(SaveFile& file) {
  std::string model = file.backupPath.empty() ? file.targetPath : file.backupPath;
  std::string stem = model.size() >= 2 ? model.substr(0, model.size() - 2) : model;
  std::string what = file.targetPath + " was changed by another program since it was read, and cannot be kept";
  if (int err = EarlierUnderTemporaryName(file)) return Failed(file, err, what);
  for (int n = 1; n <= 99; ++n) {
    std::string kept = stem + (n < 10 ? "0" : "") + std::to_string(n);
    // A name of its own: given only where none is, never over another file.
    bool named = linkat(file.backupDirectoryFd, file.tempBackupName.c_str(), file.backupDirectoryFd,
                        BasePart(kept).c_str(), 0) == 0;
    if (!named && errno != EEXIST)
      named = renameat2(file.backupDirectoryFd, file.tempBackupName.c_str(), file.backupDirectoryFd,
                        BasePart(kept).c_str(), RENAME_NOREPLACE) == 0;
    if (named) {
      unlinkat(file.backupDirectoryFd, file.tempBackupName.c_str(), 0);
      file.tempBackupName.clear();
      file.keptPath = kept;
      return 0;
    }
    if (errno != EEXIST) return Failed(file, errno, what + " as " + kept);
  }
  return Refused(file, dosAccessDenied, what + ": " + stem + "01 to " + stem + "99 are all taken; not saved");
}

// The earlier file becomes the backup, replacing an older backup only once the new one holds
// every byte: the earlier file under a temporary name, renamed over the backup's name. The
// rename replaces the name, never writing through a link or into another file.
int MakeBackup(SaveFile& file) {
  if (int err = EarlierUnderTemporaryName(file)) return Failed(file, err, KeepingWhat(file));
  StopPoint(file, stepBackupLinked);
  if (!CountedRename(file.backupDirectoryFd, file.tempBackupName, file.backupDirectoryFd, file.backupBaseName))
    return Failed(file, errno, KeepingWhat(file));
  // A rename between two links of one file does nothing and leaves the temporary name.
  unlinkat(file.backupDirectoryFd, file.tempBackupName.c_str(), 0);
  file.tempBackupName.clear();
  StopPoint(file, stepBackupInPlace);
  return 0;
}

int CommitNewFile(SaveFile& file) {
  if (!CountedWriteAll(file.fd, file.pending) || !CountedFlush(file.fd))
    return Failed(file, errno, "cannot write the new " + file.targetPath);
  file.pending.clear();
  StopPoint(file, stepNewWritten);
  if (file.changedSinceRead) {
    int error = KeepOtherVersion(file);
    if (error != 0) return error;
    StopPoint(file, stepOtherKept);
  }
  if (file.hadTarget && !file.backupPath.empty()) {
    int error = MakeBackup(file);
    if (error != 0) return error;
  }
  // The new file gets a name only now, for the moment before the rename.
  for (int attempt = 0; attempt < 100 && file.tempName.empty(); ++attempt) {
    std::string name = TemporaryName(file.baseName, attempt);
    if (CountedLinkOpenFile(file.fd, "", file.directoryFd, name)) {
      file.tempName = name;
    } else if (errno != EEXIST) {
      return Failed(file, errno, "cannot name the new " + file.targetPath);
    }
  }
  if (file.tempName.empty()) return Refused(file, dosAccessDenied, "cannot name the new " + file.targetPath);
  StopPoint(file, stepNewNamed);
  if (!CountedClose(file.fd)) return Failed(file, errno, "cannot write the new " + file.targetPath);
  if (!CountedRename(file.directoryFd, file.tempName, file.directoryFd, file.baseName))
    return Failed(file, errno, "cannot replace " + file.targetPath);
  file.tempName.clear();
  StopPoint(file, stepReplaced);
  if (!CountedFlushDirectory(file.directoryFd))
    return Failed(file, errno, file.targetPath + " was replaced, but its directory could not be flushed to the disk");
  if (file.backupDirectoryFd >= 0 && file.backupDirectoryFd != file.directoryFd) fsync(file.backupDirectoryFd);
  return 0;
}

// After a failed rewrite in place: the earlier bytes go back from the backup, which holds
// them complete and flushed. Past the fault injection: the failure being reported is the one
// that counts.
void PutBackInPlace(SaveFile& file) {
  std::string buffer(1 << 16, '\0');
  off_t offset = 0;
  for (;;) {
    ssize_t got = pread(file.backupFd, buffer.data(), buffer.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    ssize_t written = pwrite(file.fd, buffer.data(), size_t(got), offset);
    if (written != got) break;
    offset += got;
  }
  if (ftruncate(file.fd, offset) == 0) fsync(file.fd);
}

int CommitInPlace(SaveFile& file) {
  if (!CopyBytes(file.earlierFd, file.backupFd))
    return Failed(file, errno, KeepingWhat(file));
  // The backup is closed as a file finished; a second descriptor of it stays for putting
  // the earlier bytes back.
  int reader = dup(file.backupFd);
  if (!CountedClose(file.backupFd)) {
    int err = errno;
    if (reader >= 0) close(reader);
    return Failed(file, err, KeepingWhat(file));
  }
  file.backupFd = reader;
  StopPoint(file, stepInPlaceBackedUp);
  // Overwritten from the start and cut afterwards, so that blocks the earlier file already
  // holds are reused and a full disk fails as late as possible.
  bool written = CountedWriteAll(file.fd, file.pending, 0);
  if (written) StopPoint(file, stepInPlaceWritten);
  bool cut = written && ftruncate(file.fd, off_t(file.pending.size())) == 0;
  if (cut) StopPoint(file, stepInPlaceCut);
  if (!cut || !CountedFlush(file.fd)) {
    int err = errno;
    PutBackInPlace(file);
    return Failed(file, err, "cannot write " + file.targetPath);
  }
  int fd = file.fd;
  file.fd = -1;
  if (!CountedClose(fd)) {
    int err = errno;
    file.fd = open(file.targetPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file.fd >= 0) PutBackInPlace(file);
    return Failed(file, err, "cannot write " + file.targetPath);
  }
  return 0;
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
  int error = ResolveTarget(file, targetPath);
  if (error == 0) error = OpenDirectories(file);
  if (error == 0) error = LockDirectory(file);
  if (error != 0) {
    EndSave(file, false);
    return error;
  }
  StopPoint(file, stepLocked);
  RemoveStaleNames(file.directoryFd, file.baseName, file.backupDirectoryFd == file.directoryFd ? file.backupBaseName : "");
  if (file.backupDirectoryFd >= 0 && file.backupDirectoryFd != file.directoryFd)
    RemoveStaleNames(file.backupDirectoryFd, file.backupBaseName, "");
  error = LookAtTarget(file);
  if (error != 0) {
    EndSave(file, false);
    return error;
  }
  file.changedSinceRead = asRead != nullptr && !SameAsRead(file, *asRead);
  if (CreateNewFile(file) == 0) return 0;
  int err = errno;
  // A directory that takes no new file: the target itself is written, as DOS did.
  if ((err == EACCES || err == EPERM) && file.hadTarget) {
    if (file.changedSinceRead) {
      error = Refused(file, dosAccessDenied,
                      file.targetPath + " was changed by another program since it was read, and its directory "
                                        "takes no new file to keep that version in; not saved");
    } else {
      error = PrepareInPlace(file);
    }
  } else {
    error = Failed(file, err, "cannot create the new " + file.targetPath);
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
