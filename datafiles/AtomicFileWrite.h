#pragma once
// Replacing a file so that it is never seen half-written. The new bytes go
// to a temporary file in the target's folder; every write, the fsync and the
// close are checked; the temporary file takes the mode of the file it
// replaces (a new file: 0666 less the umask) and is renamed over the target.
// A path that names a symbolic link replaces the file the link points to,
// so the link stays.
//
// Paths are byte strings, as the file system takes them.
#include <string>
#include <vector>

// Writes `bytes` as the whole content of `path`. 0 when the file holds
// exactly these bytes and they reached the disk; -410 on any failure, and
// then the temporary file is removed and `path` keeps what it held (or
// stays absent).
int WriteFileAtomically(const std::string& path, const std::string& bytes);

// The same for a text of lines: each line's bytes as they are, each line
// (the last one too) ended by CR LF.
int WriteFileAtomically(const std::string& path, const std::vector<std::string>& lines);
