#pragma once
// A Protocols double for tests of the logger command set and the models:
// it records every exchange (letter, address bytes as the frame carries them,
// parameter bytes, the link settings in force) and answers like a small
// logger with a 24-bit memory, unless a test scripts the next replies.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "communication/protocols.h"

struct RecordedCall {
  char letter = 0;
  std::vector<uint8_t> address;  // as the frame carries it: 1 byte for lower case
  std::vector<uint8_t> params;
  bool sendOnly = false;         // SendData alone (the split self-test)
  uint8_t retry = 0;             // link settings during the exchange
  uint32_t firstDelay = 0;
  uint32_t replyTimeout = 0;
  size_t capacity = 0;           // the payload room RetrieveData was given
  // The frame as it would go on the wire: lead byte, letter, address,
  // parameters, CRC-16 high byte first.
  std::vector<uint8_t> Frame() const;
};

struct ScriptedReply {
  int rc = 0;                    // non-zero: the exchange fails with it
  bool replacePayload = false;   // true: payload below instead of the answer
  std::vector<uint8_t> payload;
  bool applyEffect = true;       // false: the command has no effect on the memory
};

class RecordingProtocol : public Protocols {
 public:
  static constexpr uint32_t kMemorySize = 0x1000000;

  RecordingProtocol();

  int SendData(CSerial* port, const char* letter, uint8_t letterCount, const uint8_t* address,
               uint8_t addressLength, const uint8_t* params, uint16_t paramLength) override;
  int RcvData(CSerial* port, const uint8_t* acks, const char* letter, const uint8_t* address,
              uint8_t addressLength, uint8_t* payload, uint16_t* length, size_t capacity) override;
  int RetrieveData(CSerial* port, const char* letter, uint8_t letterCount, const uint8_t* address,
                   uint8_t addressLength, const uint8_t* params, uint16_t paramLength,
                   uint8_t* payload, uint16_t* payloadLength, size_t capacity) override;

  // Queues replies for the next exchanges, in order.
  void Script(const ScriptedReply& reply) { m_script.push_back(reply); }
  void Fail(int rc, bool applyEffect = false) { Script({rc, false, {}, applyEffect}); }
  void Reply(const std::vector<uint8_t>& payload) { Script({0, true, payload, true}); }

  // The letters of the calls, e.g. "cdzdd".
  std::string Letters() const;
  void Clear() { calls.clear(); }

  std::vector<RecordedCall> calls;
  std::vector<uint8_t> memory;                 // what c reads and d writes
  std::string clockText = "14/12/2026 10:30:15";
  std::vector<uint8_t> identity;               // k 5F payload
  std::vector<uint8_t> ppm;                    // k 00 payload
  std::vector<uint8_t> status;                 // m payload (25 bytes)
  std::vector<uint8_t> reading;                // a payload
  uint8_t deviceMode = 0;                      // y payload

  // What the last RcvData was given.
  uint8_t lastAcks[2] = {0, 0};
  uint32_t lastExpected = 0;
  size_t lastCapacity = 0;
  std::vector<uint8_t> rcvPayload;             // RcvData's answer

 private:
  RecordedCall Record(const char* letter, const uint8_t* address, uint8_t addressLength,
                      const uint8_t* params, uint16_t paramLength, bool sendOnly);
  // The answer of a device to a call; false when it keeps silent.
  std::vector<uint8_t> Answer(const RecordedCall& call, bool applyEffect);

  std::deque<ScriptedReply> m_script;
};

// Bytes from a text of hex pairs: "02 04 1F C0".
std::vector<uint8_t> HexBytes(const std::string& text);
std::string ToHex(const std::vector<uint8_t>& bytes);
