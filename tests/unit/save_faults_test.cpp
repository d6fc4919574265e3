// Nothing lost: the whole program on the scripted host, saving through the main menu while
// the file layer fails underneath (every create, write, flush, close and rename in turn, and
// a full disk), the start directory vanishing, and files that are huge, random, all NUL, of
// endless lines, or not files at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "key_script.h"
#include "temp_tree.h"
#include "platform/dos.h"
#include "platform/file_faults.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/save_steps.h"
#include "platform/scripted_host.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/startup.h"
#include "tui/text_screen.h"
#include "tui/windows.h"

namespace fs = std::filesystem;

namespace {
const char* const formatsText =
    "[Amiga Module]\r\nFORMAT=MOD\r\nMASK=M\r\n[Scream Tracker 3]\r\nFORMAT=S3M\r\nMASK=S\r\n"
    "[Extended Module]\r\nFORMAT=XM\r\nMASK=X\r\n";

// A file written by hand, with comments and an unknown key, long enough (fifty players) to
// take several writes to save.
std::string EarlierConfig() {
  std::string c = "; kept by hand - the editor drops this comment\r\nTEMP=C:\\TMP\r\n"
                  "RIPPER_DEVICE=SoundBlaster\r\nRIPPER_PORT=$220\r\nRIPPER_IRQ=7\r\n";
  for (int k = 1; k <= 50; ++k)
    c += "[Player number " + std::to_string(k) + "]\r\nOPTIONS=-q -v -x %S\r\nFILEMASK=MSX\r\n"
         "PLAYER=C:\\PLAYERS\\PLAYER" + std::to_string(k) + ".EXE\r\nLISTFILE=TRUE\r\n";
  return c;
}
const std::string olderBackup = "; an older backup\r\n";

// A new file each time: after a failed rename the backup may be another link of the target.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::error_code ignored;
  fs::remove(path, ignored);
  std::ofstream(path, std::ios::binary) << bytes;
}
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// What the screen showed in the error box's row at each wait for a key.
std::vector<std::string> boxRows;
void NoteErrorBox() {
  std::string row = ScreenRowText(13);
  if (row.find("Error reading") != std::string::npos) boxRows.push_back(row);
}

struct NothingLost : ::testing::Test {
  TempTree tree;
  EmptyPathVariable emptyPath;
  fs::path root{tree.root};

  void SetUp() override { tree.Enter(); }
  void TearDown() override { fileFaults = FileFaults{}; }

  // The whole program from toolkit initialisation to its end; the faults are set after the
  // reset, so they apply to this run.
  ProgramEnd Run(const std::string& keys, const FileFaults& faults = FileFaults{},
                 void (*hook)() = NoteErrorBox) {
    fs::current_path(root);
    ResetPc();
    UseScriptedHost();
    ResetProgramState();
    fileFaults = faults;
    boxRows.clear();
    ScriptKeys(keys);
    return RunProgramToItsEnd(hook);
  }
};

// The Ripper page: "g" picks GUS, Enter moves on to the port, LF closes the page; 5 saves and
// leaves.
const std::string editAndSave = "3g\r\n5";

TEST_F(NothingLost, EveryInjectedSaveFaultLeavesTheEarlierFile) {
  const std::string earlier = EarlierConfig();
  auto prepare = [&] {
    WriteAll(root / "ZORV.FMT", formatsText);
    WriteAll(root / "ZORV.CFG", earlier);
    WriteAll(root / "ZORV.BAK", olderBackup);
  };
  const std::set<std::string> files = {"ZORV.BAK", "ZORV.CFG", "ZORV.FMT"};

  // A clean save tells how many operations of each kind there are to fail.
  prepare();
  ProgramEnd clean = Run(editAndSave);
  ASSERT_EQ(clean.exitCode, 0) << clean.message;
  const FileFaults counted = fileFaults;
  ASSERT_GT(counted.writes, 1);
  ASSERT_NE(ReadBytes(root / "ZORV.CFG"), earlier);
  EXPECT_EQ(ReadBytes(root / "ZORV.BAK"), earlier);

  struct Kind {
    const char* name;
    int FileFaults::*failAt;
    int count;
    int createErrno;
    int dosError;
  };
  const Kind kinds[] = {
      {"create", &FileFaults::failCreate, counted.creates, EIO, dosDiskWriteError},
      {"create, no space", &FileFaults::failCreate, counted.creates, ENOSPC, dosDiskWriteError},
      {"create, read-only file system", &FileFaults::failCreate, counted.creates, EROFS, dosAccessDenied},
      {"create, too many files", &FileFaults::failCreate, counted.creates, EMFILE, dosTooManyOpenFiles},
      {"write", &FileFaults::failWrite, counted.writes, EIO, dosDiskWriteError},
      {"flush", &FileFaults::failFlush, counted.flushes, EIO, dosDiskWriteError},
      {"close", &FileFaults::failClose, counted.closes, EIO, dosDiskWriteError},
      {"rename", &FileFaults::failRename, counted.renames, EIO, dosDiskWriteError},
  };
  int injected = 0;
  for (const Kind& kind : kinds) {
    for (int n = 1; n <= kind.count; ++n) {
      SCOPED_TRACE(std::string(kind.name) + " #" + std::to_string(n));
      prepare();
      FileFaults faults;
      faults.*kind.failAt = n;
      faults.createErrno = kind.createErrno;
      ProgramEnd end = Run(editAndSave, faults);
      ++injected;
      EXPECT_EQ(end.exitCode, kind.dosError) << end.message;
      EXPECT_EQ(end.message.rfind("Runtime error " + std::to_string(kind.dosError) + ": ", 0), 0u)
          << end.message;
      EXPECT_EQ(ReadBytes(root / "ZORV.CFG"), earlier);
      std::string backup = ReadBytes(root / "ZORV.BAK");
      EXPECT_TRUE(backup == olderBackup || backup == earlier);
      EXPECT_EQ(Names(root), files);
    }
  }
  prepare();
  FileFaults full;
  full.diskFull = true;
  ProgramEnd end = Run(editAndSave, full);
  ++injected;
  EXPECT_EQ(end.exitCode, dosDiskWriteError) << end.message;
  EXPECT_EQ(ReadBytes(root / "ZORV.CFG"), earlier);
  EXPECT_EQ(Names(root), files);

  // A fault past the last operation of its kind changes nothing: the save goes through.
  prepare();
  FileFaults late;
  late.failWrite = counted.writes + 1;
  EXPECT_EQ(Run(editAndSave, late).exitCode, 0);
  EXPECT_EQ(ReadBytes(root / "ZORV.BAK"), earlier);
  RecordProperty("faultsInjected", injected);
  std::printf("[ NOTE     ] %d save faults injected; the earlier ZORV.CFG survived every one\n", injected);
}

std::string Repeat(const std::string& unit, size_t bytes);

// The two reasons for a save in place: the directory takes no new file (as DOS saved), or a
// new file cannot have the target's owner (the file keeps its identity).
FileFaults InPlace(bool closedDirectory) {
  FileFaults faults;
  if (closedDirectory) {
    faults.failCreate = 1;
    faults.createErrno = EACCES;
  } else {
    faults.ownerNotCarried = true;
  }
  return faults;
}

TEST_F(NothingLost, FailedSaveInPlaceLeavesTheEarlierFile) {
  // The target is written in place after its backup. A failure before the first byte leaves
  // it whole; one after that puts the earlier bytes back, and they are in the backup as well.
  const std::string earlier = EarlierConfig();
  struct Case {
    const char* what;
    int FileFaults::*failAt;
    bool diskFull;
    int dosError;
    bool touched; // the failure comes after the target's rewrite began
    int nth = 1;
  } cases[] = {
      {"backup write", &FileFaults::failWrite, false, dosDiskWriteError, false},
      {"disk full", nullptr, true, dosDiskWriteError, false},
      {"flush of the backup", &FileFaults::failFlush, false, dosDiskWriteError, false},
      {"close of the backup", &FileFaults::failClose, false, dosDiskWriteError, false},
      // The backup's copy takes one write, one flush and one close; the target's come next.
      {"target write", &FileFaults::failWrite, false, dosDiskWriteError, false, 2},
      {"target flush", &FileFaults::failFlush, false, dosDiskWriteError, true, 2},
      {"target close", &FileFaults::failClose, false, dosDiskWriteError, true, 2},
  };
  int injected = 0;
  for (bool closedDirectory : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (closedDirectory ? ", the directory closed" : ", keeping the owner"));
      ++injected;
      WriteAll(root / "ZORV.FMT", formatsText);
      WriteAll(root / "ZORV.CFG", earlier);
      fs::remove(root / "ZORV.BAK");
      FileFaults faults = InPlace(closedDirectory);
      if (c.failAt) faults.*c.failAt = c.nth;
      faults.diskFull = c.diskFull;
      ProgramEnd end = Run(editAndSave, faults);
      EXPECT_EQ(end.exitCode, c.dosError) << end.message;
      EXPECT_EQ(ReadBytes(root / "ZORV.CFG"), earlier);
      if (c.touched) {
        EXPECT_EQ(ReadBytes(root / "ZORV.BAK"), earlier);
        EXPECT_NE(end.message.find("put back"), std::string::npos) << end.message;
      }
      for (const std::string& name : Names(root))
        EXPECT_TRUE(name == "ZORV.CFG" || name == "ZORV.BAK" || name == "ZORV.FMT") << name;
    }
  }
  RecordProperty("faultsInjected", injected);
  std::printf("[ NOTE     ] %d faults injected into saves in place; the earlier bytes survived every one\n", injected);
}

// A failed rewrite in place puts the earlier bytes back from the backup. Should the put-back
// fail as well (a full copy-on-write disk fails every write) or write short, at any of its
// steps, the target is never cut short of what it held: it is cut to the earlier length only
// once every earlier byte is back. The message names the backup as the place of the earlier
// version.
TEST_F(NothingLost, AFailedPutBackNeverShortensTheFile) {
  // Long enough that the copy and the put-back take several writes of 64 KiB.
  const std::string earlier =
      EarlierConfig() + Repeat("; a comment line of no interest, to make the file long\r\n", 200000);
  const size_t blocks = (earlier.size() + 65535) / 65536;
  ASSERT_GE(blocks, 3u);
  const std::string backupPath = (root / "ZORV.BAK").string();
  int injected = 0;
  for (bool closedDirectory : {true, false}) {
    auto prepare = [&] {
      WriteAll(root / "ZORV.FMT", formatsText);
      WriteAll(root / "ZORV.CFG", earlier);
      fs::remove(root / "ZORV.BAK");
    };
    // A clean save in place tells how many writes the backup's copy takes (the target's one
    // write comes next) and how long the new file is.
    prepare();
    ProgramEnd clean = Run(editAndSave, InPlace(closedDirectory));
    ASSERT_EQ(clean.exitCode, 0) << clean.message;
    const int backupWrites = fileFaults.writes - 1;
    const size_t newSize = fs::file_size(root / "ZORV.CFG");
    struct Trigger {
      const char* what;
      int FileFaults::*failAt;
      int nth;
      size_t sizeBefore; // what the target holds when the put-back begins, at least
    } triggers[] = {
        {"the target's write fails", &FileFaults::failWrite, backupWrites + 1, earlier.size()},
        {"the target's cut fails", &FileFaults::failCut, 2, earlier.size()},
        {"the target's flush fails", &FileFaults::failFlush, 2, newSize},
    };
    struct PutBackFault {
      std::string what;
      int FileFaults::*field;
      int nth;
      bool completes;
    };
    std::vector<PutBackFault> putBackFaults = {{"no fault", nullptr, 0, true}};
    for (int k = 1; k <= int(blocks); ++k) {
      putBackFaults.push_back({"write " + std::to_string(k) + " fails", &FileFaults::failPutBackWrite, k, false});
      putBackFaults.push_back({"write " + std::to_string(k) + " short", &FileFaults::shortPutBackWrite, k, true});
    }
    putBackFaults.push_back({"the cut fails", &FileFaults::failPutBackCut, 1, false});
    putBackFaults.push_back({"the flush fails", &FileFaults::failPutBackFlush, 1, false});
    for (const Trigger& trigger : triggers) {
      for (const PutBackFault& fault : putBackFaults) {
        SCOPED_TRACE(std::string(trigger.what) + ", in the put-back " + fault.what +
                     (closedDirectory ? ", the directory closed" : ", keeping the owner"));
        prepare();
        FileFaults faults = InPlace(closedDirectory);
        faults.*trigger.failAt = trigger.nth;
        if (fault.field) faults.*fault.field = fault.nth;
        ProgramEnd end = Run(editAndSave, faults);
        ++injected;
        EXPECT_EQ(end.exitCode, dosDiskWriteError) << end.message;
        EXPECT_EQ(ReadBytes(root / "ZORV.BAK"), earlier);
        EXPECT_NE(end.message.find(backupPath), std::string::npos) << end.message;
        if (fault.completes) {
          EXPECT_EQ(ReadBytes(root / "ZORV.CFG"), earlier);
          EXPECT_NE(end.message.find("put back"), std::string::npos) << end.message;
        } else {
          EXPECT_GE(fs::file_size(root / "ZORV.CFG"), trigger.sizeBefore);
          EXPECT_NE(end.message.find("the earlier version is in " + backupPath), std::string::npos) << end.message;
        }
        EXPECT_EQ(Names(root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG", "ZORV.FMT"}));
      }
    }
  }
  RecordProperty("faultsInjected", injected);
  std::printf("[ NOTE     ] %d faults injected into put-backs; none cut the file short\n", injected);
}

TEST_F(NothingLost, StartDirectoryRemovedWhileRunning) {
  // Escape leaves without saving; 5 finds the directory of the file it read gone, says so in
  // a box and goes back to the menu, every value kept, and Escape then leaves: either way the
  // program cannot get back to where it started, and says so with DOS error 3.
  for (const std::string keys : {"\x1b", "5x\x1b"}) {
    SCOPED_TRACE(keys);
    fs::create_directories(root / "start");
    WriteAll(root / "start" / "ZORV.FMT", formatsText);
    WriteAll(root / "start" / "ZORV.CFG", "TEMP=C:\\TMP\r\n");
    fs::current_path(root / "start");
    ResetPc();
    UseScriptedHost();
    ResetProgramState();
    ScriptKeys(keys);
    static bool boxShown;
    boxShown = false;
    scriptWaitHook = [] {
      if (ScreenRowText(13).find("ZORV.CFG changed on disk: not saved") != std::string::npos) boxShown = true;
      if (!fs::exists(startDirectory)) return;
      fs::current_path("/");
      fs::remove_all(startDirectory);
    };
    int code = -1;
    std::string message;
    try {
      RunProgram();
    } catch (const ProgramEnd& end) {
      code = end.exitCode;
      message = end.message;
    }
    scriptWaitHook = nullptr;
    RunExitHooks();
    EXPECT_EQ(code, dosPathNotFound) << message;
    EXPECT_EQ(message.rfind("Runtime error 3: ", 0), 0u) << message;
    EXPECT_EQ(boxShown, keys != "\x1b");
    EXPECT_EQ(ScriptRemaining(), 0u);
    EXPECT_FALSE(fs::exists(root / "start"));
  }
}

// A read that fails at any point (open, the look at the file, any read, the close) shows the
// error box; a save then refuses to replace the file that was not read whole: the error
// box again, then the run-time error with the read's error number, both files untouched.
// An open that fails for want of descriptors ends the program before the menu.
TEST_F(NothingLost, AFailedReadNeverLeadsToASaveOverTheFile) {
  // Long enough for several reads through the buffer.
  const std::string earlier = EarlierConfig() + std::string(3500000, ';') + "\r\nRIPPER_DMA=3\r\n";
  auto prepare = [&](bool withConfig) {
    WriteAll(root / "ZORV.FMT", formatsText);
    fs::remove(root / "ZORV.CFG");
    if (withConfig) WriteAll(root / "ZORV.CFG", earlier);
    WriteAll(root / "ZORV.BAK", olderBackup);
  };
  // How many of each operation reading ZORV.FMT takes, and reading both.
  prepare(false);
  Run("x\x1b");
  const FileFaults formatsOnly = fileFaults;
  prepare(true);
  Run("\x1b");
  const FileFaults both = fileFaults;
  ASSERT_GE(both.reads - formatsOnly.reads, 4);
  struct Kind {
    const char* name;
    int FileFaults::*failAt;
    int FileFaults::*counted;
    int err;
    int dosError;
  } kinds[] = {
      {"open", &FileFaults::failOpen, &FileFaults::opens, EACCES, dosAccessDenied},
      {"open, out of descriptors", &FileFaults::failOpen, &FileFaults::opens, EMFILE, dosTooManyOpenFiles},
      {"look at the file", &FileFaults::failStat, &FileFaults::stats, EIO, dosDiskReadError},
      {"read", &FileFaults::failRead, &FileFaults::reads, EIO, dosDiskReadError},
      {"close", &FileFaults::failReadClose, &FileFaults::readCloses, EIO, dosDiskReadError},
  };
  int injected = 0;
  for (const Kind& kind : kinds) {
    for (int n = formatsOnly.*kind.counted + 1; n <= both.*kind.counted; ++n) {
      SCOPED_TRACE(std::string(kind.name) + " #" + std::to_string(n));
      prepare(true);
      FileFaults faults;
      faults.*kind.failAt = n;
      faults.readErrno = kind.err;
      // a key for the read's error box, 5 to save, a key for the refusal's box
      ProgramEnd end = Run("x5x", faults, [] {
        std::string row = ScreenRowText(13);
        if (row.find("Error reading") != std::string::npos || row.find("not saved") != std::string::npos)
          if (boxRows.empty() || boxRows.back() != row) boxRows.push_back(row);
      });
      ++injected;
      if (kind.err == EMFILE) {
        // Out of descriptors the file is not read at all: the program stops at once, before
        // anything is edited that could not be saved.
        EXPECT_TRUE(boxRows.empty()) << boxRows.front();
        EXPECT_EQ(end.exitCode, dosTooManyOpenFiles) << end.message;
        EXPECT_EQ(end.message, "Runtime error 4: cannot open " + (root / "ZORV.CFG").string() +
                                   ": out of file descriptors (too many open files)");
        EXPECT_EQ(ReadBytes(root / "ZORV.CFG"), earlier);
        EXPECT_EQ(ReadBytes(root / "ZORV.BAK"), olderBackup);
        continue;
      }
      ASSERT_EQ(boxRows.size(), 2u);
      EXPECT_NE(boxRows[0].find("Error reading ZORV.CFG"), std::string::npos) << boxRows[0];
      EXPECT_NE(boxRows[1].find("not read whole: not saved"), std::string::npos) << boxRows[1];
      EXPECT_EQ(end.exitCode, kind.dosError) << end.message;
      EXPECT_EQ(end.message.rfind("Runtime error " + std::to_string(kind.dosError) + ": ", 0), 0u) << end.message;
      EXPECT_NE(end.message.find("ZORV.CFG was not read whole"), std::string::npos) << end.message;
      EXPECT_EQ(ReadBytes(root / "ZORV.CFG"), earlier);
      EXPECT_EQ(ReadBytes(root / "ZORV.BAK"), olderBackup);
      EXPECT_EQ(Names(root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG", "ZORV.FMT"}));
    }
  }
  // The first run, with no ZORV.CFG yet: the box, then the save goes ahead.
  prepare(false);
  ProgramEnd first = Run("x5");
  EXPECT_EQ(first.exitCode, 0) << first.message;
  EXPECT_TRUE(fs::exists(root / "ZORV.CFG"));
  RecordProperty("readFaultsInjected", injected);
  std::printf("[ NOTE     ] %d read faults injected; no save replaced the file that was not read whole\n", injected);
}

// The cases that need a file or a directory closed to the user run as nobody (AsNobody).

TEST_F(NothingLost, AStartPathThatCannotBeEnteredDoesNotStopTheReading) {
  fs::create_directories(root / "closed");
  chmod((root / "closed").c_str(), 0600); // a directory without search permission
  fs::permissions(root, fs::perms::all, fs::perm_options::add);
  WriteAll(root / "ZORV.FMT", formatsText);
  WriteAll(root / "ZORV.CFG", "START_PATH=" + (root / "closed").string() +
                                  "\r\nTEMP=C:\\AFTER\r\n[Later player]\r\nFILEMASK=S\r\nSCREENSAVER_TIMEOUT=30\r\n");
  if (geteuid() == 0) { ASSERT_EQ(chown((root / "ZORV.CFG").c_str(), 65534, 65534), 0); } // nobody's to save
  ProgramEnd end;
  {
    AsNobody nobody;
    end = Run("x5");
    ASSERT_EQ(boxRows.size(), 1u); // the failed change is reported once
    EXPECT_NE(boxRows[0].find("Error reading ZORV.CFG"), std::string::npos) << boxRows[0];
    EXPECT_EQ(settings.temp.text, "C:\\AFTER"); // every line after it was read
    EXPECT_EQ(playerTable.count, 1);
    EXPECT_EQ(settings.screensaverTimeout, 30);
  }
  chmod((root / "closed").c_str(), 0755);
  EXPECT_EQ(end.exitCode, 0) << end.message; // the file was read whole: it may be saved
  std::string saved = ReadBytes(root / "ZORV.CFG");
  EXPECT_NE(saved.find("TEMP=C:\\AFTER\r\n"), std::string::npos);
  EXPECT_NE(saved.find("[Later player]\r\n"), std::string::npos);
}

// Another program saves ZORV.CFG while the editor is open: the editor's save keeps that
// version under a name of its own, and says so after the end.
TEST_F(NothingLost, AVersionSavedMeanwhileByAnotherProgramIsKept) {
  const std::string earlier = EarlierConfig();
  const std::string other = "; saved by another program meanwhile\r\nTEMP=C:\\OTHER\r\n";
  static std::string otherBytes;
  static fs::path target;
  otherBytes = other;
  target = root / "ZORV.CFG";
  WriteAll(root / "ZORV.FMT", formatsText);
  WriteAll(root / "ZORV.CFG", earlier);
  WriteAll(root / "ZORV.BAK", olderBackup);
  ProgramEnd end = Run(editAndSave, FileFaults{}, [] {
    if (!otherBytes.empty()) {
      std::ofstream(target.string() + ".other", std::ios::binary) << otherBytes;
      fs::rename(target.string() + ".other", target);
      otherBytes.clear();
    }
  });
  EXPECT_EQ(end.exitCode, 0) << end.message;
  EXPECT_NE(ReadBytes(root / "ZORV.CFG").find("RIPPER_DEVICE=GUS"), std::string::npos);
  // The backup is the version read (the reader kept it open), the other version kept apart.
  EXPECT_EQ(ReadBytes(root / "ZORV.BAK"), earlier);
  EXPECT_EQ(ReadBytes(root / "ZORV.B01"), other);
  EXPECT_NE(end.message.find("changed by another program"), std::string::npos) << end.message;
  EXPECT_NE(end.message.find((root / "ZORV.B01").string()), std::string::npos) << end.message;
  // Nobody else saved: no note, nothing kept.
  WriteAll(root / "ZORV.CFG", earlier);
  fs::remove(root / "ZORV.B01");
  end = Run(editAndSave);
  EXPECT_EQ(end.exitCode, 0) << end.message;
  EXPECT_EQ(end.message, "");
  EXPECT_FALSE(fs::exists(root / "ZORV.B01"));
}

// Another program saves ZORV.CFG while the editor is open, and the save is in place. Keeping
// the owner, the other version is kept under a name of its own, named after the end, and the
// save goes on. Where the directory takes no new file there is nowhere to keep it: "5" says so
// in a box and goes back to the menu with every value kept; once the directory takes files
// again, "5" saves them, keeping the other version.
namespace changedOnDisk {
std::string otherBytes;
fs::path target;
bool renamed = false;
bool boxShown = false;
void Change() {
  if (!otherBytes.empty()) {
    if (renamed) {
      std::ofstream(target.string() + ".other", std::ios::binary) << otherBytes;
      fs::rename(target.string() + ".other", target);
    } else {
      std::ofstream(target, std::ios::binary) << otherBytes;
    }
    otherBytes.clear();
  }
  if (ScreenRowText(13).find("ZORV.CFG changed on disk: not saved") != std::string::npos) {
    boxShown = true;
    fileFaults.failCreate = 0; // the directory takes new files again
  }
}
} // namespace changedOnDisk

TEST_F(NothingLost, AVersionSavedMeanwhileIsKeptOrLeftAloneInPlace) {
  const std::string earlier = EarlierConfig();
  const std::string other = "; saved by another program meanwhile\r\nTEMP=C:\\OTHER\r\n";
  const std::string kept = (root / "ZORV.B01").string();
  for (bool closedDirectory : {false, true}) {
    for (bool renamed : {false, true}) {
      SCOPED_TRACE(std::string(renamed ? "renamed over" : "rewritten") +
                   (closedDirectory ? ", the directory closed" : ", keeping the owner"));
      WriteAll(root / "ZORV.FMT", formatsText);
      WriteAll(root / "ZORV.CFG", earlier);
      WriteAll(root / "ZORV.BAK", olderBackup);
      fs::remove(root / "ZORV.B01");
      changedOnDisk::otherBytes = other;
      changedOnDisk::target = root / "ZORV.CFG";
      changedOnDisk::renamed = renamed;
      changedOnDisk::boxShown = false;
      // The Ripper page's GUS, "5"; where the box comes: a key for it, "5" again.
      ProgramEnd end = Run(editAndSave + (closedDirectory ? "x5" : ""), InPlace(closedDirectory), changedOnDisk::Change);
      EXPECT_EQ(end.exitCode, 0) << end.message;
      EXPECT_EQ(changedOnDisk::boxShown, closedDirectory);
      EXPECT_EQ(ScriptRemaining(), 0u);
      EXPECT_NE(ReadBytes(root / "ZORV.CFG").find("RIPPER_DEVICE=GUS"), std::string::npos);
      EXPECT_EQ(ReadBytes(root / "ZORV.B01"), other);
      EXPECT_NE(end.message.find("changed by another program since it was read; that version is kept as " + kept),
                std::string::npos)
          << end.message;
      // The version read is the backup where it is still to be had (the reader holds the file
      // that was renamed away); a rewrite left nothing of it.
      EXPECT_TRUE(ReadBytes(root / "ZORV.BAK") == (renamed ? earlier : olderBackup));
      EXPECT_EQ(Names(root), (std::set<std::string>{"ZORV.B01", "ZORV.BAK", "ZORV.CFG", "ZORV.FMT"}));
    }
  }
}

// Another program saves ZORV.CFG while the editor is open, and ZORV.B01 to ZORV.B99 are all
// taken: there is no name to keep its version under, so "5" says so in a box, writes nothing
// and goes back to the menu with every value kept; once a name is free, "5" saves them,
// keeping the other version there.
namespace noFreeName {
fs::path root;
bool changed = false, boxShown = false, writtenMeanwhile = false;
std::string other, older;
void Look() {
  if (!changed) {
    changed = true;
    std::ofstream(root / "ZORV.CFG", std::ios::binary) << other;
  }
  if (!boxShown && ScreenRowText(13).find("ZORV.B01-B99 all taken: not saved") != std::string::npos) {
    boxShown = true;
    writtenMeanwhile = ReadBytes(root / "ZORV.CFG") != other || ReadBytes(root / "ZORV.BAK") != older ||
                       Names(root).size() != 102;
    fs::remove(root / "ZORV.B50");
  }
}
} // namespace noFreeName

TEST_F(NothingLost, NoFreeNumberedNameTheBoxAndTheMenu) {
  WriteAll(root / "ZORV.FMT", formatsText);
  WriteAll(root / "ZORV.CFG", EarlierConfig());
  WriteAll(root / "ZORV.BAK", olderBackup);
  for (int n = 1; n <= 99; ++n) WriteAll(root / NumberedName("ZORV.B", n), "kept");
  noFreeName::root = root;
  noFreeName::changed = noFreeName::boxShown = noFreeName::writtenMeanwhile = false;
  noFreeName::other = "; saved by another program meanwhile\r\n";
  noFreeName::older = olderBackup;
  ProgramEnd end = Run(editAndSave + "x5", FileFaults{}, noFreeName::Look);
  EXPECT_EQ(end.exitCode, 0) << end.message;
  EXPECT_TRUE(noFreeName::boxShown);
  EXPECT_FALSE(noFreeName::writtenMeanwhile);
  EXPECT_EQ(ScriptRemaining(), 0u);
  EXPECT_NE(ReadBytes(root / "ZORV.CFG").find("RIPPER_DEVICE=GUS"), std::string::npos);
  EXPECT_EQ(ReadBytes(root / "ZORV.B50"), noFreeName::other);
  EXPECT_NE(end.message.find("that version is kept as " + (root / "ZORV.B50").string()), std::string::npos)
      << end.message;
}

// A neighbour holds the directory's lock (anyone who may read a directory may lock it):
// "5" says so in a box and waits, counting down, the end signals free; Escape goes back to
// the menu with every value kept; a wait that gives up says why in a second box and goes
// back to the menu too; once the lock is free, "5" saves the edited values. Nothing is
// written while it waits.
namespace lockWait {
int holder = -1;
fs::path dir;
std::string earlier;
std::vector<std::string> seen; // what each wait showed, once for each change
bool termBlocked = false, writtenWhileWaiting = false;

std::string Trimmed(const std::string& row) {
  size_t first = row.find_first_not_of(' '), last = row.find_last_not_of(' ');
  return first == std::string::npos ? "" : row.substr(first, last - first + 1);
}

void Look() {
  std::string state;
  if (ScreenRowText(12).find("Another program is saving ZORV.CFG") != std::string::npos) {
    state = "wait: " + Trimmed(ScreenText(21, 14, 39));
    sigset_t now;
    sigprocmask(SIG_BLOCK, nullptr, &now);
    termBlocked = termBlocked || sigismember(&now, SIGTERM);
    if (ReadBytes(dir / "ZORV.CFG") != earlier || Names(dir) != std::set<std::string>{"ZORV.BAK", "ZORV.CFG", "ZORV.FMT"})
      writtenWhileWaiting = true;
  } else if (ScreenRowText(13).find("busy elsewhere") != std::string::npos) {
    state = "box: " + Trimmed(ScreenText(21, 13, 39));
    if (holder >= 0) {
      close(holder); // the neighbour lets go while the box waits for its key
      holder = -1;
    }
  } else if (ScreenRowText(17).find("5. Exit & Save") != std::string::npos) {
    state = "menu";
  } else {
    state = "other";
  }
  if (seen.empty() || seen.back() != state) seen.push_back(state);
}
} // namespace lockWait

TEST_F(NothingLost, ANeighboursLockIsWaitedForOnTheScreen) {
  lockWait::dir = root;
  lockWait::earlier = EarlierConfig();
  lockWait::seen.clear();
  lockWait::termBlocked = lockWait::writtenWhileWaiting = false;
  WriteAll(root / "ZORV.FMT", formatsText);
  WriteAll(root / "ZORV.CFG", lockWait::earlier);
  WriteAll(root / "ZORV.BAK", olderBackup);
  lockWait::holder = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lockWait::holder, 0);
  ASSERT_EQ(flock(lockWait::holder, LOCK_EX), 0);
  fs::current_path(root);
  ResetPc();
  UseScriptedHost();
  ResetProgramState();
  ScriptKeys(editAndSave);   // GUS on the Ripper page, then 5
  ScriptAdvance(1200);       // the wait goes on
  ScriptKey(27);             // Escape: back to the menu
  ScriptKeys("5");           // again
  ScriptAdvance(6000);       // past the time a save waits
  ScriptKeys("x");           // the box that says why; the neighbour lets go meanwhile
  ScriptKeys("5");           // and once more: saved
  const ProgramEnd end = RunProgramToItsEnd(lockWait::Look);
  if (lockWait::holder >= 0) close(lockWait::holder);
  lockWait::holder = -1;
  const std::vector<std::string> expected = {
      "menu", // and the Ripper page, which leaves row 17 alone
      "wait: Waiting 5 s - Esc: back to the menu",
      "wait: Waiting 4 s - Esc: back to the menu",
      "menu", // Escape
      "wait: Waiting 5 s - Esc: back to the menu",
      "wait: Waiting 4 s - Esc: back to the menu",
      "wait: Waiting 3 s - Esc: back to the menu",
      "wait: Waiting 2 s - Esc: back to the menu",
      "wait: Waiting 1 s - Esc: back to the menu",
      "box: ZORV.CFG busy elsewhere: not saved",
      "menu",
  };
  EXPECT_EQ(lockWait::seen, expected);
  EXPECT_FALSE(lockWait::termBlocked);
  EXPECT_FALSE(lockWait::writtenWhileWaiting);
  EXPECT_EQ(end.exitCode, 0) << end.message;
  EXPECT_EQ(ScriptRemaining(), 0u);
  EXPECT_NE(ReadBytes(root / "ZORV.CFG").find("RIPPER_DEVICE=GUS"), std::string::npos);
  EXPECT_EQ(ReadBytes(root / "ZORV.BAK"), lockWait::earlier);
}

// Large and strange files, built here at run time.
std::string Repeat(const std::string& unit, size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s += unit;
  return s;
}
std::string RandomBytes(size_t bytes, unsigned seed) {
  std::mt19937 generator(seed);
  std::string s(bytes, '\0');
  for (char& c : s) c = char(generator() & 0xFF);
  return s;
}
constexpr size_t tenMegabytes = 10u << 20;
constexpr size_t oneMegabyte = 1u << 20;

TEST_F(NothingLost, HugeAndStrangeConfigFilesAreReadByTheRules) {
  struct Case {
    const char* what;
    std::string bytes;
    void (*check)();
  } cases[] = {
      {"10 MB of comments, then a key",
       Repeat("; a comment line of no interest\r\n", tenMegabytes) + "RIPPER_DMA=5\r\n",
       [] { EXPECT_EQ(settings.ripperDma, 5); }},
      {"10 MB of player sections: fifty are kept",
       Repeat("[Again]\nFILEMASK=S\n", tenMegabytes) + "TEMP=never read\n",
       [] {
         EXPECT_EQ(playerTable.count, 50);
         EXPECT_TRUE(settings.temp.Empty());
       }},
      {"10 MB of NUL bytes: one line of no key",
       std::string(tenMegabytes, '\0'),
       [] {
         EXPECT_EQ(playerTable.count, 0);
         EXPECT_EQ(settings.screensaverTimeout, 120);
       }},
      {"10 MB of random bytes", RandomBytes(tenMegabytes, 7),
       [] { EXPECT_LE(playerTable.count, 50); }},
      {"1 MB lines: each cut, the next line read",
       "TEMP=" + std::string(oneMegabyte, 'a') + "\r\nRIPPER_DMA=3\n[" + std::string(oneMegabyte, 'n') +
           "]\nSCREENSAVER_TIMEOUT=" + std::string(oneMegabyte, '9') + "\rUSE_ZIP=FALSE\r\n",
       [] {
         EXPECT_EQ(settings.temp.text, std::string(64, 'a'));
         EXPECT_EQ(settings.ripperDma, 3);
         EXPECT_EQ(playerTable.count, 0); // the name's "]" lay past the cut
         EXPECT_EQ(settings.screensaverTimeout, 65535);
         EXPECT_FALSE(settings.useZip);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(root / "ZORV.FMT", formatsText);
    WriteAll(root / "ZORV.CFG", c.bytes);
    ProgramEnd end = Run("\x1b");
    EXPECT_EQ(end.exitCode, 0) << end.message;
    EXPECT_TRUE(boxRows.empty()) << boxRows.front();
    c.check();
    EXPECT_LE(settings.temp.Length(), 64u);
    for (int k = 1; k <= playerTable.count; ++k) EXPECT_LE(playerTable.entries[k].name.Length(), 30u);
  }
}

TEST_F(NothingLost, HugeAndStrangeFormatFilesAreReadByTheRules) {
  WriteAll(root / "ZORV.CFG", "TEMP=C:\\TMP\r\n");
  struct Case {
    const char* what;
    std::string bytes;
    int exitCode;       // 0: accepted, the menu reached and left with Escape
    int formats;        // formats kept when accepted
  } cases[] = {
      {"10 MB of comments, then a section", Repeat("; nothing here\r\n", tenMegabytes) + "[Last]\r\nMASK=L\r\n", 0, 1},
      {"10 MB of sections: the table fills", Repeat("[F]\r\nMASK=1\r\n", tenMegabytes), 1, 0},
      {"10 MB of NUL bytes", std::string(tenMegabytes, '\0'), 1, 0},
      {"1 MB lines", "[MOD]\r\nFORMAT=" + std::string(oneMegabyte, 'F') + "\r\nMASK=" +
                         std::string(oneMegabyte, 'M') + "\r\n[" + std::string(oneMegabyte, 'x') + "]\r\n",
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(root / "ZORV.FMT", c.bytes);
    ProgramEnd end = Run("\x1b");
    EXPECT_EQ(end.exitCode, c.exitCode) << end.message;
    EXPECT_TRUE(boxRows.empty());
    if (c.exitCode == 0) {
      EXPECT_EQ(formatTable.count, c.formats);
    }
  }
  // Random bytes: either start-up goes on or one of the two fatal findings ends it.
  for (unsigned seed = 1; seed <= 3; ++seed) {
    WriteAll(root / "ZORV.FMT", RandomBytes(tenMegabytes, seed));
    ProgramEnd end = Run("\x1b");
    EXPECT_TRUE(end.exitCode == 0 || end.exitCode == 1) << end.exitCode << " " << end.message;
    EXPECT_TRUE(boxRows.empty());
  }
  // The 1 MB format line is cut to its first three characters, its mask to the first.
  WriteAll(root / "ZORV.FMT", "[MOD]\r\nFORMAT=" + std::string(oneMegabyte, 'F') + "\r\nMASK=" +
                                  std::string(oneMegabyte, 'M') + "\r\n");
  Run("\x1b");
  ASSERT_EQ(formatTable.count, 1);
  EXPECT_EQ(formatTable.entries[1].format.text, "FFF");
  EXPECT_EQ(formatTable.entries[1].mask, 'M');
}

// Something that is not a readable file where a file is expected.
enum Oddity { aDirectory, aFifo, anUnreadableFile };

void MakeOddity(const fs::path& path, Oddity kind) {
  switch (kind) {
  case aDirectory: fs::create_directory(path); break;
  case aFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
  case anUnreadableFile:
    WriteAll(path, "TEMP=secret\r\n[MOD]\r\nMASK=M\r\n");
    chmod(path.c_str(), 0);
    break;
  }
}

TEST_F(NothingLost, NoHangWhereAFileIsExpected) {
  const struct {
    const char* what;
    Oddity kind;
  } oddities[] = {{"a directory", aDirectory}, {"a FIFO", aFifo}, {"an unreadable file", anUnreadableFile}};
  // The search skips what is not a file, the reader refuses it: either way the error box,
  // then the reader's rules.
  for (const auto& o : oddities) {
    SCOPED_TRACE(o.what);
    for (const char* name : {"ZORV.CFG", "ZORV.FMT"}) {
      SCOPED_TRACE(name);
      fs::remove_all(root / "ZORV.CFG");
      fs::remove_all(root / "ZORV.FMT");
      WriteAll(root / "ZORV.FMT", formatsText);
      WriteAll(root / "ZORV.CFG", "TEMP=C:\\TMP\r\n");
      fs::remove_all(root / name);
      MakeOddity(root / name, o.kind);
      fs::permissions(root, fs::perms::all, fs::perm_options::add);
      ProgramEnd end;
      {
        AsNobody nobody;
        if (o.kind == anUnreadableFile && geteuid() == 0) GTEST_SKIP() << "cannot leave root";
        end = Run("\x1b\x1b");
      }
      ASSERT_EQ(boxRows.size(), 1u);
      EXPECT_NE(boxRows[0].find(std::string("Error reading ") + name), std::string::npos) << boxRows[0];
      if (std::string(name) == "ZORV.CFG") {
        EXPECT_EQ(end.exitCode, 0) << end.message;
        EXPECT_TRUE(settings.temp.Empty()); // defaults kept
      } else {
        EXPECT_EQ(end.exitCode, 1) << end.message;
        EXPECT_EQ(ScreenText(1, 1, 21), "No formats supported!");
      }
    }
  }
  // Handed to the reader directly (replaced after the search): refused, never waited on.
  for (const auto& o : oddities) {
    SCOPED_TRACE(o.what);
    fs::remove_all(root / "odd");
    MakeOddity(root / "odd", o.kind);
    ResetPc();
    UseScriptedHost();
    ResetProgramState();
    screenRows = 25;
    ScriptKeys("\x1b");
    AsNobody nobody;
    ReadConfig((root / "odd").string());
    EXPECT_EQ(ScriptRemaining(), 0u); // the error box took its key
    EXPECT_TRUE(settings.temp.Empty());
    EXPECT_EQ(pendingIoStatus, 0);
  }
}

} // namespace
