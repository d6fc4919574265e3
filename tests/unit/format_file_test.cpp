#include "settings/format_file.h"

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "settings_test_support.h"
#include "tui/windows.h"

namespace {

struct FormatLineCase {
  std::string line;
  uint8_t kind;
  std::string value; // the line as left by the classification
};

TEST(FormatFile, ClassifiesLines) {
  const FormatLineCase cases[] = {
      {"[MOD]", formatSection, "MOD"},
      {"[Amiga MOD] old", formatSection, "Amiga MOD"},
      {"[]", formatSection, ""},
      {"[MOD", formatIgnored, "[MOD"},
      {" [MOD]", formatIgnored, " [MOD]"},
      {"FORMAT=MOD", formatFormat, "MOD"},
      {"format=  mod  ", formatFormat, "mod  "},
      {"FORMATS=XM", formatFormat, "XM"},
      {"HEADEROFS=1080", formatHeaderOfs, "1080"},
      {"HeaderLen = 4 ", formatHeaderLen, "4 "},
      {"MASKED=Q", formatMask, "Q"},
      {"MASK=", formatMask, ""},
      {"MASK=   ", formatMask, " "},
      {"MASK", formatMask, "MASK"},
      {" MASK=X", formatIgnored, " MASK=X"},
      {"MAS=X", formatIgnored, "MAS=X"},
      {"; comment", formatIgnored, "; comment"},
      {"", formatIgnored, ""},
  };
  for (const FormatLineCase& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(ClassifyFormatLine(line), c.kind) << c.line;
    EXPECT_EQ(line, c.value) << c.line;
  }
}

struct Entry {
  std::string name;
  std::string format;
  char mask;
  int32_t headerOfs;
  int32_t headerLen;
};

struct FormatFileCase {
  const char* what;
  std::string text;
  std::vector<Entry> entries;
};

class FormatFileTest : public ::testing::Test {
protected:
  void SetUp() override { FreshSettingsState(); }
  TempTree tree;
  void ReadText(const std::string& text) {
    formatFilePath = WriteFile(tree, "ZORV.FMT", text);
    ReadFormats();
  }
};

TEST_F(FormatFileTest, ReadsSectionsAndKeys) {
  const std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  const FormatFileCase cases[] = {
      {"two formats",
       CrLf({"; formats", "[MOD]", "FORMAT=MOD", "MASK=M", "HEADEROFS=1080", "HEADERLEN=4",
             "", "[S3M]", "FORMAT=S3M", "MASK=S"}),
       {{"MOD", "MOD", 'M', 1080, 4}, {"S3M", "S3M", 'S', 0, 0}}},
      {"keys in any case, mask kept as written", CrLf({"[mod]", "format=mod", "mask=m"}),
       {{"mod", "mod", 'm', 0, 0}}},
      {"format cut to 3, name to 20", CrLf({"[" + name25 + "]", "FORMAT=MODULE", "MASK=X"}),
       {{name25.substr(0, 20), "MOD", 'X', 0, 0}}},
      {"numbers are not trimmed",
       CrLf({"[A]", "HEADEROFS=1080 ", "HEADERLEN=$438", "MASK=A", "[B]", "HEADEROFS=40000",
             "HEADERLEN=x", "MASK=B"}),
       {{"A", "", 'A', -1, 1080}, {"B", "", 'B', -25536, -1}}},
      {"mask: first character, empty keeps, blanks give 32",
       CrLf({"[A]", "MASK=  XY", "MASK=", "[B]", "MASK=   ", "[C]", "MASK=C", " MASK=Z"}),
       {{"A", "", 'X', 0, 0}, {"B", "", ' ', 0, 0}, {"C", "", 'C', 0, 0}}},
      {"later keys replace, prefixes count",
       CrLf({"[A]", "FORMAT=ONE", "FORMATS=XM", "MASKED=Q", "MASK=R"}), {{"A", "XM", 'R', 0, 0}}},
      {"keys before the first section and in [] are dropped",
       CrLf({"FORMAT=OLD", "MASK=O", "[A]", "MASK=A", "[]", "FORMAT=GONE", "MASK=G", "[B]",
             "MASK=B"}),
       {{"A", "", 'A', 0, 0}, {"B", "", 'B', 0, 0}}},
      {"section line with trailing text, unclosed bracket ignored",
       CrLf({"[MOD] old", "MASK=M", "[XM", "MASK=X"}), {{"MOD", "", 'X', 0, 0}}},
      {"only section without mask", CrLf({"[MOD]", "FORMAT=MOD"}), {{"MOD", "MOD", ' ', 0, 0}}},
      {"bare LF and CR line ends", "[A]\nMASK=A\n[B]\rMASK=B\r\n[C]\nMASK=C",
       {{"A", "", 'A', 0, 0}, {"B", "", 'B', 0, 0}, {"C", "", 'C', 0, 0}}},
      {"Ctrl-Z ends the file", "[A]\r\nMASK=A\r\n\x1a[B]\r\nMASK=B\r\n", {{"A", "", 'A', 0, 0}}},
  };
  for (const FormatFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    FreshSettingsState();
    ReadText(c.text);
    ASSERT_EQ(formatTable.count, c.entries.size());
    CharSet masks;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const FormatDef& got = formatTable.entries[i + 1];
      const Entry& want = c.entries[i];
      EXPECT_EQ(got.name.text, want.name);
      EXPECT_EQ(got.format.text, want.format);
      EXPECT_EQ(got.mask, uint8_t(want.mask));
      EXPECT_EQ(got.headerOfs, want.headerOfs);
      EXPECT_EQ(got.headerLen, want.headerLen);
      Include(masks, uint8_t(want.mask));
    }
    EXPECT_EQ(formatTable.maskSet, masks);
    EXPECT_EQ(ScriptRemaining(), 0u);
  }
}

TEST_F(FormatFileTest, StopsStoringWhenTheTableIsFull) {
  for (int sections : {formatCapacity, formatCapacity + 1, formatCapacity + 5}) {
    FreshSettingsState();
    std::string text;
    for (int i = 0; i < sections; ++i)
      text += "[F" + std::to_string(i) + "]\r\nMASK=" + char(33 + i) + "\r\n";
    ReadText(text);
    ASSERT_EQ(formatTable.count, formatCapacity) << sections;
    EXPECT_EQ(formatTable.entries[formatCapacity].mask, 33 + formatCapacity - 1);
    EXPECT_FALSE(InSet(formatTable.maskSet, uint8_t(33 + formatCapacity)));
  }
}

std::string FatalEnd(int& exitCode) {
  exitCode = -1;
  try {
    ReadFormats();
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  return ScreenRowText(1);
}

TEST_F(FormatFileTest, FatalFindingsEndTheProgramWithExitCode1) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "No formats supported!"},
      {CrLf({"FORMAT=MOD", "MASK=M"}), "No formats supported!"},
      {CrLf({"[]", "MASK=M", " [MOD]"}), "No formats supported!"},
      {CrLf({"[A]", "MASK=M", "[B]", "MASK=S", "[C]", "MASK=M"}), "Format mask conflict!"},
      {CrLf({"[A]", "[B]"}), "Format mask conflict!"},
  };
  for (const auto& c : cases) {
    FreshSettingsState();
    formatFilePath = WriteFile(tree, "ZORV.FMT", c.text);
    int exitCode;
    std::string row = FatalEnd(exitCode);
    EXPECT_EQ(exitCode, 1) << c.text;
    EXPECT_EQ(row.substr(0, c.message.size()), c.message) << c.text;
  }
}

TEST_F(FormatFileTest, MissingFileShowsTheErrorBoxBeforeTheFatalMessage) {
  for (std::string path : {std::string(), tree.Path("NONE.FMT"), tree.root}) {
    FreshSettingsState();
    formatFilePath = path;
    ScriptKey(13);
    int exitCode;
    std::string row = FatalEnd(exitCode);
    EXPECT_EQ(exitCode, 1) << path;
    EXPECT_EQ(ScriptRemaining(), 0u) << "the box waits for its key: " << path;
    EXPECT_EQ(row.substr(0, 21), "No formats supported!") << path;
    EXPECT_EQ(topWindow, nullptr);
  }
}

} // namespace
