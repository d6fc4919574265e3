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
//
// The steps run here, in that order, from SaveOpen to SaveCommit; their pieces have files of
// their own: the target found (save_target.cpp), the names of a save and those left by
// killed saves (save_names.cpp), the new file (save_new_file.cpp), the rewrite in place
// (save_in_place.cpp), the versions compared, copied and backed up (save_versions.cpp), the
// counted calls of the file system and the failures (save_calls.cpp). save_steps.h declares
// what they share.
#include "platform/save.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/file_system.h"
#include "platform/save_steps.h"

namespace {

constexpr size_t saveBufferBytes = 4096;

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

} // namespace

// A step of the save, told to the file system: one of a test may change the target there as
// another program would, or stop the save dead, as a kill would at that moment.
void StopPoint(SaveFile& file, SaveStep step) {
  if (!fileSystem->StopsAt(step)) return;
  EndSave(file, true);
  throw SaveStopped{step};
}

// ---- SaveOpen

namespace {

void ResetSaveFile(SaveFile& file, const std::string& backupPath) {
  EndSave(file, false);
  file = SaveFile{};
  file.backupPath = backupPath;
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

} // namespace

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

// ---- SaveCommit

namespace {

// The new file: written and flushed, given its two names, the version read made the backup,
// the last look, the swap, the look after it, what came out settled, the directory flushed.
// A failure or a refusal before the swap puts the older backup back (and, without the swap,
// drops a version kept that is still the target's).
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
    UndoKeeping(file);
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

// The rewrite in place: the earlier bytes kept and a last look, then the target overwritten,
// cut and flushed; a failure from the write on puts the earlier bytes back.
int CommitInPlace(SaveFile& file) {
  if (int error = BackUpBeforeRewrite(file)) return error;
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
    file.fd = fileSystem->OpenAt(file.directoryFd, file.baseName.c_str(), writeFlags, 0);
    bool putBack = file.fd >= 0 && PutBackInPlace(file);
    int error = Failed(file, err, "cannot write " + file.targetPath);
    file.failure += AfterPutBack(file, putBack);
    return error;
  }
  return 0;
}

} // namespace

int SaveCommit(SaveFile& file) {
  if (file.fd < 0) return dosFileNotOpen;
  int error = file.inPlace ? CommitInPlace(file) : CommitNewFile(file);
  EndSave(file, false);
  return error;
}

void SaveAbandon(SaveFile& file) {
  EndSave(file, false);
}
