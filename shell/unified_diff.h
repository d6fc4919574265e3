#pragma once
// A unified diff, as diff -u writes it, of an old text of any size against a new text of a
// few hundred lines, in memory bounded by the new text alone. The old text is taken twice as
// a stream of bytes, in pieces of any size: once to find the longest common subsequence of
// lines, once to write the hunks. Lines end at LF; a CR before it belongs to the line's end,
// so "X\r\n" and "X\n" are different lines, as they are to patch.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct DiffLine {
  std::string text; // without its line end
  std::string end;  // "\r\n", "\n", or "" for a last line without one
};

// A change between matched lines: old lines [oldFrom, oldTo) give way to new [newFrom, newTo).
struct DiffBlock {
  uint64_t oldFrom = 0, oldTo = 0;
  size_t newFrom = 0, newTo = 0;
};

// One hunk: its line ranges with the context, and the blocks it shows.
struct DiffHunk {
  uint64_t oldStart = 0, oldEnd = 0;
  size_t newStart = 0, newEnd = 0;
  size_t firstBlock = 0, lastBlock = 0;
};

struct UnifiedDiff {
  std::vector<DiffLine> newLines;
  bool visible = false; // lines shown for a terminal: control bytes escaped, line ends kept

  // The first pass: each distinct new line is a class; an old line of no class matches nothing.
  std::unordered_map<std::string, int32_t> classOf; // a line's bytes with its end -> its class
  std::vector<int32_t> newClass;
  size_t longestNew = 0;          // longer old lines cannot match
  size_t words = 0;               // 64-bit words of a row
  std::vector<uint64_t> matchBits; // for each class, the new lines of that class as bits
  std::vector<std::pair<size_t, size_t>> matchWords; // for each class, its first and last word
  std::vector<uint64_t> row;       // the row of the old lines taken so far (bit-parallel)
  // Every distinct row, with the number of old lines after which it holds and the class of
  // the line that made it. Rows only grow, so there are at most m(m+1)/2 + 1 of them.
  std::deque<uint64_t> rowBits, rowStart;
  std::deque<int32_t> rowClass;
  std::string line; // the old line being taken, while it is no longer than longestNew
  bool lineTooLong = false, lineOpen = false;
  uint64_t oldLines = 0;

  // The alignment.
  uint64_t matched = 0;
  std::vector<DiffBlock> blocks;
  std::vector<DiffHunk> hunks;

  // The second pass.
  uint64_t at = 0; // the old line being written
  size_t hunk = 0, block = 0;
  bool started = false, inLine = false;
  char role = 0;     // of the old line being written: ' ', '-', or 0 (not shown)
  std::string held;  // visible: the end of a piece that may join the next (a CR, part of a character)
};

// The lines of a text, split at LF.
std::vector<DiffLine> SplitLines(std::string_view bytes);
// A file's name for a header line ("--- NAME"): visible for a terminal; otherwise as it is,
// for patch, but in double quotes with C escapes where a control byte would break the line,
// as diff -u writes such a name.
std::string DiffFileName(const std::string& name, bool visible);

void DiffStart(UnifiedDiff& diff, std::vector<DiffLine> newLines, bool visible);
// The first pass: the old text in pieces, then its end.
void DiffTakeOld(UnifiedDiff& diff, std::string_view bytes);
void DiffAlign(UnifiedDiff& diff);
// After DiffAlign: whether the old text is the new one, byte for byte.
bool DiffSame(const UnifiedDiff& diff);
// The second pass: the same old text in pieces, then its end; the hunks are appended to out
// (the caller writes out away between pieces). DiffWriteEnd is false when the old text did
// not have as many lines as in the first pass.
void DiffWriteOld(UnifiedDiff& diff, std::string_view bytes, std::string& out);
bool DiffWriteEnd(UnifiedDiff& diff, std::string& out);
