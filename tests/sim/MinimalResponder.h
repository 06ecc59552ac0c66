#pragma once
// The smallest logger stand-in: identity (K/k with 0x5F: 96 bytes of text),
// status (M/m: 25 bytes) and memory reads (C/c: count bytes at a 24-bit
// address); every other letter gets silence. Each reply is settable, also as
// a sequence whose entries serve successive exchanges (the last one stays).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimPersonality.h"

class MinimalResponder : public SimPersonality {
 public:
  static constexpr size_t kIdentityLength = 96;
  static constexpr size_t kStatusLength = 25;
  static constexpr uint8_t kIdentityParam = 0x5F;
  // Memory beyond the array reads as erased flash.
  static constexpr uint8_t kErasedByte = 0xFF;

  MinimalResponder();

  // Texts are cut or padded with NULs to 96 bytes, status to 25 bytes.
  void SetIdentity(const std::string& text);
  void SetIdentitySequence(const std::vector<std::string>& texts);
  void SetStatus(const std::vector<uint8_t>& status);
  void SetStatusSequence(const std::vector<std::vector<uint8_t>>& statuses);
  void SetMemory(const std::vector<uint8_t>& memory);
  void SetMemorySequence(const std::vector<std::vector<uint8_t>>& memories);

  static std::string DefaultIdentity();
  static std::vector<uint8_t> DefaultStatus();

  std::optional<std::vector<uint8_t>> Answer(const SimRequest& request,
                                             SimEngine& engine) override;

 private:
  template <typename T>
  struct Sequence {
    std::vector<T> items;
    size_t next = 0;
    const T& Take();
  };

  std::mutex m_mutex;
  Sequence<std::vector<uint8_t>> m_identity;
  Sequence<std::vector<uint8_t>> m_status;
  Sequence<std::vector<uint8_t>> m_memory;
};
