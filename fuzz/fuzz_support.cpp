// Shared pieces of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/pc.h"
#include "platform/scripted_host.h"
#include "settings/config_keys.h"
#include "settings/settings_store.h"
#include "shell/startup.h"

namespace {
std::string workDir;

void RemoveWorkDir() {
  std::error_code ignored;
  if (!workDir.empty()) std::filesystem::remove_all(workDir, ignored);
}
} // namespace

const std::string& FuzzWorkDir() {
  if (workDir.empty()) {
    struct stat info {};
    std::string base = (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode)) ? "/dev/shm" : "/tmp";
    workDir = base + "/zorv-fuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(workDir);
    std::atexit(RemoveWorkDir);
  }
  return workDir;
}

std::string FuzzPath(std::string_view name) { return FuzzWorkDir() + "/" + std::string(name); }

void FuzzWriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) FuzzFail("cannot write the scratch file", path);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    FuzzFail("short write of the scratch file", path);
  std::fclose(f);
}

std::string FuzzReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void FuzzRemove(const std::string& path) { ::unlink(path.c_str()); }

void FuzzResetSystem() {
  const std::string& dir = FuzzWorkDir();
  if (chdir(dir.c_str()) != 0) FuzzFail("cannot enter the work directory", dir);
  ResetPc();
  UseScriptedHost();
  ResetProgramState();
}

void FuzzFail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\n==== broken rule: %.*s\n", int(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, "%.*s\n", int(detail.size()), detail.data());
  std::fflush(stderr);
  std::abort();
}

namespace {
// Cheap on success: it runs at every wait for input.
bool Within(const BoundedString& s, uint8_t capacity, std::string_view name, int slot, std::string& failed) {
  if (s.capacity == capacity && s.text.size() <= capacity) return true;
  failed = std::string(name) + (slot ? " of player slot " + std::to_string(slot) : "") +
           " (capacity " + std::to_string(s.capacity) + ", length " +
           std::to_string(s.text.size()) + ", declared " + std::to_string(capacity) + ")";
  return false;
}
} // namespace

bool TextsWithinCapacity(std::string& failed) {
  static const Settings declared; // the capacity of each text as Settings declares it
  for (const ConfigKeyRow& row : configKeys) {
    const BoundedString Settings::*text = row.field.text;
    if (text && !Within(settings.*text, (declared.*text).capacity, row.name, 0, failed))
      return false;
  }
  for (int k = 1; k <= playerSlots; ++k) {
    const PlayerConfig& e = playerTable.entries[k];
    if (!Within(e.name, 30, "name", k, failed) || !Within(e.options, 40, "options", k, failed) ||
        !Within(e.playerPath, 60, "playerPath", k, failed))
      return false;
  }
  return true;
}

std::string Escaped(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 32 && c < 127) {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}
