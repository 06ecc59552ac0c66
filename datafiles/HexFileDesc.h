#pragma once
// The identity a memory-image file carries in its optional 32-byte header.
// Handed between hex_file_handler, the diagnostic program and the logger
// manager, which builds the model object for the image from it.
#include <cstdint>

struct HexFileDesc {
  char magic[4] = {};      // "QHEX" when the image has a header; no terminator
  uint8_t hw_ver = 0;      // hardware revision of the logger
  uint8_t type_code = 0;   // logger family (0 level, 30 rain, 50 Petite, 60 conductivity)
  float fw_ver = 0.0f;     // firmware version, integer part + thousandths / 1000
  uint32_t serial_no = 0;  // 24 bits are stored
};
