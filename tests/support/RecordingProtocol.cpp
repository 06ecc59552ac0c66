/*
 * Fakes the logger link for tests. Every SendData or RetrieveData call is stored as a RecordedCall
 * whose framed bytes also go to the transmit buffer. RetrieveData answers from a simulated 16 MiB
 * memory and fixed payloads, unless the next queued ScriptedReply fails the call or replaces its
 * payload. RcvData returns rcvPayload and notes what it was given.
 */
#include "support/RecordingProtocol.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
uint16_t Crc16Arc(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}
}  // namespace

// Example: a 'c' call with one address byte and four parameters gives 2 + 1 + 4 + 2 = 9 bytes,
// with the CRC computed over the first 7.
std::vector<uint8_t> RecordedCall::Frame() const {
  std::vector<uint8_t> f = {0x00, static_cast<uint8_t>(letter)};
  f.insert(f.end(), address.begin(), address.end());
  f.insert(f.end(), params.begin(), params.end());
  const uint16_t crc = Crc16Arc(f);
  f.push_back(static_cast<uint8_t>(crc >> 8));
  f.push_back(static_cast<uint8_t>(crc));
  return f;
}

// Skips every character that is not a hex digit and pairs the rest, so "02 04 1F C0" and
// "02041FC0" give the same four bytes; an odd digit left at the end is dropped.
std::vector<uint8_t> HexBytes(const std::string& text) {
  std::vector<uint8_t> out;
  unsigned v = 0;
  int digits = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10));
    if (++digits == 2) {
      out.push_back(static_cast<uint8_t>(v));
      v = 0;
      digits = 0;
    }
  }
  return out;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    // No space before the first byte, so {0x02, 0xAB} becomes "02 AB"; four chars hold a space,
    // two digits and the NUL.
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

RecordingProtocol::RecordingProtocol() : Protocols("WQII", 512, 512), memory(kMemorySize, 0xFF) {
  m_retryCount = 5;
  const char* id = "+3.60V+1200.0mAH+23.5Deg C+1.004TQSW+1.02BL+3HWO\r";
  identity.assign(id, id + std::strlen(id));
  identity.resize(96, ' ');
  status.assign(25, 0);
}

RecordedCall RecordingProtocol::Record(const char* letter, const uint8_t* address, uint8_t addressLength,
                                       const uint8_t* params, uint16_t paramLength, bool sendOnly) {
  RecordedCall call;
  call.letter = *letter;
  const bool upper = std::isupper(static_cast<unsigned char>(*letter)) != 0;
  // Lower-case letters keep only the first address byte, as the frame carries it; upper case keeps
  // all addressLength bytes.
  call.address.assign(address, address + (upper ? addressLength : 1));
  if (paramLength) call.params.assign(params, params + paramLength);
  call.sendOnly = sendOnly;
  call.retry = m_retryCount;
  call.firstDelay = m_firstDelay;
  call.replyTimeout = m_replyTimeout;
  // Keep the frame where ReadTxBuf finds it.
  const std::vector<uint8_t> frame = call.Frame();
  std::memcpy(m_txBuffer.get(), frame.data(), frame.size());
  m_txLength = static_cast<uint16_t>(frame.size());
  calls.push_back(call);
  return call;
}

std::vector<uint8_t> RecordingProtocol::Answer(const RecordedCall& call, bool applyEffect) {
  const std::vector<uint8_t>& p = call.params;
  // Upper- and lower-case forms of a letter answer alike. As written, c and d read four parameter
  // bytes, o five, and k and z one.
  switch (std::tolower(static_cast<unsigned char>(call.letter))) {
    case 'a':
      return reading;
    case 'c': {
      // The count byte is one less than the length, and the address is big-endian in p[1..3]. For
      // example, {0x03, 0x00, 0x10, 0x00} reads 4 bytes from 0x001000; addresses past the end wrap
      // to 0.
      const uint32_t n = p[0] + 1u;
      const uint32_t at = (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
      std::vector<uint8_t> out;
      for (uint32_t i = 0; i < n; ++i) out.push_back(memory[(at + i) % kMemorySize]);
      return out;
    }
    case 'd': {
      const uint32_t n = p[0] + 1u;
      const uint32_t at = (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
      // Writes only as many data bytes as the parameters hold, and only when the script lets the
      // command take effect.
      if (applyEffect)
        for (uint32_t i = 0; i < n && 4 + i < p.size(); ++i) memory[(at + i) % kMemorySize] = p[4 + i];
      return {};
    }
    case 'e':
      return std::vector<uint8_t>(clockText.begin(), clockText.end());
    case 'k':
      return p[0] == 0 ? ppm : identity;
    case 'm':
      return status;
    case 'o':
      return std::vector<uint8_t>(p[0] == 1 && (p[1] | p[2] | p[3] | p[4]) == 0 ? 4 : 1, 0);
    case 'y':
      return {deviceMode};
    case 'z':
      // The length depends on p[0]: 0 or 255 give 1 byte, 122 and above give 297, and anything
      // else gives half of p[0] rounded down, so 40 gives 20 and 121 gives 60.
      return std::vector<uint8_t>(p[0] == 0 || p[0] == 255 ? 1 : p[0] >= 122 ? 297 : p[0] / 2, 0);
    default:
      return {};
  }
}

int RecordingProtocol::SendData(CSerial*, const char* letter, uint8_t, const uint8_t* address,
                                uint8_t addressLength, const uint8_t* params, uint16_t paramLength) {
  Record(letter, address, addressLength, params, paramLength, true);
  return 0;
}

int RecordingProtocol::RcvData(CSerial*, const uint8_t* acks, const char*, const uint8_t*, uint8_t,
                               uint8_t* payload, uint16_t* length, size_t capacity) {
  lastAcks[0] = acks[0];
  lastAcks[1] = acks[1];
  // lastExpected keeps the length the caller asked for before *length is cleared. A payload too
  // big for capacity fails with kErrReply and a length of 0.
  lastExpected = *length;
  lastCapacity = capacity;
  *length = 0;
  if (rcvPayload.size() > capacity) return kErrReply;
  if (!rcvPayload.empty()) std::memcpy(payload, rcvPayload.data(), rcvPayload.size());
  *length = static_cast<uint16_t>(rcvPayload.size());
  return 0;
}

int RecordingProtocol::RetrieveData(CSerial*, const char* letter, uint8_t, const uint8_t* address,
                                    uint8_t addressLength, const uint8_t* params, uint16_t paramLength,
                                    uint8_t* payload, uint16_t* payloadLength, size_t capacity) {
  Record(letter, address, addressLength, params, paramLength, false);
  // Sets capacity on the stored record, because the copy returned by Record would not reach calls.
  calls.back().capacity = capacity;
  const RecordedCall& call = calls.back();
  ScriptedReply reply;
  // With no script left, the default reply stands: success, the simulated answer, and memory
  // effects applied.
  if (!m_script.empty()) {
    reply = m_script.front();
    m_script.pop_front();
  }
  // The answer, including any memory write, is made before the rc check, so Fail(rc, true) models
  // a write that took effect although the exchange failed.
  std::vector<uint8_t> answer = Answer(call, reply.applyEffect);
  if (reply.rc != 0) return reply.rc;
  if (reply.replacePayload) answer = reply.payload;
  // Checked after any replacement, so a scripted payload larger than capacity also fails with
  // kErrReply.
  if (answer.size() > capacity) return kErrReply;
  *payloadLength = static_cast<uint16_t>(answer.size());
  if (!answer.empty()) std::memcpy(payload, answer.data(), answer.size());
  return 0;
}

std::string RecordingProtocol::Letters() const {
  std::string s;
  for (const RecordedCall& c : calls) s += c.letter;
  return s;
}
