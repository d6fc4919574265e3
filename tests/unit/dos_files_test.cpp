#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "platform/file_faults.h"
#include "platform/scripted_host.h"
#include "temp_tree.h"
#include "text_file_lines.h"

using namespace std::string_literals;

namespace {

struct DosFiles : ::testing::Test {
  TempTree tree;
  void SetUp() override {
    pendingIoStatus = 0;
    fileFaults = FileFaults{};
    DosClearDrives();
  }
  void TearDown() override {
    pendingIoStatus = 0;
    fileFaults = FileFaults{};
    DosClearDrives();
  }
};

std::vector<std::string> ReadAllLines(const std::string& path, int& status) {
  TextFile file;
  std::vector<std::string> lines = ReadLinesOf(file, path);
  status = IOResult();
  return lines;
}

bool RunningAsRoot() { return geteuid() == 0; }

} // namespace

// A drive letter is one of the 52 ASCII letters, then a colon: the bytes beside the letters'
// ranges and those above 127 are none (the map's, the autoexec's and the command line's test).
TEST(DosPaths, ADriveLetterIsAnAsciiLetterAndAColon) {
  for (const char* yes : {"C:", "c:\\ZORV", "A:", "z:x"}) EXPECT_TRUE(HasDriveLetter(yes)) << yes;
  for (const char* no : {"", "C", ":", "@:", "[:", "`:", "{:", "\xC3:", "CC:", "\\:"}) EXPECT_FALSE(HasDriveLetter(no)) << no;
}

TEST(DosTime, FromTheHostClock) {
  UseScriptedHost();
  ScriptSetTime(13, 45, 7, 899);
  uint8_t h = 0, m = 0, s = 0, hs = 0;
  DosGetTime(h, m, s, hs);
  EXPECT_EQ(std::vector<int>({h, m, s, hs}), std::vector<int>({13, 45, 7, 89}));
}

TEST_F(DosFiles, MapPathAndChangeDirectory) {
  tree.Dir("Mods/Deep");
  tree.File("Mods/Tune.mod", "x");
  tree.Enter();
  struct Case { std::string in; int error; std::string mapped; };
  const Case cases[] = {
      {"MODS\\deep", 0, "Mods/Deep"},
      {"mods/TUNE.MOD", 0, "Mods/Tune.mod"},
      {"mods\\new.cfg", 0, "Mods/new.cfg"},   // a missing last part is kept as spelt
      {"Missing\\new.cfg", dosPathNotFound, ""},
      {"Mods\\Tune.mod\\x", dosPathNotFound, ""},
      {"C:\\MODS", dosInvalidDrive, ""},
      {"c:", dosInvalidDrive, ""},
      {"", dosPathNotFound, ""},
  };
  for (const Case& c : cases) {
    std::string mapped;
    EXPECT_EQ(DosMapPath(c.in, mapped), c.error) << c.in;
    if (c.error == 0) {
      EXPECT_EQ(mapped, c.mapped) << c.in;
    }
  }
  std::string mapped;
  EXPECT_EQ(DosMapPath("\\" + tree.root.substr(1) + "\\MODS", mapped), 0);
  EXPECT_EQ(mapped, tree.Path("Mods"));

  // The first failure stays pending and blocks later changes until it is read.
  DosChangeDirectory("MODS\\DEEP");
  EXPECT_EQ(Cwd(), tree.Path("Mods/Deep"));
  DosChangeDirectory("..\\..");
  EXPECT_EQ(Cwd(), tree.root);
  DosChangeDirectory("C:\\MODS");
  DosChangeDirectory("Missing");
  DosChangeDirectory("Mods");
  EXPECT_EQ(Cwd(), tree.root);
  EXPECT_EQ(IOResult(), dosInvalidDrive);
  EXPECT_EQ(IOResult(), 0);
  DosChangeDirectory("Mods\\Tune.mod");
  EXPECT_EQ(IOResult(), dosPathNotFound);
  DosChangeDirectory("mods");
  EXPECT_EQ(Cwd(), tree.Path("Mods"));

  EXPECT_EQ(DosRestoreDirectory(tree.Path("Missing")), dosPathNotFound);
  EXPECT_EQ(pendingIoStatus, 0);
  EXPECT_EQ(DosRestoreDirectory(tree.root), 0);
  EXPECT_EQ(DosCurrentDirectory(), tree.root);
}

// A drive letter stands for a host directory; a path on a drive never leaves its root, and
// each drive keeps its own current directory.
TEST_F(DosFiles, DrivesMapLettersToHostDirectories) {
  tree.Dir("dos/Mods/Deep");
  tree.Dir("dos/zorv");
  tree.Dir("dos/Util");
  tree.File("dos/Util/Arj.exe", "x");
  tree.Dir("cd/Data");
  tree.Dir("elsewhere");
  ASSERT_TRUE(DosMountDrive('c', tree.Path("dos")));
  ASSERT_TRUE(DosMountDrive('D', tree.Path("cd")));
  EXPECT_FALSE(DosMountDrive('E', tree.Path("missing")));
  EXPECT_FALSE(DosMountDrive('F', tree.Path("dos/Util/Arj.exe")));
  tree.Enter("dos/zorv");
  DosFollowCurrentDirectory();
  EXPECT_EQ(dosCurrentDrive, 'C');
  EXPECT_EQ(DosDirectoryName('C'), "C:\\ZORV");
  EXPECT_EQ(DosDirectoryName('D'), "D:\\");
  struct Case { std::string in; int error; std::string mapped; };
  const Case cases[] = {
      {"C:\\MODS\\deep", 0, "dos/Mods/Deep"},
      {"c:/util/ARJ.EXE", 0, "dos/Util/Arj.exe"},
      {"\\MODS", 0, "dos/Mods"},          // rooted at the current drive's root
      {"..\\mods", 0, "dos/Mods"},        // from the current directory, C:\ZORV
      {"C:..\\UTIL", 0, "dos/Util"},
      {"C:", 0, "dos/zorv"},               // the drive's current directory
      {"C:\\", 0, "dos"},
      {"d:data", 0, "cd/Data"},            // D: is at its root
      {"C:\\MODS\\new.cfg", 0, "dos/Mods/new.cfg"},
      {"\\..", dosPathNotFound, ""},       // never above the root
      {"..\\..\\Mods", dosPathNotFound, ""},
      {"C:\\Util\\Arj.exe\\x", dosPathNotFound, ""},
      {"E:\\", dosInvalidDrive, ""},
      {tree.Path("elsewhere"), 0, "elsewhere"}, // a host path stays one
  };
  for (const Case& c : cases) {
    std::string mapped;
    EXPECT_EQ(DosMapPath(c.in, mapped), c.error) << c.in;
    if (c.error == 0) {
      EXPECT_EQ(mapped, tree.Path(c.mapped)) << c.in;
    }
  }
  std::string lookedAt;
  EXPECT_EQ(DosMapPath("C:\\NOPE\\X.EXE", lookedAt), dosPathNotFound);
  EXPECT_EQ(lookedAt, tree.Path("dos/NOPE/X.EXE")) << "where it was looked for, as spelt";
  struct Exists { std::string path; bool expected; };
  const Exists exists[] = {
      {"C:\\UTIL\\ARJ.EXE", true}, {"C:\\MODS\\NUL", true}, {"C:NUL", true},
      {"D:\\NUL", true},           {"\\UTIL\\*.EXE", true},   {"C:\\UTIL", false},
      {"E:\\NUL", false},          {"C:\\NOPE\\NUL", false},
  };
  for (const Exists& e : exists) EXPECT_EQ(DosFindFirstFile(e.path), e.expected) << e.path;
  EXPECT_EQ(DosPathDrive("d:x"), 'D');
  EXPECT_EQ(DosPathDrive("\\x"), 'C');
  EXPECT_EQ(DosPathDrive("/x"), 0);

  DosChangeDirectory("D:\\DATA");
  EXPECT_EQ(Cwd(), tree.Path("cd/Data"));
  EXPECT_EQ(dosCurrentDrive, 'D');
  DosChangeDirectory("C:");
  EXPECT_EQ(Cwd(), tree.Path("dos/zorv")) << "C: kept its own current directory";
  DosChangeDirectory("d:");
  EXPECT_EQ(Cwd(), tree.Path("cd/Data"));
  DosChangeDirectory("\\");
  EXPECT_EQ(Cwd(), tree.Path("cd"));
  EXPECT_EQ(IOResult(), 0);
  DosChangeDirectory("E:");
  EXPECT_EQ(IOResult(), dosInvalidDrive);
  DosChangeDirectory("..");
  EXPECT_EQ(IOResult(), dosPathNotFound);
  EXPECT_EQ(Cwd(), tree.Path("cd"));

  // Back to a host directory: the current drive follows it, or there is none.
  EXPECT_EQ(DosRestoreDirectory(tree.Path("elsewhere")), 0);
  EXPECT_EQ(dosCurrentDrive, 0);
  EXPECT_EQ(DosRestoreDirectory(tree.Path("dos/Mods/Deep")), 0);
  EXPECT_EQ(dosCurrentDrive, 'C');
  EXPECT_EQ(DosDirectoryName('C'), "C:\\MODS\\DEEP");
}

TEST_F(DosFiles, FileSearch) {
  const std::string t = tree.root;
  const std::string longName(100, 'd');
  tree.Dir("cur/sub");
  tree.File("cur/LOCAL.TXT", "");
  tree.File("cur/sub/ZORV.FMT", "");
  tree.Dir("a");
  tree.File("a/zorv.cfg", "");
  tree.Dir("b");
  tree.File("b/ZORV.CFG", "");
  tree.File("b/LOCAL.TXT", "");
  tree.Dir("c/ZORV.CFG");
  tree.Dir("e");
  tree.File("e/ZORV.CFG", "");
  tree.File("e/zorv.cfg", "");
  tree.Dir("f");
  ASSERT_EQ(mkfifo(tree.Path("f/ZORV.CFG").c_str(), 0644), 0);
  ASSERT_EQ(symlink("b", tree.Path("link").c_str()), 0);
  tree.Dir(longName);
  tree.File(longName + "/ZORV.CFG", "");
  tree.Enter("cur");
  struct Case { std::string name, pathList, expected; };
  const Case cases[] = {
      {"LOCAL.TXT", t + "/b", t + "/cur/LOCAL.TXT"},      // the current directory first
      {"ZORV.CFG", t + "/b", t + "/b/ZORV.CFG"},
      {"ZORV.CFG", t + "/b/", t + "/b/ZORV.CFG"},
      {"ZORV.CFG", t + "/c:" + t + "/f:" + t + "/b", t + "/b/ZORV.CFG"}, // directory, FIFO
      {"ZORV.CFG", t + "/a:" + t + "/b", t + "/a/zorv.cfg"},
      {"zorv.cfg", t + "/e", t + "/e/zorv.cfg"},          // exact spelling wins
      {"ZORV.CFG", t + "/e", t + "/e/ZORV.CFG"},
      {"ZORV.FMT", "sub", t + "/cur/sub/ZORV.FMT"},
      {"ZORV.FMT", "../cur/./sub/", t + "/cur/sub/ZORV.FMT"},
      {"ZORV.CFG", "::" + t + "/missing::" + t + "/b:", t + "/b/ZORV.CFG"},
      {"ZORV.CFG", t + "/link", t + "/link/ZORV.CFG"},    // links are not resolved
      {"ZORV.CFG", t + "/" + longName, t + "/" + longName + "/ZORV.CFG"},
      {"ZORV.CFG", "", ""},
      {"NOPE", t + "/a:" + t + "/b", ""},
      {"", t + "/a", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosFileSearch(c.name, c.pathList), c.expected) << c.name << " in " << c.pathList;
  }
}

TEST_F(DosFiles, ReadLines) {
  struct Case { std::string bytes; std::vector<std::string> lines; };
  const std::string x300(300, 'x'), x255(255, 'x');
  const Case cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\n\rB", {"A", "", "B"}},
      {"A\x1A" "B\r\n", {"A"}},
      {"A\r\n\x1A" "B", {"A"}},
      {"\x1A", {}},
      {"", {}},
      {"A", {"A"}},
      {"A\r", {"A"}},
      {x300 + "\r\nB", {x255, "B"}},
      {x300 + "\nB", {x255, "B"}},
      {x300 + "\x1A" "B", {x255}},   // Ctrl-Z ends the file also in the cut-off part
      {"A\0B\r\n"s, {"A\0B"s}},
  };
  for (const Case& c : cases) {
    tree.File("f.txt", c.bytes);
    int status = -1;
    EXPECT_EQ(ReadAllLines(tree.Path("f.txt"), status), c.lines) << c.bytes;
    EXPECT_EQ(status, 0);
  }
}

TEST_F(DosFiles, LongLinesStayBounded) {
  std::string bytes;
  for (int i = 0; i < 2; ++i) bytes += std::string(1 << 20, static_cast<char>('a' + i)) + "\r\n";
  bytes += "END";
  tree.File("big.txt", bytes);
  int status = -1;
  std::vector<std::string> lines = ReadAllLines(tree.Path("big.txt"), status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], std::string(255, 'b'));
  EXPECT_EQ(lines[2], "END");
}

TEST_F(DosFiles, ReadFailures) {
  tree.Dir("dir");
  ASSERT_EQ(mkfifo(tree.Path("pipe").c_str(), 0644), 0);
  tree.File("locked", "secret");
  chmod(tree.Path("locked").c_str(), 0);
  struct Case { std::string path; int status; bool needsNonRoot; };
  const Case cases[] = {
      {tree.Path("missing.cfg"), dosFileNotFound, false},
      {tree.Path("nodir/x.cfg"), dosPathNotFound, false},
      {tree.Path("dir"), dosAccessDenied, false},
      {tree.Path("pipe"), dosAccessDenied, false}, // must not wait for a writer
      {"", dosFileNotFound, false},
      {tree.Path("locked"), dosAccessDenied, true},
  };
  for (const Case& c : cases) {
    if (c.needsNonRoot && RunningAsRoot()) continue;
    int status = -1;
    EXPECT_TRUE(ReadAllLines(c.path, status).empty()) << c.path;
    EXPECT_EQ(status, c.status) << c.path; // the close of the unopened file does not hide it
  }

  TextFile never;
  TextClose(never);
  EXPECT_EQ(IOResult(), dosFileNotOpen);

  // While a failure is pending, opening does nothing.
  tree.File("good.txt", "A\r\n");
  TextFile file;
  TextOpenRead(file, tree.Path("missing.cfg"));
  TextOpenRead(file, tree.Path("good.txt"));
  EXPECT_FALSE(file.open);
  EXPECT_TRUE(TextEof(file));
  EXPECT_EQ(IOResult(), dosFileNotFound);
}

TEST_F(DosFiles, ReadErrorEndsReading) {
  // Reading this process's memory file from offset 0 fails with EIO.
  struct stat st;
  if (stat("/proc/self/mem", &st) != 0 || !S_ISREG(st.st_mode)) GTEST_SKIP();
  TextFile file;
  TextOpenRead(file, "/proc/self/mem");
  if (!file.open) GTEST_SKIP();
  std::string line = "junk";
  TextReadLine(file, line);
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(TextEof(file));
  TextClose(file);
  EXPECT_EQ(IOResult(), dosDiskReadError);
}

// ---- Saving

namespace {

const std::string oldBytes = "TEMP=C:\\OLD\r\n; a comment written by hand\r\n";
const std::string olderBackup = "an older backup\r\n";

// Writes lines numbered 1..count through a save; returns the first error.
int SaveLines(const std::string& target, const std::string& backup, int count) {
  SaveFile file;
  int error = SaveOpen(file, target, backup);
  for (int i = 1; error == 0 && i <= count; ++i) {
    error = SaveWriteLine(file, "LINE=" + std::to_string(i) + std::string(60, '.'));
  }
  if (error == 0) error = SaveCommit(file);
  if (error != 0) SaveAbandon(file);
  return error;
}

std::string ExpectedBytes(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += "LINE=" + std::to_string(i) + std::string(60, '.') + "\r\n";
  return bytes;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST_F(DosFiles, SaveNewAndReplaced) {
  const std::string cfg = tree.Path("ZORV.CFG"), bak = tree.Path("ZORV.BAK");
  ASSERT_EQ(SaveLines(cfg, bak, 3), 0);
  EXPECT_EQ(ReadBytes(cfg), ExpectedBytes(3));
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.CFG"})); // no backup of nothing
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(ModeOf(cfg), 0666 & ~mask);

  tree.File("ZORV.CFG", oldBytes);
  tree.File("ZORV.BAK", olderBackup);
  chmod(cfg.c_str(), 0640);
  ASSERT_EQ(SaveLines(cfg, bak, 200), 0); // several buffered writes
  EXPECT_EQ(ReadBytes(cfg), ExpectedBytes(200));
  EXPECT_EQ(ReadBytes(bak), oldBytes);
  EXPECT_EQ(ModeOf(cfg), 0640u);
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));

  // The backup is a copy of the bytes, not the same file as the next save's target.
  ASSERT_EQ(SaveLines(cfg, bak, 1), 0);
  EXPECT_EQ(ReadBytes(bak), ExpectedBytes(200));
  ASSERT_EQ(SaveLines(cfg, "", 2), 0);
  EXPECT_EQ(ReadBytes(bak), ExpectedBytes(200));
  EXPECT_EQ(ReadBytes(cfg), ExpectedBytes(2));

  // A backup that is another link of the target still ends up holding the old bytes.
  tree.File("ZORV.CFG", oldBytes);
  std::filesystem::remove(bak);
  ASSERT_EQ(link(cfg.c_str(), bak.c_str()), 0);
  ASSERT_EQ(SaveLines(cfg, bak, 1), 0);
  EXPECT_EQ(ReadBytes(bak), oldBytes);
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
}

TEST_F(DosFiles, SaveFaultsLoseNothing) {
  const std::string cfg = tree.Path("ZORV.CFG"), bak = tree.Path("ZORV.BAK");
  const int lines = 200;
  // A clean save tells how many of each operation there are to fail.
  tree.File("ZORV.CFG", oldBytes);
  ASSERT_EQ(SaveLines(cfg, bak, lines), 0);
  const FileFaults clean = fileFaults;
  ASSERT_GT(clean.writes, 1);
  struct Kind { const char* name; int FileFaults::*failAt; int count; };
  const Kind kinds[] = {
      {"create", &FileFaults::failCreate, clean.creates},
      {"write", &FileFaults::failWrite, clean.writes},
      {"flush", &FileFaults::failFlush, clean.flushes},
      {"close", &FileFaults::failClose, clean.closes},
      {"rename", &FileFaults::failRename, clean.renames},
  };
  for (const Kind& kind : kinds) {
    for (int n = 1; n <= kind.count; ++n) {
      // New files each time: after a failed rename the backup may be another link of the target.
      std::filesystem::remove(cfg);
      std::filesystem::remove(bak);
      tree.File("ZORV.CFG", oldBytes);
      tree.File("ZORV.BAK", olderBackup);
      fileFaults = FileFaults{};
      fileFaults.*kind.failAt = n;
      EXPECT_EQ(SaveLines(cfg, bak, lines), dosDiskWriteError) << kind.name << " " << n;
      EXPECT_EQ(ReadBytes(cfg), oldBytes) << kind.name << " " << n;
      std::string backup = ReadBytes(bak);
      EXPECT_TRUE(backup == olderBackup || backup == oldBytes) << kind.name << " " << n;
      EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}))
          << kind.name << " " << n;
    }
  }
  tree.File("ZORV.CFG", oldBytes);
  fileFaults = FileFaults{};
  fileFaults.diskFull = true;
  EXPECT_EQ(SaveLines(cfg, bak, lines), dosDiskWriteError);
  EXPECT_EQ(ReadBytes(cfg), oldBytes);
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG"}));
}

TEST_F(DosFiles, SaveRefusals) {
  tree.File("ro.cfg", oldBytes);
  chmod(tree.Path("ro.cfg").c_str(), 0444);
  ASSERT_EQ(symlink("ro.cfg", tree.Path("ro-link.cfg").c_str()), 0);
  tree.Dir("adir");
  struct Case { std::string target; int error; };
  const Case cases[] = {
      {tree.Path("ro.cfg"), dosAccessDenied},      // held even for root
      {tree.Path("ro-link.cfg"), dosAccessDenied},
      {tree.Path("adir"), dosAccessDenied},
      {tree.Path("nodir/ZORV.CFG"), dosPathNotFound},
      {"", dosPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaveLines(c.target, tree.Path("ZORV.BAK"), 2), c.error) << c.target;
  }
  EXPECT_EQ(ReadBytes(tree.Path("ro.cfg")), oldBytes);
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"adir", "ro-link.cfg", "ro.cfg"}));
  SaveFile never;
  EXPECT_EQ(SaveWriteLine(never, "x"), dosFileNotOpen);
  EXPECT_EQ(SaveCommit(never), dosFileNotOpen);
}

TEST_F(DosFiles, SaveThroughSymlink) {
  tree.Dir("real");
  tree.File("real/ZORV.CFG", oldBytes);
  ASSERT_EQ(symlink("real/ZORV.CFG", tree.Path("ZORV.CFG").c_str()), 0);
  ASSERT_EQ(SaveLines(tree.Path("ZORV.CFG"), tree.Path("ZORV.BAK"), 2), 0);
  struct stat st;
  ASSERT_EQ(lstat(tree.Path("ZORV.CFG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(tree.Path("real/ZORV.CFG")), ExpectedBytes(2));
  EXPECT_EQ(ReadBytes(tree.Path("ZORV.BAK")), oldBytes);
  EXPECT_EQ(Entries(tree.Path("real")), (std::set<std::string>{"ZORV.CFG"}));
}

TEST_F(DosFiles, SaveInPlaceWhereNoNewFileMayBeMade) {
  const std::string cfg = tree.Path("ZORV.CFG"), bak = tree.Path("ZORV.BAK");
  struct stat before, after;
  // The directory refuses the new file: the target itself is written, the backup first.
  tree.File("ZORV.CFG", oldBytes);
  ASSERT_EQ(stat(cfg.c_str(), &before), 0);
  fileFaults.failCreate = 1;
  fileFaults.createErrno = EACCES;
  ASSERT_EQ(SaveLines(cfg, bak, 2), 0);
  ASSERT_EQ(stat(cfg.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(cfg), ExpectedBytes(2));
  EXPECT_EQ(ReadBytes(bak), oldBytes);

  // A backup that cannot be made stops the save before the target is touched.
  tree.File("ZORV.CFG", oldBytes);
  fileFaults = FileFaults{};
  fileFaults.failCreate = 1;
  fileFaults.createErrno = EACCES;
  EXPECT_EQ(SaveLines(cfg, tree.Path("nodir/ZORV.BAK"), 2), dosPathNotFound);
  EXPECT_EQ(ReadBytes(cfg), oldBytes);

  // A really closed directory, with the file in it the user's own; root creates files there
  // anyway, so root tries it as nobody.
  fileFaults = FileFaults{};
  tree.Dir("closed");
  tree.File("closed/ZORV.CFG", oldBytes);
  if (RunningAsRoot()) {
    ASSERT_EQ(chmod(tree.root.c_str(), 0755), 0);
    ASSERT_EQ(chown(tree.Path("closed").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(tree.Path("closed/ZORV.CFG").c_str(), 65534, 65534), 0);
  }
  chmod(tree.Path("closed").c_str(), 0555);
  int saved = -1;
  {
    AsNobody nobody;
    int probe = open(tree.Path("closed/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (probe >= 0) {
      close(probe);
      GTEST_SKIP() << "this user may create files in a read-only directory";
    }
    // With no backup to keep the earlier bytes in first, the rewrite is refused.
    saved = SaveLines(tree.Path("closed/ZORV.CFG"), "", 2);
  }
  EXPECT_EQ(saved, dosAccessDenied);
  EXPECT_EQ(ReadBytes(tree.Path("closed/ZORV.CFG")), oldBytes);
  EXPECT_EQ(Entries(tree.Path("closed")), (std::set<std::string>{"ZORV.CFG"}));
}

namespace {
bool TermBlocked() {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, SIGTERM) == 1;
}
} // namespace

// A signal that ends the program waits until the save is done or abandoned, so it never
// leaves the new file behind.
TEST_F(DosFiles, EndSignalsWaitForTheSave) {
  const std::string cfg = tree.Path("ZORV.CFG");
  for (bool commit : {true, false}) {
    SaveFile file;
    ASSERT_EQ(SaveOpen(file, cfg, ""), 0);
    EXPECT_TRUE(TermBlocked());
    ASSERT_EQ(SaveWriteLine(file, "line"), 0);
    if (commit)
      EXPECT_EQ(SaveCommit(file), 0);
    else
      SaveAbandon(file);
    EXPECT_FALSE(TermBlocked());
  }
  fileFaults = FileFaults{}; // the saves above counted their creates
  fileFaults.failCreate = 1;
  SaveFile failed;
  EXPECT_NE(SaveOpen(failed, cfg, ""), 0);
  EXPECT_FALSE(TermBlocked());
}
