#pragma once
// One request frame as a simulated device received it.
#include <cstdint>
#include <string>
#include <vector>

struct SimRequest {
  char letter = 0;                // as sent: its case tells the address length
  std::vector<uint8_t> address;   // the address bytes the frame carried
  std::vector<uint8_t> params;    // the parameter bytes
  std::vector<uint8_t> frame;     // the whole frame, lead byte through CRC
  bool crcOk = false;             // the frame's CRC matched
  bool forUs = false;             // the address is the device's
  bool answered = false;          // a reply went out (possibly a faulty one)

  // The letter in upper case.
  char Command() const;
  bool UpperCase() const { return letter >= 'A' && letter <= 'Z'; }
  // First parameter byte, 0 when there is none.
  uint8_t P0() const { return params.empty() ? 0 : params[0]; }

  // "m FF | 00 6D FF D0 6C"; the unlock command's code shows as "** ** ** **".
  std::string ToText() const;
};
