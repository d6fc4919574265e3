// The names of a save: the working names it gives its own files, the numbered names
// (ZORV.B01 to ZORV.B99) that keep a version another program put in the target's place, and
// the names that killed saves left behind, removed, or kept where they hold a version.
#include "platform/save_steps.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_paths.h"

// The name a save of this process gives a file while it is written: ".NAME.~pid.n"; the new
// file's second name, the one swapped with the target, ends in ".x"; the older backup's
// second name in ".old".
std::string TemporaryName(const std::string& baseName, int attempt) {
  return "." + baseName + ".~" + std::to_string(getpid()) + "." + std::to_string(attempt);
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
    std::string path = NumberedName(stem, n);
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
    std::string name = NumberedName(stem, n);
    struct stat st;
    if (fileSystem->StatAt(file.backupDirectoryFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      return true;
  }
  return false;
}

// A save that ends before the target is replaced writes nothing: the older backup is the
// backup again, and a kept version that is still the target's goes.
void UndoKeeping(SaveFile& file) {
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

// ---- Step 3: names left by saves that were killed, removed once their process is gone.

namespace {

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

// Whether the open file fd is, byte for byte, a version already kept: the target, the backup
// or a numbered name.
bool AlreadyKept(const SaveFile& file, int fd) {
  std::vector<std::pair<int, std::string>> kept = {{file.directoryFd, file.baseName},
                                                   {file.backupDirectoryFd, file.backupBaseName}};
  std::string stem = BasePart(NumberedStem(file));
  for (int n = 1; n <= 99; ++n) kept.emplace_back(file.backupDirectoryFd, NumberedName(stem, n));
  for (const auto& [directoryFd, name] : kept) {
    int other = fileSystem->OpenAt(directoryFd, name.c_str(), readFlags, 0);
    if (other < 0) continue;
    struct stat st;
    bool same = fileSystem->Stat(other, st) == 0 && S_ISREG(st.st_mode) && SameContent(fd, other);
    fileSystem->Close(other);
    if (same) return true;
  }
  return false;
}

// What a killed save had swapped out of the target's place (left under its swap name) is kept
// under a numbered name, unless it is a file whose bytes are already kept under another name
// (the target, the backup, a numbered name): then the name goes. Where no numbered name is
// free it stays as it is, and is named all the same.
void RescueSwappedOut(SaveFile& file, int directoryFd, const std::string& name, bool regular) {
  if (regular) {
    int fd = fileSystem->OpenAt(directoryFd, name.c_str(), readFlags, 0);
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

} // namespace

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
