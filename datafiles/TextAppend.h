#pragma once
// Building the lines of the text files in one reused buffer, so that
// writing a record allocates nothing once the buffer has grown.
#include <cstdarg>
#include <cstddef>
#include <string>

// Appends printf output of any length to `out` (in the calling thread's
// locale: the C-locale files wrap the call in a CLocaleScope).
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormatV(std::string& out, const char* format, va_list args);

// The bytes of a fixed-width text field up to its first NUL, never past
// the field: a text that fills its field has no NUL.
size_t FixedFieldLength(const char* field, size_t width);
