// Reading and writing a ZORV.CFG that holds all 50 player entries: the reader over the file,
// the layout of the writer in memory, and the whole save (new file, flush, backup, rename)
// on the disk and on a memory file system.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/scripted_host.h"
#include "settings/config_reader.h"
#include "settings/config_writer.h"
#include "settings/format_file.h"
#include "settings/settings_store.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

// A full configuration: every key of the start-up, ripper and archiver sections and 50
// player entries with options, list-file switches, masks and paths.
std::string FiftyPlayerConfig() {
  std::string text =
      "; ZORV Configure v1.00\r\n\r\n-- StartUp --\r\nTEMP=C:\\TEMP\r\nSTART_PATH=\r\n"
      "ALWAYS_REREAD=FALSE\r\nREAD_ARCHIVES=TRUE \r\nUSE_DESCRIPTION=TRUE \r\n"
      "ZORV_DIR=TRUE \r\nUSE_LOGFILE=FALSE\r\nSCREENSAVER_TIMEOUT=300\r\n\r\n"
      "-- Ripper Setup --\r\nRIPPER_DEVICE=SoundBlaster      \r\nRIPPER_PORT=$220\r\n"
      "RIPPER_DMA=1\r\nRIPPER_DIR=C:\\SAMPLES\r\n\r\n-- Archivers --\r\n";
  const char* const archivers[] = {"ARJ", "ZIP", "LHA", "SQZ", "LIMIT", "HA", "ZOO",
                                   "HYPER", "RAR", "UC2", "HPACK", "PAK"};
  for (const char* a : archivers) text += std::string("USE_") + a + "=TRUE \r\n";
  for (const char* a : archivers) text += std::string(a) + "_PATH=C:\\UTIL\\" + a + ".EXE\r\n";
  text += "UNZIP_PATH=C:\\UTIL\\PKUNZIP.EXE\r\n\r\n-- Player Configs --\r\n";
  const char* const masks[] = {"MSXI", "6TRF", "UOED", "AP", "MSXI6TRFUOEDAP", "M"};
  for (int i = 1; i <= 50; ++i) {
    std::string n = std::to_string(i);
    text += "[Player number " + n + "]\r\nOPTIONS=-q -v" + n + " %S\r\n";
    text += std::string("LISTFILE=") + (i % 2 ? "TRUE " : "FALSE") + "\r\n";
    text += std::string("FILEMASK=") + masks[i % 6] + "\r\n";
    text += "PLAYER=C:\\PLAYERS\\P" + n + "\\PLAY.EXE\r\n\r\n";
  }
  return text;
}

struct Scratch {
  fs::path dir;
  std::string configPath;
  explicit Scratch(const fs::path& parent) {
    std::string pattern = (parent / "zorv-micro-XXXXXX").string();
    dir = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    configPath = (dir / "ZORV.CFG").string();
    std::ofstream(configPath, std::ios::binary) << FiftyPlayerConfig();
  }
  ~Scratch() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

// The program's state as start-up leaves it before the configuration is read.
bool PrepareSystem() {
  UseScriptedHost();
  ResetProgramState();
  ResetSettings();
  formatFilePath = std::string(ZORV_SOURCE_DIR) + "/examples/ZORV.FMT";
  try {
    ReadFormats();
  } catch (const ProgramEnd&) {
    return false;
  }
  return formatTable.count > 0;
}

void BM_ReadConfig50Players(benchmark::State& state) {
  if (!PrepareSystem()) return state.SkipWithError("examples/ZORV.FMT did not read");
  Scratch scratch(fs::temp_directory_path());
  for (auto _ : state) {
    ResetSettings();
    ReadConfig(scratch.configPath);
    benchmark::DoNotOptimize(playerTable.count);
  }
  if (playerTable.count != 50) state.SkipWithError("the fixture did not read as 50 players");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FiftyPlayerConfig().size()));
}
BENCHMARK(BM_ReadConfig50Players)->Unit(benchmark::kMicrosecond);

void BM_ConfigLayout50Players(benchmark::State& state) {
  if (!PrepareSystem()) return state.SkipWithError("examples/ZORV.FMT did not read");
  Scratch scratch(fs::temp_directory_path());
  ReadConfig(scratch.configPath);
  if (playerTable.count != 50) return state.SkipWithError("the fixture did not read");
  for (auto _ : state) {
    auto lines = ConfigLines();
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_ConfigLayout50Players)->Unit(benchmark::kMicrosecond);

// The whole save as item 5 of the menu does it, into a folder on the given file system.
void SaveInto(benchmark::State& state, const fs::path& parent) {
  if (!PrepareSystem()) return state.SkipWithError("examples/ZORV.FMT did not read");
  if (!fs::is_directory(parent)) return state.SkipWithError("no such file system here");
  Scratch scratch(parent);
  ReadConfig(scratch.configPath);
  if (playerTable.count != 50) return state.SkipWithError("the fixture did not read");
  configFilePath = scratch.configPath;
  startDirectory = scratch.dir.string();
  // Each save here follows the one before, not a reading of the file: nothing to compare.
  configWasRead = false;
  for (auto _ : state) {
    try {
      WriteConfig();
    } catch (const ProgramEnd& end) {
      return state.SkipWithError(("the save failed: " + end.message).c_str());
    }
  }
}
void BM_SaveConfig50PlayersDisk(benchmark::State& state) { SaveInto(state, fs::temp_directory_path()); }
void BM_SaveConfig50PlayersMemoryFs(benchmark::State& state) { SaveInto(state, "/dev/shm"); }
BENCHMARK(BM_SaveConfig50PlayersDisk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveConfig50PlayersMemoryFs)->Unit(benchmark::kMicrosecond);

// Huge inputs: reading costs what the disk costs, growing linearly with the size.
void ReadBigConfig(benchmark::State& state, const std::string& unit, size_t bytes) {
  if (!PrepareSystem()) return state.SkipWithError("examples/ZORV.FMT did not read");
  Scratch scratch(fs::temp_directory_path());
  {
    std::ofstream out(scratch.configPath, std::ios::binary);
    std::string block;
    while (block.size() < (1u << 20)) block += unit;
    for (size_t written = 0; written < bytes; written += block.size()) out << block;
    out << "RIPPER_DMA=5\r\n";
  }
  size_t size = size_t(fs::file_size(scratch.configPath));
  for (auto _ : state) {
    ResetSettings();
    ReadConfig(scratch.configPath);
    benchmark::DoNotOptimize(settings.ripperDma);
  }
  if (settings.ripperDma != 5) state.SkipWithError("the last line was not read");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
void BM_ReadConfigComments(benchmark::State& state) {
  ReadBigConfig(state, "; a comment line of no interest\r\n", size_t(state.range(0)) << 20);
}
BENCHMARK(BM_ReadConfigComments)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
void BM_ReadConfigNulLines(benchmark::State& state) {
  ReadBigConfig(state, std::string((1u << 20) - 2, '\0') + "\r\n", size_t(state.range(0)) << 20);
}
BENCHMARK(BM_ReadConfigNulLines)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// A sparse file of 4 GiB: one line of NUL bytes, all of it to be skipped.
void BM_ReadConfigSparse4GiB(benchmark::State& state) {
  if (!PrepareSystem()) return state.SkipWithError("examples/ZORV.FMT did not read");
  Scratch scratch(fs::temp_directory_path());
  if (truncate(scratch.configPath.c_str(), off_t(4) << 30) != 0) return state.SkipWithError("no sparse file here");
  for (auto _ : state) {
    ResetSettings();
    ReadConfig(scratch.configPath);
    benchmark::DoNotOptimize(playerTable.count);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(4) << 30));
}
BENCHMARK(BM_ReadConfigSparse4GiB)->Iterations(2)->Unit(benchmark::kMillisecond);

// LocateFile along a PATH of 3,000 directories without the file: distinct ones of 50
// entries each (0), or /usr/bin named 3,000 times (1).
void BM_LocateAlongLongPath(benchmark::State& state) {
  Scratch scratch(fs::temp_directory_path());
  std::string path;
  for (int i = 0; i < 3000; ++i) {
    std::string dir = state.range(0) == 0 ? (scratch.dir / ("d" + std::to_string(i))).string() : "/usr/bin";
    if (state.range(0) == 0) {
      fs::create_directory(dir);
      if (i % 60 == 0)
        for (int f = 0; f < 50; ++f) std::ofstream(dir + "/file" + std::to_string(f));
    }
    path += (path.empty() ? "" : ":") + dir;
  }
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", path.c_str(), 1);
  fs::current_path(scratch.dir);
  for (auto _ : state) benchmark::DoNotOptimize(LocateFile("ZORV.FMT"));
  setenv("PATH", saved.c_str(), 1);
  fs::current_path("/");
}
BENCHMARK(BM_LocateAlongLongPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
