/*
 * Implements the recording link: RetrieveData records each command together with the SleepMs waits
 * collected since the previous one, then Serve answers it. Serve tries, in order, a failure
 * registered for that command's index, the test's handler, and the built-in answers for C (read
 * memory), D (write memory), M (status) and Y (unlock code); any other letter succeeds with an
 * empty payload. SendData and RcvData always return an error, so only the combined RetrieveData
 * path is served.
 */
#include "support/FakeLink.h"

#include <algorithm>
#include <cctype>

#include "platform/Time.h"

char FakeLink::Command::Upper() const { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

uint32_t FakeLink::Command::Address24() const {
  if (params.size() < 4) return 0;
  // params[0] holds the count minus one and params[1..3] the address, high byte first; for example
  // {0x0F, 0x04, 0x00, 0x00} gives 16 bytes at 0x40000.
  return (uint32_t{params[1]} << 16) | (uint32_t{params[2]} << 8) | params[3];
}

// A count byte of 0 means 1 byte and 0xFF means 256 bytes.
uint32_t FakeLink::Command::Count() const { return params.empty() ? 0 : uint32_t{params[0]} + 1; }

std::vector<uint8_t> FakeLink::Command::Data() const {
  if (params.size() <= 4) return {};
  return std::vector<uint8_t>(params.begin() + 4, params.end());
}

// Memory starts as all 0xFF; status is 25 zero bytes except byte 3, the slot character, which
// starts as '0'.
FakeLink::FakeLink(size_t memorySize) : Protocols("fake", 600, 600), m_memory(memorySize, 0xFF), m_status(25, 0) {
  m_status[3] = '0';
  // Each SleepMs the model makes is collected here and attached to the next command; the
  // destructor removes the hook because it captures this.
  SetSleepHook([this](uint32_t ms) { m_pending.push_back(ms); });
}

FakeLink::~FakeLink() { ClearSleepHook(); }

void FakeLink::SetStatusSlot(char slotChar) { m_status[3] = static_cast<uint8_t>(slotChar); }

void FakeLink::FailCommand(size_t index, int result) { m_failures.emplace_back(index, result); }

void FakeLink::ShortReadsFrom(size_t index, uint32_t bytes) {
  m_shortFrom = index;
  m_shortBytes = bytes;
}

std::string FakeLink::Letters() const {
  std::string s;
  for (const Command& c : m_commands) s.push_back(c.letter);
  return s;
}

void FakeLink::Clear() {
  m_commands.clear();
  // Failures, short reads, memory and the handler are kept; failure indexes count anew after this,
  // since a command's index is its position in m_commands.
  m_pending.clear();
}

int FakeLink::SendData(CSerial*, const char*, uint8_t, const uint8_t*, uint8_t, const uint8_t*, uint16_t) {
  return kErrLetter;
}

int FakeLink::RcvData(CSerial*, const uint8_t*, const char*, const uint8_t*, uint8_t, uint8_t*, uint16_t*, size_t) {
  return kErrNoReply;
}

FakeLink::Answer FakeLink::Serve(const Command& c) {
  Answer a;
  // RetrieveData appends the command before calling Serve, so its index is the last position; when
  // several failures share an index the first registered wins.
  const size_t index = m_commands.size() - 1;
  for (const auto& f : m_failures)
    if (f.first == index) return {f.second, {}};
  if (m_handler) {
    if (std::optional<Answer> h = m_handler(c)) return *h;
  }
  switch (c.Upper()) {
    case 'C': {
      const uint32_t addr = c.Address24(), n = c.Count();
      // The end is computed in 64 bits so a high address plus a count cannot wrap; a C with other
      // than 4 params or a range past memory gets no reply.
      if (c.params.size() != 4 || uint64_t{addr} + n > m_memory.size()) return {kErrNoReply, {}};
      uint32_t give = n;
      // From command m_shortFrom on, reads return at most m_shortBytes; the SIZE_MAX default means
      // reads are never shortened.
      if (index >= m_shortFrom) give = std::min(n, m_shortBytes);
      a.payload.assign(m_memory.begin() + addr, m_memory.begin() + addr + give);
      return a;
    }
    case 'D': {
      const uint32_t addr = c.Address24(), n = c.Count();
      // D must carry exactly count data bytes after its 4 header bytes; they are written at the
      // address and the answer is empty.
      if (c.params.size() != 4 + size_t{n} || uint64_t{addr} + n > m_memory.size()) return {kErrNoReply, {}};
      std::copy(c.params.begin() + 4, c.params.end(), m_memory.begin() + addr);
      return a;
    }
    case 'M':
      a.payload = m_status;
      return a;
    case 'Y': {
      if (c.params.size() != 4) return {kErrNoReply, {}};
      // The code is four bytes, high byte first; a wrong code gets no reply, the right one a
      // single byte holding the unlock mode.
      const uint32_t code = (uint32_t{c.params[0]} << 24) | (uint32_t{c.params[1]} << 16) |
                            (uint32_t{c.params[2]} << 8) | c.params[3];
      if (code != m_unlockCode) return {kErrNoReply, {}};
      a.payload = {m_unlockMode};
      return a;
    }
    default:
      return a;
  }
}

int FakeLink::RetrieveData(CSerial*, const char* letter, uint8_t, const uint8_t* address, uint8_t addressLength,
                           const uint8_t* params, uint16_t paramLength, uint8_t* payload, uint16_t* payloadLength,
                           size_t capacity) {
  Command c;
  c.letter = letter != nullptr ? letter[0] : 0;
  if (address != nullptr) c.address.assign(address, address + addressLength);
  if (params != nullptr) c.params.assign(params, params + paramLength);
  // The pending waits move onto this command and the list is emptied, so TrailingWaits holds only
  // waits after the last command.
  c.waits = m_pending;
  for (uint32_t w : m_pending) c.waitedMs += w;
  m_pending.clear();
  m_commands.push_back(c);
  const Answer a = Serve(m_commands.back());
  if (a.result != 0) return a.result;
  // An answer larger than the caller's buffer is refused with kErrReply before anything is copied.
  if (a.payload.size() > capacity) return kErrReply;
  if (payload != nullptr) std::copy(a.payload.begin(), a.payload.end(), payload);
  if (payloadLength != nullptr) *payloadLength = static_cast<uint16_t>(a.payload.size());
  return 0;
}
