#pragma once
// The 28-byte backup header that the first-generation loggers keep beside
// each data header: where the log's data lies, how many records it holds and
// when it ran. Bytes 0-9 are carried, not interpreted.
//
//   0-3 not read   4-7 value   8, 9 bytes   10-13 start time   14-17 stop time
//   18-20 start address (24-bit)   21-23 end address (24-bit, last byte)   24-27 records
#include <cstdint>

struct struct_BU_Hdr {
  uint32_t Value = 0;
  uint8_t Byte8 = 0;
  uint8_t Byte9 = 0;
  uint32_t StartTime = 0;
  uint32_t StopTime = 0;
  uint32_t StartAddress = 0;
  uint32_t EndAddress = 0;
  uint32_t NumLogs = 0;
};

constexpr uint32_t kBackupHeaderSize = 28;

// Decodes 28 bytes; every number big-endian.
inline void DecodeBackupHeader(const uint8_t* b, struct_BU_Hdr& h) {
  auto be = [b](int at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
    return v;
  };
  h.Value = be(4, 4);
  h.Byte8 = b[8];
  h.Byte9 = b[9];
  h.StartTime = be(10, 4);
  h.StopTime = be(14, 4);
  h.StartAddress = be(18, 3);
  h.EndAddress = be(21, 3);
  h.NumLogs = be(24, 4);
}
