/*
 * Builds and exchanges the link's frames over a CSerial port. CQ_SendData lays out lead byte,
 * letter, address, parameters and a big-endian CRC-16 in the transmit buffer and writes it;
 * CQ_RcvData reads the reply into the receive buffer, and DecodeData checks its acknowledgement
 * byte and CRC before copying out the payload. CQ_RetrieveData and CQ_TimeRetrieveData wrap one
 * send and one receive in a retry loop, taking the expected reply length from the command letter.
 * The buffers and m_txLength/m_rxLength are shared state: the acknowledgement sums come from the
 * frame left in the transmit buffer, and DecodeData reads what CQ_RcvData just stored, so each
 * receive must follow its own send.
 */
#include "communication/CQ_Base_Protocol.h"

#include <cstring>

#include "communication/serial/SERIAL.h"
#include "platform/Time.h"

namespace {

// Reply lengths that do not depend on the parameters.
const int kStatusReplyLength = 28;
const int kClockReplyLength = 22;
const int kShortAnswerLength = 3;
const int kTimedHandshakeLength = 4;
// The self-test letter: from this count on the device answers its full
// 300-byte block.
const uint8_t kSelfTestFullBlock = 122;
const int kSelfTestFullReply = 300;

// A missing parameter block counts as a first byte of 0 in the length rules.
uint8_t FirstParam(const uint8_t* params, uint16_t paramLength) {
  return (params && paramLength > 0) ? params[0] : 0;
}

// Only a to z change; '[' and ']' pass through unchanged.
char UpperLetter(char letter) {
  return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
}

bool UpperCaseLetter(char letter) { return letter >= 'A' && letter <= 'Z'; }

}  // namespace

CQ_Base_Protocol::CQ_Base_Protocol(uint16_t txBufferSize, uint16_t rxBufferSize)
    : Protocols("WQII", txBufferSize, rxBufferSize), m_totalRetry(0), m_leadByte(kLeadByte) {
  m_retryCount = kDefaultRetryCount;
}

CQ_Base_Protocol::~CQ_Base_Protocol() = default;

// Accepts a to z, A to Z, '[' and ']'; any other letter is refused by CQ_SendData.
bool CQ_Base_Protocol::IsFrameLetter(char letter) {
  return (letter >= 'a' && letter <= 'z') || UpperCaseLetter(letter) || letter == '[' ||
         letter == ']';
}

bool CQ_Base_Protocol::AckAccepted(uint8_t ack, uint8_t complementSum, uint8_t plainSum) {
  // The +7 and +56 forms are compared as whole numbers: they never wrap.
  const int a = ack;
  // With plainSum 10, acks 10, 17 and 66 pass, as does complementSum.
  return a == complementSum || a == plainSum || a == plainSum + 7 || a == plainSum + 56;
}

// Gives the whole reply length, acknowledgement byte and two CRC bytes included; -1 marks an
// unknown letter.
int CQ_Base_Protocol::ExpectedReplyLength(char letter, const uint8_t* params,
                                          uint16_t paramLength) {
  const int p0 = FirstParam(params, paramLength);
  switch (UpperLetter(letter)) {
    case 'A':
      // p0 = 16 gives 20 bytes: 17 payload bytes after the ack, before the CRC.
      return (p0 == 0 || p0 == 1) ? 131 : p0 + 4;
    case 'B':
    case 'C':
      return p0 + 4;
    case 'D':
    case 'F':
    case 'H':
    case 'I':
    case 'J':
    case 'L':
    case 'P':
    case 'R':
    case 'S':
    case 'X':
      return kShortAnswerLength;
    case 'E':
      return kClockReplyLength;
    case 'G':
      return kVariableLength;
    case 'K':
      return p0 == 0 ? 36 : p0 + 4;
    case 'M':
      return kStatusReplyLength;
    case 'N':
    case 'U':
      return 9;
    case 'O': {
      bool zero = true;
      // Only params[1] to [4] that exist are checked; a 3-byte block checks [1] and [2].
      for (uint16_t i = 1; params && i <= 4 && i < paramLength; ++i) zero = zero && params[i] == 0;
      return zero ? 7 : 4;
    }
    case 'T':
    case 'Y':
      return 4;
    case 'V':
    case 'W':
      // A length of 0 makes CQ_RcvData return kErrNoLength without reading.
      return 0;
    case 'Z':
      if (p0 == 0 || p0 == 255) return 4;
      if (p0 >= kSelfTestFullBlock) return kSelfTestFullReply;
      // p0 = 40 gives 23 bytes; p0 = 121, the last below the full block, gives 63.
      return p0 / 2 + 3;
    case '[':
      return 12;
    case ']':
      return 3;
    default:
      return -1;
  }
}

int CQ_Base_Protocol::TimedReplyLength(char letter, const uint8_t* params,
                                       uint16_t paramLength) {
  switch (UpperLetter(letter)) {
    case 'A':
    case 'B':
    case 'C':
    case 'K':
      // Unlike ExpectedReplyLength, p0 = 0 here gives 4 bytes, not 131 or 36.
      return FirstParam(params, paramLength) + 4;
    case 'H':
      return kTimedHandshakeLength;
    case 'L':
      // -1 makes CQ_TimeRetrieveData refuse 'L' with kErrLetter.
      return -1;
    default:
      return ExpectedReplyLength(letter, params, paramLength);
  }
}

int CQ_Base_Protocol::CQ_SendData(CSerial* port, const char* letter, uint8_t /*letterCount*/,
                                  const uint8_t* address, uint8_t addressLength,
                                  const uint8_t* params, uint16_t paramLength) {
  // Cleared first so a refused frame leaves no length for the sums.
  m_txLength = 0;
  if (!port) return kErrNoPort;
  port->Flush();

  if (!letter || !IsFrameLetter(*letter)) return kErrLetter;
  // Lower-case letters, '[' and ']' carry the first address byte only.
  const size_t addressBytes = UpperCaseLetter(*letter) ? addressLength : (addressLength ? 1 : 0);
  if ((addressBytes && !address) || (paramLength && !params)) return kErrLetter;
  // Lead, letter, address, parameters and CRC: 'c' with one address byte and four parameters is
  // 2+1+4+2 = 9 bytes.
  const size_t frameLength = 2 + addressBytes + paramLength + 2;
  if (frameLength > m_txBufferSize) return kErrLetter;

  uint8_t* frame = m_txBuffer.get();
  size_t n = 0;
  frame[n++] = m_leadByte;
  frame[n++] = static_cast<uint8_t>(*letter);
  if (addressBytes) std::memcpy(frame + n, address, addressBytes);
  n += addressBytes;
  if (paramLength) std::memcpy(frame + n, params, paramLength);
  n += paramLength;
  // The CRC covers lead byte through last parameter and is stored high byte first.
  const uint16_t crc = GenerateCRC16(frame, n);
  frame[n++] = static_cast<uint8_t>(crc >> 8);
  frame[n++] = static_cast<uint8_t>(crc & 0xFF);
  m_txLength = static_cast<uint16_t>(n);

  uint32_t written = 0;
  return port->Write(frame, m_txLength, &written);
}

int CQ_Base_Protocol::CQ_RcvData(CSerial* port, const uint8_t* acks, uint8_t* payload,
                                 uint16_t* length, size_t capacity) {
  m_rxLength = 0;
  if (!length) return kErrNoLength;
  // On entry the expected reply length; on return the payload length, or 0 on failure.
  int expected = *length;
  if (expected == 0) return kErrNoLength;
  if (!port) {
    *length = 0;
    return kErrNoPort;
  }
  bool variable = expected == kVariableLength;
  // A reply that cannot fit the receive buffer is refused before reading;
  // the next attempt's purge drops whatever the device sends.
  if (expected > m_rxBufferSize) {
    *length = 0;
    return kErrReply;
  }

  uint8_t* rx = m_rxBuffer.get();
  int received = 0;
  int result = 0;
  while (received < expected) {
    uint32_t got = 0;
    // Asks only for the bytes still missing; a nonzero result stops the loop with what has
    // arrived.
    result = port->Read(rx + received, static_cast<uint32_t>(expected - received), &got);
    received += static_cast<int>(got);
    if (result != 0) break;
    if (variable && received >= kVariableLength) {
      variable = false;
      // Read as signed, so counts of 128 and up are refused; count 5 gives 5*3+4 = 19 bytes.
      const int count = static_cast<int8_t>(rx[1]);
      expected = count * 3 + 4;
      if (count < 0 || expected > m_rxBufferSize) {
        m_rxLength = static_cast<uint16_t>(received);
        *length = 0;
        return kErrReply;
      }
    }
  }

  // With nothing received the read's own result is returned; a partial reply still goes on to
  // DecodeData.
  if (received == 0) {
    *length = 0;
    return result;
  }
  m_rxLength = static_cast<uint16_t>(received);
  // Without acks both sums are 0.
  const uint8_t complementSum = acks ? acks[0] : 0;
  const uint8_t plainSum = acks ? acks[1] : 0;
  return DecodeData(complementSum, plainSum, m_rxLength, payload, length, capacity);
}

int CQ_Base_Protocol::DecodeData(uint8_t complementSum, uint8_t plainSum, uint16_t replyLength,
                                 uint8_t* payload, uint16_t* payloadLength, size_t capacity) {
  uint16_t unused = 0;
  if (!payloadLength) payloadLength = &unused;
  *payloadLength = 0;
  if (replyLength == 0 || replyLength > m_rxBufferSize) return kErrReply;
  const uint8_t* rx = m_rxBuffer.get();
  // The ack is checked before the CRC, so a bad ack gives kErrAck whatever the CRC.
  if (!AckAccepted(rx[0], complementSum, plainSum)) return kErrAck;
  if (replyLength <= 2) return kErrReply;
  // The CRC covers ack and payload and is compared with the last two bytes, high byte first.
  const uint16_t crc = GenerateCRC16(rx, replyLength - 2u);
  const uint16_t sent = static_cast<uint16_t>((rx[replyLength - 2] << 8) | rx[replyLength - 1]);
  if (crc != sent) return kErrReply;
  // A 20-byte reply yields 17 payload bytes, copied from rx[1].
  const size_t n = replyLength - 3u;
  // A payload larger than capacity is refused and nothing is copied.
  if (n > capacity || (n && !payload)) return kErrReply;
  if (n) std::memcpy(payload, rx + 1, n);
  *payloadLength = static_cast<uint16_t>(n);
  return 0;
}

int CQ_Base_Protocol::CQ_RetrieveData(CSerial* port, const char* letter, uint8_t letterCount,
                                      const uint8_t* address, uint8_t addressLength,
                                      const uint8_t* params, uint16_t paramLength,
                                      uint8_t* payload, uint16_t* payloadLength,
                                      size_t capacity) {
  uint16_t unused = 0;
  if (!payloadLength) payloadLength = &unused;
  // With m_retryCount 0 or less no attempt is made and kErrNoReply is returned.
  int attempts = m_retryCount;
  if (!letter) return kErrLetter;
  const int expected = ExpectedReplyLength(*letter, params, paramLength);
  if (expected < 0) return kErrLetter;

  int result = kErrNoReply;  // also the answer when no attempt is allowed
  while (attempts > 0) {
    result = CQ_SendData(port, letter, letterCount, address, addressLength, params, paramLength);
    if (result != 0) {
      --attempts;
      SleepMs(kSendFailPauseMs);
      continue;
    }
    // The sums run over the frame as built and sent.
    const uint8_t acks[2] = {GenerateBCC(m_txBuffer.get(), m_txLength, 1),
                             GenerateBCC(m_txBuffer.get(), m_txLength, 0)};
    port->SetupReadTimeouts(m_replyTimeout);
    *payloadLength = static_cast<uint16_t>(expected);
    result = CQ_RcvData(port, acks, payload, payloadLength, capacity);
    if (result == 0) return 0;
    // Counts failed receives only; failed sends aren't counted.
    ++m_totalRetry;
    --attempts;
    SleepMs(kReplyFailPauseMs);
  }
  return result;
}

int CQ_Base_Protocol::CQ_TimeRetrieveData(CSerial* port, const char* letter,
                                          uint8_t letterCount, const uint8_t* address,
                                          uint8_t addressLength, const uint8_t* params,
                                          uint16_t paramLength, uint8_t* payload,
                                          uint16_t* payloadLength, size_t capacity) {
  uint16_t unused = 0;
  if (!payloadLength) payloadLength = &unused;
  int attempts = m_retryCount;
  if (!letter) return kErrLetter;
  const int expected = TimedReplyLength(*letter, params, paramLength);
  if (expected < 0) return kErrLetter;

  int result = kErrNoReply;
  while (attempts > 0) {
    *payloadLength = static_cast<uint16_t>(expected);
    // A null port is skipped here; CQ_SendData then reports kErrNoPort.
    if (port) port->SetupReadTimeouts(m_replyTimeout);
    // Taken before the send, so the elapsed time covers frame, write and reply; the unsigned
    // difference survives a tick wrap.
    const uint32_t start = TickMs();
    result = CQ_SendData(port, letter, letterCount, address, addressLength, params, paramLength);
    if (result == 0) {
      // This exchange sums without the lead byte.
      const uint8_t* body = m_txBuffer.get() + 1;
      const size_t bodyLength = m_txLength - 1u;
      const uint8_t acks[2] = {GenerateBCC(body, bodyLength, 1), GenerateBCC(body, bodyLength, 0)};
      result = CQ_RcvData(port, acks, payload, payloadLength, capacity);
      const uint32_t elapsed = TickMs() - start;
      // Success returns the milliseconds taken instead of 0.
      if (result == 0) return static_cast<int>(elapsed);
    }
    // Failures here never add to m_totalRetry, and both kinds pause kSendFailPauseMs.
    --attempts;
    SleepMs(kSendFailPauseMs);
  }
  return result;
}

// Accumulates over all CQ_RetrieveData calls until ClearTotalRetry.
uint32_t CQ_Base_Protocol::GetNumRetry() const { return m_totalRetry; }

void CQ_Base_Protocol::ClearTotalRetry() { m_totalRetry = 0; }
