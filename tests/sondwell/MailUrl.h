#pragma once
// How the mail hand-over's recorded address names an attachment: the file's
// real path, encoded as xdg-email writes a path into its mailto URL.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <ctype.h>

// The path with its links resolved; the path itself when it cannot be.
inline std::string Resolved(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
}

// Letters, digits and "@.-\/" as they are, every other byte as %XX.
inline std::string UrlEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '@' || c == '.' || c == '-' || c == '\\' || c == '/') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}
