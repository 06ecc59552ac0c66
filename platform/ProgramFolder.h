#pragma once
// The folder of the running executable: where the programs find their shipped
// defaults file and image folders. Never the current directory.
#include <string>

// Absolute folder path without a trailing '/'; empty when /proc/self/exe
// cannot be read.
std::string ProgramFolder();
