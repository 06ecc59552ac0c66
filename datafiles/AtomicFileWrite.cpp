#include "datafiles/AtomicFileWrite.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/RegularFile.h"

namespace {
constexpr int kWriteFailed = -410;
constexpr char kLineEnd[] = "\r\n";

// A link is followed to the file it names, so the rename replaces that file
// and not the link. A dangling link is replaced as it stands.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}
}  // namespace

int WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (path.empty()) return kWriteFailed;
  const std::string target = ResolveTarget(path);
  if (ReplaceFileWhole(target, bytes) != 0) return kWriteFailed;
  // The new content is on disk already, so a folder that fails its sync
  // changes nothing about the result.
  SyncFolder(FolderOf(target));
  return 0;
}

int WriteFileAtomically(const std::string& path, const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + sizeof kLineEnd - 1;
  std::string bytes;
  bytes.reserve(size);
  for (const std::string& line : lines) {
    bytes += line;
    bytes += kLineEnd;
  }
  return WriteFileAtomically(path, bytes);
}
