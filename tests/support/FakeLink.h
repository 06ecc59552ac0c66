#pragma once
// A recording link for model tests: stands where WQII_Protocol does and
// answers the memory commands from a memory of its own, so a model's device
// operations run without a port. Every command, and every SleepMs between
// them, goes into one timeline, so a test can say "30 ms, then C at 0x40000".
//
//   FakeLink link;
//   link.Memory() = image.Memory();     // device memory from the builder
//   TQ model(nullptr, &link, addr, 1);
//   model.LoadSettings();
//   link.Commands()[1].Address24();     // 0x40000
//   link.FailCommand(2, -210);          // the third command fails
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "communication/protocols.h"

class FakeLink : public Protocols {
 public:
  struct Command {
    char letter = 0;  // as sent
    std::vector<uint8_t> address;
    std::vector<uint8_t> params;
    // Sum of the SleepMs waits since the previous command (or the start).
    uint32_t waitedMs = 0;
    std::vector<uint32_t> waits;

    char Upper() const;
    // Memory commands: the 24-bit address and the byte count of C and D.
    uint32_t Address24() const;
    uint32_t Count() const;
    // Data bytes of a D command.
    std::vector<uint8_t> Data() const;
  };

  // Answer of a command in place of the built-in one: a payload, or an error.
  struct Answer {
    int result = 0;
    std::vector<uint8_t> payload;
  };
  using Handler = std::function<std::optional<Answer>(const Command&)>;

  explicit FakeLink(size_t memorySize = 0x60000);
  ~FakeLink() override;

  std::vector<uint8_t>& Memory() { return m_memory; }
  // The 25 status bytes that M answers.
  void SetStatus(std::vector<uint8_t> status) { m_status = std::move(status); }
  // Status with the current log slot given as its character ('0'-'9', 'A'-'F', ...).
  void SetStatusSlot(char slotChar);
  // Code the unlock command must carry; mode answered to the right code.
  void SetUnlock(uint32_t code, uint8_t mode) {
    m_unlockCode = code;
    m_unlockMode = mode;
  }
  // The command with this index (0-based, counted over all commands) fails
  // with the result and changes nothing.
  void FailCommand(size_t index, int result);
  // Answer C reads with fewer bytes than asked from this command on.
  void ShortReadsFrom(size_t index, uint32_t bytes);
  // Sees every command first; its answer replaces the built-in one.
  void SetHandler(Handler h) { m_handler = std::move(h); }

  const std::vector<Command>& Commands() const { return m_commands; }
  // Letters of every command in order, e.g. "mcccc".
  std::string Letters() const;
  // Waits after the last command.
  const std::vector<uint32_t>& TrailingWaits() const { return m_pending; }
  void Clear();

  int SendData(CSerial* port, const char* letter, uint8_t letterCount, const uint8_t* address,
               uint8_t addressLength, const uint8_t* params, uint16_t paramLength) override;
  int RcvData(CSerial* port, const uint8_t* acks, const char* letter, const uint8_t* address,
              uint8_t addressLength, uint8_t* payload, uint16_t* length, size_t capacity) override;
  int RetrieveData(CSerial* port, const char* letter, uint8_t letterCount, const uint8_t* address,
                   uint8_t addressLength, const uint8_t* params, uint16_t paramLength, uint8_t* payload,
                   uint16_t* payloadLength, size_t capacity) override;

 private:
  Answer Serve(const Command& c);

  std::vector<uint8_t> m_memory;
  std::vector<uint8_t> m_status;
  uint32_t m_unlockCode = 0;
  uint8_t m_unlockMode = 0;
  std::vector<std::pair<size_t, int>> m_failures;
  size_t m_shortFrom = SIZE_MAX;
  uint32_t m_shortBytes = 0;
  Handler m_handler;
  std::vector<Command> m_commands;
  std::vector<uint32_t> m_pending;
};
