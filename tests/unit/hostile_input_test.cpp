// What a hostile neighbour or a careless user hands the program: names and values with bytes
// that drive a terminal, files that are no files (a FIFO without a writer, /dev/zero,
// /dev/urandom, a sparse 1 GiB file), and too few file descriptors. Every text printed for a
// person shows those bytes visibly; --check and --diff end with their documented exit codes,
// in a child process whose memory is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apply_diff.h"
#include "child_process.h"
#include "command_line_fixture.h"
#include "harmless_text.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/located_files.h"
#include "settings_test_support.h"
#include "shell/command_line.h"

namespace {

namespace fs = std::filesystem;

const std::string formats = CrLf({"[MOD]", "FORMAT=MOD", "MASK=M", "[S3M]", "FORMAT=S3M", "MASK=S"});

// The bytes that must never reach a terminal raw, and how each is shown (in any locale).
const struct Hostile {
  const char* what;
  std::string bytes;
  std::string shown;
} hostile[] = {
    {"ESC", "\x1b[2J", "\\e[2J"},
    {"OSC 52", "\x1b]52;c;cm0gLXJmIH4=\x07", "\\e]52;c;cm0gLXJmIH4=\\a"},
    {"BEL", "\x07", "\\a"},
    {"CR", "\r", "\\r"},
    {"LF", "\n", "\\n"},
    {"C1 byte", "\x9b" "31m", "\\x9B31m"},
    {"C1 in UTF-8", "\xc2\x9b" "31m", "\\xC2\\x9B31m"},
    {"invalid UTF-8", "\xff\xc3(", "\\xFF\\xC3("},
};

struct HostileInputTest : CommandLineFixture {
  void SetUp() override {
    FreshSettingsState();
    tree.Enter();
  }
  void TearDown() override {
    outputToTerminal = false;
    diffOutputFd = -1;
  }
};

TEST_F(HostileInputTest, EveryTextForAPersonShowsControlBytesVisibly) {
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.what);
    // A directory named with the bytes, holding a ZORV.CFG with them in keys and values.
    const std::string dir = "d" + h.bytes + "x";
    const std::string shownDir = "d" + h.shown + "x";
    tree.Dir(dir);
    tree.File(dir + "/ZORV.FMT", formats);
    const std::string earlier = "K" + h.bytes + "=1\r\nUSE_ZIP=" + h.bytes + "\r\nTEMP=" + h.bytes +
                                "\r\n[P" + h.bytes + "]\r\nFILEMASK=M" + h.bytes + "\r\n";
    tree.File(dir + "/ZORV.CFG", earlier);

    EXPECT_EQ(Run({"--check", dir}), 1);
    EXPECT_TRUE(HarmlessOnATerminal(out)) << out;
    EXPECT_EQ(out.rfind(shownDir + "/ZORV.CFG:1: ", 0), 0u) << out;
    EXPECT_EQ(err, "");

    // Usage errors name the argument as given.
    EXPECT_EQ(Run({dir + "/nowhere"}), 2);
    EXPECT_EQ(err, "zorvcfg: cannot enter " + shownDir + "/nowhere: No such file or directory\n");
    EXPECT_EQ(Run({"--" + h.bytes}), 2);
    EXPECT_EQ(err, "zorvcfg: unknown option '--" + h.shown + "'; try 'zorvcfg --help'\n");
    EXPECT_EQ(Run({"--keytest", dir}), 2);
    EXPECT_TRUE(HarmlessOnATerminal(err)) << err;

    // --diff on a terminal: the headers and both sides visible, the CR LF line ends kept.
    outputToTerminal = true;
    EXPECT_EQ(Run({"--diff", dir}), 1);
    EXPECT_TRUE(HarmlessOnATerminal(out, true)) << out;
    EXPECT_EQ(out.rfind("--- " + shownDir + "/ZORV.CFG\n+++ " + shownDir + "/ZORV.CFG (as saved)\n@@ ", 0), 0u) << out;
    // Elsewhere the bytes as they are, so that the diff applies byte for byte.
    outputToTerminal = false;
    EXPECT_EQ(Run({"--diff", dir}), 1);
    std::optional<std::string> applied = ApplyUnifiedDiff(earlier, out);
    ASSERT_TRUE(applied.has_value()) << out;
    FreshSettingsState();
    formatFilePath = tree.Path(dir + "/ZORV.FMT");
    configFilePath = tree.Path(dir + "/ZORV.CFG");
    startDirectory = tree.Path(dir);
    ReadFormats();
    ReadConfig(configFilePath);
    EXPECT_EQ(*applied, [] {
      std::string saved;
      for (const std::string& line : ConfigLines()) saved += line + "\r\n";
      return saved;
    }());

    // The lines printed after the terminal is restored: a run-time error and the notes that
    // name files, each on a line of its own.
    try {
      NoteAtEnd("ZORV.CFG had been changed; that version is kept as " + dir + "/ZORV.B01");
      RunError(5, "cannot write " + dir + "/ZORV.CFG");
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.message, "Runtime error 5: cannot write " + shownDir + "/ZORV.CFG (access denied)\n"
                             "ZORV.CFG had been changed; that version is kept as " + shownDir + "/ZORV.B01");
    }
  }
}

// The patch of the host applies the raw diff of a file full of hostile bytes, in a directory
// named with them (the header names quoted, as diff -u quotes them).
TEST_F(HostileInputTest, PatchAppliesTheRawDiff) {
  std::string patch = access("/usr/bin/patch", X_OK) == 0 ? "/usr/bin/patch" : "/bin/patch";
  if (access(patch.c_str(), X_OK) != 0) GTEST_SKIP() << "no patch here";
  std::string earlier;
  for (const Hostile& h : hostile) earlier += "TEMP=" + h.bytes + "\r\n";
  const std::string dir = "d\x1b]52;c;x\x07\nx";
  tree.Dir(dir);
  tree.File(dir + "/ZORV.FMT", formats);
  tree.File(dir + "/ZORV.CFG", earlier);
  ASSERT_EQ(Run({"--diff", dir}), 1);
  EXPECT_EQ(out.rfind("--- \"d\\033]52;c;x\\a\\nx/ZORV.CFG\"\n", 0), 0u) << out;
  tree.File("copy.cfg", earlier);
  tree.File("zorv.diff", out);
  ASSERT_EQ(system(("cd " + tree.root + " && " + patch + " -s copy.cfg zorv.diff").c_str()), 0);
  FreshSettingsState();
  formatFilePath = tree.Path(dir + "/ZORV.FMT");
  configFilePath = tree.Path(dir + "/ZORV.CFG");
  startDirectory = tree.Path(dir);
  ReadFormats();
  ReadConfig(configFilePath);
  std::string saved;
  for (const std::string& line : ConfigLines()) saved += line + "\r\n";
  EXPECT_EQ(ReadBytes(tree.Path("copy.cfg")), saved);
}

// Runs the command line in a child process with its address space bounded (where no
// sanitizer needs the room) and its output going nowhere; gives the exit code, what it
// printed (standard error, and standard output as --check collects it) and how far its
// resident memory grew beyond what the child started with, in KiB.
struct BoundedRun {
  int code = -1;
  std::string printed;
  long grownKiB = 0;
};

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// 256 MiB of address space beyond what the child has: ample for reading in pieces, far too
// little for a file taken whole.
void LimitAddressSpace() {
  if (sanitized) return;
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  statm >> pages;
  rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
  rlimit as{limit, limit};
  setrlimit(RLIMIT_AS, &as);
}

// No file descriptor left: every open from here on fails with EMFILE.
void UseUpFileDescriptors() {
  int lowest = dup(0);
  close(lowest);
  rlimit files{rlim_t(lowest), rlim_t(lowest)};
  setrlimit(RLIMIT_NOFILE, &files);
}

// The command line run in a child under the given limit, its output to /dev/null for --diff.
BoundedRun RunInChild(const std::vector<std::string>& arguments, void (*limit)() = LimitAddressSpace) {
  long before = ResidentKiB();
  ChildReport child = ReportOfChild([&] {
    diffOutputFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    limit();
    std::string out, err;
    int code = RunCommandLineAlone(arguments, out, err, 98);
    return std::to_string(code) + "\n" + err + out;
  });
  BoundedRun run;
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
      << "the child ended with status " << child.status;
  size_t lf = child.report.find('\n');
  if (lf != std::string::npos) {
    run.code = std::stoi(child.report.substr(0, lf));
    run.printed = child.report.substr(lf + 1);
  }
  run.grownKiB = child.usage.ru_maxrss - before;
  return run;
}

// A FIFO without a writer, /dev/zero, /dev/urandom and a sparse 1 GiB file as ZORV.CFG, and a
// FIFO as ZORV.FMT: opened as the readers open files, nothing waits or grows.
TEST_F(HostileInputTest, FilesThatAreNoFiles) {
  const long boundKiB = sanitized ? 256 * 1024 : 24 * 1024;
  tree.File("ZORV.FMT", formats);
  const struct {
    const char* what;
    void (*make)(const std::string& path);
  } kinds[] = {
      {"a FIFO without a writer", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
      {"/dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
      {"/dev/urandom", [](const std::string& path) { fs::create_symlink("/dev/urandom", path); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    fs::remove(tree.Path("ZORV.CFG"));
    kind.make(tree.Path("ZORV.CFG"));
    BoundedRun check = RunInChild({"--check", tree.root});
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.printed, "ZORV.CFG: not a regular file: the editor starts with the defaults\n"
                             "1 finding: the editor reads these lines otherwise than they say, and a "
                             "save writes what it read\n");
    BoundedRun diff = RunInChild({"--diff", tree.root});
    EXPECT_EQ(diff.code, 2);
    EXPECT_EQ(diff.printed, "zorvcfg: cannot compare: ZORV.CFG: not a regular file\n");
    EXPECT_LT(diff.grownKiB, boundKiB);
  }

  // A sparse file of 1 GiB: one line of NUL bytes, which a save removes.
  fs::remove(tree.Path("ZORV.CFG"));
  {
    int fd = open(tree.Path("ZORV.CFG").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(1) << 30), 0);
    close(fd);
  }
  BoundedRun check = RunInChild({"--check", tree.root});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.printed.rfind("ZORV.CFG:1: ", 0), 0u) << check.printed;
  EXPECT_LT(check.grownKiB, boundKiB);
  BoundedRun diff = RunInChild({"--diff", tree.root});
  EXPECT_EQ(diff.code, 1);
  EXPECT_EQ(diff.printed, "");
  EXPECT_LT(diff.grownKiB, boundKiB);

  // A FIFO as ZORV.FMT.
  fs::remove(tree.Path("ZORV.FMT"));
  ASSERT_EQ(mkfifo(tree.Path("ZORV.FMT").c_str(), 0644), 0);
  check = RunInChild({"--check", tree.root});
  EXPECT_EQ(check.code, 2);
  EXPECT_EQ(check.printed, "ZORV.FMT: not a regular file\n"
                           "cannot check: no ZORV.FMT here or along PATH\n");
}

// With no file descriptor left, the files cannot be opened: that is said, and nothing is read
// as an empty file (which would end in "No formats supported!" or start with the defaults).
TEST_F(HostileInputTest, OutOfFileDescriptors) {
  tree.File("ZORV.FMT", formats);
  tree.File("ZORV.CFG", "TEMP=x\r\n");
  BoundedRun check = RunInChild({"--check"}, UseUpFileDescriptors);
  EXPECT_EQ(check.code, 2);
  EXPECT_EQ(check.printed, "ZORV.FMT: cannot be opened: out of file descriptors\n"
                           "cannot check: the editor stops at ZORV.FMT\n");
}

} // namespace
