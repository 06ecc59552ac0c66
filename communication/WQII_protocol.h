/*
 * Declares the concrete protocol object. It fills in the checksum methods left pure in
 * CQ_Base_Protocol and routes the Protocols exchange operations to the base's CQ_ methods; it also
 * adds a timed retrieve.
 */
#pragma once
// WQII_Protocol: the link protocol object the device managers create
// (WQII_Protocol(512, 512)).
#include "communication/CQ_Base_Protocol.h"

class WQII_Protocol : public CQ_Base_Protocol {
 public:
  WQII_Protocol(uint16_t txBufferSize, uint16_t rxBufferSize);
  ~WQII_Protocol() override;

  int SendData(CSerial* port, const char* letter, uint8_t letterCount,
               const uint8_t* address, uint8_t addressLength,
               const uint8_t* params, uint16_t paramLength) override;
  int RcvData(CSerial* port, const uint8_t* acks, const char* letter,
              const uint8_t* address, uint8_t addressLength,
              uint8_t* payload, uint16_t* length, size_t capacity) override;
  int RetrieveData(CSerial* port, const char* letter, uint8_t letterCount,
                   const uint8_t* address, uint8_t addressLength,
                   const uint8_t* params, uint16_t paramLength,
                   uint8_t* payload, uint16_t* payloadLength, size_t capacity) override;
  uint8_t GenerateBCC(const uint8_t* data, size_t length, int complement) override;
  uint16_t GenerateCRC16(const uint8_t* data, size_t length) override;

  // This method is not virtual, so it can be reached only through a WQII_Protocol and not through
  // a Protocols pointer. On success it returns the elapsed milliseconds rather than 0.
  int TimeRetrieveData(CSerial* port, const char* letter, uint8_t letterCount,
                       const uint8_t* address, uint8_t addressLength,
                       const uint8_t* params, uint16_t paramLength,
                       uint8_t* payload, uint16_t* payloadLength, size_t capacity);
};
