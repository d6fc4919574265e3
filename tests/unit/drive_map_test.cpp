// The DOS drives: the mount-line reader, the map from the emulators' configuration files and
// --drive, the editor entering a START_PATH on a mapped drive, --check looking up every path,
// and --drives. Each test has its own HOME: nothing of the user's own is read.
#include "settings/drive_map.h"
#include "settings/autoexec_run.h"

#include <fcntl.h>
#include <pwd.h>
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
#include "command_line_fixture.h"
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
      {"mount c ~nosuchuser1234/dos", mountSkipped, 'C', "'~nosuchuser1234/dos': no user nosuchuser1234 here"},
      {"mount -label X c /x", mountSkipped, 0, "DOSBox 0.74 takes '-label' for the drive letter"},
      {"mount c /x -t CDROM", mountSkipped, 'C', "type 'CDROM' mounts no directory"},
      {"MOUNT.EXE c /x", mountNone, 0, ""},
      {"c:\\util\\mount.com c /x", mountNone, 0, ""},
      {"mount\tc /x", mountNone, 0, ""},
      {"mount c \"/x\"y", mountDirectory, 'C', "/x"},
      {"mount c /a\"b c\"", mountDirectory, 'C', "/a\"b"},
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
struct DriveMapTest : CommandLineFixture {
  std::string dos = tree.Path("dos");
  std::string dosboxConf = tree.Path("home/.dosbox/dosbox-0.74-3.conf");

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

// A name DOS does not know is a finding that gives the name it knows; an 8.3 name a DOS
// program wrote is found, and entered.
TEST_F(DriveMapTest, CheckAndTheEditorUseTheNamesDosKnows) {
  for (const char* d : {"dos/my modules", "dos/longdirectory", "dos/utilities"}) tree.Dir(d);
  tree.File("dos/utilities/arj.exe", "");
  EXPECT_EQ(Check(CrLf({"START_PATH=C:\\MYMODU~1", "TEMP=C:\\LONGDI~1", "USE_ARJ=TRUE",
                        "ARJ_PATH=C:\\UTILIT~1\\ARJ.EXE"})),
            0)
      << out;
  EXPECT_EQ(Check(CrLf({"START_PATH=C:\\MY MODULES", "TEMP=C:\\LONGDIRECTORY", "USE_ARJ=TRUE",
                        "ARJ_PATH=C:\\UTILITIES\\ARJ.EXE"})),
            1);
  EXPECT_EQ(Findings(),
            "dos/zorv/ZORV.CFG:1: START_PATH 'C:\\MY MODULES': not a name DOS knows: it knows that "
            "directory as C:\\MYMODU~1 (at " + dos + "/my modules): the current directory stays\n"
            "dos/zorv/ZORV.CFG:2: TEMP 'C:\\LONGDIRECTORY': not a name DOS knows: it knows that "
            "directory as C:\\LONGDI~1 (at " + dos + "/longdirectory)\n"
            "dos/zorv/ZORV.CFG:4: ARJ_PATH 'C:\\UTILITIES\\ARJ.EXE': not a name DOS knows: it knows "
            "that file as C:\\UTILIT~1\\ARJ.EXE (at " + dos + "/utilities/arj.exe)\n");
  tree.File("dos/zorv/ZORV.CFG", CrLf({"START_PATH=C:\\MYMODU~1\\"}));
  EXPECT_EQ(StartAndSave({"dos/zorv"}), tree.Path("dos/my modules"));
  EXPECT_EQ(DosDirectoryName('C'), "C:\\MYMODU~1");
  const std::string saved = ReadBytes(tree.Path("dos/zorv/ZORV.CFG"));
  FreshSettingsState();
  tree.File("dos/zorv/ZORV.CFG", CrLf({"START_PATH=C:\\MY MODULES"}));
  EXPECT_EQ(StartAndSave({"dos/zorv"}), tree.Path("dos/zorv")) << "DOS does not enter it";
  // Without the map the save writes the very same bytes.
  FreshSettingsState();
  fs::remove(dosboxConf);
  tree.File("dos/zorv/ZORV.CFG", CrLf({"START_PATH=C:\\MYMODU~1\\"}));
  StartAndSave({"dos/zorv"});
  EXPECT_EQ(ReadBytes(tree.Path("dos/zorv/ZORV.CFG")), saved);
}

// Where DOSBox-X's configuration turns long names on, they are DOS names too.
TEST_F(DriveMapTest, DosBoxXsLongNames) {
  fs::remove(dosboxConf);
  tree.Dir("dos/longdirectory");
  tree.Dir("home/.config/dosbox-x");
  const struct {
    const char* dos; // the [dos] section's lines
    bool longNames;
  } cases[] = {{"lfn=true\n", true}, {"ver=7.1\n", true}, {"lfn=auto\nver = 7.10\n", true},
               {"", false}, {"ver=6.22\n", false}, {"lfn=false\nver=7.1\n", false}};
  for (const auto& c : cases) {
    tree.File("home/.config/dosbox-x/dosbox-x-2024.10.01.conf",
              std::string("[dos]\n") + c.dos + "[autoexec]\nmount c " + dos + "\n");
    EXPECT_EQ(Check(CrLf({"TEMP=C:\\LONGDIRECTORY"})), c.longNames ? 0 : 1) << c.dos << out;
    EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0);
    EXPECT_EQ(out.find("long names too on C: (DOSBox-X's lfn)") != std::string::npos, c.longNames) << c.dos << out;
  }
}

// When the only drive the paths name cannot be used, each path is accounted for all the same.
TEST_F(DriveMapTest, CheckAccountsForThePathsOfAnUnusableDrive) {
  const std::string config = CrLf({"START_PATH=C:\\MODS", "TEMP=C:\\TEMP", "RIPPER_DIR=C:\\SAMPLES",
                                   "USE_ARJ=TRUE", "ARJ_PATH=C:\\UTIL\\ARJ.EXE", "[Cubic]",
                                   "PLAYER=C:\\CP\\CP.EXE"});
  const std::string whats = "(START_PATH, TEMP, RIPPER_DIR, ARJ_PATH, PLAYER of [Cubic])";
  MountLines({"mount c ~/gone"});
  EXPECT_EQ(Check(config), 1) << out;
  EXPECT_EQ(Findings(), "dos/zorv/ZORV.CFG:1: drive C: is not in the map (its mount fails: no such "
                        "directory, " + tree.Path("home/gone") + ", ~/.dosbox/dosbox-0.74-3.conf:6), "
                        "so 5 paths on it are not looked for " + whats + ": map it with --drive C=DIR "
                        "or a mount line in the emulator's configuration\n");
  MountLines({"imgmount c ~/hdd.img -size 512,63,16,142"});
  EXPECT_EQ(Check(config), 1) << out;
  EXPECT_EQ(Findings(), "dos/zorv/ZORV.CFG:1: drive C: cannot be looked into (a disk image, " +
                            tree.Path("home/hdd.img") + ", ~/.dosbox/dosbox-0.74-3.conf:6), so 5 paths "
                            "on it are not looked for " + whats + ": map it with --drive C=DIR or a "
                            "mount line in the emulator's configuration\n");
}

// With no directory given and the files neither here nor along the host's PATH, they are
// looked for along the DOS PATH the autoexec sets, through the map; and a DOS path is a
// directory argument of its own.
TEST_F(DriveMapTest, WhereDosWouldLookForTheFiles) {
  tree.File("dos/zorv/ZORV.CFG", CrLf({"TEMP=C:\\"}));
  for (const char* path : {"path C:\\UTIL;c:\\zorv", "SET PATH=C:\\ZORV", "PATH=Z:\\;C:\\ZORV\\"}) {
    MountLines({"mount c " + dos, path});
    EXPECT_EQ(Run({"--check"}), 0) << path << "\n" << out << err;
    EXPECT_EQ(out, "found along the DOS PATH of ~/.dosbox/dosbox-0.74-3.conf:7: ZORV.FMT as "
                   "C:\\ZORV\\ZORV.FMT, ZORV.CFG as C:\\ZORV\\ZORV.CFG\n"
                   "no findings: 2 formats, 0 players, every line read as written, every path "
                   "found on the DOS drives\n") << path;
  }
  EXPECT_EQ(Run({"--drives"}), 0);
  EXPECT_NE(out.find("\nDOS PATH Z:\\;C:\\ZORV\\  (~/.dosbox/dosbox-0.74-3.conf:7)\n"), std::string::npos) << out;
  // The editor reads and saves the file it found so.
  EXPECT_EQ(Run({}), -1) << err;
  ToolkitInit();
  StartUp();
  EXPECT_EQ(configFilePath, tree.Path("dos/zorv/ZORV.CFG"));
  EXPECT_EQ(formatFilePath, tree.Path("dos/zorv/ZORV.FMT"));
  FreshSettingsState();

  // A file here or along the host's PATH comes first, and without a DOS PATH nothing changes.
  MountLines({"mount c " + dos});
  EXPECT_EQ(Run({"--check"}), 2);
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "cannot check: no ZORV.FMT here or along PATH\n");

  // 'C:\ZORV' and its ZORV.CFG as the directory argument.
  for (const char* argument : {"C:\\ZORV", "c:\\zorv\\", "C:\\ZORV\\zorv.cfg", "C:ZORV"}) {
    EXPECT_EQ(Run({"--check", argument}), 0) << argument << "\n" << out << err;
    EXPECT_EQ(Cwd(), tree.Path("dos/zorv")) << argument;
    EXPECT_EQ(DosDirectoryName('C'), "C:\\ZORV") << argument;
  }
  EXPECT_EQ(Run({"--check", "D:\\ZORV"}), 2);
  EXPECT_EQ(err, "zorvcfg: cannot enter D:\\ZORV: drive D: is not in the map; map it with --drive "
                 "D=DIR or a mount line in the emulator's configuration\n");
  EXPECT_EQ(Run({"--check", "C:\\NOPE"}), 2);
  EXPECT_EQ(err, "zorvcfg: cannot enter C:\\NOPE: no such directory on drive C: (looked for at " +
                     dos + "/NOPE)\n");
  EXPECT_EQ(Run({"--check", "C:\\..\\..\\home"}), 2) << "never above the drive's root";
  EXPECT_EQ(err, "zorvcfg: cannot enter C:\\..\\..\\home: the path goes above the root of drive C:\n")
      << "said as --check says it, with no host path outside the drive";
  // Not even where the host path leads back into the drive's own directory.
  const std::string back = "C:\\..\\" + fs::path(dos).filename().string();
  EXPECT_EQ(Run({"--check", back}), 2);
  EXPECT_EQ(err, "zorvcfg: cannot enter " + back + ": the path goes above the root of drive C:\n");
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
              "mount f ~/gone", "mount c ~/other", "imgmount 2 ~/hdd.img", "mount g ~/x\x1b]52;c;x\a", "d:"});
  tree.Dir("home/.dosbox/cd");
  EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0);
  EXPECT_EQ(err, "");
  const std::string conf = "~/.dosbox/dosbox-0.74-3.conf:";
  EXPECT_EQ(out,
            "C: " + dos + "  (" + conf + "6)\n"
            "D: " + tree.Path("home/.dosbox/cd") + "  (" + conf + "7: cd, from the file's directory)\n"
            "E: cannot be looked into: a disk image, " + tree.Path("home/cd.iso") + "  (" + conf + "8)\n"
            "not used: C: " + tree.Path("home/other") + "  (" + conf + "10): C: comes from " + conf + "6\n"
            "failed: " + conf + "9: F: " + tree.Path("home/gone") + ": no such directory, so the mount fails and F: stays free\n"
            "failed: " + conf + "12: G: " + tree.Path("home/x\\e]52;c;x\\a") + ": no such directory, so the mount fails and G: stays free\n"
            "skipped: " + conf + "11: drive number 2 is a disk of the BIOS, not a DOS drive\n"
            "assumed: " + conf + "8: the disk image is never opened: taken to mount as DOSBox would\n"
            "assumed: " + conf + "13: 'd:': the drive and directory the autoexec ends on are not followed; "
            "the current drive is the one that holds DIR\n"
            "DOSBox 0.74-3 reads ~/.dosbox/dosbox-0.74-3.conf, its own version's file, as there is no "
            "dosbox.conf in " + dos + "/zorv (where it is taken to start)\n"
            "read: ~/.dosbox/dosbox-0.74-3.conf: C: D: E:\n"
            "not there: ~/.config/dosbox/dosbox-staging.conf, "
            "~/.var/app/io.github.dosbox-staging/config/dosbox/dosbox-staging.conf, "
            "~/.config/dosbox-x/dosbox-x*.conf, "
            "~/.var/app/com.dosbox_x.DOSBox-X/config/dosbox-x/dosbox-x*.conf, ~/.dosemu/drive_c\n"
            "names: 8.3, as DOSBox gives them to the host's files\n"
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

// The autoexec as DOSBox 0.74-3 runs it, each row as DOSBox mounted it: the drives that stand
// at its end ("C=dos" is the tree's dos/), one configuration file each ("DOS" in a line stands
// for the tree's dos/).
TEST_F(DriveMapTest, TheAutoexecRunsAsDosBoxRunsIt) {
  const struct passwd* me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  const std::string myHome = fs::canonical(me->pw_dir).string();
  const struct {
    const char* what;
    std::string file;
    std::string drives; // "C=dos D=dos/mods", "" for none
  } cases[] = {
      {"a failed mount leaves the letter free", "[autoexec]\nmount c ~/gone\nmount c DOS\n", "C=dos"},
      {"nothing after exit", "[autoexec]\nmount c DOS\nexit\nmount d DOS/mods\n", "C=dos"},
      {"nothing after exit in an if", "[autoexec]\nmount c DOS\nif exist z:\\mount.com exit\nmount d DOS/mods\n", "C=dos"},
      {"set, then %NAME%", "[autoexec]\nset X=DOS\nmount c %X%\nset y=mods\nmount d DOS/%Y%\nmount e DOS/%NONE%UTIL\n",
       "C=dos D=dos/mods E=dos/UTIL"},
      {"%% and an unclosed %", "[autoexec]\nmount c DOS/%%mods\nmount d DOS/mods%\n", "D=dos/mods"},
      {"goto jumps over what lies between", "[autoexec]\nmount c DOS\ngoto skip\nmount d DOS/mods\n  :SKIP  \nmount e DOS/UTIL\n",
       "C=dos E=dos/UTIL"},
      {"goto back and on", "[autoexec]\ngoto second\n:first\nmount c DOS\ngoto done\n:second\nmount d DOS/mods\ngoto :first\n:done\n",
       "C=dos D=dos/mods"},
      {"goto to no label ends it", "[autoexec]\nmount c DOS\ngoto nowhere\nmount d DOS/mods\n", "C=dos"},
      {"if exist, decided through the map so far",
       "[autoexec]\nif exist Z:\\MOUNT.COM mount c DOS\nif exist C:\\NOFILE mount d DOS/mods\n"
       "if not exist C:\\NOFILE mount e DOS/mods\nif exist c:\\zorv\\nul mount f DOS/UTIL\n"
       "if exist q:\\nul mount g DOS\nif exist c:\\ mount h DOS\n",
       "C=dos E=dos/mods F=dos/UTIL"},
      {"if with strings", "[autoexec]\nset X=1\nif \"%X%\"==\"1\" mount c DOS\nif not %X% == 2 mount d DOS/mods\nif %X%==2 mount e DOS\n",
       "C=dos D=dos/mods"},
      {"a comment after the section name", "[autoexec] # the drives\nmount c DOS\n", "C=dos"},
      {"a section name with blanks is no autoexec", "[ autoexec ]\nmount c DOS\n", ""},
      {"a section DOSBox does not know does not end it", "[autoexec]\nmount c DOS\n[foo]\nmount d DOS/mods\n", "C=dos D=dos/mods"},
      {"one it knows does", "[autoexec]\nmount c DOS\n  [sdl]\nmount d DOS/mods\n[AUTOEXEC]\nmount e DOS/UTIL\n", "C=dos E=dos/UTIL"},
      {"a tab is no blank between words", "[autoexec]\nmount\tc DOS\nmount d\tDOS/mods\nmount e DOS/UTIL\t\n", "E=dos/UTIL"},
      {"~user is that user's home", "[autoexec]\nmount c ~" + std::string(me->pw_name) + "\nmount d ~nosuchuser1234/x\n", "C=" + myHome},
      {"the options DOSBox reads", "[autoexec]\nmount -t floppy a DOS\nmount -label X d DOS\nmount e DOS -t CDROM\n"
       "mount f DOS/mods -t cdrom -label X\nmount -freesize 10 g DOS/UTIL\nmount h DOS -xyz\nmount -xyz i DOS\n"
       "mount j DOS\nmount j -U\nMOUNT.EXE k DOS\nz:\\mount.com l DOS\n",
       "A=dos F=dos/mods G=dos/UTIL H=dos J=dos L=dos"},
      {"quotes open a word", "[autoexec]\nmount c \"DOS/mods\"x\nmount d DOS/\"mods\"\n", "C=dos/mods"},
      {"a batch file run without call does not come back", "[autoexec]\nmount c DOS\nc:\\go.bat\nmount d DOS/mods\n", "C=dos"},
      // DOSBox runs this one for ever; the run is cut, and is found by the fuzz target, cheap
      // (a goto back that asked for the home of ~user at every turn took seconds).
      {"a goto back for ever", "[autoexec]\nmount c DOS\n:loop\nmount d ~root/\nmount c ~root/\ngoto loop\n", "C=dos D=/root"},
  };
  for (const auto& c : cases) {
    std::string file = c.file;
    for (size_t at; (at = file.find("DOS")) != std::string::npos;) file.replace(at, 3, dos);
    tree.File("home/.dosbox/dosbox-0.74-3.conf", file);
    ASSERT_EQ(Run({"--drives", "dos/zorv"}), 0) << c.what;
    std::string got;
    for (const MappedDrive& d : driveMap.drives) {
      std::string where = d.directory.rfind(tree.root + "/", 0) == 0 ? d.directory.substr(tree.root.size() + 1) : d.directory;
      got += (got.empty() ? "" : " ") + std::string(1, d.letter) + "=" + where;
    }
    EXPECT_EQ(got, c.drives) << c.what << "\n" << out;
  }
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

  // DOSBox reads its own version's file, not the one changed last: 0.74-3's beside an older
  // release's and a development build's written later; then a dosbox.conf where it starts,
  // and no other file.
  fs::remove_all(tree.Path("home/.dosemu"));
  tree.File("home/.dosbox/dosbox-0.74.conf", "[autoexec]\nmount d " + dos + "\n");
  tree.File("home/.dosbox/dosbox-0.74-3.conf", "[autoexec]\nmount e " + dos + "\n");
  tree.File("home/.dosbox/dosbox-SVN.conf", "[autoexec]\nmount f " + dos + "\n");
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  utimensat(AT_FDCWD, tree.Path("home/.dosbox/dosbox-0.74-3.conf").c_str(), times, 0);
  EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "E: " + dos + "  (~/.dosbox/dosbox-0.74-3.conf:2)\n") << out;
  EXPECT_NE(out.find("\nDOSBox 0.74-3 reads ~/.dosbox/dosbox-0.74-3.conf, its own version's file, as there is no "
                     "dosbox.conf in " + dos + "/zorv (where it is taken to start); not read: "),
            std::string::npos) << out;
  tree.File("dos/zorv/dosbox.conf", "[autoexec]\nmount g " + dos + "\n");
  EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "G: " + dos + "  (" + dos + "/zorv/dosbox.conf:2)\n") << out;
  EXPECT_EQ(out.find("E: "), std::string::npos) << out;
  EXPECT_NE(out.find("\nDOSBox started in " + dos + "/zorv reads its dosbox.conf and no other file\n"),
            std::string::npos) << out;
  // DOSBox Staging reads its own file, then that dosbox.conf over it.
  tree.Dir("home/.config/dosbox");
  tree.File("home/.config/dosbox/dosbox-staging.conf", "[autoexec]\nmount g " + dos + "/mods\nmount h " + dos + "\n");
  EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0);
  EXPECT_NE(out.find("\nH: " + dos + "  (~/.config/dosbox/dosbox-staging.conf:3)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nnot used: G: " + dos + "  (" + dos + "/zorv/dosbox.conf:2): G: comes from "
                     "~/.config/dosbox/dosbox-staging.conf:2\n"),
            std::string::npos) << out;
}

// Without a dosbox.conf where it starts, DOSBox 0.74-3 reads dosbox-0.74-3.conf, whichever
// other versions' files lie beside it; without that file it reads none of them (it writes a
// fresh one), so the newest release's is taken as the installed DOSBox's own, and said so.
TEST_F(DriveMapTest, DosBoxReadsItsOwnVersionsFile) {
  fs::remove(dosboxConf);
  const struct {
    std::vector<std::string> versions; // files ~/.dosbox/dosbox-VERSION.conf, the first mounting C:, the next D:, ...
    std::string first;                 // the first line of --drives
    std::string notRead;               // what the emulator's line says is not read
    bool assumed;                      // whether the choice is said to be assumed
  } cases[] = {
      {{"0.74-3", "0.75"}, "C: ", "~/.dosbox/dosbox-0.75.conf", false},
      {{"0.75", "0.74-3", "SVN"}, "D: ", "~/.dosbox/dosbox-0.75.conf, ~/.dosbox/dosbox-SVN.conf", false},
      {{"0.74-2"}, "C: ", "", true},
      {{"0.74", "0.74-2"}, "D: ", "~/.dosbox/dosbox-0.74.conf", true},
  };
  for (const auto& c : cases) {
    std::string what;
    for (size_t i = 0; i < c.versions.size(); ++i) {
      tree.File("home/.dosbox/dosbox-" + c.versions[i] + ".conf",
                "[autoexec]\nmount " + std::string(1, char('c' + i)) + " " + dos + "\n");
      what += c.versions[i] + " ";
    }
    EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0) << what;
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.first + dos + "  (~/.dosbox/dosbox-" +
              c.versions[size_t(c.first[0] - 'C')] + ".conf:2)\n") << what << "\n" << out;
    EXPECT_EQ(driveMap.drives.size(), 1u) << what << "\n" << out;
    EXPECT_EQ(out.find("; not read: " + c.notRead + "\n") != std::string::npos, !c.notRead.empty()) << what << "\n" << out;
    const std::string assumed = "\nassumed: ~/.dosbox/dosbox-" + c.versions[size_t(c.first[0] - 'C')] +
                                ".conf is taken to be the installed DOSBox's own file; DOSBox 0.74-3 would read "
                                "none of ~/.dosbox/dosbox-*.conf but its own dosbox-0.74-3.conf\n";
    EXPECT_EQ(out.find(assumed) != std::string::npos, c.assumed) << what << "\n" << out;
    for (const std::string& v : c.versions) fs::remove(tree.Path("home/.dosbox/dosbox-" + v + ".conf"));
  }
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
  tree.Dir("home/.config/dosbox-x");
  tree.File("home/.config/dosbox-x/dosbox-x-2024.10.01.conf", "[AutoExec]\n" + noise + "\nmount d \"" + dos + "\n");
  EXPECT_EQ(Run({"--drives", "dos/zorv"}), 0);
  EXPECT_NE(out.find("read: ~/.dosbox/dosbox-0.74-3.conf: larger than 1 MiB: not read\n"), std::string::npos) << out;
  EXPECT_NE(out.find("read: ~/.config/dosbox/dosbox-staging.conf: not a regular file\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "D: " + dos + "  (~/.config/dosbox-x/dosbox-x-2024.10.01.conf:3)\n")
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
