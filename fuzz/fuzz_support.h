#pragma once
// What the fuzz targets share: a scratch directory in memory, a fresh system per input, the
// capacity check of every text setting, and the one way a target reports a broken rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/unit/harmless_text.h" // HarmlessOnATerminal

// A directory of this process's own (under /dev/shm when there is one), made on first use
// and removed at exit; the current directory is put back to it before every input.
const std::string& FuzzWorkDir();
std::string FuzzPath(std::string_view name); // FuzzWorkDir() + "/" + name
void FuzzWriteFile(const std::string& path, std::string_view bytes);
std::string FuzzReadFile(const std::string& path); // empty when missing
void FuzzRemove(const std::string& path);

// The PC at power-on, the scripted host with an empty script, every program-wide value at
// its start state, and the work directory current.
void FuzzResetSystem();

// Prints what broke and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] void FuzzFail(std::string_view what, std::string_view detail = "");

// Every text of the settings and of the 50 player slots keeps its declared capacity and
// stays within it; on failure names the field.
bool TextsWithinCapacity(std::string& failedField);


// Byte-exact quoting for failure messages.
std::string Escaped(std::string_view text);
