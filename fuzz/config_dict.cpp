// Writes the dictionary of fuzz_config: each key of the key table as a line begins with it,
// then the words of the values (the file given first), into the file given second.
#include <fstream>
#include <iostream>

#include "settings/config_keys.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: config_dict WORDS OUT\n";
    return 2;
  }
  std::ifstream words(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary);
  out << "# ZORV.CFG keys, from the key table\n";
  int n = 0;
  for (const ConfigKeyRow& row : configKeys)
    out << "key" << n++ << "=\"\\x0A" << row.name << (row.name == "[" ? "" : "=") << "\"\n";
  out << words.rdbuf();
  return words && out ? 0 : 1;
}
