#pragma once
// CQ_Base_Protocol: the framed command-and-reply protocol of the loggers and
// the handheld unit. One exchange sends
//   00, letter, address, parameters, CRC-16 (high byte first)
// and reads a reply of a length the letter fixes in advance:
//   ack, payload, CRC-16 of ack and payload (high byte first).
// The ack must equal one of two sums of the frame as sent: the complement sum
// or the plain sum (also accepted plus 7 and plus 56, as whole numbers).
#include "communication/protocols.h"

class CQ_Base_Protocol : public Protocols {
 public:
  static constexpr uint8_t kLeadByte = 0x00;
  static constexpr uint8_t kDefaultRetryCount = 5;
  // Pauses after a failed attempt.
  static constexpr uint32_t kSendFailPauseMs = 200;
  static constexpr uint32_t kReplyFailPauseMs = 500;
  // Expected length 2 asks for the variable length of letter G.
  static constexpr uint16_t kVariableLength = 2;

  CQ_Base_Protocol(uint16_t txBufferSize, uint16_t rxBufferSize);
  ~CQ_Base_Protocol() override;

  // 8-bit sum of the bytes, or of 0xFF - b when complement is non-zero;
  // 0 for a null pointer or an empty run.
  virtual uint8_t GenerateBCC(const uint8_t* data, size_t length, int complement) = 0;
  // CRC-16/ARC (reflected 0xA001, initial 0, no final XOR).
  virtual uint16_t GenerateCRC16(const uint8_t* data, size_t length) = 0;

  int CQ_SendData(CSerial* port, const char* letter, uint8_t letterCount,
                  const uint8_t* address, uint8_t addressLength,
                  const uint8_t* params, uint16_t paramLength);
  int CQ_RcvData(CSerial* port, const uint8_t* acks, uint8_t* payload,
                 uint16_t* length, size_t capacity);
  int CQ_RetrieveData(CSerial* port, const char* letter, uint8_t letterCount,
                      const uint8_t* address, uint8_t addressLength,
                      const uint8_t* params, uint16_t paramLength,
                      uint8_t* payload, uint16_t* payloadLength, size_t capacity);
  // The same exchange, timed: success returns the elapsed milliseconds.
  int CQ_TimeRetrieveData(CSerial* port, const char* letter, uint8_t letterCount,
                          const uint8_t* address, uint8_t addressLength,
                          const uint8_t* params, uint16_t paramLength,
                          uint8_t* payload, uint16_t* payloadLength, size_t capacity);
  // Checks the reply of replyLength bytes in the receive buffer and copies
  // its payload (at most capacity bytes, else -210).
  int DecodeData(uint8_t complementSum, uint8_t plainSum, uint16_t replyLength,
                 uint8_t* payload, uint16_t* payloadLength, size_t capacity);

  // Failed reply attempts since construction or the last ClearTotalRetry.
  uint32_t GetNumRetry() const;
  void ClearTotalRetry();

  // Whole reply length (ack and CRC included) that an exchange expects for
  // letter with the given parameters; 0 for V and W, kVariableLength for G,
  // -1 for a letter outside the table.
  static int ExpectedReplyLength(char letter, const uint8_t* params, uint16_t paramLength);
  // The timed exchange's table: p0 + 4 for A, B, C and K, 4 for H, L refused.
  static int TimedReplyLength(char letter, const uint8_t* params, uint16_t paramLength);
  // True for 'a'-'z', 'A'-'Z', '[' and ']'.
  static bool IsFrameLetter(char letter);
  // True when ack is one of the four values accepted for the two sums.
  static bool AckAccepted(uint8_t ack, uint8_t complementSum, uint8_t plainSum);

 protected:
  uint32_t m_totalRetry;
  uint8_t m_leadByte;
};
