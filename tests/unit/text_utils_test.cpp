/*
 * Runs the text helpers over tables of inputs and expected results, printing the input with a
 * failure so that the row can be found. The string tests need no setup. The path tests work on a
 * small directory tree and depend on two pieces of process-wide state, the working directory and
 * pendingIoStatus, which have to be put back to a known value before a result means anything.
 */
#include "tui/text_utils.h"

#include <sys/stat.h>

#include <climits>

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "temp_tree.h"

using namespace std::string_literals;

TEST(TextUtils, UpperCaseAndTrim) {
  struct Case { std::string in, upper, trimmed; };
  const Case cases[] = {
      {"a:\\tmp", "A:\\TMP", "a:\\tmp"},
      {"az`{\xE4\x81", "AZ`{\xE4\x81", "az`{\xE4\x81"}, // ASCII letters only
      {"  a b  ", "  A B  ", "a b"},
      {"   ", "   ", ""},
      {"\ta\t", "\tA\t", "\ta\t"}, // a tab is no blank
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperCase(c.in), c.upper) << c.in;
    EXPECT_EQ(TrimBlanks(c.in), c.trimmed) << c.in;
  }
}

TEST(TextUtils, IsTrueText) {
  struct Case { std::string in; bool expected; };
  const Case cases[] = {
      {"true", true}, {"True", true}, {"TRUE", true}, {"TRUE ", false},
      {" TRUE", false}, {"T", false}, {"", false}, {"TRUEX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTrueText(c.in), c.expected) << '"' << c.in << '"';
}

TEST(TextUtils, NumbersToText) {
  EXPECT_EQ(HexWord(544), "0220");
  EXPECT_EQ(HexWord(65535), "FFFF");
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexWord(0xAB1C), "AB1C");
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(120), "120");
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToText(INT32_MAX), "2147483647");
}

TEST(TextUtils, TextToInt) {
  struct Case { std::string in; int16_t expected; };
  // Failure gives -1, the same value as a valid -1. A number must first fit 32 bits, then only its
  // low 16 are kept: 70000 - 65536 = 4464, while 2147483648 fails. Hex digits are taken as a
  // 32-bit pattern, so $FFFFFFFE is -2. Leading blanks are skipped, trailing ones fail. The last
  // literal is split so that the 2 is not read as part of the \x escape.
  const Case cases[] = {
      {"120", 120}, {"  120", 120}, {"120 ", -1}, {"$78", 120}, {"$ff", 255},
      {"-3", -3}, {"+7", 7}, {" +7", 7}, {"+ 7", -1}, {"", -1}, {"   ", -1},
      {"12a", -1}, {"+", -1}, {"-", -1}, {"$", -1}, {"-$", -1}, {"$G", -1},
      {"70000", 4464}, {"40000", -25536}, {"2147483648", -1},
      {"-2147483648", 0}, {"-2147483649", -1}, {"00000000000000120", 120},
      {"-$10", -16}, {"$7fff", 32767}, {"$10000", 0}, {"$000000012", 18},
      {"$100000012", -1}, {"$FFFFFFFE", -2}, {"1\x00"s "2", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.in), c.expected) << '"' << c.in << '"';
}

TEST(TextUtils, StartsWithKey) {
  struct Case { std::string key, line; bool expected; };
  // Only the start of the line is compared, ignoring case, so TEMP also matches TEMPLATE=x. An
  // empty key matches nothing.
  const Case cases[] = {
      {"FORMAT", "format=MOD", true},  {"FORMAT", " format=MOD", false},
      {"", "x", false},                {"MASK", "MAS", false},
      {"TEMP", "TEMPLATE=x", true},    {"temp", "TEMP x", true},
      {"A", "", false},                {"USE_ZIP", "use_zip=TRUE", true},
      {"KEY", "KEX=1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsWithKey(c.key, c.line), c.expected) << c.key << " / " << c.line;
  }
}

TEST(TextUtils, ValueAfterEquals) {
  struct Case { std::string line, expected; };
  // The first equals sign splits the line; without one the whole line is the value. Leading blanks
  // go, but the last character stays even if it is a blank, so three blanks after KEY= leave one.
  const Case cases[] = {
      {"KEY=  value  ", "value  "}, {"A=B=C", "B=C"}, {"  no equals", "no equals"},
      {"KEY=", ""},                 {"KEY=   ", " "}, {"KEY= ", " "},
      {"", ""},                     {"=x", "x"},      {"KEY=\tv", "\tv"},
      {" ", " "},                   {"  ", " "},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueAfterEquals(c.line), c.expected) << c.line;
}

// Mods/Deep/, Mods/Tune.mod and a FIFO, entered at the top.
struct TextUtilsTree : ::testing::Test {
  TempTree tree;
  void SetUp() override {
    tree.Dir("Mods/Deep");
    tree.File("Mods/Tune.mod", "x");
    // Opening a FIFO to read can block until a writer comes, so FileExists has to answer for this
    // one without waiting.
    ASSERT_EQ(mkfifo(tree.Path("pipe").c_str(), 0644), 0);
    tree.Enter();
    pendingIoStatus = 0;
  }
  void TearDown() override { pendingIoStatus = 0; }
};

TEST_F(TextUtilsTree, FileExists) {
  struct Case { std::string path; bool expected; };
  // NUL exists in a directory that exists, but not under a missing one or under a file. Names
  // match in either case, and a wildcard needs just one match.
  const Case cases[] = {
      {"Mods", false},                 // a directory is no file
      {"Mods\\NUL", true},             {"mods\\nul", true},
      {"MODS\\DEEP\\NUL", true},       {"Mods\\Missing\\NUL", false},
      {"Mods\\Tune.mod\\NUL", false},  {"\\NUL", true},
      {"NUL", true},                   {"MODS\\TUNE.MOD", true},
      {"mods/tune.mod", true},         {"Mods\\Deep\\..\\Tune.mod", true},
      {"", false},                     {"C:\\Mods\\NUL", false},
      {"c:NUL", false},                {"pipe", false},
      {"Mods\\Missing.mod", false},    {"Mods\\*.MOD", true},
      {"Mods\\T?NE.*", true},          {"Mods\\*.XM", false},
      {tree.Path("Mods/Tune.mod"), true},
      {tree.Path("MODS\\Deep") + "\\NUL", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), c.expected) << c.path;
  // Paths that were not found must leave no error pending for the next I/O check.
  EXPECT_EQ(pendingIoStatus, 0);
}

TEST_F(TextUtilsTree, NormaliseDirectory) {
  // cwd is where the change leads, relative to the tree ("" the tree, "/" the root).
  struct Case { std::string in; bool enter; std::string result, cwd; };
  // Trailing backslashes are dropped, a forward slash is kept. A lone backslash survives only when
  // entering. If the directory cannot be entered, the text result is the same and the working
  // directory stays.
  const Case cases[] = {
      {"Mods\\\\", true, "Mods", "Mods"},
      {"MODS\\DEEP\\", true, "MODS\\DEEP", "Mods/Deep"},
      {"Missing\\", true, "Missing", ""},
      {"Mods\\Tune.mod", true, "Mods\\Tune.mod", ""},
      {"\\", true, "\\", "/"},
      {"\\", false, "", ""},
      {"\\\\\\", false, "", ""},
      {"C:\\", true, "C:", ""},
      {"C:\\MODS\\", true, "C:\\MODS", ""},
      {"Mods\\", false, "Mods", ""},
      {"Mods/", true, "Mods/", "Mods"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    // The row before may have moved the working directory, and relative paths depend on it.
    tree.Enter();
    EXPECT_EQ(NormaliseDirectory(c.in, c.enter), c.result) << c.in;
    std::string expected = c.cwd == "/" ? "/" : c.cwd.empty() ? tree.root : tree.Path(c.cwd);
    EXPECT_EQ(Cwd(), expected) << c.in;
    // A failed change, as for Missing, must not leave an error behind either.
    EXPECT_EQ(IOResult(), 0) << c.in;
  }
  // Starting two levels down shows that the absolute path really moves the working directory.
  tree.Enter("Mods/Deep");
  EXPECT_EQ(NormaliseDirectory(tree.root + "\\", true), tree.root);
  EXPECT_EQ(Cwd(), tree.root);
}
