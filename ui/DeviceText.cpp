/*
 * Makes text of a fixed-width byte field, stopping at the first NUL found within `width`, or at
 * `width` when there is none.
 */
#include "ui/DeviceText.h"

#include <cstring>

wxString DeviceText(const char* field, size_t width) {
  if (field == nullptr) return wxString();
  const void* nul = std::memchr(field, '\0', width);
  const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width;
  return wxString::From8BitData(field, n);
}
