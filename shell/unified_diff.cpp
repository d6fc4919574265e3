// The unified diff of --diff. The new text (what a save writes) is small; the old one (the
// file on disk) may be anything, so it is never held: the first pass runs the longest common
// subsequence over it one line at a time, with the row of lengths against the new lines kept
// as bits (Hyyro's bit-parallel form), and keeps each distinct row; the rows alone lead back
// to the matched lines. The second pass writes the hunks as the old lines come by.
#include "shell/unified_diff.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/visible_text.h"

namespace {

constexpr uint64_t contextLines = 3; // as diff -u

// The length of the longest common subsequence of the old lines behind row r and the first
// j new lines: the zero bits among the row's first j.
uint64_t RowLength(const UnifiedDiff& d, size_t r, size_t j) {
  size_t base = r * d.words;
  uint64_t ones = 0;
  for (size_t w = 0; w < j / 64; ++w) ones += uint64_t(std::popcount(d.rowBits[base + w]));
  if (j % 64 != 0) ones += uint64_t(std::popcount(d.rowBits[base + j / 64] & ((uint64_t(1) << (j % 64)) - 1)));
  return j - ones;
}

void KeepRow(UnifiedDiff& d, int32_t lineClass) {
  for (uint64_t w : d.row) d.rowBits.push_back(w);
  d.rowStart.push_back(d.oldLines);
  d.rowClass.push_back(lineClass);
}

// One old line, of the given class (-1: like no new line), into the row.
void TakeLine(UnifiedDiff& d, int32_t lineClass) {
  ++d.oldLines;
  if (lineClass < 0) return;
  const uint64_t* match = d.matchBits.data() + size_t(lineClass) * d.words;
  const size_t lastBits = d.newLines.size() % 64;
  bool changed = false;
  uint64_t carry = 0;
  // Below the class's first word nothing changes, and above its last only while a carry runs.
  const auto [firstWord, lastWord] = d.matchWords[size_t(lineClass)];
  for (size_t w = firstWord; w < d.words && (w <= lastWord || carry != 0); ++w) {
    uint64_t v = d.row[w], u = v & match[w];
    uint64_t sum = v + u;
    uint64_t carried = sum + carry;
    carry = uint64_t(sum < v) | uint64_t(carried < sum);
    uint64_t next = carried | (v & ~u);
    if (w + 1 == d.words && lastBits != 0) next &= (uint64_t(1) << lastBits) - 1;
    changed = changed || next != v;
    d.row[w] = next;
  }
  if (changed) KeepRow(d, lineClass);
}

void EndOldLine(UnifiedDiff& d) {
  int32_t lineClass = -1;
  if (!d.lineTooLong) {
    auto found = d.classOf.find(d.line);
    if (found != d.classOf.end()) lineClass = found->second;
  }
  TakeLine(d, lineClass);
  d.line.clear();
  d.lineTooLong = false;
  d.lineOpen = false;
}

std::string Range(uint64_t start, uint64_t count) {
  // An empty range names the line before it, as diff -u does.
  uint64_t first = count == 0 ? start : start + 1;
  return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

void PutEnd(const std::string& end, std::string& out) {
  if (end.empty()) out += "\n\\ No newline at end of file\n";
  else out += end;
}

void PutNewLine(const UnifiedDiff& d, const DiffLine& line, std::string& out) {
  out += '+';
  out += d.visible ? VisibleText(line.text) : line.text;
  PutEnd(line.end, out);
}

// How many bytes at the end of text may belong with the next piece: a CR (it may be the
// line's end) or the start of a character not yet whole.
size_t JoiningTail(std::string_view text) {
  if (text.empty()) return 0;
  if (text.back() == '\r') return 1;
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    unsigned char b = static_cast<unsigned char>(text[text.size() - back]);
    if (b >= 0x80 && b < 0xC0) continue;
    if (b < 0xC0) return 0;
    size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    return length > back ? back : 0;
  }
  return 0;
}

// Bytes of the old line being written; ends: they close with its LF.
void PutOld(UnifiedDiff& d, std::string_view piece, bool ends, std::string& out) {
  if (!d.visible) {
    out.append(piece);
    return;
  }
  std::string joined;
  std::string_view text = piece;
  if (!d.held.empty()) {
    joined = d.held + std::string(piece);
    d.held.clear();
    text = joined;
  }
  if (ends) {
    text.remove_suffix(1);
    bool cr = !text.empty() && text.back() == '\r';
    if (cr) text.remove_suffix(1);
    out += VisibleText(text);
    out += cr ? "\r\n" : "\n";
    return;
  }
  size_t keep = JoiningTail(text);
  out += VisibleText(text.substr(0, text.size() - keep));
  d.held.assign(text.substr(text.size() - keep));
}

// What comes before old line i (or at the end, i = the number of old lines): a hunk's header
// where it starts, the new lines of a change after its old ones.
void BeforeOldLine(UnifiedDiff& d, uint64_t i, std::string& out) {
  while (d.hunk < d.hunks.size()) {
    const DiffHunk& h = d.hunks[d.hunk];
    if (!d.started) {
      if (h.oldStart != i) return;
      out += "@@ -" + Range(h.oldStart, h.oldEnd - h.oldStart) + " +" +
             Range(h.newStart, h.newEnd - h.newStart) + " @@\n";
      d.started = true;
    }
    if (d.block <= h.lastBlock && d.blocks[d.block].oldTo == i) {
      const DiffBlock& b = d.blocks[d.block];
      for (size_t j = b.newFrom; j < b.newTo; ++j) PutNewLine(d, d.newLines[j], out);
      ++d.block;
    }
    if (i < h.oldEnd) return;
    d.started = false;
    ++d.hunk;
  }
}

char RoleOf(const UnifiedDiff& d, uint64_t i) {
  if (!d.started) return 0;
  const DiffHunk& h = d.hunks[d.hunk];
  return d.block <= h.lastBlock && i >= d.blocks[d.block].oldFrom ? '-' : ' ';
}

} // namespace

std::vector<DiffLine> SplitLines(std::string_view bytes) {
  std::vector<DiffLine> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back({std::string(bytes.substr(start)), ""});
      break;
    }
    size_t end = lf;
    bool cr = end > start && bytes[end - 1] == '\r';
    if (cr) --end;
    lines.push_back({std::string(bytes.substr(start, end - start)), cr ? "\r\n" : "\n"});
    start = lf + 1;
  }
  return lines;
}

std::string DiffFileName(const std::string& name, bool visible) {
  if (visible) return VisibleText(name);
  auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  if (std::none_of(name.begin(), name.end(), control)) return name;
  std::string quoted = "\"";
  for (char c : name) {
    switch (c) {
    case '\a': quoted += "\\a"; break;
    case '\b': quoted += "\\b"; break;
    case '\t': quoted += "\\t"; break;
    case '\n': quoted += "\\n"; break;
    case '\v': quoted += "\\v"; break;
    case '\f': quoted += "\\f"; break;
    case '\r': quoted += "\\r"; break;
    case '"': quoted += "\\\""; break;
    case '\\': quoted += "\\\\"; break;
    default:
      if (control(c)) {
        unsigned char b = static_cast<unsigned char>(c);
        quoted += {'\\', char('0' + (b >> 6)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7))};
      } else {
        quoted += c;
      }
    }
  }
  return quoted + "\"";
}

void DiffStart(UnifiedDiff& d, std::vector<DiffLine> newLines, bool visible) {
  d = UnifiedDiff{};
  d.newLines = std::move(newLines);
  d.visible = visible;
  const size_t m = d.newLines.size();
  d.words = (m + 63) / 64;
  d.newClass.resize(m);
  for (size_t j = 0; j < m; ++j) {
    std::string key = d.newLines[j].text + d.newLines[j].end;
    d.longestNew = std::max(d.longestNew, key.size());
    auto [entry, added] = d.classOf.emplace(std::move(key), int32_t(d.classOf.size()));
    if (added) {
      d.matchBits.resize(d.classOf.size() * d.words, 0);
      d.matchWords.emplace_back(j / 64, j / 64);
    }
    d.newClass[j] = entry->second;
    d.matchBits[size_t(entry->second) * d.words + j / 64] |= uint64_t(1) << (j % 64);
    d.matchWords[size_t(entry->second)].second = j / 64;
  }
  d.row.assign(d.words, ~uint64_t(0));
  if (m % 64 != 0) d.row.back() = (uint64_t(1) << (m % 64)) - 1;
  KeepRow(d, -1);
}

void DiffTakeOld(UnifiedDiff& d, std::string_view bytes) {
  while (!bytes.empty()) {
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    size_t take = lf ? size_t(static_cast<const char*>(lf) - bytes.data()) + 1 : bytes.size();
    if (!d.lineTooLong) {
      if (d.line.size() + take > d.longestNew) {
        d.lineTooLong = true;
        d.line.clear();
      } else {
        d.line.append(bytes.data(), take);
      }
    }
    d.lineOpen = true;
    bytes.remove_prefix(take);
    if (lf) EndOldLine(d);
  }
}

void DiffAlign(UnifiedDiff& d) {
  if (d.lineOpen) EndOldLine(d);
  // Back from the last row: up to the row where the length at column j was reached, then a
  // matched line where that row's line is new line j, else one new line to the left.
  std::vector<std::pair<uint64_t, size_t>> matches;
  size_t r = d.rowStart.size() - 1;
  size_t j = d.newLines.size();
  while (j > 0) {
    uint64_t k = RowLength(d, r, j);
    if (k == 0) break;
    while (RowLength(d, r - 1, j) == k) --r;
    if (d.rowClass[r] == d.newClass[j - 1] && RowLength(d, r - 1, j - 1) == k - 1) {
      matches.emplace_back(d.rowStart[r] - 1, j - 1);
      --r;
    }
    --j;
  }
  std::reverse(matches.begin(), matches.end());
  d.matched = matches.size();
  std::deque<uint64_t>().swap(d.rowBits);
  std::deque<uint64_t>().swap(d.rowStart);
  std::deque<int32_t>().swap(d.rowClass);

  uint64_t oldNext = 0;
  size_t newNext = 0;
  for (const auto& [oldIndex, newIndex] : matches) {
    if (oldIndex > oldNext || newIndex > newNext) d.blocks.push_back({oldNext, oldIndex, newNext, newIndex});
    oldNext = oldIndex + 1;
    newNext = newIndex + 1;
  }
  if (d.oldLines > oldNext || d.newLines.size() > newNext)
    d.blocks.push_back({oldNext, d.oldLines, newNext, d.newLines.size()});

  // A hunk runs on while the next change is within twice the context.
  for (size_t b = 0; b < d.blocks.size(); ++b) {
    if (b == 0 || d.blocks[b].oldFrom - d.blocks[b - 1].oldTo > 2 * contextLines)
      d.hunks.push_back({0, 0, 0, 0, b, b});
    d.hunks.back().lastBlock = b;
  }
  for (DiffHunk& h : d.hunks) {
    const DiffBlock& first = d.blocks[h.firstBlock];
    const DiffBlock& last = d.blocks[h.lastBlock];
    uint64_t before = first.oldFrom - (h.firstBlock > 0 ? d.blocks[h.firstBlock - 1].oldTo : 0);
    uint64_t after = (h.lastBlock + 1 < d.blocks.size() ? d.blocks[h.lastBlock + 1].oldFrom : d.oldLines) - last.oldTo;
    uint64_t lead = std::min(contextLines, before), trail = std::min(contextLines, after);
    h.oldStart = first.oldFrom - lead;
    h.newStart = first.newFrom - size_t(lead);
    h.oldEnd = last.oldTo + trail;
    h.newEnd = last.newTo + size_t(trail);
  }
}

bool DiffSame(const UnifiedDiff& d) { return d.matched == d.oldLines && d.matched == d.newLines.size(); }

void DiffWriteOld(UnifiedDiff& d, std::string_view bytes, std::string& out) {
  while (!bytes.empty()) {
    if (!d.inLine) {
      BeforeOldLine(d, d.at, out);
      d.role = RoleOf(d, d.at);
      if (d.role != 0) out += d.role;
      d.inLine = true;
    }
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    size_t take = lf ? size_t(static_cast<const char*>(lf) - bytes.data()) + 1 : bytes.size();
    if (d.role != 0) PutOld(d, bytes.substr(0, take), lf != nullptr, out);
    bytes.remove_prefix(take);
    if (lf) {
      d.inLine = false;
      ++d.at;
    }
  }
}

bool DiffWriteEnd(UnifiedDiff& d, std::string& out) {
  if (d.inLine) { // a last line without a line end
    if (d.role != 0) {
      if (d.visible) out += VisibleText(d.held);
      PutEnd("", out);
    }
    d.held.clear();
    d.inLine = false;
    ++d.at;
  }
  BeforeOldLine(d, d.at, out);
  return d.at == d.oldLines && d.hunk == d.hunks.size();
}
