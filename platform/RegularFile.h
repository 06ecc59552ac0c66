#pragma once
// Opening files that must be plain files. A memory image or a data file named
// by the user may turn out to be a FIFO or a device node: opening one of those
// for reading with stdio would block or read an endless stream, so the check
// is made on the opened descriptor, before any byte is read.
#include <cstddef>
#include <cstdio>
#include <string>

// Opens path for binary reading ("rb") when it names a regular file; nullptr
// otherwise (missing, not a regular file, no permission). Never blocks on a
// FIFO.
FILE* OpenRegularFileForReading(const char* path);

// Creates or truncates path for binary reading and writing ("w+b"), mode 0666
// less the process's mask; nullptr when that fails or when path names
// something other than a regular file (a FIFO is refused before it is opened
// for writing, which would block).
FILE* CreateRegularFile(const char* path);

// Creates path for binary reading and writing ("w+b") only when nothing of
// that name exists, not even a link that leads nowhere: what an earlier run
// left there is never truncated. nullptr when the name is taken or the
// create fails.
FILE* CreateNewRegularFile(const char* path);

// Reads the whole of a regular file into out: false when it cannot be opened
// or read, or when it holds more than maxBytes. The size is checked on the
// opened descriptor before any byte is read, and the read itself stops one
// byte past the cap, so a file that grows meanwhile is refused as well.
bool ReadRegularFileCapped(const char* path, size_t maxBytes, std::string& out);
