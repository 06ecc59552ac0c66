#include "logger/Logger.h"

#include <cstring>

void Logger::TrimSpace(char* field, int length, bool trailing) {
  if (field == nullptr || length <= 0) return;
  if (trailing) {
    for (int i = length - 1; i > 0 && field[i] == ' '; --i) field[i] = '\0';
  } else {
    for (int i = 0; i < length && field[i] == ' '; ++i) field[i] = '\0';
  }
}

char* Logger::StatusToStr(char* text, int state) {
  const char* status = "Unknown";
  switch (state) {
    case 0: status = "Stopped"; break;
    case 1: status = "Started"; break;
    case 2: status = "Future Start"; break;
    default: break;
  }
  std::strcpy(text, status);
  return text;
}
