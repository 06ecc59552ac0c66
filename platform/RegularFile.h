#pragma once
// Opening files that must be plain files. A memory image or a data file named
// by the user may turn out to be a FIFO or a device node: opening one of those
// for reading with stdio would block or read an endless stream, so the check
// is made on the opened descriptor, before any byte is read.
#include <cstddef>
#include <cstdio>
#include <optional>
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

// The folder a path names its file in: "." for a bare name, "/" for one at
// the root.
std::string FolderOf(const std::string& path);

// Makes a write past the process's file-size limit fail with EFBIG, as one on
// a full disk fails, so that each writer takes its failure road (a clear
// error, nothing half-written under a final name). Left at its default
// action, the limit's signal SIGXFSZ ends the program in the middle of the
// write instead, the file half written. Sets SIGXFSZ to ignored when it has
// its default action; a handler the program set stays. Both programs call it
// at start; ReplaceFileWhole calls it too, for a process that did not.
void MakeFileSizeLimitAnError();

// Puts `bytes` in the place of the file at `path`, whole: they go to a new
// file in the same folder, are synced to disk and renamed over it, so a
// program killed midway or a full disk leaves the old file or the new one,
// never a part of either. The new file is created with `mode` (never wider
// first) and keeps exactly that mode whatever the process's mask; without
// one it takes the mode of the plain file it replaces, or 0666 less the
// mask. A link at `path` is replaced as it stands. 0, a positive errno, or
// -410 for a write that took no byte; on a failure the new file is removed
// and `path` keeps what it held. A file-size limit is such a failure
// (EFBIG), never the end of the program (see MakeFileSizeLimitAnError).
int ReplaceFileWhole(const std::string& path, const std::string& bytes, std::optional<unsigned> mode = std::nullopt);

// Syncs a folder, so that a rename or a removal in it is on disk: 0 or a
// positive errno.
int SyncFolder(const std::string& folder);
