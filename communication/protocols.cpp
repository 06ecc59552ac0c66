/*
 * Implements the state shared by the protocol family: ownership of the name and both buffers, the
 * delay and retry settings, and copying out the last frame and reply.
 */
#include "communication/protocols.h"

#include <cstring>

Protocols::Protocols(const char* name, uint16_t txBufferSize, uint16_t rxBufferSize)
    : m_txBufferSize(0),
      m_rxBufferSize(0),
      m_firstDelay(kDefaultDelayMs),
      m_replyTimeout(kDefaultDelayMs),
      m_retryCount(0),
      m_txLength(0),
      m_rxLength(0) {
  if (name) {
    // Copies n + 1 bytes so that the terminator comes along.
    const size_t n = std::strlen(name);
    m_name.reset(new char[n + 1]);
    std::memcpy(m_name.get(), name, n + 1);
  }
  // The trailing () zero-fills each buffer. A requested size of 0 leaves that buffer null and its
  // recorded size 0.
  if (txBufferSize) {
    m_txBuffer.reset(new uint8_t[txBufferSize]());
    m_txBufferSize = txBufferSize;
  }
  if (rxBufferSize) {
    m_rxBuffer.reset(new uint8_t[rxBufferSize]());
    m_rxBufferSize = rxBufferSize;
  }
}

Protocols::~Protocols() = default;

void Protocols::SetDelay(uint32_t firstDelay, uint32_t replyTimeout) {
  m_firstDelay = firstDelay;
  m_replyTimeout = replyTimeout;
}

void Protocols::GetDelay(uint32_t& firstDelay, uint32_t& replyTimeout) const {
  firstDelay = m_firstDelay;
  replyTimeout = m_replyTimeout;
}

void Protocols::SetRetryCount(uint8_t count) { m_retryCount = count; }

uint8_t Protocols::GetRetryCount() const { return m_retryCount; }

const char* Protocols::GetProtocolName() const { return m_name.get(); }

int Protocols::ReadTxBuf(uint8_t* dest) const {
  if (!dest) return 0;
  // A null dest returns 0 even when a frame is stored. Nothing is copied while the length is 0.
  if (m_txLength) std::memcpy(dest, m_txBuffer.get(), m_txLength);
  return m_txLength;
}

int Protocols::ReadRxBuf(uint8_t* dest) const {
  if (!dest) return 0;
  if (m_rxLength) std::memcpy(dest, m_rxBuffer.get(), m_rxLength);
  return m_rxLength;
}
