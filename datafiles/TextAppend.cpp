/*
 * Formats printf-style text onto the end of a std::string, and measures NUL-padded fixed-width
 * fields. AppendFormat forwards its arguments to AppendFormatV, which formats into a 128-byte
 * stack buffer and grows the string only when the output is longer.
 */
#include "datafiles/TextAppend.h"

#include <cstdio>
#include <cstring>

void AppendFormatV(std::string& out, const char* format, va_list args) {
  // Most pieces fit the stack buffer; a longer one is printed again
  // straight into the text at its size.
  char buf[128];
  va_list again;
  // vsnprintf consumes args, so a copy is kept for the second pass in the long case.
  va_copy(again, args);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  // A negative result (an encoding error) or empty output appends nothing.
  if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<size_t>(n));
  } else if (n > 0) {
    const size_t start = out.size();
    // One extra byte for the NUL that vsnprintf writes. For n = 200 the string grows by 201 bytes,
    // and the next resize drops the NUL again.
    out.resize(start + static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[start], static_cast<size_t>(n) + 1, format, again);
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
