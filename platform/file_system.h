#pragma once
// The second seam of the platform layer, beside host.h: the file system as the DOS layer,
// the save and the file identity use it. Every call on a file's bytes, on its attributes and
// on the names in a directory goes through fileSystem, which is the host's own (the POSIX
// calls of the same names) in the program; tests and the drivers of the save's scripts put a
// file system of their own in its place, one that injects failures (platform/file_faults.h)
// or watches the calls. Finding paths (listing a directory, following links, the current
// directory) goes to the host directly.
//
// Each operation is the POSIX call it names, with its result and errno. Beside them the file
// system is told what the save does, so that one injecting failures knows which operation
// it is at: the fault points below, and the steps of a save.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

enum SaveStep : int; // platform/save.h

// The operations of the reader and the save that a fault may be injected into, each counted
// apart: the reader's open, look at the file, reads and close; the save's creates (a new
// file, named or unnamed, and each name given to a file), writes, flushes of a file and of a
// directory, cuts, closes and renames, the attributes given to a new file, and the put-back
// of a failed rewrite in place, whose writes, cut and flush come after the failure that
// started it.
enum FaultPoint : int {
  faultReadOpen,
  faultReadStat,
  faultRead,
  faultReadClose,
  faultCreate,
  faultCreateUnnamed, // an unnamed file (O_TMPFILE), also a create
  faultWrite,
  faultFlush,
  faultDirectoryFlush,
  faultCut,
  faultClose,
  faultRename,
  faultExchange, // the swap of two names in one step, also a rename
  faultAttributeCopy,
  faultCarryOwner, // giving a new file the target's owner and group
  faultPutBackWrite,
  faultPutBackCut,
  faultPutBackFlush,
};

struct FileSystem {
  virtual ~FileSystem() = default;
  // Files: by path, or by name in an open directory (AT_FDCWD: the current one).
  virtual int Open(const char* path, int flags) = 0;
  virtual int OpenAt(int directory, const char* name, int flags, mode_t mode) = 0;
  virtual int Close(int fd) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;
  virtual ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  virtual ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) = 0;
  virtual off_t Seek(int fd, off_t offset, int whence) = 0; // SEEK_DATA and SEEK_HOLE too
  virtual int Flush(int fd) = 0;                            // fsync
  virtual int Cut(int fd, off_t length) = 0;                // ftruncate
  virtual int Stat(int fd, struct stat& st) = 0;            // fstat
  virtual int StatAt(int directory, const char* name, struct stat& st, int flags) = 0; // fstatat
  virtual int Lock(int fd, int operation) = 0;              // flock
  // Names.
  virtual int Link(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) = 0;
  // renameat2; flags 0 is renameat.
  virtual int Rename(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) = 0;
  virtual int Unlink(int directory, const char* name) = 0;
  // Who may read a file: owner and group, mode, extended attributes.
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;
  virtual ssize_t ListAttributes(int fd, char* names, size_t size) = 0;
  virtual ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) = 0;
  virtual int SetAttribute(int fd, const char* name, const void* value, size_t size) = 0;
  virtual int RemoveAttribute(int fd, const char* name) = 0;

  // Told just before the operation at a fault point: true (errno set) when it fails there
  // (the operation is then not made). The host's own file system never fails one on purpose.
  virtual bool Fails(FaultPoint) { return false; }
  // Told at each step of a save: true when the save is to stop dead there, as a kill would.
  virtual bool StopsAt(SaveStep) { return false; }
  // Told when the program's state is put back to its start (tests start from it).
  virtual void Reset() {}
};

// The host's file system: the POSIX calls. A file system of a test derives from it and
// changes what it needs.
struct PosixFileSystem : FileSystem {
  int Open(const char* path, int flags) override;
  int OpenAt(int directory, const char* name, int flags, mode_t mode) override;
  int Close(int fd) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  int Flush(int fd) override;
  int Cut(int fd, off_t length) override;
  int Stat(int fd, struct stat& st) override;
  int StatAt(int directory, const char* name, struct stat& st, int flags) override;
  int Lock(int fd, int operation) override;
  int Link(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override;
  int Rename(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) override;
  int Unlink(int directory, const char* name) override;
  int ChangeOwner(int fd, uid_t owner, gid_t group) override;
  int ChangeMode(int fd, mode_t mode) override;
  ssize_t ListAttributes(int fd, char* names, size_t size) override;
  ssize_t GetAttribute(int fd, const char* name, void* value, size_t size) override;
  int SetAttribute(int fd, const char* name, const void* value, size_t size) override;
  int RemoveAttribute(int fd, const char* name) override;
};

// The file system the system works on: the host's own unless a test sets another.
extern FileSystem* fileSystem;
