#include "datafiles/TextAppend.h"

#include <cstdio>
#include <cstring>

void AppendFormatV(std::string& out, const char* format, va_list args) {
  // Most lines fit at once; a longer one is printed again at its size.
  constexpr size_t kGuess = 128;
  const size_t start = out.size();
  va_list again;
  va_copy(again, args);
  out.resize(start + kGuess);
  const int n = std::vsnprintf(&out[start], kGuess, format, args);
  if (n < 0) {
    out.resize(start);
  } else if (static_cast<size_t>(n) >= kGuess) {
    out.resize(start + static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[start], static_cast<size_t>(n) + 1, format, again);
    out.resize(start + static_cast<size_t>(n));
  } else {
    out.resize(start + static_cast<size_t>(n));
  }
  va_end(again);
}

void AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(out, format, args);
  va_end(args);
}

size_t FixedFieldLength(const char* field, size_t width) {
  const void* nul = std::memchr(field, '\0', width);
  return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width;
}
