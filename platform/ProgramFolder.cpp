/*
 * Reads the /proc/self/exe link and cuts off the last path part, giving the executable's folder.
 */
#include "platform/ProgramFolder.h"

#include <climits>
#include <unistd.h>
#include <vector>

std::string ProgramFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  // readlink writes no terminator; its result gives the length.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  std::string path(buf.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  // An executable at the root gives "/", not an empty string.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
