#pragma once
// Who may read and write a file: its owner, its group, its mode and its extended attributes
// (the access ACL among them, as system.posix_acl_access). A save that replaces a file gives
// the new file all of it, or rewrites the file in place where the new file cannot carry it;
// a copy (a backup, a version kept) never gives anyone more access than the file it copies.
#include <cstdint>
#include <string>
#include <vector>

struct FileAttribute {
  std::string name, value;
  bool operator==(const FileAttribute&) const = default;
};

struct FileIdentity {
  uint32_t mode = 0644; // permission, set-id and sticky bits
  uint32_t owner = 0, group = 0;
  std::vector<FileAttribute> attributes; // sorted by name
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the open file fd; false when its attributes cannot be read whole.
bool ReadIdentity(int fd, FileIdentity& identity);
// Makes the open file fd (a new file of this process) carry identity: owner and group,
// exactly the same extended attributes, then the mode. True when all of it holds afterwards.
bool CarryIdentity(int fd, const FileIdentity& identity);
// For a copy: as much of identity as the open file fd can carry, never more access than the
// original gives anyone. Where the group or the ACL cannot be carried, the group's bits are
// cleared (they would speak for another group, or widen what the ACL allowed).
void GiveCopyIdentity(int fd, const FileIdentity& identity);
