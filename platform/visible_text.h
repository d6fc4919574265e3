#pragma once
// Text for a person to read on a terminal: the bytes of a file or a name with every byte that
// could drive the terminal shown visibly instead, so that no file and no directory name can
// move the cursor, set the clipboard or change the terminal's modes.
#include <string>
#include <string_view>

// C0 controls, DEL, C1 controls and bytes that are not valid UTF-8 are written as escapes
// (\e, \n, \r, \t, \a, \b, \f, \v, else \xHH for each byte); everything else is kept as it is,
// the backslash too (DOS paths are full of them). Where the terminal does not read UTF-8
// (utf8 false) every byte above 7Eh is escaped, as an 8-bit terminal may read 80h-9Fh as C1.
std::string VisibleText(std::string_view bytes, bool utf8);
std::string VisibleText(std::string_view bytes); // with the locale's character set

// A text of any length in a message, in single quotes: its first 100 bytes, and "..." after
// them where it is longer. Its bytes as they are: the message is shown visibly as a whole.
std::string Quoted(std::string_view text);

// Whether the locale of the environment (LC_ALL, LC_CTYPE, LANG) reads UTF-8.
bool LocaleIsUtf8();
