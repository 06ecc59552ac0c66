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
  std::vector<uint8_t> reply;
  reply.reserve(payload.size() + 3);
  reply.push_back(ack);
  reply.insert(reply.end(), payload.begin(), payload.end());
  const uint16_t crc = SimCrc16(reply.data(), reply.size());
  reply.push_back(static_cast<uint8_t>(crc >> 8));
  reply.push_back(static_cast<uint8_t>(crc & 0xFF));
  return reply;
}
