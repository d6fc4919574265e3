#pragma once
// The pieces that the files of the save share; private to them (callers include save.h).
// save.cpp runs the steps in order; each piece is in the file of its job, below. A step that
// returns int returns 0 or the DOS error number of its failure or refusal (file.failure
// then says what).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/save.h"

// Blocks of a copy, a comparison and a put-back.
constexpr size_t copyBlockBytes = 1 << 16;
// A file in the target's place opened to be read: never through a link, never waiting.
const int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// The same, opened to be written in place.
const int writeFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A step of the save, told to the file system, where a test may stop it as a kill would
// (SaveStopped) or change the target as another program would (save.cpp).
void StopPoint(SaveFile& file, SaveStep step);

// ---- The counted calls of the file system, and the failures (save_calls.cpp)

int CountedCreateAt(int directoryFd, const std::string& name, int flags, mode_t mode);
int CountedCreateUnnamed(int directoryFd, mode_t mode);
bool CountedLinkOpenFile(int fd, const std::string& path, int directoryFd, const std::string& name);
// The writes, cuts and flushes of the put-back are counted apart from the save's own.
enum WriteKind { saveWrite, putBackWrite };
bool CountedWriteAll(int fd, std::string_view data, off_t offset = -1, WriteKind kind = saveWrite);
bool CountedFlush(int fd, WriteKind kind = saveWrite);
bool CountedCut(int fd, off_t length, WriteKind kind = saveWrite);
bool CountedFlushDirectory(int fd);
bool CountedClose(int& fd);
bool CountedRename(int fromDirectory, const std::string& from, int toDirectory, const std::string& to,
                   unsigned flags = 0);

int Failed(SaveFile& file, int err, const std::string& what);
std::string KeepingWhat(const SaveFile& file);
int Refused(SaveFile& file, int dosError, const std::string& what);
int DirectoryMoved(SaveFile& file);
int NoFreeName(SaveFile& file, const std::string& stem);

void CloseIfOpen(int& fd);
bool SameFile(const struct stat& a, const struct stat& b);
bool NameIsFile(int directoryFd, const std::string& name, int fd);

// ---- Versions: compared, copied, made the backup (save_versions.cpp)

bool DigestOf(int fd, uint64_t length, uint64_t& value);
bool StillAsRead(int fd, const FileAsRead& asRead);
FileAsRead DescribeFile(int fd);
bool SameContent(int a, int b);
bool CopyBytes(int from, int to);
int CopyUnderTemporaryName(SaveFile& file, int from, int* reader = nullptr);
int VersionReadFd(SaveFile& file);
void KeepOlderBackupName(SaveFile& file);
void RestoreOlderBackup(SaveFile& file);

// ---- Names: working, numbered, and left by killed saves (save_names.cpp)

std::string TemporaryName(const std::string& baseName, int attempt);
const char* const swapSuffix = ".x";    // the new file's second name, swapped with the target
const char* const olderSuffix = ".old"; // the older backup's second name
std::string NumberedStem(const SaveFile& file);
// The numbered name n (1 to 99) of a stem: ZORV.B01 to ZORV.B99.
inline std::string NumberedName(const std::string& stem, int n) {
  return stem + (n < 10 ? "0" : "") + std::to_string(n);
}
int RenameToNumberedName(SaveFile& file, int fromDirectoryFd, const std::string& from, std::string& kept);
bool FreeNumberedName(const SaveFile& file);
void UndoKeeping(SaveFile& file);
void RemoveStaleNames(SaveFile& file, int directoryFd, const std::string& baseName, const std::string& otherBase);

// ---- The target found and looked at (save_target.cpp)

int ResolveTarget(SaveFile& file, const std::string& path);
int OpenDirectories(SaveFile& file);
int LockDirectory(SaveFile& file);
int LookAtTarget(SaveFile& file);
void CompareWithRead(SaveFile& file);
bool DirectoryInPlace(const SaveFile& file);

// ---- The new file (save_new_file.cpp)

void DropNewFile(SaveFile& file);
int CreateNewFile(SaveFile& file);
int NameNewFile(SaveFile& file);
int MakeBackup(SaveFile& file);
int ReadyForTheSwap(SaveFile& file);
int SwapIntoPlace(SaveFile& file);
int AfterTheSwap(SaveFile& file);
int SettleWhatCameOut(SaveFile& file);

// ---- The rewrite in place (save_in_place.cpp)

int PrepareInPlace(SaveFile& file);
int PrepareInPlaceKeepingIdentity(SaveFile& file);
int BackUpBeforeRewrite(SaveFile& file);
bool PutBackInPlace(SaveFile& file);
std::string AfterPutBack(const SaveFile& file, bool putBack);
