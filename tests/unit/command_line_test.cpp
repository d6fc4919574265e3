// The command line: arguments to exit codes and the one line printed; --check on one small
// fixture per kind of finding; --diff against what a save then writes. No terminal anywhere.
#include "shell/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "apply_diff.h"
#include "command_line_fixture.h"
#include "platform/runtime.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/located_files.h"
#include "settings_test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string formats = CrLf({"[MOD]", "FORMAT=MOD", "MASK=M", "[S3M]", "FORMAT=S3M",
                                  "MASK=S", "[XM]", "FORMAT=XM", "MASK=X"});

struct CommandLineTest : CommandLineFixture {
  void SetUp() override {
    FreshSettingsState();
    tree.Enter();
  }
  // The findings of --check in the tree's root, without the summary line.
  int Check(const std::string& config, const std::string& formatText = formats) {
    tree.File("ZORV.FMT", formatText);
    tree.File("ZORV.CFG", config);
    int code = Run({"--check"});
    return code;
  }
  // Reads the tree's files and saves them, as the editor does on "5".
  void SaveAsTheEditorWould() {
    FreshSettingsState();
    formatFilePath = tree.Path("ZORV.FMT");
    configFilePath = tree.Path("ZORV.CFG");
    startDirectory = tree.root;
    ReadFormats();
    ReadConfig(configFilePath);
    WriteConfig();
  }
  std::string Findings() const {
    size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    return last == std::string::npos ? "" : out.substr(0, last + 1);
  }
};

TEST_F(CommandLineTest, ArgumentsToExitCodesAndTheLinePrinted) {
  tree.Dir("zorv");
  tree.File("zorv/ZORV.FMT", formats);
  tree.File("zorv/ZORV.CFG", "");
  tree.Dir("--odd");
  tree.File("--odd/ZORV.FMT", formats);
  tree.File("notes.txt", "x");
  const std::string help = "; try 'zorvcfg --help'\n";
  // --diff of the empty ZORV.CFG: a new file of the lines a save of the defaults writes.
  const std::string newFile = "@@ -0,0 +1," + std::to_string(ConfigLines().size()) + " @@\n";
  const struct {
    std::vector<std::string> arguments;
    int code;
    std::string err;
    std::string outStart;
    RunMode mode;
    std::string directory; // current afterwards, under the tree ("" for the root)
  } cases[] = {
      {{"--hlep"}, 2, "zorvcfg: unknown option '--hlep'" + help, "", runEditor, ""},
      {{"-x", "zorv"}, 2, "zorvcfg: unknown option '-x'" + help, "", runEditor, ""},
      {{"--check=zorv"}, 2, "zorvcfg: unknown option '--check=zorv'" + help, "", runEditor, ""},
      {{"zorv", "other"}, 2, "zorvcfg: one directory only: unexpected argument 'other'" + help, "", runEditor, ""},
      {{"--check", "--diff"}, 2, "zorvcfg: '--diff' cannot be combined with '--check'" + help, "", runEditor, ""},
      {{"--keytest", "zorv"}, 2, "zorvcfg: --keytest takes no directory: unexpected argument 'zorv'" + help, "", runEditor, ""},
      {{"--drive"}, 2, "zorvcfg: --drive needs a value, C=DIR" + help, "", runEditor, ""},
      {{"--drive", "CD=zorv"}, 2, "zorvcfg: --drive takes C=DIR, a drive letter and a directory: not 'CD=zorv'" + help, "", runEditor, ""},
      {{"--drive=C="}, 2, "zorvcfg: --drive takes C=DIR, a drive letter and a directory: not 'C='" + help, "", runEditor, ""},
      {{"--drive", "c=nowhere", "zorv"}, 2, "zorvcfg: --drive c=nowhere: no such directory\n", "", runEditor, ""},
      {{"--drive=C=notes.txt"}, 2, "zorvcfg: --drive C=notes.txt: not a directory\n", "", runEditor, ""},
      {{"--keytest", "--drive", "C=zorv"}, 2, "zorvcfg: --keytest takes no --drive" + help, "", runEditor, ""},
      {{"--drives", "--check"}, 2, "zorvcfg: '--check' cannot be combined with '--drives'" + help, "", runEditor, ""},
      {{"--drives", "zorv"}, 0, "", "no DOS drive: map one with --drive C=DIR", runDrives, "zorv"},
      {{"--drive", "c:=.", "--drives", "zorv"}, 0, "", "C: " + tree.root + "  (--drive)\n", runDrives, "zorv"},
      {{"--drive", "C=zorv", "zorv"}, -1, "", "", runEditor, "zorv"},
      {{"nowhere"}, 2, "zorvcfg: cannot enter nowhere: No such file or directory\n", "", runEditor, ""},
      {{"--check", "nowhere/ZORV.CFG"}, 2, "zorvcfg: cannot enter nowhere/ZORV.CFG: No such file or directory\n", "", runEditor, ""},
      {{"notes.txt"}, 2, "zorvcfg: notes.txt: not a directory (nor ZORV.CFG or ZORV.FMT)\n", "", runEditor, ""},
      {{"--help", "--hlep"}, 0, "", "Usage: zorvcfg [--check | --diff] [--] [DIR]\n", runEditor, ""},
      {{"--version"}, 0, "", "zorvcfg ", runEditor, ""},
      {{"zorv"}, -1, "", "", runEditor, "zorv"},
      {{"zorv/"}, -1, "", "", runEditor, "zorv"},
      {{"zorv/zorv.cfg"}, -1, "", "", runEditor, "zorv"},
      {{"zorv/Zorv.Fmt"}, -1, "", "", runEditor, "zorv"},
      {{"--keytest"}, -1, "", "", runKeyTest, ""},
      {{"--check", "zorv"}, 0, "", "no findings: 3 formats, 0 players", runCheck, "zorv"},
      {{"zorv", "--check", "--check"}, 0, "", "no findings:", runCheck, "zorv"},
      {{"--check", "--", "--odd"}, 1, "", "--odd/ZORV.CFG: not found", runCheck, "--odd"},
      {{"--diff", "zorv"}, 1, "", "--- zorv/ZORV.CFG\n+++ zorv/ZORV.CFG (as saved)\n" + newFile, runDiff, "zorv"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += " " + a;
    int code = Run(c.arguments);
    EXPECT_EQ(code, c.code) << shown;
    EXPECT_EQ(err, c.err) << shown;
    EXPECT_EQ(out.substr(0, c.outStart.size()), c.outStart) << shown;
    if (c.code != 2) {
      EXPECT_EQ(commandLine.mode, c.mode) << shown;
      EXPECT_EQ(fs::current_path().string(), c.directory.empty() ? tree.root : tree.Path(c.directory)) << shown;
    }
  }
}

TEST_F(CommandLineTest, CheckNamesEveryLineTheReaderDropsCutsOrReadsOtherwise) {
  tree.Dir("mods");
  std::string fiftyOne;
  for (int k = 1; k <= 51; ++k) fiftyOne += "[P" + std::to_string(k) + "]\r\n";
  fiftyOne += "TEMP=never read\r\n";
  const struct {
    std::string config;
    std::string findings;
  } cases[] = {
      {CrLf({"; a comment", "", "-- StartUp --", "FOO=1"}), "ZORV.CFG:4: unknown key 'FOO': ignored\n"},
      {CrLf({" TEMP=x"}), "ZORV.CFG:1: a line that begins with a blank matches no key: ignored\n"},
      {CrLf({"hello"}), "ZORV.CFG:1: no known key and no '=': ignored\n"},
      {CrLf({"[P", "[Q]"}), "ZORV.CFG:1: '[' without ']' is not a section line: ignored\n"},
      {CrLf({"PLAYER=X.EXE", "[P]"}), "ZORV.CFG:1: PLAYER before the first section is dropped\n"},
      {CrLf({"[P]", "[]", "OPTIONS=%S", "LISTFILE=TRUE"}),
       "ZORV.CFG:2: section with an empty name: its lines up to the next section are dropped\n"
       "ZORV.CFG:3: OPTIONS in a section with an empty name is dropped\n"
       "ZORV.CFG:4: LISTFILE in a section with an empty name is dropped\n"},
      {fiftyOne, "ZORV.CFG:51: a 51st player section: the table holds 50, so it and the rest of the file are not read\n"},
      {CrLf({"TEMP=" + std::string(70, 't')}), "ZORV.CFG:1: TEMP is cut to 64 characters (the line gives 70)\n"},
      {CrLf({"ZIP_PATH=" + std::string(80, 'z')}), "ZORV.CFG:1: ZIP_PATH is cut to 79 characters (the line gives 80)\n"},
      {CrLf({"START_PATH=" + std::string(80, 's')}),
       "ZORV.CFG:1: START_PATH is cut to 79 characters (the line gives 80)\n"
       "ZORV.CFG:1: START_PATH '" + std::string(79, 's') + "' names no directory: the current directory stays\n"},
      {CrLf({"[" + std::string(31, 'n') + "]", "OPTIONS=%S" + std::string(39, 'o'), "PLAYER=" + std::string(61, 'p')}),
       "ZORV.CFG:1: the player name is cut to 30 characters (the line gives 31)\n"
       "ZORV.CFG:2: OPTIONS is cut to 40 characters (the line gives 41)\n"
       "ZORV.CFG:3: PLAYER is cut to 60 characters (the line gives 61)\n"},
      {CrLf({"[P]", "FILEMASK=mqXz"}), "ZORV.CFG:2: FILEMASK letters 'qz' not in ZORV.FMT: dropped\n"},
      {CrLf({"TEMP=A", "USE_ZIP=TRUE", "TEMP=B", "use_zip=false"}),
       "ZORV.CFG:3: TEMP is given again (first on line 1): this value stands\n"
       "ZORV.CFG:4: USE_ZIP is given again (first on line 2): this value stands\n"},
      {CrLf({"[P]", "PLAYER=A.EXE", "[Q]", "PLAYER=B.EXE", "PLAYER=C.EXE"}),
       "ZORV.CFG:5: PLAYER is given again (first on line 4): this value stands\n"},
      {CrLf({"START_PATH=", "START_PATH=mods\\", "START_PATH=other"}),
       "ZORV.CFG:3: START_PATH is given again: the value of line 2 stands\n"},
      {CrLf({"START_PATH=C:\\NOPE\\"}), "ZORV.CFG:1: START_PATH 'C:\\NOPE\\' names no directory: the current directory stays\n"},
      {CrLf({"RIPPER_DMA=x", "RIPPER_DMA=257", "RIPPER_DMA=-1", "RIPPER_DMA=$3"}),
       "ZORV.CFG:1: RIPPER_DMA 'x' is not a number: read as 1\n"
       "ZORV.CFG:2: RIPPER_DMA is given again (first on line 1): this value stands\n"
       "ZORV.CFG:2: RIPPER_DMA '257' reads as 1\n"
       "ZORV.CFG:3: RIPPER_DMA is given again (first on line 2): this value stands\n"
       "ZORV.CFG:3: RIPPER_DMA '-1' reads as 1\n"
       "ZORV.CFG:4: RIPPER_DMA is given again (first on line 3): this value stands\n"},
      {CrLf({"SCREENSAVER_TIMEOUT=70000"}), "ZORV.CFG:1: SCREENSAVER_TIMEOUT '70000' reads as 4464\n"},
      {CrLf({"SCREENSAVER_TIMEOUT=5 min"}), "ZORV.CFG:1: SCREENSAVER_TIMEOUT '5 min' is not a number: read as 65535\n"},
      {CrLf({"RIPPER_DEVICE=GUS", "RIPPER_PORT=$22G"}), "ZORV.CFG:2: RIPPER_PORT '$22G' is not a hexadecimal number: read as $042\n"},
      {CrLf({"RIPPER_DEVICE=GUS", "RIPPER_PORT=100000"}), "ZORV.CFG:2: RIPPER_PORT '100000' is longer than 5 characters: read as $042\n"},
      {CrLf({"RIPPER_DEVICE=GUS", "RIPPER_PORT=$1234"}), "ZORV.CFG:2: RIPPER_PORT $1234 has four digits: a save keeps $234\n"},
      {CrLf({"RIPPER_PORT=$220"}), "ZORV.CFG:1: RIPPER_PORT $220 is not used with the speaker: read as $042\n"},
      {CrLf({"RIPPER_DEVICE=SB16"}), "ZORV.CFG:1: RIPPER_DEVICE 'SB16' names no device: the device stays Beeper\n"},
      {CrLf({"RIPPER_DEVICE=GUS", "RIPPER_DEVICE=Beeper"}),
       "ZORV.CFG:2: RIPPER_DEVICE is given again (first on line 1): this value stands\n"
       "ZORV.CFG:2: RIPPER_DEVICE 'Beeper' names no device: the device stays GUS\n"},
      {CrLf({"USE_ZIP=ON", "USE_ARJ=", "[P]", "LISTFILE=yes"}),
       "ZORV.CFG:1: USE_ZIP 'ON' reads as FALSE: only TRUE is true\n"
       "ZORV.CFG:2: USE_ARJ '' reads as FALSE: only TRUE is true\n"
       "ZORV.CFG:4: LISTFILE 'yes' reads as FALSE: only TRUE is true\n"},
      {CrLf({"TEMPDIR=C:\\T", "TEMP C:\\T"}),
       "ZORV.CFG:1: 'TEMPDIR' is read as the key TEMP\n"
       "ZORV.CFG:2: TEMP without '=': the whole line is its value\n"
       "ZORV.CFG:2: TEMP is given again (first on line 1): this value stands\n"},
      {CrLf({"RIPPER_IRQ=7"}), "ZORV.CFG:1: RIPPER_IRQ is not kept: a save leaves it out\n"},
      {CrLf({"[P]", "PLAYER=", "OPTIONS=-q", "FILEMASK="}),
       "ZORV.CFG:2: empty PLAYER reads as HUX.EXE\n"
       "ZORV.CFG:3: OPTIONS has none of %S, %P, %K: read as '-q %S'\n"
       "ZORV.CFG:4: empty FILEMASK reads as M\n"},
      {"TEMP=x\r\n\x1ATEMP=y\r\n", "ZORV.CFG:2: text after a Ctrl-Z is never read: the file ends at the Ctrl-Z\n"},
      {"TEMP=x\x1Ay", "ZORV.CFG:1: text after a Ctrl-Z is never read: the file ends at the Ctrl-Z\n"},
      {"TEMP=x\n\n\x1A\r\n", "ZORV.CFG:3: text after a Ctrl-Z is never read: the file ends at the Ctrl-Z\n"},
  };
  for (const auto& c : cases) {
    int code = Check(c.config);
    EXPECT_EQ(code, 1) << c.config;
    EXPECT_EQ(Findings(), c.findings) << c.config;
  }
}

TEST_F(CommandLineTest, CheckFindsNothingWhereTheReaderReadsEveryLineAsWritten) {
  tree.Dir("mods");
  const std::string quiet[] = {
      "",
      "TEMP=x\r\n\x1A",              // a Ctrl-Z with nothing after it
      "TEMP=x\x1A",
      CrLf({"; comment", "-- Banner --", "", "   ", "START_PATH=mods\\", "RIPPER_DEVICE=GUS",
            "RIPPER_PORT=$220", "RIPPER_DMA=$3", "SCREENSAVER_TIMEOUT=+120", "use_zip=true",
            "TEMP = C:\\TMP", "[P]", "OPTIONS=-q %s", "FILEMASK=mx", "LISTFILE=True"}),
      CrLf({"RIPPER_DEVICE=Beeper"}), // the speaker as a save writes it
      "TEMP=x\nUSE_ZIP=TRUE\n",       // POSIX line ends read as lines
  };
  for (const std::string& config : quiet) {
    EXPECT_EQ(Check(config), 0) << config;
    EXPECT_EQ(Findings(), "") << config;
    EXPECT_EQ(out.rfind("no findings: 3 formats", 0), 0u) << out;
  }
}

// The default letter M where no format has M, and a marker the cut takes off again.
TEST_F(CommandLineTest, CheckKnowsWhatTheDefaultsAndTheCutTakeBack) {
  const std::string noM = CrLf({"[S3M]", "MASK=S"});
  const struct {
    std::string config;
    std::string formats;
    int code;
    std::string findings;
  } cases[] = {
      {CrLf({"[P]", "PLAYER=P.EXE"}), noM, 1,
       "ZORV.CFG:1: FILEMASK letter (the default) 'M' not in ZORV.FMT: dropped\n"},
      {CrLf({"[P]", "FILEMASK="}), noM, 0, ""},       // empty, and empty it stays
      {CrLf({"[P]", "FILEMASK="}), formats, 1, "ZORV.CFG:2: empty FILEMASK reads as M\n"},
      {CrLf({"[P]", "OPTIONS=" + std::string(39, 'o')}), formats, 0, ""}, // " %S" cut to " "
      {CrLf({"[P]", "OPTIONS=" + std::string(38, 'o')}), formats, 1,
       "ZORV.CFG:2: OPTIONS has none of %S, %P, %K: read as '" + std::string(38, 'o') + " %'\n"},
      {CrLf({"[P]", "OPTIONS=" + std::string(41, 'o')}), formats, 1,
       "ZORV.CFG:2: OPTIONS is cut to 40 characters (the line gives 41)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.config, c.formats), c.code) << c.config;
    EXPECT_EQ(Findings(), c.findings) << c.config;
  }
}

TEST_F(CommandLineTest, CheckOfTheFormats) {
  const struct {
    std::string formats;
    int code;
    std::string findings;
  } cases[] = {
      {CrLf({"; formats", "[MOD]", "FORMAT=MODULE", "HEADEROFS=1080 ", "MASK=MX", "[S3M]",
             "MASK=S", "MASK=s", " MASK=X", "[XM", "NAME=XM", "[" + std::string(21, 'n') + "]",
             "MASK=X"}),
       1,
       "ZORV.FMT:3: FORMAT 'MODULE' is cut to 3 characters\n"
       "ZORV.FMT:4: HEADEROFS '1080 ' is not a number: read as -1\n"
       "ZORV.FMT:5: MASK 'MX': only its first character counts\n"
       "ZORV.FMT:8: MASK is given again (first on line 7): this value stands\n"
       "ZORV.FMT:8: MASK 's' is lower case: no player can choose it\n"
       "ZORV.FMT:9: a line that begins with a blank matches no key: ignored\n"
       "ZORV.FMT:10: '[' without ']' is not a section line: ignored\n"
       "ZORV.FMT:11: no known key: ignored\n"
       "ZORV.FMT:12: the section name is cut to 20 characters\n"},
      {CrLf({"MASK=M", "[]", "MASK=S", "[MOD]", "MASK=M"}), 1,
       "ZORV.FMT:1: MASK before the first section is dropped\n"
       "ZORV.FMT:2: section with an empty name: its lines up to the next section are dropped\n"
       "ZORV.FMT:3: MASK in a section with an empty name is dropped\n"},
      {CrLf({"FORMAT=MOD", "MASK=M"}), 2,
       "ZORV.FMT:1: FORMAT before the first section is dropped\n"
       "ZORV.FMT:2: MASK before the first section is dropped\n"
       "ZORV.FMT:2: No formats supported! (no section with a name)\n"},
      {CrLf({"[MOD]", "MASK=M", "[S3M]", "[Other MOD]", "MASK=M"}), 2,
       "ZORV.FMT:5: Format mask conflict! (letter 'M' of Other MOD is taken by MOD)\n"},
      {CrLf({"[MOD]", "[S3M]"}), 2,
       "ZORV.FMT:2: Format mask conflict! (letter ' ' of S3M is taken by MOD)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check("", c.formats), c.code) << c.formats;
    EXPECT_EQ(Findings(), c.findings) << c.formats;
    if (c.code == 2) {
      EXPECT_EQ(out.substr(Findings().size()), "cannot check: the editor stops at ZORV.FMT\n");
    }
  }
}

// /proc/self/mem is a regular file whose first read fails (there is nothing mapped at 0).
TEST_F(CommandLineTest, AFileNotReadWhole) {
  tree.File("ZORV.FMT", formats);
  fs::create_symlink("/proc/self/mem", tree.Path("ZORV.CFG"));
  EXPECT_EQ(Run({"--check"}), 2) << "the lines after the failure were never checked";
  EXPECT_EQ(Findings(), "ZORV.CFG: not read whole (error 100, disk read error): the rest is not read\n");
  EXPECT_EQ(out.substr(Findings().size()), "cannot check: ZORV.CFG could not be read whole\n");
  EXPECT_EQ(Run({"--diff"}), 2) << "a save would write over what was never read";
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "zorvcfg: cannot compare: ZORV.CFG: not read whole (error 100, disk read error): "
                 "the rest is not read\n");
}

TEST_F(CommandLineTest, CheckWithAFileMissing) {
  tree.File("ZORV.FMT", formats);
  EXPECT_EQ(Run({"--check"}), 1);
  EXPECT_EQ(out, "ZORV.CFG: not found: the editor starts with the defaults\n"
                 "1 finding: the editor reads these lines otherwise than they say, and a save "
                 "writes what it read\n");
  // No ZORV.FMT: one line says what is missing, with or without a ZORV.CFG, here or in a
  // directory given.
  fs::remove(tree.Path("ZORV.FMT"));
  tree.File("ZORV.CFG", "");
  EXPECT_EQ(Run({"--check"}), 2);
  EXPECT_EQ(out, "cannot check: no ZORV.FMT here or along PATH\n");
  fs::remove(tree.Path("ZORV.CFG"));
  EXPECT_EQ(Run({"--check"}), 2);
  EXPECT_EQ(out, "cannot check: no ZORV.FMT here or along PATH\n");
  tree.Dir("zorv");
  EXPECT_EQ(Run({"--check", "zorv"}), 2);
  EXPECT_EQ(out, "cannot check: no ZORV.FMT here or along PATH\n");
  // A ZORV.FMT that is there but defines no format is the editor's stop, and says so.
  tree.File("ZORV.FMT", "");
  EXPECT_EQ(Run({"--check"}), 2);
  EXPECT_EQ(out, "ZORV.FMT: No formats supported! (no section with a name)\n"
                 "cannot check: the editor stops at ZORV.FMT\n");
}

TEST_F(CommandLineTest, CheckFollowsPathLikeTheEditor) {
  tree.Dir("here");
  tree.Dir("along/path");
  tree.File("along/path/ZORV.FMT", formats);
  tree.File("here/ZORV.CFG", CrLf({"FOO=1"}));
  setenv("PATH", tree.Path("along/path").c_str(), 1);
  EXPECT_EQ(Run({"--check", "here"}), 1);
  EXPECT_EQ(Findings(), "here/ZORV.CFG:1: unknown key 'FOO': ignored\n");
}

// A file written by a save, and the bundled examples, read back line for line.
TEST_F(CommandLineTest, NoFindingInASavedFileNorInTheExamples) {
  tree.File("ZORV.FMT", ReadBytes(std::string(ZORV_SOURCE_DIR) + "/examples/ZORV.FMT"));
  tree.File("ZORV.CFG", ReadBytes(std::string(ZORV_SOURCE_DIR) + "/examples/ZORV.CFG"));
  EXPECT_EQ(Run({"--check"}), 0) << out;
  EXPECT_EQ(Findings(), "");

  // A hand-written file with findings, saved: the saved file has none.
  tree.File("ZORV.CFG", CrLf({"TEMPDIR=C:\\T", "USE_ZIP=on", "RIPPER_DEVICE=SB16", "[P]",
                              "OPTIONS=-q", "FILEMASK=mqz", "PLAYER=", "[]", "OPTIONS=x",
                              "RIPPER_DMA=300", "RIPPER_IRQ=5", "SCREENSAVER_TIMEOUT=x"}));
  EXPECT_EQ(Run({"--check"}), 1);
  SaveAsTheEditorWould();
  EXPECT_EQ(Run({"--check"}), 0) << out;
  EXPECT_EQ(Findings(), "");
}

TEST_F(CommandLineTest, DiffShowsWhatASaveWrites) {
  tree.File("ZORV.FMT", formats);
  // A file as a save writes it: nothing to show.
  FreshSettingsState(); // the defaults, as a save of a new file writes them
  configFilePath.clear();
  startDirectory = tree.root;
  WriteConfig();
  const std::string saved = ReadBytes(tree.Path("ZORV.CFG"));
  EXPECT_EQ(Run({"--diff"}), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadBytes(tree.Path("ZORV.CFG")), saved) << "--diff writes nothing";

  // Hand-written files: the "+" side is byte for byte what the save then writes.
  const std::string handWritten[] = {
      CrLf({"; my settings", "temp=C:\\TMP", "USE_ZIP=ON", "FOO=bar", "[Cubic]", "OPTIONS=-v",
            "FILEMASK=mxq", "PLAYER=C:\\CP\\CP.EXE", "", "[]", "PLAYER=lost"}),
      "TEMP=C:\\TMP\nUSE_ARJ=FALSE\n",            // POSIX line ends
      "SCREENSAVER_TIMEOUT=300\r\nTEMP=x",        // no line end at the end
      saved.substr(0, saved.size() - 2) + "\r\n\r\n[P]\r\nRIPPER_IRQ=5\r\n", // a few lines more
  };
  for (const std::string& earlier : handWritten) {
    tree.File("ZORV.CFG", earlier);
    fs::remove(tree.Path("ZORV.BAK"));
    EXPECT_EQ(Run({"--diff"}), 1) << earlier;
    EXPECT_EQ(out.rfind("--- ZORV.CFG\n+++ ZORV.CFG (as saved)\n@@ -", 0), 0u) << out;
    EXPECT_EQ(ReadBytes(tree.Path("ZORV.CFG")), earlier) << "--diff writes nothing";
    EXPECT_FALSE(fs::exists(tree.Path("ZORV.BAK")));
    std::optional<std::string> shown = ApplyUnifiedDiff(earlier, out);
    SaveAsTheEditorWould();
    EXPECT_EQ(shown, ReadBytes(tree.Path("ZORV.CFG"))) << out;
  }
}

TEST_F(CommandLineTest, DiffCannotCompareWithoutFormats) {
  tree.File("ZORV.CFG", "TEMP=x\r\n");
  EXPECT_EQ(Run({"--diff"}), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "zorvcfg: cannot compare: ZORV.FMT: not found\n");
  tree.File("ZORV.FMT", CrLf({"[A]", "[B]"}));
  EXPECT_EQ(Run({"--diff"}), 2);
  EXPECT_EQ(err, "zorvcfg: cannot compare: ZORV.FMT:2: Format mask conflict! (letter ' ' of B is taken by A)\n");
}

} // namespace
