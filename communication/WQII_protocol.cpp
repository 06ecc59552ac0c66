/*
 * Supplies the two checksums that the base exchange code reaches through virtual calls: an 8-bit
 * byte sum and CRC-16/ARC. Every exchange call is otherwise handed straight to the matching CQ_
 * method of CQ_Base_Protocol. The CRC runs through a 256-entry table built at compile time, so
 * each byte costs one lookup and one shift.
 */
#include "communication/WQII_protocol.h"

#include <array>

namespace {

// CRC-16/ARC, one table step per byte.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  // Each entry is its index byte run through eight reflected shift steps; for i = 1 every step
  // takes the 0xA001 branch, so the entry ends as 0xC0C1.
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<uint16_t>(crc >> 1);
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

WQII_Protocol::WQII_Protocol(uint16_t txBufferSize, uint16_t rxBufferSize)
    : CQ_Base_Protocol(txBufferSize, rxBufferSize) {}

WQII_Protocol::~WQII_Protocol() = default;

int WQII_Protocol::SendData(CSerial* port, const char* letter, uint8_t letterCount,
                            const uint8_t* address, uint8_t addressLength,
                            const uint8_t* params, uint16_t paramLength) {
  return CQ_SendData(port, letter, letterCount, address, addressLength, params, paramLength);
}

// letter, address and addressLength are dropped because CQ_RcvData takes no such arguments.
int WQII_Protocol::RcvData(CSerial* port, const uint8_t* acks, const char* /*letter*/,
                           const uint8_t* /*address*/, uint8_t /*addressLength*/,
                           uint8_t* payload, uint16_t* length, size_t capacity) {
  return CQ_RcvData(port, acks, payload, length, capacity);
}

int WQII_Protocol::RetrieveData(CSerial* port, const char* letter, uint8_t letterCount,
                                const uint8_t* address, uint8_t addressLength,
                                const uint8_t* params, uint16_t paramLength,
                                uint8_t* payload, uint16_t* payloadLength, size_t capacity) {
  return CQ_RetrieveData(port, letter, letterCount, address, addressLength, params, paramLength,
                         payload, payloadLength, capacity);
}

int WQII_Protocol::TimeRetrieveData(CSerial* port, const char* letter, uint8_t letterCount,
                                    const uint8_t* address, uint8_t addressLength,
                                    const uint8_t* params, uint16_t paramLength,
                                    uint8_t* payload, uint16_t* payloadLength, size_t capacity) {
  return CQ_TimeRetrieveData(port, letter, letterCount, address, addressLength, params,
                             paramLength, payload, payloadLength, capacity);
}

// The sum runs in an unsigned int and is cut to 8 bits only on return. Example: bytes 00 47 give
// 0x47 plain; complemented they give 0xFF + 0xB8 = 0x1B7, returned as 0xB7.
uint8_t WQII_Protocol::GenerateBCC(const uint8_t* data, size_t length, int complement) {
  if (!data || length == 0) return 0;
  unsigned sum = 0;
  for (size_t i = 0; i < length; ++i) sum += complement ? (0xFFu - data[i]) : data[i];
  return static_cast<uint8_t>(sum);
}

// A null pointer yields 0, the same as an empty run. Each byte is folded into the low half of the
// CRC and the rest is shifted right by 8, so the single byte 01 gives 0 ^ table[1] = 0xC0C1.
uint16_t WQII_Protocol::GenerateCRC16(const uint8_t* data, size_t length) {
  uint16_t crc = 0;
  if (!data) return crc;
  for (size_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFFu]);
  return crc;
}
