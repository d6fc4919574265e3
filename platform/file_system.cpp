// The host's file system: each operation the POSIX call it names.
#include "platform/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

int PosixFileSystem::Open(const char* path, int flags) { return open(path, flags); }
int PosixFileSystem::OpenAt(int directory, const char* name, int flags, mode_t mode) {
  return openat(directory, name, flags, mode);
}
int PosixFileSystem::Close(int fd) { return close(fd); }
ssize_t PosixFileSystem::Read(int fd, void* buffer, size_t size) { return read(fd, buffer, size); }
ssize_t PosixFileSystem::ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  return pread(fd, buffer, size, offset);
}
ssize_t PosixFileSystem::Write(int fd, const void* data, size_t size) { return write(fd, data, size); }
ssize_t PosixFileSystem::WriteAt(int fd, const void* data, size_t size, off_t offset) {
  return pwrite(fd, data, size, offset);
}
off_t PosixFileSystem::Seek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }
int PosixFileSystem::Flush(int fd) { return fsync(fd); }
int PosixFileSystem::Cut(int fd, off_t length) { return ftruncate(fd, length); }
int PosixFileSystem::Stat(int fd, struct stat& st) { return fstat(fd, &st); }
int PosixFileSystem::StatAt(int directory, const char* name, struct stat& st, int flags) {
  return fstatat(directory, name, &st, flags);
}
int PosixFileSystem::Lock(int fd, int operation) { return flock(fd, operation); }
int PosixFileSystem::Link(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  return linkat(fromDirectory, from, toDirectory, to, flags);
}
int PosixFileSystem::Rename(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
  if (flags == 0) return renameat(fromDirectory, from, toDirectory, to);
  return renameat2(fromDirectory, from, toDirectory, to, flags);
}
int PosixFileSystem::Unlink(int directory, const char* name) { return unlinkat(directory, name, 0); }
int PosixFileSystem::ChangeOwner(int fd, uid_t owner, gid_t group) { return fchown(fd, owner, group); }
int PosixFileSystem::ChangeMode(int fd, mode_t mode) { return fchmod(fd, mode); }
ssize_t PosixFileSystem::ListAttributes(int fd, char* names, size_t size) { return flistxattr(fd, names, size); }
ssize_t PosixFileSystem::GetAttribute(int fd, const char* name, void* value, size_t size) {
  return fgetxattr(fd, name, value, size);
}
int PosixFileSystem::SetAttribute(int fd, const char* name, const void* value, size_t size) {
  return fsetxattr(fd, name, value, size, 0);
}
int PosixFileSystem::RemoveAttribute(int fd, const char* name) { return fremovexattr(fd, name); }

namespace {
PosixFileSystem posixFileSystem;
}

FileSystem* fileSystem = &posixFileSystem;
