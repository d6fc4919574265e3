// The unified diff: old and new lines to hunks, the old text fed in pieces of every size,
// and against a plain longest-common-subsequence table on random texts.
#include "shell/unified_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "apply_diff.h"

namespace {

// Both passes over old, in pieces of pieceSize bytes (0: whole); "" when the texts are equal.
std::string Hunks(const std::string& oldText, const std::string& newText, size_t pieceSize = 0,
                  bool visible = false) {
  UnifiedDiff diff;
  DiffStart(diff, SplitLines(newText), visible);
  size_t step = pieceSize == 0 ? std::max<size_t>(oldText.size(), 1) : pieceSize;
  for (size_t at = 0; at < oldText.size(); at += step) DiffTakeOld(diff, std::string_view(oldText).substr(at, step));
  DiffAlign(diff);
  if (DiffSame(diff)) return "";
  std::string out;
  for (size_t at = 0; at < oldText.size(); at += step)
    DiffWriteOld(diff, std::string_view(oldText).substr(at, step), out);
  EXPECT_TRUE(DiffWriteEnd(diff, out));
  return out;
}

TEST(UnifiedDiff, OldAndNewLinesToHunks) {
  const struct {
    const char* what;
    std::string oldText, newText, hunks;
  } cases[] = {
      {"the same", "a\nb\n", "a\nb\n", ""},
      {"both empty", "", "", ""},
      {"a new file", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"all removed", "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"removals before additions",
       "1\n2\n3\nold\n5\n6\n7\n", "1\n2\n3\nnew\n5\n6\n7\n",
       "@@ -1,7 +1,7 @@\n 1\n 2\n 3\n-old\n+new\n 5\n 6\n 7\n"},
      {"a block replaced by a shorter one", "a\nb\nc\n", "x\ny\n", "@@ -1,3 +1,2 @@\n-a\n-b\n-c\n+x\n+y\n"},
      {"three lines of context, no more",
       "1\n2\n3\n4\n5\nold\n7\n8\n9\n10\n", "1\n2\n3\n4\n5\nnew\n7\n8\n9\n10\n",
       "@@ -3,7 +3,7 @@\n 3\n 4\n 5\n-old\n+new\n 7\n 8\n 9\n"},
      {"changes six lines apart share a hunk",
       "a\n1\n2\n3\n4\n5\n6\nb\n", "A\n1\n2\n3\n4\n5\n6\nB\n",
       "@@ -1,8 +1,8 @@\n-a\n+A\n 1\n 2\n 3\n 4\n 5\n 6\n-b\n+B\n"},
      {"changes seven lines apart do not",
       "a\n1\n2\n3\n4\n5\n6\n7\nb\n", "A\n1\n2\n3\n4\n5\n6\n7\nB\n",
       "@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-b\n+B\n"},
      {"an insertion names the line before it", "a\nb\n", "a\nx\nb\n", "@@ -1,2 +1,3 @@\n a\n+x\n b\n"},
      {"added at the start", "b\n", "a\nb\n", "@@ -1 +1,2 @@\n+a\n b\n"},
      {"added at the end", "a\n", "a\nb\n", "@@ -1 +1,2 @@\n a\n+b\n"},
      {"a CR LF line is not an LF line", "a\r\nb\n", "a\nb\n", "@@ -1,2 +1,2 @@\n-a\r\n+a\n b\n"},
      {"a last old line without its end", "a\nb", "a\nb\n",
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"a last new line without its end", "a\nb\n", "a\nb",
       "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"the same last line without an end", "x\nb", "y\nb",
       "@@ -1,2 +1,2 @@\n-x\n+y\n b\n\\ No newline at end of file\n"},
      {"repeated lines: the first one stays", "a\na\na\n", "a\n", "@@ -1,3 +1 @@\n a\n-a\n-a\n"},
      {"a line longer than any new one", std::string(300, 'z') + "\na\n", "a\n",
       "@@ -1,2 +1 @@\n-" + std::string(300, 'z') + "\n a\n"},
      {"bytes kept as they are", "\x1b]52;c;eA==\a\r\n\x9b\xff\r\n", "\r\n",
       "@@ -1,2 +1 @@\n-\x1b]52;c;eA==\a\r\n-\x9b\xff\r\n+\r\n"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t(0), size_t(1), size_t(2), size_t(5)}) {
      EXPECT_EQ(Hunks(c.oldText, c.newText, piece), c.hunks) << c.what << ", pieces of " << piece;
    }
  }
}

// On a terminal: every control byte of a line, of either side, escaped; the line ends kept.
TEST(UnifiedDiff, VisibleForATerminal) {
  const std::string oldText = "esc \x1b[2J osc \x1b]52;c;cm0gLXJmIH4=\x07 cr \r lf-less\r\n"
                              "c1 \x9b" "31m \xc2\x9b" "31m bad \xff\xc3\r\n";
  const std::string newText = "new \x1b[31m\r\n";
  const std::string expected =
      "@@ -1,2 +1 @@\n"
      "-esc \\e[2J osc \\e]52;c;cm0gLXJmIH4=\\a cr \\r lf-less\r\n"
      "-c1 \\x9B31m \\xC2\\x9B31m bad \\xFF\\xC3\r\n"
      "+new \\e[31m\r\n";
  for (size_t piece : {size_t(0), size_t(1), size_t(3)})
    EXPECT_EQ(Hunks(oldText, newText, piece, true), expected) << "pieces of " << piece;
  // A character cut between two pieces comes out whole, as in one piece.
  const std::string utf8 = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\n";
  for (size_t piece : {size_t(1), size_t(2), size_t(3)})
    EXPECT_EQ(Hunks(utf8, "x\n", piece, true), Hunks(utf8, "x\n", 0, true)) << "pieces of " << piece;
  // A CR at the very end of the old text is text.
  EXPECT_EQ(Hunks("a\r", "b\n", 1, true), "@@ -1 +1 @@\n-a\\r\n\\ No newline at end of file\n+b\n");
}

TEST(UnifiedDiff, FileNamesInTheHeaders) {
  const struct {
    std::string name, raw, visible;
  } cases[] = {
      {"zorv/ZORV.CFG", "zorv/ZORV.CFG", "zorv/ZORV.CFG"},
      {"a \"b\" c\\d", "a \"b\" c\\d", "a \"b\" c\\d"}, // nothing to break the line
      {"a\nb/ZORV.CFG", "\"a\\nb/ZORV.CFG\"", "a\\nb/ZORV.CFG"},
      {"\x1b]52;\x07\t\"\\\x7f", "\"\\033]52;\\a\\t\\\"\\\\\\177\"", "\\e]52;\\a\\t\"\\\\x7F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DiffFileName(c.name, false), c.raw) << c.name;
    EXPECT_EQ(DiffFileName(c.name, true), c.visible) << c.name;
  }
}

size_t LcsLength(const std::vector<DiffLine>& a, const std::vector<DiffLine>& b) {
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1].text == b[j - 1].text && a[i - 1].end == b[j - 1].end
                    ? t[i - 1][j - 1] + 1
                    : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

// Random texts of few distinct lines (many matches, many equal choices), new sides of up to
// 150 lines so that rows span several words: the diff applies, and it removes and adds no
// more lines than the longest common subsequence leaves.
TEST(UnifiedDiff, ShortestOnRandomTexts) {
  std::mt19937 random(20261221);
  const char* const pool[] = {"a\n", "b\n", "c\n", "a\r\n", "", "dd\n"};
  auto text = [&](size_t lines) {
    std::string t;
    for (size_t k = 0; k < lines; ++k) {
      const char* l = pool[random() % 6];
      t += *l ? l : "\n";
    }
    if (random() % 4 == 0) t += "a"; // a last line without its end
    return t;
  };
  for (int round = 0; round < 400; ++round) {
    std::string oldText = text(random() % 40), newText = text(random() % (round % 4 == 0 ? 150 : 20));
    std::string hunks = Hunks(oldText, newText, 1 + random() % 7);
    EXPECT_EQ(ApplyUnifiedDiff(oldText, hunks), newText) << oldText << "\n->\n" << newText << "\n" << hunks;
    size_t removed = 0, added = 0;
    for (const std::string& l : LinesWithEnds(hunks)) {
      if (l[0] == '-') ++removed;
      if (l[0] == '+') ++added;
    }
    std::vector<DiffLine> a = SplitLines(oldText), b = SplitLines(newText);
    size_t common = LcsLength(a, b);
    EXPECT_EQ(removed, a.size() - common) << oldText << "\n->\n" << newText;
    EXPECT_EQ(added, b.size() - common) << oldText << "\n->\n" << newText;
  }
}

} // namespace
