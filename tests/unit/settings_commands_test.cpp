// --list, --get, --set, --unset and --names on the files of a scratch tree: what each value
// form of the key table takes and refuses, tried on every key of that form; the round trip
// through the editor's screen and "5"; the player entries up to the limit; a save that finds
// the lock taken or the file changed by another program; and what reaches a terminal.
#include "shell/settings_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "apply_diff.h"
#include "command_line_fixture.h"
#include "key_script.h"
#include "platform/file_system.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "platform/visible_text.h"
#include "settings/config_keys.h"
#include "settings/config_writer.h"
#include "settings/setting_names.h"
#include "settings_test_support.h"
#include "tui/text_screen.h"

namespace {

namespace fs = std::filesystem;

const std::string formats = CrLf({"[MOD]", "FORMAT=MOD", "MASK=M", "[S3M]", "MASK=S", "[XM]", "MASK=X"});
const std::string handWritten = CrLf({"; my settings", "TEMP=C:\\TMP", "RIPPER_DEVICE=SoundBlaster",
                                      "RIPPER_PORT=$220", "[P]", "OPTIONS=-q %S", "FILEMASK=M",
                                      "PLAYER=C:\\P.EXE"});

// The names of every key of a form, a player entry's keys as those of the entry [P].
std::vector<std::string> NamesOfForm(ValueForm form) {
  std::vector<std::string> names;
  for (const ConfigKeyRow& row : configKeys)
    if (row.form == form && NamesAValue(row))
      names.push_back(row.block == blockPlayers ? EntryKeyName("P", row) : std::string(row.name));
  return names;
}

// The capacity of a key's text field.
size_t Capacity(const ConfigKeyRow& row) {
  const Settings fresh;
  const PlayerConfig entry;
  if (row.field.text != nullptr) return (fresh.*row.field.text).capacity;
  if (row.form == formOptions) return entry.options.capacity;
  if (row.form == formPlayerPath) return entry.playerPath.capacity;
  return 0;
}
const ConfigKeyRow& RowOf(const std::string& name) {
  SettingName parsed;
  std::string why;
  EXPECT_TRUE(ParseSettingName(name, parsed, why)) << why;
  return *parsed.row;
}
size_t SettingsOwnNames() {
  size_t n = 0;
  for (const ConfigKeyRow& row : configKeys) n += NamesAValue(row) && row.block != blockPlayers;
  return n;
}

struct SettingsCommandsTest : CommandLineFixture {
  void SetUp() override {
    FreshSettingsState();
    tree.File("ZORV.FMT", formats);
    tree.File("ZORV.CFG", handWritten);
  }
  // --list as name -> value.
  std::map<std::string, std::string> Listed() {
    EXPECT_EQ(Run({"--list"}), 0) << err;
    std::map<std::string, std::string> listed;
    for (const std::string& line : LinesWithEnds(out)) {
      size_t equals = line.find('=', line[0] == '[' ? line.find(']') : 0);
      listed[line.substr(0, equals)] = line.substr(equals + 1, line.size() - equals - 2);
    }
    return listed;
  }
  std::string Config() const { return ReadBytes(tree.Path("ZORV.CFG")); }
};

std::vector<std::string> SetEach(const std::vector<std::string>& names, const std::string& value) {
  std::vector<std::string> arguments;
  for (const std::string& name : names) arguments.insert(arguments.end(), {"--set", name + "=" + value});
  return arguments;
}

// Every form, on every key of that form: the value as the field editor takes it, stored as the
// reader reads it back. The diff printed is what was saved, and the file is then what "5"
// would write (--diff shows nothing).
TEST_F(SettingsCommandsTest, EveryKeyTakesWhatItsFieldTakes) {
  const struct {
    ValueForm form;
    std::string given, listed;
  } cases[] = {
      {formText, "c:\\dos\\x.exe", "C:\\DOS\\X.EXE"},
      {formText, "", ""},
      {formStartPath, "c:\\mods\\", "C:\\MODS"},
      {formStartPath, "\\", "\\"},
      {formSwitch, "false", "FALSE"},
      {formSwitch, "True", "TRUE"},
      {formNumber, "0", "0"},
      {formNumber, "999", "999"},
      {formNumber, "007", "7"},
      {formChannel, "255", "255"},
      {formPort, "330", "$330"},
      {formPort, "$42", "$042"},
      {formDevice, "gus", "GUS"},
      {formDevice, "speaker", "Beeper"},
      {formDevice, "soundBLASTER", "SoundBlaster"},
      {formOptions, " -q ", "-q %S"},
      {formOptions, "-x %p", "-x %p"},
      {formOptions, "Pl\x83yer = \xE1", "Pl\x83yer = \xE1 %S"}, // code page 437 bytes as they are
      {formListFile, "true", "TRUE"},
      {formFileMask, "xm", "MX"},
      {formFileMask, "", "M"},
      {formPlayerPath, "", "HUX.EXE"},
      {formPlayerPath, "c:\\p\\p.exe", "C:\\P\\P.EXE"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> names = NamesOfForm(c.form);
    ASSERT_FALSE(names.empty());
    const std::string before = Config();
    SCOPED_TRACE(names[0] + " '" + c.given + "'");
    std::vector<std::string> arguments = SetEach(names, c.given);
    if (c.form == formPort) arguments.insert(arguments.end(), {"--set", "RIPPER_DEVICE=GUS"});
    ASSERT_EQ(Run(arguments), 0) << err;
    if (c.form != formStartPath) { // with no drive C:\MODS names no directory: a warning
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(ApplyUnifiedDiff(before, out), Config()) << out;
    if (Config() != before) {
      EXPECT_EQ(ReadBytes(tree.Path("ZORV.BAK")), before);
    }
    const std::map<std::string, std::string> listed = Listed();
    for (const std::string& name : names) {
      EXPECT_EQ(listed.at(name), c.listed) << name;
      EXPECT_EQ(Run({"--get", name}), 0);
      EXPECT_EQ(out, c.listed + "\n") << name;
    }
    EXPECT_EQ(Run({"--diff"}), 0) << out;
  }
}

// Every refusal of every form at once: each change named with why, the count, and nothing
// written (no backup either).
TEST_F(SettingsCommandsTest, EveryKeyRefusesWhatItsFieldRefusesAndNothingIsWritten) {
  const std::string overText = "over"; // a text one character longer than its field
  const struct {
    ValueForm form;
    std::string given, why;
  } cases[] = {
      {formText, overText, "characters: the field holds"},
      {formText, "C:\\MY DIR", "a path field takes letters, digits, '.', ':' and '\\' only, not ' '"},
      {formText, "C:\\A_B", "not '_'"},
      {formText, "C:\\\x82", "not '\\x82'"},
      {formStartPath, overText, "characters: the field holds 79"},
      {formStartPath, "C:\\A-B", "not '-'"},
      {formSwitch, "YES", "a switch is TRUE or FALSE"},
      {formSwitch, "TRUE ", "a switch is TRUE or FALSE"},
      {formSwitch, "1", "a switch is TRUE or FALSE"},
      {formNumber, "1000", "out of range: 0 to 999"},
      {formNumber, "-1", "not a number: the field takes the digits 0-9"},
      {formNumber, "", "not a number"},
      {formNumber, " 5", "not a number"},
      {formChannel, "256", "out of range: 0 to 255"},
      {formPort, "2A0", "a port is up to three digits 0-9"},
      {formPort, "1234", "a port is up to three digits 0-9"},
      {formPort, "$", "a port is up to three digits 0-9"},
      {formPort, "0x220", "a port is up to three digits 0-9"},
      {formDevice, "Adlib", "the Ripper Setup page does not offer Adlib"},
      {formDevice, "ADLIB", "the Ripper Setup page does not offer Adlib"},
      {formDevice, "SB16", "no device of the Ripper Setup page: Beeper, DAC, Tandy, SoundBlaster, PAS, GUS"},
      {formOptions, overText, "41 characters: the field holds 40"},
      {formOptions, std::string(38, 'o'), "with the ' %S' that the editor then adds it is longer than the field's 40"},
      {formFileMask, "MQz", "letters 'QZ' are not in ZORV.FMT"},
      {formFileMask, "M S", "a blank letter does not read back"}, // the letter of [NO MASK]
      {formListFile, "on", "a switch is TRUE or FALSE"},
      {formPlayerPath, overText, "61 characters: the field holds 60"},
      {formPlayerPath, "C:\\MY PLAYER.EXE", "not ' '"},
  };
  tree.File("ZORV.FMT", formats + CrLf({"[NO MASK]"})); // a format without MASK: the letter ' '
  const std::string before = Config();
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> expected; // the line's start, and why
  auto refuse = [&](const std::string& name, const std::string& value, const std::string& why) {
    arguments.insert(arguments.end(), {"--set", name + "=" + value});
    expected.push_back({"zorvcfg: " + VisibleText(name + " '" + value + "'") + " refused: ", why});
  };
  for (const auto& c : cases)
    for (const std::string& name : NamesOfForm(c.form))
      refuse(name, c.given == overText ? std::string(Capacity(RowOf(name)) + 1, 'A') : c.given, c.why);
  for (const ConfigKeyRow& row : configKeys) // a control byte, whatever the field
    if (NamesAValue(row))
      refuse(row.block == blockPlayers ? EntryKeyName("P", row) : std::string(row.name), "x\x1B[2Jy",
             "no field takes a control byte");
  refuse("[" + std::string(31, 'n') + "].PLAYER", "C:\\N.EXE", "no new player entry '[" + std::string(31, 'n') +
                                                                  "]': 31 characters: the field holds 30");
  refuse("[].PLAYER", "C:\\N.EXE", "no new player entry '[]': a player entry needs a name");
  ASSERT_EQ(Run(arguments), 2);
  EXPECT_EQ(out, "");
  std::vector<std::string> lines;
  for (const std::string& line : LinesWithEnds(err)) lines.push_back(line.substr(0, line.size() - 1));
  EXPECT_EQ(lines.size(), expected.size() + 1) << err;
  for (size_t i = 0; i < expected.size() && i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, expected[i].first.size()), expected[i].first);
    EXPECT_NE(lines[i].find(expected[i].second, expected[i].first.size()), std::string::npos) << lines[i];
  }
  EXPECT_EQ(lines.back(), "zorvcfg: nothing written: " + std::to_string(expected.size()) + " changes refused");
  EXPECT_EQ(Config(), before);
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.CFG", "ZORV.FMT"}));
  EXPECT_EQ(Run({"--set", arguments[1], "--dry-run"}), 2) << "--dry-run refuses as --set does";
}

// A value the file holds but the field would not take is taken again as it is: a field left
// alone keeps its text, so what --get printed can always be set back.
TEST_F(SettingsCommandsTest, WhatGetPrintedCanBeSetBack) {
  tree.File("ZORV.CFG", CrLf({"TEMP=c:\\my temp", "RIPPER_DEVICE=ADLIB", "RIPPER_PORT=$2A0",
                              "SCREENSAVER_TIMEOUT=5000", "[P]", "FILEMASK=mq"}));
  const std::map<std::string, std::string> listed = Listed();
  std::vector<std::string> arguments;
  for (const auto& [name, value] : listed) arguments.insert(arguments.end(), {"--set", name + "=" + value});
  EXPECT_EQ(Run(arguments), 0) << err;
  EXPECT_EQ(Listed(), listed);
  EXPECT_EQ(listed.at("TEMP"), "c:\\my temp");
  EXPECT_EQ(listed.at("RIPPER_DEVICE"), "Adlib");
  EXPECT_EQ(listed.at("RIPPER_PORT"), "$2A0");
}

// --set, then --get, then the editor's screen shows the values, and "5" saves the same bytes.
TEST_F(SettingsCommandsTest, SetGetTheScreenAndFiveAgree) {
  ASSERT_EQ(Run({"--set", "TEMP=c:\\work", "--set", "USE_LOGFILE=true", "--set", "RIPPER_DEVICE=gus",
                 "--set", "RIPPER_PORT=240", "--set", "RIPPER_DMA=5", "--set", "[P].OPTIONS=-loop",
                 "--set", "[New].PLAYER=c:\\new\\new.exe", "--set", "[New].FILEMASK=sx"}),
            0)
      << err;
  const std::string saved = Config();
  EXPECT_EQ(Run({"--get", "TEMP"}), 0);
  EXPECT_EQ(out, "C:\\WORK\n");
  EXPECT_EQ(Run({"--get", "[New].FILEMASK"}), 0);
  EXPECT_EQ(out, "SX\n");

  // The editor on the same files: the Start-up page, the Ripper page, the second player.
  std::map<std::string, std::string> seen;
  static std::map<std::string, std::string>* shown;
  shown = &seen;
  ResetPc();
  UseScriptedHost();
  ResetProgramState();
  tree.Enter();
  PlayKeys("1<Esc>3<Esc>2<Down><Esc>5");
  const ProgramEnd end = RunProgramToItsEnd([] {
    if (ScreenRowText(8).find("[ START-UP ]") != std::string::npos) {
      (*shown)["TEMP"] = ScreenText(10, 10, 7);
      (*shown)["USE LOGFILE"] = ScreenText(71, 16, 5);
    } else if (ScreenRowText(10).find("[ RIPPER SETUP ]") != std::string::npos) {
      (*shown)["RIPPER"] = ScreenText(19, 12, 12) + "|" + ScreenText(53, 12, 3) + "|" + ScreenText(72, 12, 1);
    } else if (ScreenRowText(9).find("[ PLAYER CONFIGS ]") != std::string::npos) {
      (*shown)["PLAYER " + ScreenText(75, 9, 2)] = ScreenText(17, 11, 3) + "|" + ScreenText(59, 11, 2) + "|" +
                                                   ScreenText(13, 13, 9) + "|" + ScreenText(17, 15, 14);
    }
  });
  EXPECT_EQ(end.exitCode, 0) << end.message;
  EXPECT_EQ(seen["TEMP"], "C:\\WORK");
  EXPECT_EQ(seen["USE LOGFILE"], "TRUE ");
  EXPECT_EQ(seen["RIPPER"], "GUS         |240|5");
  EXPECT_EQ(seen["PLAYER  1"], "P  |M |-loop %S |C:\\P.EXE      ");
  EXPECT_EQ(seen["PLAYER  2"], "New|SX|%S       |C:\\NEW\\NEW.EXE");
  EXPECT_EQ(Config(), saved);
}

// Entries added up to the 50 the table holds and removed; a name that is not there, or is
// there twice, is refused.
TEST_F(SettingsCommandsTest, PlayerEntriesUpToTheLimit) {
  std::string config;
  for (int k = 1; k <= 47; ++k) config += "[Player " + std::to_string(k) + "]\r\nPLAYER=C:\\P" + std::to_string(k) + ".EXE\r\n";
  tree.File("ZORV.CFG", config);
  EXPECT_EQ(Run({"--set", "[Player 48].PLAYER=C:\\P48.EXE", "--set", "[Player 49].LISTFILE=TRUE",
                 "--unset", "[Player 2]", "--set", "[Player 50].PLAYER=C:\\P50.EXE",
                 "--set", "[Player 51].PLAYER=C:\\P51.EXE"}),
            0)
      << err;
  EXPECT_EQ(out.find("-[Player 2]\r\n"), out.find("-[Player "));
  std::map<std::string, std::string> listed = Listed();
  EXPECT_EQ(listed.size(), SettingsOwnNames() + 50 * 4);
  EXPECT_EQ(listed.count("[Player 2].PLAYER"), 0u);
  EXPECT_EQ(listed.at("[Player 49].PLAYER"), "HUX.EXE");
  EXPECT_EQ(listed.at("[Player 49].OPTIONS"), "%S");
  EXPECT_EQ(listed.at("[Player 51].PLAYER"), "C:\\P51.EXE");

  const std::string full = Config();
  EXPECT_EQ(Run({"--set", "[Player 52].PLAYER=C:\\P52.EXE", "--unset", "[Player 20]"}), 2);
  EXPECT_EQ(err, "zorvcfg: [Player 52].PLAYER 'C:\\P52.EXE' refused: no new player entry '[Player 52]': "
                 "the table holds 50 player entries\n"
                 "zorvcfg: nothing written: 1 change refused\n");
  EXPECT_EQ(Run({"--unset", "[Player 20]", "--set", "[Player 52].PLAYER=C:\\P52.EXE"}), 0) << err;
  EXPECT_EQ(Run({"--unset", "[player 3]"}), 2);
  EXPECT_EQ(err, "zorvcfg: --unset '[player 3]' refused: no player entry '[player 3]' in ZORV.CFG "
                 "(did you mean '[Player 3]'?)\nzorvcfg: nothing written: 1 change refused\n");

  tree.File("ZORV.CFG", CrLf({"[Twice]", "[Twice]", "[Once]"}));
  const std::string twice = "'[Twice]' names 2 player entries: rename one on the Player Configuration page";
  EXPECT_EQ(Run({"--get", "[Twice].PLAYER"}), 2);
  EXPECT_EQ(err, "zorvcfg: " + twice + "\n");
  EXPECT_EQ(Run({"--set", "[Twice].PLAYER=X.EXE"}), 2);
  EXPECT_EQ(err.substr(0, err.find('\n')), "zorvcfg: [Twice].PLAYER 'X.EXE' refused: " + twice);
  EXPECT_EQ(Run({"--unset", "[Once]", "--unset", "[Twice]"}), 2);
  EXPECT_EQ(Run({"--unset", "[Once]"}), 0) << err;
  EXPECT_EQ(Run({"--unset", "[Twice]"}), 2);
}

TEST_F(SettingsCommandsTest, UsageErrors) {
  const std::string help = "; try 'zorvcfg --help'\n", list = "; try 'zorvcfg --list'\n";
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--get"}, "zorvcfg: --get needs a NAME" + help},
      {{"--get", "use_zipp"}, "zorvcfg: unknown setting 'use_zipp' (did you mean 'USE_ZIP'?)" + list},
      {{"--get", "saver"}, "zorvcfg: unknown setting 'saver' (did you mean 'SCREENSAVER_TIMEOUT'?)" + list},
      {{"--get", "zip"}, "zorvcfg: unknown setting 'zip' (did you mean 'USE_ZIP'?)" + list},
      {{"--get", "[P].MASK"}, "zorvcfg: unknown setting '[P].MASK' (did you mean '[P].FILEMASK'?)" + list},
      {{"--get=[P].PLAYR"}, "zorvcfg: unknown setting '[P].PLAYR' (did you mean '[P].PLAYER'?)" + list},
      {{"--get", "PLAYER"}, "zorvcfg: PLAYER is a player entry's: name it [NAME].PLAYER" + list},
      {{"--get", "[P].TEMP"}, "zorvcfg: '[P].TEMP': TEMP is no player entry's" + list},
      {{"--get", "[P]"}, "zorvcfg: '[P]' is a player entry: its settings are named [NAME].KEY" + list},
      {{"--get", "[P"}, "zorvcfg: '[P': a player entry's name ends with ']'" + list},
      {{"--get", "[P]PLAYER"}, "zorvcfg: '[P]PLAYER': a player entry's settings are named [NAME].KEY" + list},
      {{"--get", std::string(1 << 20, 'x')}, "zorvcfg: unknown setting '" + std::string(100, 'x') + "...'" + list},
      {{"--get", "RIPPER_IRQ"}, "zorvcfg: RIPPER_IRQ is read and never kept: it has no value" + list},
      {{"--get", "TEMP", "--get", "USE_ZIP"}, "zorvcfg: --get takes one NAME at a time" + help},
      {{"--set", "USE_ZIP"}, "zorvcfg: --set takes NAME=VALUE: not 'USE_ZIP'" + help},
      {{"--set", "[P]=x"}, "zorvcfg: '[P]' is a player entry: its settings are named [NAME].KEY" + list},
      {{"--set", "\x1B[2J=1"}, "zorvcfg: unknown setting '\\e[2J' (did you mean 'TEMP'?)" + list},
      {{"--unset", "USE_ZIP"}, "zorvcfg: --unset takes a player entry, '[NAME]': not 'USE_ZIP'" + help},
      {{"--unset"}, "zorvcfg: --unset needs a player entry, '[NAME]'" + help},
      {{"--dry-run"}, "zorvcfg: --dry-run goes with --set or --unset" + help},
      {{"--list", "--dry-run"}, "zorvcfg: --dry-run goes with --set or --unset" + help},
      {{"--set=TEMP=x", "--get", "TEMP"}, "zorvcfg: '--get' cannot be combined with '--set'" + help},
      {{"--list", "--check"}, "zorvcfg: '--check' cannot be combined with '--list'" + help},
  };
  const std::string before = Config();
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.arguments), 2) << c.arguments[0];
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(Config(), before);
}

// Values to a pipe as the file's bytes, to a terminal escaped; names in messages escaped;
// --names leaves out what a terminal would act on.
TEST_F(SettingsCommandsTest, PrintedSafely) {
  const std::string osc = "\x1B]52;c;QUFB\x07", csi = "\x1B[2J\x9B" "31m";
  tree.File("ZORV.CFG", CrLf({"TEMP=C:\\" + osc, "[" + csi + "]", "[Plain]"}));
  EXPECT_EQ(Run({"--get", "TEMP"}), 0);
  EXPECT_EQ(out, "C:\\" + osc + "\n");
  outputToTerminal = true;
  EXPECT_EQ(Run({"--get", "TEMP"}), 0);
  EXPECT_EQ(out, "C:\\\\e]52;c;QUFB\\a\n");
  EXPECT_EQ(Run({"--list"}), 0);
  EXPECT_NE(out.find("\n[\\e[2J\\x9B31m].PLAYER=HUX.EXE\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1B'), std::string::npos);
  outputToTerminal = false;
  EXPECT_EQ(Run({"--get", "[" + csi + "x].PLAYER"}), 2);
  EXPECT_EQ(err.find('\x1B'), std::string::npos) << err;
  EXPECT_EQ(Run({"--names"}), 0);
  EXPECT_EQ(out.find('\x1B'), std::string::npos);
  EXPECT_NE(out.find("\n[Plain]\n[Plain].OPTIONS\n"), std::string::npos) << out;
  EXPECT_NE(out.find("USE_ZIP\n"), std::string::npos);
}

// --names without a ZORV.FMT: the settings' own names still; --list cannot read the files.
TEST_F(SettingsCommandsTest, WithoutTheFormats) {
  fs::remove(tree.Path("ZORV.FMT"));
  EXPECT_EQ(Run({"--names"}), 0);
  std::vector<std::string> names;
  for (const std::string& line : LinesWithEnds(out)) names.push_back(line.substr(0, line.size() - 1));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "TEMP") << out;
  EXPECT_EQ(names.back(), "PAK_PATH") << out;
  for (const char* name : {"START_PATH", "SCREENSAVER_TIMEOUT", "RIPPER_PORT", "USE_ZIP"})
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name << " once in:\n" << out;
  EXPECT_EQ(std::count(names.begin(), names.end(), "RIPPER_IRQ"), 0) << "read and never kept: no value";
  EXPECT_EQ(out.find('['), std::string::npos) << "no player entry without ZORV.FMT";
  EXPECT_EQ(Run({"--list"}), 2);
  EXPECT_EQ(err, "zorvcfg: cannot read the settings: ZORV.FMT: not found\n");
  EXPECT_EQ(Run({"--set", "TEMP=X"}), 2);
  EXPECT_EQ(err, "zorvcfg: cannot set: ZORV.FMT: not found\n");
  // No ZORV.CFG: the defaults, said on standard error; --set makes the file.
  tree.File("ZORV.FMT", formats);
  fs::remove(tree.Path("ZORV.CFG"));
  EXPECT_EQ(Run({"--get", "SCREENSAVER_TIMEOUT"}), 0);
  EXPECT_EQ(out, "120\n");
  EXPECT_EQ(err, "zorvcfg: no ZORV.CFG here or along PATH: the editor's defaults\n");
  EXPECT_EQ(Run({"--set", "TEMP=X", "--dry-run"}), 1);
  EXPECT_EQ(out.substr(0, 39), "--- /dev/null\n+++ ZORV.CFG (as saved)\n@");
  EXPECT_FALSE(fs::exists(tree.Path("ZORV.CFG")));
  EXPECT_EQ(Run({"--set", "TEMP=X"}), 0) << err;
  EXPECT_EQ(ApplyUnifiedDiff("", out), Config());
}

// With DOS drives the paths set are looked up as --check looks them up: a warning naming the
// host path, and the value saved all the same. The paths not set are not looked at.
TEST_F(SettingsCommandsTest, PathsSetAreLookedUpOnTheDrives) {
  tree.Dir("c/MODS");
  tree.File("ZORV.CFG", CrLf({"ARJ_PATH=C:\\NO\\ARJ.EXE", "[P]", "PLAYER=C:\\NO\\P.EXE"}));
  const std::string drive = "C=" + tree.Path("c");
  EXPECT_EQ(Run({"--drive", drive, "--set", "START_PATH=c:\\mods", "--set", "TEMP=C:\\MODS"}), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(Run({"--drive", drive, "--set", "START_PATH=C:\\NOPE", "--set", "[P].PLAYER=C:\\P.EXE",
                 "--set", "ZIP_PATH=D:\\PKZIP.EXE"}),
            0);
  EXPECT_EQ(err, "zorvcfg: warning: START_PATH 'C:\\NOPE': no such directory (looked for at " + tree.Path("c") +
                     "/NOPE): the current directory stays\n"
                     "zorvcfg: warning: PLAYER of [P] 'C:\\P.EXE': no such file (looked for at " + tree.Path("c") +
                     "/P.EXE)\n"
                     "zorvcfg: warning: drive D: is not in the map, so its path is not looked for (ZIP_PATH): "
                     "map it with --drive D=DIR or a mount line in the emulator's configuration\n");
  EXPECT_EQ(Run({"--get", "START_PATH"}), 0);
  EXPECT_EQ(out, "C:\\NOPE\n");
  // The speaker's port is fixed: the reader reads another as $042.
  const std::string unused = "zorvcfg: warning: RIPPER_PORT $220 is not used with the speaker: the editor reads it as $042\n";
  tree.File("ZORV.CFG", CrLf({"RIPPER_DEVICE=SoundBlaster", "RIPPER_PORT=$220"}));
  EXPECT_EQ(Run({"--set", "RIPPER_DEVICE=Beeper"}), 0) << "the port $220 of the file stays";
  EXPECT_EQ(err, unused);
  EXPECT_EQ(Run({"--set", "RIPPER_DEVICE=SoundBlaster", "--set", "RIPPER_PORT=220"}), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(Run({"--set", "RIPPER_PORT=220", "--set", "RIPPER_DEVICE=speaker"}), 0);
  EXPECT_EQ(err, unused);
  // A change of no ripper setting says nothing of the ripper's port, whatever the file holds.
  tree.File("ZORV.CFG", CrLf({"RIPPER_DEVICE=Beeper", "RIPPER_PORT=$220"}));
  EXPECT_EQ(Run({"--set", "TEMP=C:\\TMP"}), 0);
  EXPECT_EQ(err, "");
}

// ---- Another program at the same file

// A neighbour holds the directory's lock: --set says once that it waits, and saves once the
// lock is free; a wait that gives up writes nothing.
TEST_F(SettingsCommandsTest, TheLockIsWaitedFor) {
  const int savedWait = saveWaitMs;
  saveWaitMs = 1500;
  int holder = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  std::thread neighbour([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(holder);
  });
  EXPECT_EQ(Run({"--set", "USE_ARJ=FALSE"}), 0) << err;
  neighbour.join();
  EXPECT_EQ(err, "zorvcfg: another program is saving ZORV.CFG: waiting up to 2 s\n");
  EXPECT_NE(Config().find("USE_ARJ=FALSE\r\n"), std::string::npos);

  saveWaitMs = 200;
  holder = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const std::string before = Config();
  EXPECT_EQ(Run({"--set", "USE_ARJ=TRUE"}), 5);
  close(holder);
  saveWaitMs = savedWait;
  EXPECT_EQ(err, "zorvcfg: another program is saving ZORV.CFG: waiting up to 1 s\n"
                 "zorvcfg: ZORV.CFG busy elsewhere: not saved\n");
  EXPECT_EQ(out, "");
  EXPECT_EQ(Config(), before);
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG", "ZORV.FMT"}));
}

// A neighbour's save holds the lock at each try, and the first try's lock finds the file
// rewritten, so that --set reads it again and waits again: the wait is said once.
struct BusyAtEachTry : PosixFileSystem {
  std::string path;
  bool busyNext = true; // the next lock taken is found held by a neighbour
  int busyTimes = 0;
  bool rewritten = false;
  int Lock(int fd, int operation) override {
    if ((operation & LOCK_EX) && busyNext) {
      busyNext = false;
      ++busyTimes;
      errno = EWOULDBLOCK;
      return -1;
    }
    return PosixFileSystem::Lock(fd, operation);
  }
  bool StopsAt(SaveStep step) override {
    if (step == stepLocked && !rewritten) {
      rewritten = true;
      busyNext = true;
      std::ofstream(path + ".new", std::ios::binary) << CrLf({"TEMP=C:\\OTHER"});
      std::filesystem::rename(path + ".new", path);
    }
    return false;
  }
};

TEST_F(SettingsCommandsTest, TheWaitIsSaidOnceOverTries) {
  BusyAtEachTry other;
  other.path = tree.Path("ZORV.CFG");
  const int savedWait = saveWaitMs;
  saveWaitMs = 1500;
  FileSystem* saved = fileSystem;
  fileSystem = &other;
  int code = Run({"--set", "USE_ARJ=FALSE"});
  fileSystem = saved;
  saveWaitMs = savedWait;
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(other.busyTimes, 2) << "each try waited";
  EXPECT_EQ(err, "zorvcfg: another program is saving ZORV.CFG: waiting up to 2 s\n");
  EXPECT_NE(Config().find("USE_ARJ=FALSE\r\n"), std::string::npos);
  EXPECT_NE(Config().find("TEMP=C:\\OTHER"), std::string::npos);
}

// Another program rewrites the file after --set read it and before its save holds the lock:
// the save reads it again and makes its change to that version, which becomes the backup.
struct RewrittenAtTheLock : PosixFileSystem {
  std::string path, bytes;
  bool done = false;
  bool StopsAt(SaveStep step) override {
    if (step == stepLocked && !done) {
      done = true;
      std::ofstream(path + ".new", std::ios::binary) << bytes;
      std::filesystem::rename(path + ".new", path);
    }
    return false;
  }
};

TEST_F(SettingsCommandsTest, AChangeMeanwhileIsReadAgainAndKept) {
  RewrittenAtTheLock other;
  other.path = tree.Path("ZORV.CFG");
  other.bytes = CrLf({"TEMP=C:\\OTHER", "[Theirs]"});
  FileSystem* saved = fileSystem;
  fileSystem = &other;
  int code = Run({"--set", "USE_ZIP=FALSE", "--set", "[Mine].PLAYER=C:\\M.EXE"});
  fileSystem = saved;
  ASSERT_EQ(code, 0) << err;
  EXPECT_TRUE(other.done);
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadBytes(tree.Path("ZORV.BAK")), other.bytes);
  EXPECT_EQ(ApplyUnifiedDiff(other.bytes, out), Config()) << "the diff is against the version saved over";
  const std::map<std::string, std::string> listed = Listed();
  EXPECT_EQ(listed.at("TEMP"), "C:\\OTHER");
  EXPECT_EQ(listed.at("USE_ZIP"), "FALSE");
  EXPECT_EQ(listed.at("[Theirs].PLAYER"), "HUX.EXE");
  EXPECT_EQ(listed.at("[Mine].PLAYER"), "C:\\M.EXE");
  EXPECT_EQ(listed.count("[P].PLAYER"), 0u);
}

// Another program moves the directory away and puts a copy in its place at the last moment
// of the save: nothing is written (the result would go where no one looks), and --set reads
// the files at the path again and saves its change there.
struct DirectoryReplaced : PosixFileSystem {
  std::string directory;
  bool done = false;
  bool StopsAt(SaveStep step) override {
    if (step == stepSwapDue && !done) {
      done = true;
      std::filesystem::rename(directory, directory + ".moved");
      std::filesystem::create_directory(directory);
      for (const char* name : {"ZORV.FMT", "ZORV.CFG"})
        std::filesystem::copy_file(directory + ".moved/" + name, directory + "/" + name);
    }
    return false;
  }
};

TEST_F(SettingsCommandsTest, ASaveStoppedByAMovedDirectoryIsMadeAtThePathAgain) {
  DirectoryReplaced other;
  other.directory = tree.Path("dos");
  fs::create_directory(other.directory);
  for (const char* name : {"ZORV.FMT", "ZORV.CFG"}) fs::copy_file(tree.Path(name), other.directory + "/" + name);
  FileSystem* saved = fileSystem;
  fileSystem = &other;
  int code = Run({"--set", "USE_ZIP=FALSE", other.directory});
  fileSystem = saved;
  ASSERT_EQ(code, 0) << err;
  EXPECT_TRUE(other.done);
  EXPECT_EQ(err, "");
  EXPECT_EQ(Entries(other.directory + ".moved"), (std::set<std::string>{"ZORV.CFG", "ZORV.FMT"}));
  EXPECT_EQ(ReadBytes(other.directory + ".moved/ZORV.CFG"), handWritten);
  EXPECT_EQ(ReadBytes(other.directory + "/ZORV.BAK"), handWritten);
  EXPECT_NE(ReadBytes(other.directory + "/ZORV.CFG").find("USE_ZIP=FALSE\r\n"), std::string::npos);
}

// --set in a process of its own (which lets go of the lock holder's descriptor: a lock
// lasts while any copy of its descriptor is open).
pid_t SetInChild(const TempTree& tree, const std::vector<std::string>& arguments, int holder = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    if (holder >= 0) close(holder);
    tree.Enter();
    std::string out, err;
    _exit(RunCommandLineAlone(arguments, out, err, 99));
  }
  return pid;
}
int ExitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two --set at once, both waiting for a neighbour's lock: both changes are kept, one after
// the other.
TEST_F(SettingsCommandsTest, TwoSetsAtOnceKeepBothChanges) {
  int holder = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  pid_t first = SetInChild(tree, {"--set", "USE_HA=FALSE", "--set", "[One].PLAYER=C:\\ONE.EXE"}, holder);
  pid_t second = SetInChild(tree, {"--set", "USE_ZOO=FALSE", "--set", "[Two].PLAYER=C:\\TWO.EXE"}, holder);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  close(holder);
  EXPECT_EQ(ExitStatus(first), 0);
  EXPECT_EQ(ExitStatus(second), 0);
  const std::map<std::string, std::string> listed = Listed();
  EXPECT_EQ(listed.at("USE_HA"), "FALSE");
  EXPECT_EQ(listed.at("USE_ZOO"), "FALSE");
  EXPECT_EQ(listed.at("[One].PLAYER"), "C:\\ONE.EXE");
  EXPECT_EQ(listed.at("[Two].PLAYER"), "C:\\TWO.EXE");
  EXPECT_EQ(Entries(tree.root), (std::set<std::string>{"ZORV.BAK", "ZORV.CFG", "ZORV.FMT"}));
}

// The editor has the file open when a --set saves it: the editor's "5" finds another
// program's version there and keeps it as ZORV.B01; the earlier one is ZORV.BAK.
TEST_F(SettingsCommandsTest, AnEditorsSaveKeepsWhatSetSaved) {
  static const TempTree* where;
  static bool setDone;
  where = &tree;
  setDone = false;
  const std::string before = Config();
  ResetPc();
  UseScriptedHost();
  ResetProgramState();
  tree.Enter();
  ScriptKeys("3g\r\n5"); // GUS on the Ripper page, then "5. Exit & Save"
  const ProgramEnd end = RunProgramToItsEnd([] {
    if (setDone) return;
    setDone = true;
    EXPECT_EQ(ExitStatus(SetInChild(*where, {"--set", "USE_ZIP=FALSE"})), 0);
  });
  EXPECT_EQ(end.exitCode, 0) << end.message;
  EXPECT_EQ(ReadBytes(tree.Path("ZORV.BAK")), before);
  EXPECT_NE(ReadBytes(tree.Path("ZORV.B01")).find("USE_ZIP=FALSE\r\n"), std::string::npos);
  EXPECT_NE(Config().find("RIPPER_DEVICE=GUS"), std::string::npos);
  EXPECT_NE(Config().find("USE_ZIP=TRUE \r\n"), std::string::npos);
}

} // namespace
