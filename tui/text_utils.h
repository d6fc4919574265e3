#pragma once
// Text operations shared by the file readers, the writer and the pages.
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

std::string UpperCase(std::string_view text);
bool FileExists(std::string_view path);
std::string NormaliseDirectory(std::string_view directory, bool enter);
std::string TrimBlanks(std::string_view text);
bool IsTrueText(std::string_view text);
std::string HexWord(uint16_t value);
std::string IntToText(int32_t value);
int16_t TextToInt(std::string_view text);
bool StartsWithKey(std::string_view key, std::string_view line);
std::string ValueAfterEquals(std::string_view line);
