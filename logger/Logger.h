#pragma once
// Root class of all logger models.
#include <cstdint>

class Logger {
 public:
  // Fixed-width fields are blank-padded in device memory. trailing: blanks
  // at the end become NUL, from the last byte back, stopping at the first
  // non-blank or at the first byte; otherwise blanks at the start, from the
  // first byte on, stopping at the first non-blank or at the field's end.
  static void TrimSpace(char* field, int length, bool trailing);
  // "Stopped", "Started", "Future Start" or "Unknown" into text (at least
  // kStatusTextSize bytes); returns text.
  static constexpr int kStatusTextSize = 13;
  static char* StatusToStr(char* text, int state);
};
