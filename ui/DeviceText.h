#pragma once
// Device texts (8-bit, fixed width, not always terminated) as window text.
#include <cstddef>

#include <wx/string.h>

// The text of `field` up to its first NUL or `width` bytes, whichever comes
// first, each byte taken as Latin-1 (0xB0 is the degree sign, 0xB5 micro).
wxString DeviceText(const char* field, size_t width);
