// The identity of a file through the plain system calls, made on the file system seam:
// fstat, fchown, fchmod and the extended-attribute calls, which carry the ACL as one
// attribute (system.posix_acl_access), so that no library is needed to copy it unchanged.
#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_system.h"

namespace {

const char* const accessAcl = "system.posix_acl_access";

bool ListNames(int fd, std::vector<std::string>& names) {
  names.clear();
  std::string buffer;
  for (;;) {
    ssize_t size = fileSystem->ListAttributes(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP; // a file system without attributes: there are none
    buffer.resize(size_t(size));
    if (size == 0) return true;
    size = fileSystem->ListAttributes(fd, buffer.data(), buffer.size());
    if (size < 0 && errno == ERANGE) continue; // the list grew meanwhile
    if (size < 0) return false;
    buffer.resize(size_t(size));
    break;
  }
  for (size_t at = 0; at < buffer.size();) {
    size_t end = buffer.find('\0', at);
    if (end == std::string::npos) end = buffer.size();
    if (end > at) names.emplace_back(buffer, at, end - at);
    at = end + 1;
  }
  return true;
}

bool ReadValue(int fd, const std::string& name, std::string& value, bool& gone) {
  gone = false;
  for (;;) {
    ssize_t size = fileSystem->GetAttribute(fd, name.c_str(), nullptr, 0);
    if (size < 0) {
      gone = errno == ENODATA;
      return gone;
    }
    value.resize(size_t(size));
    if (size == 0) return true;
    size = fileSystem->GetAttribute(fd, name.c_str(), value.data(), value.size());
    if (size < 0 && errno == ERANGE) continue;
    if (size < 0) {
      gone = errno == ENODATA;
      return gone;
    }
    value.resize(size_t(size));
    return true;
  }
}

bool SetAttribute(int fd, const FileAttribute& attribute) {
  if (fileSystem->Fails(faultAttributeCopy)) return false;
  return fileSystem->SetAttribute(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size()) == 0;
}

bool Has(const FileIdentity& identity, const std::string& name) {
  for (const FileAttribute& a : identity.attributes)
    if (a.name == name) return true;
  return false;
}

// The attributes of identity set on fd, the others fd has (an ACL inherited from the
// directory, say) removed; false when any of it fails. aclCarried tells about the ACL alone.
bool CopyAttributes(int fd, const FileIdentity& identity, bool& aclCarried) {
  bool all = true;
  aclCarried = true;
  std::vector<std::string> present;
  if (!ListNames(fd, present)) {
    all = false;
    aclCarried = false;
  }
  for (const std::string& name : present) {
    if (Has(identity, name)) continue;
    if (fileSystem->RemoveAttribute(fd, name.c_str()) != 0 && errno != ENODATA) {
      all = false;
      if (name == accessAcl) aclCarried = false;
    }
  }
  for (const FileAttribute& attribute : identity.attributes) {
    if (!SetAttribute(fd, attribute)) {
      all = false;
      if (attribute.name == accessAcl) aclCarried = false;
    }
  }
  return all;
}

} // namespace

bool ReadIdentity(int fd, FileIdentity& identity) {
  identity = FileIdentity{};
  struct stat st;
  if (fileSystem->Stat(fd, st) != 0) return false;
  identity.mode = st.st_mode & 07777;
  identity.owner = st.st_uid;
  identity.group = st.st_gid;
  std::vector<std::string> names;
  if (!ListNames(fd, names)) return false;
  for (const std::string& name : names) {
    FileAttribute attribute{name, ""};
    bool gone = false;
    if (!ReadValue(fd, name, attribute.value, gone)) return false;
    if (!gone) identity.attributes.push_back(attribute);
  }
  std::sort(identity.attributes.begin(), identity.attributes.end(),
            [](const FileAttribute& a, const FileAttribute& b) { return a.name < b.name; });
  return true;
}

bool CarryIdentity(int fd, const FileIdentity& identity) {
  struct stat st;
  if (fileSystem->Stat(fd, st) != 0) return false;
  // Only root gives a file away; anyone may give a file of their own to a group they are in.
  if ((st.st_uid != identity.owner || st.st_gid != identity.group) &&
      fileSystem->ChangeOwner(fd, identity.owner, identity.group) != 0)
    return false;
  bool aclCarried = true;
  if (!CopyAttributes(fd, identity, aclCarried)) return false;
  // After the owner and the ACL: a change of owner clears the set-id bits, an ACL sets the
  // group's bits.
  if (fileSystem->ChangeMode(fd, identity.mode) != 0) return false;
  FileIdentity now;
  return ReadIdentity(fd, now) && now == identity;
}

void GiveCopyIdentity(int fd, const FileIdentity& identity) {
  struct stat st;
  bool groupCarried = false;
  if (fileSystem->Stat(fd, st) == 0) {
    groupCarried = st.st_gid == identity.group;
    if (!groupCarried || st.st_uid != identity.owner) {
      if (fileSystem->ChangeOwner(fd, identity.owner, identity.group) == 0 ||
          fileSystem->ChangeOwner(fd, uid_t(-1), identity.group) == 0)
        groupCarried = true;
    }
  }
  bool aclCarried = true;
  CopyAttributes(fd, identity, aclCarried);
  mode_t mode = identity.mode & 0777;
  if (!groupCarried || !aclCarried) mode &= ~mode_t(070);
  fileSystem->ChangeMode(fd, mode);
}
