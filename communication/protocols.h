#pragma once
// Protocols: the base of the link protocol family. It owns the transmit and
// receive buffers (sized once, at construction, so no exchange allocates),
// the two delays, the retry count and the lengths of the last frame and
// reply, and declares the exchange operations.
//
// Results are int: 0 success, a negative code below, or a positive error
// number passed up from the port (6: port not open).
#include <cstddef>
#include <cstdint>
#include <memory>

class CSerial;

class Protocols {
 public:
  // Letter not accepted, not in the length table, or a frame that would not
  // fit the transmit buffer; nothing is sent.
  static constexpr int kErrLetter = -100;
  // No byte arrived within the time-outs.
  static constexpr int kErrNoReply = -200;
  // Reply CRC differs, the reply is too short, or its length does not fit.
  static constexpr int kErrReply = -210;
  // No port object.
  static constexpr int kErrNoPort = -220;
  // Ack byte matches none of the accepted values.
  static constexpr int kErrAck = -230;
  // Expected reply length 0: the exchange cannot succeed.
  static constexpr int kErrNoLength = -280;

  static constexpr uint32_t kDefaultDelayMs = 300;

  Protocols(const char* name, uint16_t txBufferSize, uint16_t rxBufferSize);
  virtual ~Protocols();
  Protocols(const Protocols&) = delete;
  Protocols& operator=(const Protocols&) = delete;

  // Builds and writes one frame: lead byte, letter, address, parameters,
  // CRC-16. letterCount is always 1 and plays no part.
  virtual int SendData(CSerial* port, const char* letter, uint8_t letterCount,
                       const uint8_t* address, uint8_t addressLength,
                       const uint8_t* params, uint16_t paramLength) = 0;
  // Reads one reply. acks holds the complement sum and the plain sum of the
  // frame sent; letter, address and addressLength are not used. *length holds
  // the expected total reply length on entry (2: the variable length of
  // letter G) and the payload length on success. A payload beyond capacity
  // is refused (-210) and nothing is copied.
  virtual int RcvData(CSerial* port, const uint8_t* acks, const char* letter,
                      const uint8_t* address, uint8_t addressLength,
                      uint8_t* payload, uint16_t* length, size_t capacity) = 0;
  // One complete exchange with retries; the payload goes to payload (at most
  // capacity bytes, else -210) and its length to *payloadLength.
  virtual int RetrieveData(CSerial* port, const char* letter, uint8_t letterCount,
                           const uint8_t* address, uint8_t addressLength,
                           const uint8_t* params, uint16_t paramLength,
                           uint8_t* payload, uint16_t* payloadLength,
                           size_t capacity) = 0;

  // The protocol keeps these settings itself; a test double of the protocol
  // reads them back with the getters.
  void SetDelay(uint32_t firstDelay, uint32_t replyTimeout);
  void GetDelay(uint32_t& firstDelay, uint32_t& replyTimeout) const;
  void SetRetryCount(uint8_t count);
  uint8_t GetRetryCount() const;
  // The name given at construction, or null.
  const char* GetProtocolName() const;

  // Copy the last frame / the last reply to dest; return the byte count.
  // Size dest by TxLength() / the receive buffer size first.
  int ReadTxBuf(uint8_t* dest) const;
  // Length of the last frame built.
  uint16_t TxLength() const { return m_txLength; }
  int ReadRxBuf(uint8_t* dest) const;

 protected:
  std::unique_ptr<char[]> m_name;
  std::unique_ptr<uint8_t[]> m_txBuffer;
  std::unique_ptr<uint8_t[]> m_rxBuffer;
  uint16_t m_txBufferSize;
  uint16_t m_rxBufferSize;
  uint32_t m_firstDelay;
  uint32_t m_replyTimeout;
  uint8_t m_retryCount;
  uint16_t m_txLength;
  uint16_t m_rxLength;
};
