// Who may read and write the file after a save: owner, group, mode, ACL and extended
// attributes, saved by a user who is not root, in a group of its own and a member of one
// more. Where the new file can carry all of it, the file is replaced; where it cannot (the
// owner or the group is not the saver's to give, an attribute cannot be given), the file is
// rewritten in place and keeps its identity. No file a save leaves gives a group bits meant
// for another group, or anyone more access than the file gave.
#include "platform/file_faults.h"
#include "platform/save.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/file_identity.h"
#include "temp_tree.h"
#include "text_file_lines.h"

namespace fs = std::filesystem;

namespace {

// Numeric ids, which need no entry in the user database.
constexpr uid_t saver = 64990, otherUser = 64993;
constexpr gid_t saverGroup = 64990, memberGroup = 64991, otherGroup = 64992;

// The saver: its user, its group and the group it is a member of, until the end of the scope.
struct AsSaver {
  std::vector<gid_t> groups;
  bool switched = false;
  AsSaver() {
    groups.resize(size_t(getgroups(0, nullptr)));
    if (getgroups(int(groups.size()), groups.data()) < 0) groups.clear();
    gid_t mine[] = {saverGroup, memberGroup};
    switched = setgroups(2, mine) == 0 && setegid(saverGroup) == 0 && seteuid(saver) == 0;
  }
  ~AsSaver() {
    if (seteuid(0) != 0 || setegid(0) != 0 || setgroups(groups.size(), groups.data()) != 0) std::abort();
  }
};

// An access ACL as the kernel keeps it in system.posix_acl_access: version 2, then entries of
// tag, permission and id, in the order of their tags.
struct AclEntry {
  uint16_t tag, perm;
  uint32_t id;
};
constexpr uint16_t userObj = 0x01, namedUser = 0x02, groupObj = 0x04, namedGroup = 0x08, mask = 0x10, others = 0x20;
constexpr uint32_t noId = 0xFFFFFFFF;
std::string Acl(std::vector<AclEntry> entries) {
  std::string bytes(4, '\0');
  uint32_t version = 2;
  std::memcpy(bytes.data(), &version, 4);
  for (const AclEntry& e : entries) {
    char entry[8];
    std::memcpy(entry, &e.tag, 2);
    std::memcpy(entry + 2, &e.perm, 2);
    std::memcpy(entry + 4, &e.id, 4);
    bytes.append(entry, 8);
  }
  return bytes;
}

std::string Attribute(const std::string& path, const char* name) {
  char value[1024];
  ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, size_t(size));
}

struct Looked {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  ino_t inode = 0;
};
Looked Look(const std::string& path) {
  struct stat st;
  Looked looked;
  if (lstat(path.c_str(), &st) == 0) looked = {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_ino};
  return looked;
}

const std::string earlierBytes = "; the earlier file\r\nTEMP=C:\\EARLIER\r\n";

int Save(const std::string& target, const std::string& backup) {
  SaveFile file;
  int error = SaveOpen(file, target, backup);
  if (error == 0) error = SaveWriteLine(file, "TEMP=C:\\NEW");
  if (error == 0) error = SaveCommit(file);
  if (error != 0) SaveAbandon(file);
  return error;
}

} // namespace

TEST(SaveIdentity, OwnerGroupModeAclAndAttributesAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners and a user to save them take root";
  TempTree tree;
  chmod(tree.root.c_str(), 0755);
  const std::string dir = tree.Path("d"), cfg = dir + "/ZORV.CFG", bak = dir + "/ZORV.BAK";
  // An ACL that gives one more user read access; the group's bits are its mask.
  const std::string oneMoreReader =
      Acl({{userObj, 6, noId}, {namedUser, 4, otherUser}, {groupObj, 4, noId}, {mask, 4, noId}, {others, 0, noId}});
  const std::string inheritable =
      Acl({{userObj, 7, noId}, {namedUser, 7, otherUser}, {groupObj, 5, noId}, {mask, 7, noId}, {others, 5, noId}});
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string acl;       // system.posix_acl_access of the file ("" none)
    std::string attribute; // user.origin of the file ("" none)
    bool defaultAcl;       // the directory gives new files an ACL
    bool failAttribute;    // giving the new file an attribute fails
    bool inPlace;          // expected: rewritten in place
  } cases[] = {
      {"ours, our group", saver, saverGroup, 0644, "", "", false, false, false},
      {"ours, a group we are in", saver, memberGroup, 0660, "", "", false, false, false},
      {"ours, a group we are not in", saver, otherGroup, 0640, "", "", false, false, true},
      {"another user's, a group we are in", otherUser, memberGroup, 0664, "", "", false, false, true},
      {"ours, with an ACL", saver, saverGroup, 0640, oneMoreReader, "", false, false, false},
      {"ours, with an ACL, a group we are not in", saver, otherGroup, 0640, oneMoreReader, "", false, false, true},
      {"ours, with an attribute", saver, saverGroup, 0644, "", "by hand", false, false, false},
      {"ours, an attribute that cannot be given", saver, saverGroup, 0644, "", "by hand", false, true, true},
      {"ours, no ACL, in a directory that gives one", saver, saverGroup, 0640, "", "", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(chown(dir.c_str(), saver, saverGroup), 0);
    chmod(dir.c_str(), 0755);
    if (c.defaultAcl) {
      ASSERT_EQ(setxattr(dir.c_str(), "system.posix_acl_default", inheritable.data(), inheritable.size(), 0), 0)
          << std::strerror(errno);
    }
    tree.File("d/ZORV.CFG", earlierBytes);
    removexattr(cfg.c_str(), "system.posix_acl_access"); // none but the case's own
    ASSERT_EQ(chown(cfg.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(cfg.c_str(), c.mode), 0);
    if (!c.acl.empty()) {
      ASSERT_EQ(setxattr(cfg.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0), 0)
          << std::strerror(errno);
    }
    if (!c.attribute.empty()) {
      ASSERT_EQ(setxattr(cfg.c_str(), "user.origin", c.attribute.data(), c.attribute.size(), 0), 0)
          << std::strerror(errno);
    }
    const Looked before = Look(cfg);
    const std::string aclBefore = Attribute(cfg, "system.posix_acl_access");
    fileFaults = FileFaults{};
    fileFaults.failAttributeCopy = c.failAttribute ? 1 : 0;
    int error;
    {
      AsSaver as;
      ASSERT_TRUE(as.switched);
      error = Save(cfg, bak);
    }
    fileFaults = FileFaults{};
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ReadBytes(cfg), "TEMP=C:\\NEW\r\n");
    EXPECT_EQ(ReadBytes(bak), earlierBytes);
    const Looked after = Look(cfg);
    EXPECT_EQ(after.inode == before.inode, c.inPlace);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(Attribute(cfg, "system.posix_acl_access"), aclBefore);
    EXPECT_EQ(Attribute(cfg, "user.origin"), c.attribute);
    // The backup: never more access than the file gave; the group's bits only for the
    // file's own group, and with the ACL, where one was, carried.
    const Looked backup = Look(bak);
    EXPECT_EQ(backup.mode & ~before.mode & 0777, 0u) << std::oct << backup.mode;
    if (backup.group != before.group) { EXPECT_EQ(backup.mode & 070, 0u) << std::oct << backup.mode; }
    if (!aclBefore.empty() && Attribute(bak, "system.posix_acl_access") != aclBefore) {
      EXPECT_EQ(backup.mode & 070, 0u) << std::oct << backup.mode;
    }
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
  }
}

// Root gives the new file any owner and group: the file is replaced, its identity kept.
TEST(SaveIdentity, RootReplacesTheFileOfAnyOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "this is root's case";
  TempTree tree;
  const std::string cfg = tree.Path("ZORV.CFG"), bak = tree.Path("ZORV.BAK");
  tree.File("ZORV.CFG", earlierBytes);
  ASSERT_EQ(chown(cfg.c_str(), otherUser, otherGroup), 0);
  ASSERT_EQ(chmod(cfg.c_str(), 0640), 0);
  const Looked before = Look(cfg);
  fileFaults = FileFaults{};
  ASSERT_EQ(Save(cfg, bak), 0);
  const Looked after = Look(cfg);
  EXPECT_NE(after.inode, before.inode);
  EXPECT_EQ(after.owner, otherUser);
  EXPECT_EQ(after.group, otherGroup);
  EXPECT_EQ(after.mode, 0640u);
  EXPECT_EQ(Look(bak).inode, before.inode); // the earlier file itself is the backup
}

// Another program (the owner, or root) changes who may read the file during the save: the
// result carries the group, mode and attributes the file has at the swap, whenever they came;
// an owner that a new file of the saver's cannot have is refused with nothing written (the
// swap undone where it came just before it), and the next save rewrites the file in place,
// keeping that owner.
namespace identityChange {
std::string cfg, bak;
SaveStep at = stepNone;
enum What { group, mode, attribute, owner } what = group;
void Change(SaveStep step) {
  if (step != at) return;
  at = stepNone;
  // Just after the swap, the file that came out: the backup is a second name of it.
  const std::string& path = step == stepReplaced ? bak : cfg;
  uid_t saverNow = geteuid();
  if (seteuid(0) != 0) std::abort(); // as the other program
  int done = what == group       ? chown(path.c_str(), uid_t(-1), memberGroup)
             : what == mode      ? chmod(path.c_str(), 0600)
             : what == attribute ? setxattr(path.c_str(), "user.origin", "meanwhile", 9, 0)
                                 : chown(path.c_str(), otherUser, uid_t(-1));
  if (seteuid(saverNow) != 0 || done != 0) std::abort();
}
} // namespace identityChange

TEST(SaveIdentity, AChangeDuringTheSaveIsCarried) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners and a user to save them take root";
  TempTree tree;
  chmod(tree.root.c_str(), 0755);
  const std::string dir = tree.Path("d");
  identityChange::cfg = dir + "/ZORV.CFG";
  identityChange::bak = dir + "/ZORV.BAK";
  const std::string& cfg = identityChange::cfg;
  using identityChange::What;
  const struct {
    const char* what;
    What change;
    SaveStep at;
  } cases[] = {
      {"a group we are in, after the check", identityChange::group, stepChecked},
      {"a narrower mode, while the new file is written", identityChange::mode, stepNewWritten},
      {"an attribute, just before the swap", identityChange::attribute, stepSwapDue},
      {"a narrower mode, of the file the swap took out", identityChange::mode, stepReplaced},
      {"another owner, after the check", identityChange::owner, stepChecked},
      {"another owner, of the file the swap took out", identityChange::owner, stepReplaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(chown(dir.c_str(), saver, saverGroup), 0);
    tree.File("d/ZORV.CFG", earlierBytes);
    ASSERT_EQ(chown(cfg.c_str(), saver, saverGroup), 0);
    ASSERT_EQ(chmod(cfg.c_str(), 0660), 0); // the group may write: the saver too, once it is not the owner
    identityChange::what = c.change;
    identityChange::at = c.at;
    fileFaults = FileFaults{};
    fileFaults.atStep = identityChange::Change;
    int first, second = -1;
    {
      AsSaver as;
      ASSERT_TRUE(as.switched);
      first = Save(cfg, identityChange::bak);
      fileFaults.atStep = nullptr;
      if (first != 0) second = Save(cfg, identityChange::bak);
    }
    fileFaults = FileFaults{};
    const Looked after = Look(cfg);
    if (c.change == identityChange::owner) {
      EXPECT_EQ(first, dosAccessDenied) << "a new file of the saver's cannot have another owner";
      EXPECT_EQ(second, 0);
      EXPECT_EQ(after.owner, otherUser);
    } else {
      EXPECT_EQ(first, 0);
      EXPECT_EQ(after.owner, saver);
    }
    EXPECT_EQ(ReadBytes(cfg), "TEMP=C:\\NEW\r\n");
    EXPECT_EQ(ReadBytes(identityChange::bak), earlierBytes);
    EXPECT_EQ(after.group, c.change == identityChange::group ? memberGroup : saverGroup);
    EXPECT_EQ(after.mode, c.change == identityChange::mode ? 0600u : 0660u);
    EXPECT_EQ(Attribute(cfg, "user.origin"), c.change == identityChange::attribute ? "meanwhile" : "");
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
  }
}
