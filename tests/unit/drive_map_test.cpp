// The DOS drives: the mount-line reader, the map from the emulators' configuration files and
// --drive, the editor entering a START_PATH on a mapped drive, --check looking up every path,
// and --drives. Each test has its own HOME: nothing of the user's own is read.
#include "settings/drive_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "platform/dos.h"
#include "platform/runtime.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/located_files.h"
#include "settings/settings_store.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#include "settings_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(MountLineReader, LineInDriveAndDirectoryOrReasonOut) {
  const std::string home = "/home/u", base = "/home/u/.dosbox";
  const struct {
    std::string line;
    MountKind kind;
    char letter;
    std::string directory; // or the start of the reason of a skipped line
  } cases[] = {
      {"mount c ~/dos", mountDirectory, 'C', "/home/u/dos"},
      {"MOUNT C: /srv/dos/", mountDirectory, 'C', "/srv/dos"},
      {"  @mount d \"/home/u/my games\" -t cdrom -label GAMES", mountDirectory, 'D', "/home/u/my games"},
      {"\tmount -t floppy a ~/floppy", mountDirectory, 'A', "/home/u/floppy"},
      {"Z:\\MOUNT.COM e /x -freesize 1024", mountDirectory, 'E', "/x"},
      {"mount f dos", mountDirectory, 'F', "/home/u/.dosbox/dos"},
      {"mount g ../games/./c", mountDirectory, 'G', "/home/u/games/c"},
      {"mount h ~", mountDirectory, 'H', "/home/u"},
      {"mount c ~/dos and more words", mountDirectory, 'C', "/home/u/dos"},
      {"imgmount d ~/cd.iso -t iso", mountImage, 'D', "/home/u/cd.iso"},
      {"IMGMOUNT.COM c hdd.img -size 512,63,16,142", mountImage, 'C', "/home/u/.dosbox/hdd.img"},
      {"mount -u c", mountRemoved, 'C', ""},
      {"imgmount 2 hdd.img -size 512,63,16,142", mountSkipped, 0, "drive number 2 is a disk of the BIOS"},
      {"mount c", mountSkipped, 'C', "no directory"},
      {"imgmount d", mountSkipped, 'D', "no image file"},
      {"mount c ~bob/dos", mountSkipped, 'C', "'~bob/dos': another user's ~ is not looked up"},
      {"mount c C:\\DOSGAMES", mountSkipped, 'C', "'C:\\DOSGAMES' is a Windows path"},
      {"mount c ~/overlay -t overlay", mountSkipped, 'C', "an overlay over drive C:"},
      {"mount c ~/x -t iso", mountSkipped, 'C', "type 'iso' mounts no directory"},
      {"mount cd /x", mountSkipped, 0, "'cd' is no drive letter"},
      {std::string("mount c /a\0b", 12), mountSkipped, 'C', "a NUL byte in the directory"},
      {"mount", mountNone, 0, ""},
      {"mount -cd", mountNone, 0, ""},
      {"# mount c /x", mountNone, 0, ""},
      {"rem mount c /x", mountNone, 0, ""},
      {":: mount c /x", mountNone, 0, ""},
      {"echo mount c /x", mountNone, 0, ""},
      {"mountain c /x", mountNone, 0, ""},
      {"c:", mountNone, 0, ""},
      {"", mountNone, 0, ""},
  };
  for (const auto& c : cases) {
    MountLine m = ReadMountLine(c.line, home, base);
    EXPECT_EQ(m.kind, c.kind) << c.line;
    EXPECT_EQ(m.letter, c.letter) << c.line;
    if (c.kind == mountSkipped) {
      EXPECT_EQ(m.reason.substr(0, c.directory.size()), c.directory) << c.line;
    } else {
      EXPECT_EQ(m.directory, c.directory) << c.line;
    }
  }
  EXPECT_EQ(ReadMountLine("mount f dos", home, base).given, "dos") << "a relative path is shown so";
  EXPECT_EQ(ReadMountLine("mount c ~/dos", home, base).given, "");
}

const std::string formats = CrLf({"[MOD]", "FORMAT=MOD", "MASK=M", "[S3M]", "MASK=S"});

// A DOS tree in a temporary directory (dos/: ZORV, MODS, UTIL with ARJ.EXE, SAMPLES), and a
// DOSBox configuration in a temporary HOME that mounts it as C:.
struct DriveMapTest : ::testing::Test {
  TempTree tree;
  EmptyPathVariable emptyPath;
  TemporaryHome temporaryHome{tree.Path("home")};
  std::string dos = tree.Path("dos");
  std::string dosboxConf = tree.Path("home/.dosbox/dosbox-0.74-3.conf");
  CommandLine commandLine;
  std::string out, err;

  void SetUp() override {
    FreshSettingsState();
    for (const char* d : {"home/.dosbox", "dos/zorv", "dos/mods", "dos/UTIL", "dos/Samples", "other"})
      tree.Dir(d);
    tree.File("dos/UTIL/ARJ.EXE", "");
    tree.File("dos/zorv/ZORV.FMT", formats);
    MountLines({"mount c " + dos});
  }
  void TearDown() override { FreshSettingsState(); }
  void MountLines(std::initializer_list<std::string> lines) {
    std::string text = "[sdl]\nfullscreen=false\n\n[autoexec]\n# Lines in this section will be run at startup.\n";
    for (const std::string& line : lines) text += line + "\n";
    tree.File("home/.dosbox/dosbox-0.74-3.conf", text);
  }
  int Run(const std::vector<std::string>& arguments) {
    tree.Enter();
    out.clear();
    err.clear();
    return RunCommandLine(arguments, commandLine, out, err);
  }
  int Check(const std::string& config, std::vector<std::string> arguments = {}) {
    tree.File("dos/zorv/ZORV.CFG", config);
    arguments.push_back("--check");
    arguments.push_back("dos/zorv");
    return Run(arguments);
  }
  std::string Findings() const {
    size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    return last == std::string::npos ? "" : out.substr(0, last + 1);
  }
  // The editor's start-up after the command line, on the scripted host; then its save.
  std::string StartAndSave(const std::vector<std::string>& arguments) {
    EXPECT_EQ(Run(arguments), -1) << err;
    ToolkitInit();
    StartUp();
    std::string here = Cwd();
    WriteConfig();
    return here;
  }
};

TEST_F(DriveMapTest, StartPathOnAMappedDriveIsEnteredAndTheSaveIsTheSameBytes) {
  const std::string config = CrLf({"TEMP=C:\\TEMP", "START_PATH=c:\\MODS\\", "ARJ_PATH=\\UTIL\\ARJ.EXE"});
  tree.File("dos/zorv/ZORV.CFG", config);
  EXPECT_EQ(StartAndSave({"dos/zorv"}), tree.Path("dos/mods"));
  EXPECT_EQ(settings.startPath.text, "c:\\MODS");
  EXPECT_EQ(dosCurrentDrive, 'C');
  EXPECT_EQ(DosDirectoryName('C'), "C:\\MODS");
  // A path rooted at a backslash is on the drive's root, not the host's.
  std::string host;
  EXPECT_EQ(DosMapPath("\\UTIL\\arj.exe", host), 0);
  EXPECT_EQ(host, tree.Path("dos/UTIL/ARJ.EXE"));
  const std::string withMap = ReadBytes(tree.Path("dos/zorv/ZORV.CFG"));
  EXPECT_NE(withMap.find("\r\nSTART_PATH=c:\\MODS\r\n"), std::string::npos);

  // The same start with no map at all: the drive is invalid, the directory stays, and the
  // save writes the very same bytes.
  FreshSettingsState();
  fs::remove(dosboxConf);
  tree.File("dos/zorv/ZORV.CFG", config);
  EXPECT_EQ(StartAndSave({"dos/zorv"}), tree.Path("dos/zorv"));
  EXPECT_EQ(dosCurrentDrive, 0);
  EXPECT_EQ(ReadBytes(tree.Path("dos/zorv/ZORV.CFG")), withMap);
}

TEST_F(DriveMapTest, AnUnmappedDriveStaysAnInvalidDrive) {
  tree.File("dos/zorv/ZORV.CFG", CrLf({"START_PATH=D:\\MODS"}));
  EXPECT_EQ(StartAndSave({"dos/zorv"}), tree.Path("dos/zorv"));
  EXPECT_EQ(ScriptWaits(), 0) << "no error box";
  EXPECT_EQ(settings.startPath.text, "D:\\MODS");
}

TEST_F(DriveMapTest, CheckLooksUpEveryPathOnTheDrives) {
  MountLines({"mount c " + dos, "imgmount e ~/cd.iso -t iso"});
  const std::string config = CrLf({
      "TEMP=C:\\TEMP\\",                  // 1: missing
      "START_PATH=C:\\MODS",              // 2: there
      "RIPPER_DIR=\\samples",             // 3: there, on the current drive's root
      "USE_ARJ=TRUE", "ARJ_PATH=C:\\UTIL\\ARJ.EXE", // 5: there
      "USE_ZIP=TRUE", "ZIP_PATH=C:\\UTIL\\PKZIP.EXE", // 7: missing
      "UNZIP_PATH=C:\\UTIL",              // 8: a directory
      "USE_LHA=FALSE", "LHA_PATH=C:\\NOPE\\LHA.EXE", // 10: switched off, not looked for
      "USE_RAR=TRUE", "RAR_PATH=D:\\RAR.EXE", // 12: drive D: is not mapped
      "USE_HA=TRUE", "HA_PATH=E:\\HA.EXE", // 14: drive E: is a disk image
      "USE_ZOO=TRUE", "ZOO_PATH=",        // 16: empty, nothing to look for
      "[Cubic]", "PLAYER=d:\\cp\\cp.exe", // 18: drive D: again
      "[Inertia]", "PLAYER=C:\\IPLAY\\IPLAY.EXE", // 20: missing
      "[Here]", "PLAYER=..\\util\\arj.exe", // 22: from START_PATH, there
  });
  EXPECT_EQ(Check(config), 1) << out;
  const std::string looked = "(looked for at " + dos;
  EXPECT_EQ(Findings(),
            "dos/zorv/ZORV.CFG:1: TEMP 'C:\\TEMP\\': no such directory " + looked + "/TEMP)\n"
            "dos/zorv/ZORV.CFG:7: ZIP_PATH 'C:\\UTIL\\PKZIP.EXE': no such file " + looked + "/UTIL/PKZIP.EXE)\n"
            "dos/zorv/ZORV.CFG:8: UNZIP_PATH 'C:\\UTIL': a directory, not a file (at " + dos + "/UTIL)\n"
            "dos/zorv/ZORV.CFG:12: drive D: is not in the map, so 2 paths on it are not looked for "
            "(RAR_PATH, PLAYER of [Cubic]): map it with --drive D=DIR or a mount line in the "
            "emulator's configuration\n"
            "dos/zorv/ZORV.CFG:14: drive E: cannot be looked into (a disk image, " +
                tree.Path("home/cd.iso") + ", ~/.dosbox/dosbox-0.74-3.conf:7), so its path is not "
                "looked for (HA_PATH): map it with --drive E=DIR or a mount line in the emulator's "
                "configuration\n"
            "dos/zorv/ZORV.CFG:20: PLAYER of [Inertia] 'C:\\IPLAY\\IPLAY.EXE': no such file " + looked + "/IPLAY/IPLAY.EXE)\n");
  EXPECT_EQ(out.substr(Findings().size()),
            "6 findings: paths not found on the DOS drives; a save writes them as they are\n");

  // A missing start path is looked for before the reader enters it; reading findings and
  // path findings are counted apart.
  EXPECT_EQ(Check(CrLf({"START_PATH=C:\\NOPE\\", "FOO=1"})), 1);
  EXPECT_EQ(out, "dos/zorv/ZORV.CFG:1: START_PATH 'C:\\NOPE\\': no such directory " + looked +
                     "/NOPE): the current directory stays\n"
                     "dos/zorv/ZORV.CFG:2: unknown key 'FOO': ignored\n"
                     "2 findings: 1 line the editor reads otherwise than it says, and a save "
                     "writes what it read; 1 path not found on the DOS drives\n");

  EXPECT_EQ(Check(CrLf({"TEMP=C:\\", "START_PATH=c:\\mods\\", "RIPPER_DIR=C:..\\SAMPLES",
                        "USE_ARJ=TRUE", "ARJ_PATH=\\util\\arj.exe"})),
            0)
      << out;
  EXPECT_EQ(out, "no findings: 2 formats, 0 players, every line read as written, every path "
                 "found on the DOS drives\n");
}

// The bundled examples with the paths they name made in the tree: nothing to report; then
// with no map at all, the findings of before and nothing about the paths.
TEST_F(DriveMapTest, TheBundledExamplesOnADrive) {
  const std::string examples = std::string(ZORV_SOURCE_DIR) + "/examples/";
  tree.File("dos/zorv/ZORV.FMT", ReadBytes(examples + "ZORV.FMT"));
  for (const char* d : {"TEMP", "SAMPLES", "CP", "IPLAY", "MED"}) tree.Dir(std::string("dos/") + d);
  for (const char* f : {"UTIL/PKZIP.EXE", "UTIL/PKUNZIP.EXE", "UTIL/LHA.EXE", "UTIL/RAR.EXE",
                        "CP/CP.EXE", "IPLAY/IPLAY.EXE", "MED/MEDPLAY.EXE"})
    tree.File(std::string("dos/") + f, "");
  EXPECT_EQ(Check(ReadBytes(examples + "ZORV.CFG")), 0) << out;
  EXPECT_EQ(Check(ReadBytes(examples + "ZORV.CFG"), {"--drive", "C=other"}), 1);
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1),
            "10 findings: paths not found on the DOS drives; a save writes them as they are\n");
  fs::remove(dosboxConf);
  EXPECT_EQ(Check(CrLf({"START_PATH=C:\\MODS\\", "ARJ_PATH=C:\\NOPE.EXE"})), 1);
  EXPECT_EQ(out, "dos/zorv/ZORV.CFG:1: START_PATH 'C:\\MODS\\' names no directory: the current "
                 "directory stays\n"
                 "1 finding: the editor reads these lines otherwise than they say, and a save "
                 "writes what it read\n");
}

TEST_F(DriveMapTest, DrivesShowsTheMapAndItsSources) {
  MountLines({"mount c " + dos, "mount d cd -t cdrom", "imgmount e ~/cd.iso -t iso",
              "mount f ~/gone", "mount c ~/other", "imgmount 2 ~/hdd.img", "mount g ~/x\x1b]52;c;x\a"});
  tree.Dir("home/.dosbox/cd");
  EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0);
  EXPECT_EQ(err, "");
  const std::string conf = "~/.dosbox/dosbox-0.74-3.conf:";
  EXPECT_EQ(out,
            "C: " + dos + "  (" + conf + "6)\n"
            "D: " + tree.Path("home/.dosbox/cd") + "  (" + conf + "7: cd, from the file's directory)\n"
            "E: cannot be looked into: a disk image, " + tree.Path("home/cd.iso") + "  (" + conf + "8)\n"
            "F: cannot be looked into: no such directory, " + tree.Path("home/gone") + "  (" + conf + "9)\n"
            "G: cannot be looked into: no such directory, " + tree.Path("home/x\\e]52;c;x\\a") + "  (" + conf + "12)\n"
            "not used: C: " + tree.Path("home/other") + "  (" + conf + "10): C: comes from " + conf + "6\n"
            "skipped: " + conf + "11: drive number 2 is a disk of the BIOS, not a DOS drive\n"
            "read: ~/.dosbox/dosbox-0.74-3.conf: C: D: E: F: G:\n"
            "not there: ~/.config/dosbox/dosbox-staging.conf, "
            "~/.var/app/io.github.dosbox-staging/config/dosbox/dosbox-staging.conf, "
            "~/.config/dosbox-x/dosbox-x*.conf, "
            "~/.var/app/com.dosbox_x.DOSBox-X/config/dosbox-x/dosbox-x*.conf, " +
                dos + "/zorv/dosbox.conf, ~/.dosemu/drive_c\n"
            "current drive C:, directory C:\\ZORV  (" + dos + "/zorv)\n");
  EXPECT_EQ(fs::exists(tree.Path("home/cd.iso")), false) << "the image is never made or opened";
}

TEST_F(DriveMapTest, DriveOptionOverridesTheConfigurationFile) {
  tree.Dir("other/UTIL");
  tree.File("other/UTIL/PKZIP.EXE", "");
  tree.Dir("home/other");
  EXPECT_EQ(Run({"--drive", "c=~/other", "--drives"}), 0);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "C: " + tree.Path("home/other") + "  (--drive)\n");
  EXPECT_EQ(Run({"--drive", "c=other", "--drives", "dos/zorv"}), 0);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "C: " + tree.Path("other") + "  (--drive)\n");
  EXPECT_NE(out.find("\nnot used: C: " + dos + "  (~/.dosbox/dosbox-0.74-3.conf:6): C: comes from --drive\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("\ncurrent directory " + dos + "/zorv: on no drive\n"), std::string::npos) << out;
  EXPECT_EQ(Check(CrLf({"USE_ARJ=TRUE", "ARJ_PATH=C:\\UTIL\\ARJ.EXE", "USE_ZIP=TRUE",
                        "ZIP_PATH=C:\\UTIL\\PKZIP.EXE"}),
                  {"--drive=C=other"}),
            1);
  EXPECT_EQ(Findings(), "dos/zorv/ZORV.CFG:2: ARJ_PATH 'C:\\UTIL\\ARJ.EXE': no such file (looked for at " +
                            tree.Path("other") + "/UTIL/ARJ.EXE)\n");
}

// Each emulator's place for its configuration, and dosemu2's drive C.
TEST_F(DriveMapTest, EachEmulatorsConfigurationIsFoundWhereItKeepsIt) {
  fs::remove(dosboxConf);
  const std::string autoexec = "[autoexec]\nmount c " + dos + "\n";
  const struct {
    std::string file;   // under the tree
    std::string xdg;    // XDG_CONFIG_HOME under the tree, or ""
    std::string source; // as --drives shows it
  } cases[] = {
      {"home/.dosbox/dosbox-SVN.conf", "", "~/.dosbox/dosbox-SVN.conf:2"},
      {"home/.config/dosbox/dosbox-staging.conf", "", "~/.config/dosbox/dosbox-staging.conf:2"},
      {"xdg/dosbox/dosbox-staging.conf", "xdg", tree.Path("xdg/dosbox/dosbox-staging.conf:2")},
      {"home/.var/app/io.github.dosbox-staging/config/dosbox/dosbox-staging.conf", "",
       "~/.var/app/io.github.dosbox-staging/config/dosbox/dosbox-staging.conf:2"},
      {"home/.config/dosbox-x/dosbox-x-2024.10.01.conf", "", "~/.config/dosbox-x/dosbox-x-2024.10.01.conf:2"},
      {"dos/zorv/dosbox.conf", "", dos + "/zorv/dosbox.conf:2"},
  };
  for (const auto& c : cases) {
    fs::create_directories(fs::path(tree.Path(c.file)).parent_path());
    tree.File(c.file, autoexec);
    if (!c.xdg.empty()) setenv("XDG_CONFIG_HOME", tree.Path(c.xdg).c_str(), 1);
    EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "C: " + dos + "  (" + c.source + ")\n") << c.file;
    fs::remove(tree.Path(c.file));
    unsetenv("XDG_CONFIG_HOME");
  }
  tree.Dir("home/.dosemu/drive_c/ZORV");
  EXPECT_EQ(Run({"--drives", "home/.dosemu/drive_c/ZORV"}), 0);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "C: " + tree.Path("home/.dosemu/drive_c") + "  (~/.dosemu/drive_c)\n");
  EXPECT_NE(out.find("\ncurrent drive C:, directory C:\\ZORV  ("), std::string::npos) << out;

  // Of the files of several versions, the one changed last.
  tree.File("home/.dosbox/dosbox-0.74.conf", "[autoexec]\nmount d " + dos + "\n");
  tree.File("home/.dosbox/dosbox-0.74-3.conf", "[autoexec]\nmount e " + dos + "\n");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  utimensat(AT_FDCWD, tree.Path("home/.dosbox/dosbox-0.74.conf").c_str(), times, 0);
  EXPECT_EQ(Run({"--drives"}), 0);
  EXPECT_NE(out.find("\nread: ~/.dosbox/dosbox-0.74-3.conf: E:\n"), std::string::npos) << out;
}

// Whatever the configuration files hold, they are read within bounds and nothing of them
// reaches the terminal raw.
TEST_F(DriveMapTest, ConfigurationFilesAreReadDefensively) {
  std::string big = "[autoexec]\nmount c " + dos + "\n" + std::string((1 << 20) + 1, '#');
  tree.File("home/.dosbox/dosbox-0.74-3.conf", big);
  tree.Dir("home/.config/dosbox");
  ASSERT_EQ(mkfifo(tree.Path("home/.config/dosbox/dosbox-staging.conf").c_str(), 0644), 0);
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += char((i * 7919) % 256);
  for (char& c : noise)
    if (c == '\n' || c == '\r') c = 'x';
  tree.File("dos/zorv/dosbox.conf", "[AutoExec]\n" + noise + "\nmount d \"" + dos + "\n");
  EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0);
  EXPECT_NE(out.find("read: ~/.dosbox/dosbox-0.74-3.conf: larger than 1 MiB: not read\n"), std::string::npos) << out;
  EXPECT_NE(out.find("read: ~/.config/dosbox/dosbox-staging.conf: not a regular file\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "D: " + dos + "  (" + dos + "/zorv/dosbox.conf:3)\n")
      << "an unclosed quote runs to the end of the line";
  for (char c : out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << int(c);
}

// A path that goes above its drive's root, from the root or from the current directory, is
// said to, and no host path outside the drive is named: not even one that exists there.
TEST_F(DriveMapTest, APathAboveADrivesRootIsSaidToBeSo) {
  tree.File("SECRET.EXE", "");
  tree.Dir("MODS");
  const std::string config = CrLf({
      "TEMP=C:\\..\\",                         // 1: above, a directory
      "START_PATH=C:\\MODS",                    // 2: there, the current directory
      "RIPPER_DIR=..\\..\\MODS",               // 3: above, from the current directory
      "USE_ARJ=TRUE", "ARJ_PATH=C:\\..\\SECRET.EXE", // 5: above, from the root
      "USE_ZIP=TRUE", "ZIP_PATH=C:\\MODS\\..\\UTIL\\ARJ.EXE", // 7: down and up again: there
      "[Up]", "PLAYER=C:..\\..\\SECRET.EXE",   // 9: above, the drive's current directory
  });
  EXPECT_EQ(Check(config), 1) << out;
  EXPECT_EQ(Findings(), "dos/zorv/ZORV.CFG:1: TEMP 'C:\\..\\': the path goes above the root of drive C:\n"
                        "dos/zorv/ZORV.CFG:3: RIPPER_DIR '..\\..\\MODS': the path goes above the root of drive C:\n"
                        "dos/zorv/ZORV.CFG:5: ARJ_PATH 'C:\\..\\SECRET.EXE': the path goes above the root of drive C:\n"
                        "dos/zorv/ZORV.CFG:9: PLAYER of [Up] 'C:..\\..\\SECRET.EXE': the path goes above the root of "
                        "drive C:\n");
  EXPECT_EQ(out.find(tree.root + "/SECRET"), std::string::npos) << out;
  EXPECT_EQ(out.find(tree.root + "/MODS"), std::string::npos) << out;
}

} // namespace
