#pragma once
// The devices' own CRC-16 (reflected 0xA001, initial 0, no final XOR), bit by
// bit: a reference that checks the library's table-driven one from outside.
#include <cstddef>
#include <cstdint>
#include <vector>

inline uint16_t SimCrc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

// ack, payload, CRC-16 of both high byte first: a device reply.
inline std::vector<uint8_t> SimReply(uint8_t ack, const std::vector<uint8_t>& payload) {
  // Sized once and filled byte by byte: the optimised build's object-size
  // warnings misread both a vector that grows after its reserve and a block
  // copy into it.
  const size_t n = payload.size() + 1;
  std::vector<uint8_t> reply(n + 2);
  reply[0] = ack;
  for (size_t i = 1; i < n; ++i) reply[i] = payload[i - 1];
  const uint16_t crc = SimCrc16(reply.data(), n);
  reply[n] = static_cast<uint8_t>(crc >> 8);
  reply[n + 1] = static_cast<uint8_t>(crc & 0xFF);
  return reply;
}
