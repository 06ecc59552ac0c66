/*
 * Each reply source is a Sequence whose entries are served one per exchange, staying on the last
 * one once it is reached. The setters rebuild a sequence under m_mutex: identity is padded or cut
 * to 96 bytes, status to 25, and memory is cut only if it is larger than 24-bit space. Answer
 * takes the same mutex and picks by command letter. K and M take the next identity or status
 * entry. C takes the next memory entry and copies the requested window out of it.
 */
#include "sim/MinimalResponder.h"

namespace {

// Copies the text's bytes, then pads with NULs or cuts to n; for example, "AB" with n = 4 gives
// 'A', 'B', 0, 0.
std::vector<uint8_t> Fit(const std::string& text, size_t n) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.resize(n, 0);
  return out;
}

std::vector<uint8_t> Fit(const std::vector<uint8_t>& bytes, size_t n) {
  std::vector<uint8_t> out(bytes);
  out.resize(n, 0);
  return out;
}

// Memory addresses are 24 bits.
const size_t kMemorySize = 1u << 24;

}  // namespace

// With three items and next starting at 0, successive calls return items 0, 1, 2, 2, 2. The index
// needs a non-empty items, which the constructor and every setter keep.
template <typename T>
const T& MinimalResponder::Sequence<T>::Take() {
  const T& item = items[next < items.size() ? next : items.size() - 1];
  if (next < items.size()) ++next;
  return item;
}

// Every sequence starts with one entry, so Take never indexes an empty vector. The memory entry is
// empty, so every C read returns kErasedByte until SetMemory is called.
MinimalResponder::MinimalResponder() {
  m_identity.items = {Fit(DefaultIdentity(), kIdentityLength)};
  m_status.items = {Fit(DefaultStatus(), kStatusLength)};
  m_memory.items = {std::vector<uint8_t>()};
}

std::string MinimalResponder::DefaultIdentity() {
  return "+3.601V+0.125mAH+21.50Deg C+1.004SW TQ+2.10BL+3HWO+01/02/2024 10:20:30CD\r";
}

std::vector<uint8_t> MinimalResponder::DefaultStatus() {
  std::vector<uint8_t> status(kStatusLength, 0);
  for (size_t i = 0; i < status.size(); ++i) status[i] = static_cast<uint8_t>(i + 1);
  return status;
}

void MinimalResponder::SetIdentity(const std::string& text) { SetIdentitySequence({text}); }

void MinimalResponder::SetIdentitySequence(const std::vector<std::string>& texts) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_identity = {};
  for (const std::string& t : texts) m_identity.items.push_back(Fit(t, kIdentityLength));
  // An empty list still leaves one all-NUL entry, so Take keeps its non-empty precondition.
  if (m_identity.items.empty()) m_identity.items.push_back(Fit(std::string(), kIdentityLength));
}

void MinimalResponder::SetStatus(const std::vector<uint8_t>& status) { SetStatusSequence({status}); }

void MinimalResponder::SetStatusSequence(const std::vector<std::vector<uint8_t>>& statuses) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status = {};
  for (const auto& s : statuses) m_status.items.push_back(Fit(s, kStatusLength));
  if (m_status.items.empty()) m_status.items.push_back(Fit(std::vector<uint8_t>(), kStatusLength));
}

void MinimalResponder::SetMemory(const std::vector<uint8_t>& memory) { SetMemorySequence({memory}); }

void MinimalResponder::SetMemorySequence(const std::vector<std::vector<uint8_t>>& memories) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_memory = {};
  for (const auto& m : memories)
    m_memory.items.push_back(m.size() > kMemorySize ? Fit(m, kMemorySize) : m);
  if (m_memory.items.empty()) m_memory.items.emplace_back();
}

std::optional<std::vector<uint8_t>> MinimalResponder::Answer(const SimRequest& request,
                                                             SimEngine& /*engine*/) {
  std::lock_guard<std::mutex> lock(m_mutex);
  switch (request.Command()) {
    case 'K':
      // A K with any other parameter gets silence and does not advance the identity sequence.
      if (request.P0() != kIdentityParam) return std::nullopt;
      return m_identity.Take();
    case 'M':
      return m_status.Take();
    case 'C': {
      if (request.params.size() < 4) return std::nullopt;
      // The count byte is one less than the length, so 0 asks for 1 byte and 255 for 256. The
      // address is big-endian: params 01 02 03 give 0x010203.
      const size_t count = static_cast<size_t>(request.params[0]) + 1;
      const size_t address = (static_cast<size_t>(request.params[1]) << 16) |
                             (static_cast<size_t>(request.params[2]) << 8) | request.params[3];
      // Each C read advances the memory sequence, so two reads in a row can see different
      // contents.
      const std::vector<uint8_t>& memory = m_memory.Take();
      std::vector<uint8_t> out(count, kErasedByte);
      // Bytes at or past the image's end keep their kErasedByte fill.
      for (size_t i = 0; i < count && address + i < memory.size(); ++i) out[i] = memory[address + i];
      return out;
    }
    default:
      return std::nullopt;
  }
}
