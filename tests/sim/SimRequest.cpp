#include "sim/SimRequest.h"

#include <cstdio>

namespace {

std::string Hex(const std::vector<uint8_t>& bytes, size_t maskFrom, size_t maskCount) {
  std::string out;
  char cell[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (!out.empty()) out += ' ';
    if (i >= maskFrom && i < maskFrom + maskCount) {
      out += "**";
      continue;
    }
    std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
    out += cell;
  }
  return out;
}

const size_t kNoMask = static_cast<size_t>(-1);
// The unlock command carries a 32-bit access code that no printout shows.
const char kUnlockCommand = 'Y';
const size_t kUnlockCodeLength = 4;

}  // namespace

char SimRequest::Command() const {
  return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
}

std::string SimRequest::ToText() const {
  const bool unlock = Command() == kUnlockCommand;
  const size_t paramStart = 2 + address.size();
  std::string text(1, letter);
  text += ' ';
  text += Hex(address, kNoMask, 0);
  if (!params.empty()) {
    text += " [";
    text += Hex(params, unlock ? 0 : kNoMask, kUnlockCodeLength);
    text += ']';
  }
  text += " | ";
  // The frame's CRC is masked with the code: the two give away code bits.
  const size_t frameMask = frame.size() > paramStart ? frame.size() - paramStart : 0;
  text += Hex(frame, unlock ? paramStart : kNoMask, frameMask);
  return text;
}
