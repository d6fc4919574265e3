#pragma once
// The key test: shows, for each key pressed, the bytes the terminal sent and the key they
// became, until Escape is pressed twice. Returns the exit code.
int RunKeyTest();
