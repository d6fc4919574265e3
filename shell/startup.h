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
// notRegular (when given) receives one of that name passed over as no regular file.
std::string LocateFile(std::string_view name, std::string* notRegular = nullptr);
// Toolkit initialisation, StartUp, MainMenu, ShutDown: the whole run; ends through a
// ProgramEnd.
[[noreturn]] void RunProgram();
// Puts every program-wide value back to its start state (tests).
void ResetProgramState();
