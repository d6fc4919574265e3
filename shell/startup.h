#pragma once
// The program's entry and its end.
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/located_files.h" // formatFilePath, configFilePath, startDirectory

extern uint16_t startVideoMode;
extern const std::string titleText; // 80 characters

// The toolkit's initialisation, in its fixed order.
void ToolkitInit();
void StartUp();
[[noreturn]] void ShutDown();
// The full path of the file of that name in the current directory or along PATH, or empty;
// notRegular (when given) receives one of that name passed over as no regular file. Where
// neither has it, the DOS PATH of the emulator's autoexec is searched through the drive map;
// dosName (when given) receives the DOS name of a file found there.
std::string LocateFile(std::string_view name, std::string* notRegular = nullptr,
                       std::string* dosName = nullptr);
// A line at the end for each file found along the DOS PATH: where it was found.
void NoteDosPathFinds();
// Toolkit initialisation, StartUp, MainMenu, ShutDown: the whole run; ends through a
// ProgramEnd.
[[noreturn]] void RunProgram();
// Puts every program-wide value back to its start state (tests).
void ResetProgramState();
