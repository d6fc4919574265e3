// The 8.3 names of host files as DOSBox 0.74-3 shows them to DOS. The rules were learnt by
// running DOSBox on directories of chosen names and reading its DIR listing: which names are
// valid as they are, how a short name is made of the rest, and how its ~N is numbered.
#include "platform/dos_names.h"

#include <dirent.h>

#include <unordered_map>
#include <unordered_set>

#include "platform/dos.h"

namespace {

// A valid name in upper case, without a dot it ends with ("trailing." is TRAILING).
std::string ValidDosName(std::string_view name) {
  std::string dos = UpperCaseAscii(name);
  if (dos.size() > 1 && dos.back() == '.') dos.pop_back();
  return dos;
}

// The letters a short name is made of: the name without blanks, up to its first dot (leading
// dots skipped), and the extension, its last part, cut to three. A last part of more than
// three letters after nothing but dots (".hidden") is no extension but the name itself.
void ShortNameParts(std::string_view name, std::string& core, std::string& extension) {
  std::string s;
  for (char c : name)
    if (c != ' ') s += UpperAscii(c);
  size_t lastDot = s.rfind('.');
  extension.clear();
  if (lastDot == std::string::npos) {
    core = s;
  } else {
    std::string before = s.substr(0, lastDot), after = s.substr(lastDot + 1);
    if (before.find_first_not_of('.') == std::string::npos && after.size() > 3) {
      core = after;
    } else {
      core = before;
      extension = after.substr(0, 3);
    }
  }
  size_t first = core.find_first_not_of('.');
  core.erase(0, first == std::string::npos ? core.size() : first);
  size_t dot = core.find('.');
  if (dot != std::string::npos) core.resize(dot);
  if (core.size() > 6) core.resize(6);
}

} // namespace

bool IsShortHostName(std::string_view name) {
  if (name.empty() || name.find(' ') != std::string_view::npos) return false;
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  return dot <= 8 && name.size() - dot - 1 <= 3;
}

std::vector<std::string> DosNamesInOrder(const std::vector<std::string>& hostNames) {
  std::vector<std::string> names;
  names.reserve(hostNames.size());
  std::unordered_set<std::string> taken;          // every DOS name given so far
  std::unordered_map<std::string, int> lastNumber; // the highest ~N of each six-letter stem
  for (const std::string& host : hostNames) {
    if (host == "." || host == "..") {
      names.push_back(host);
      continue;
    }
    std::string dos = IsShortHostName(host) ? ValidDosName(host) : std::string();
    if (dos.empty() || taken.count(dos) != 0) {
      std::string core, extension;
      ShortNameParts(host, core, extension);
      int number = ++lastNumber[core];
      std::string tail(1, '~');
      tail += std::to_string(number);
      dos = core.substr(0, tail.size() < 8 ? 8 - tail.size() : 0) + tail;
      if (!extension.empty()) dos += "." + extension;
    }
    taken.insert(dos);
    names.push_back(dos);
  }
  return names;
}

std::string DosComponentName(std::string_view component) {
  std::string upper = UpperCaseAscii(component);
  size_t dot = upper.find('.');
  std::string name = upper.substr(0, dot);
  if (name.size() > 8) name.resize(8);
  if (dot == std::string::npos) return name;
  std::string extension = upper.substr(dot + 1);
  extension.resize(std::min(extension.find('.'), std::min<size_t>(extension.size(), 3)));
  return extension.empty() ? name : name + "." + extension;
}

std::vector<DosNamedEntry> DosNamesOfDirectory(const std::string& directory) {
  std::vector<std::string> hosts;
  if (DIR* dir = opendir(directory.empty() ? "." : directory.c_str())) {
    while (struct dirent* entry = readdir(dir)) hosts.emplace_back(entry->d_name);
    closedir(dir);
  }
  std::vector<std::string> dos = DosNamesInOrder(hosts);
  std::vector<DosNamedEntry> entries;
  for (size_t i = 0; i < hosts.size(); ++i)
    if (hosts[i] != "." && hosts[i] != "..") entries.push_back({hosts[i], dos[i]});
  return entries;
}
