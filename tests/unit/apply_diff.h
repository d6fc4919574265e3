#pragma once
// Applies a unified diff to the bytes it was made from, as patch does: the header lines
// ("--- ", "+++ ") are skipped, every context and removed line must be the old text's line.
#include <optional>
#include <string>
#include <vector>

inline std::vector<std::string> LinesWithEnds(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// nullopt where the diff does not fit the old text.
inline std::optional<std::string> ApplyUnifiedDiff(const std::string& earlier, const std::string& diff) {
  auto bare = [](std::string line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  };
  const std::vector<std::string> old = LinesWithEnds(earlier);
  const std::vector<std::string> lines = LinesWithEnds(diff);
  std::string result;
  size_t next = 0; // the next old line not yet copied
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& l = lines[k];
    if (l.rfind("--- ", 0) == 0 || l.rfind("+++ ", 0) == 0) continue;
    if (l.rfind("@@ -", 0) == 0) {
      size_t first = std::stoul(l.substr(4));
      size_t comma = l.find(',', 4), space = l.find(' ', 4);
      size_t count = comma < space ? std::stoul(l.substr(comma + 1)) : 1;
      size_t start = count == 0 ? first : first - 1;
      if (start < next || start > old.size()) return std::nullopt;
      while (next < start) result += old[next++];
    } else if (l[0] == ' ' || l[0] == '-') {
      if (next >= old.size() || bare(old[next]) != bare(l.substr(1))) return std::nullopt;
      if (l[0] == ' ') result += old[next];
      ++next;
    } else if (l[0] == '+') {
      result += l.substr(1);
    } else if (l[0] == '\\') {
      if (k > 0 && lines[k - 1][0] == '+' && !result.empty()) result.pop_back();
    } else {
      return std::nullopt;
    }
  }
  while (next < old.size()) result += old[next++];
  return result;
}
