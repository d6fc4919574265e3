// Where the two files are; the shell locates them, the readers and the writer use them.
#include "settings/located_files.h"

std::string formatFilePath;
std::string configFilePath;
std::string formatFileNotRegular;
std::string configFileNotRegular;
std::string formatFileDosName;
std::string configFileDosName;
std::string startDirectory;
