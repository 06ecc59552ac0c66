/*
 * Expands delta-coded logger values through a 1024-byte ring. Feed writes the input in pieces the
 * ring can hold and expands after each piece. GetNumber assembles one value per channel from
 * continuation and final bytes, and ExpandRecords or ExpandSingle writes each value big-endian to
 * the output. Each channel's shift and partial sum carry a value cut off at the end of one call
 * into the next, and m_resumeChannel keeps the channel a record stopped at.
 */
#include "logger/Compress.h"

#include <cstring>

namespace {
constexpr int kMultiValueBytes = 3;
constexpr int kSingleValueBytes = 4;
// The fifth byte of a value sits at bit 28 and only its low 4 bits count.
constexpr uint16_t kLastGroupShift = 28;
}  // namespace

compress_buf::compress_buf() : compress_buf(2) {}

compress_buf::compress_buf(uint8_t numChannel) : m_numChannel(numChannel) { Reset_buf_status(); }

void compress_buf::Reset_buf_status() {
  std::memset(m_ring, 0, sizeof m_ring);
  m_writePos = 0;
  m_readPos = 0;
  m_fill = 0;
  std::memset(m_last, 0, sizeof m_last);
  std::memset(m_shift, 0, sizeof m_shift);
  std::memset(m_partial, 0, sizeof m_partial);
  m_records = 0;
  m_resumeChannel = 0;
}

void compress_buf::buf_write(const uint8_t* input, int* written, int n) {
  if (n < 0) n = 0;
  *written = n;
  // Only the newest kRingSize bytes can stay.
  if (static_cast<uint32_t>(n) > kRingSize) {
    // Skips the oldest bytes: with n = 1500, input advances 476 and the last 1024 are kept.
    input += static_cast<uint32_t>(n) - kRingSize;
    n = static_cast<int>(kRingSize);
  }
  for (int i = 0; i < n; ++i) {
    m_ring[m_writePos] = input[i];
    m_writePos = (m_writePos + 1) % kRingSize;
  }
  m_fill += static_cast<uint32_t>(n);
  // On overflow the oldest bytes were overwritten, so reading restarts at the write position,
  // where the oldest kept byte now sits.
  if (m_fill > kRingSize) {
    m_fill = kRingSize;
    m_readPos = m_writePos;
  }
}

void compress_buf::buf_read(uint8_t* output, int* read, int n) {
  uint32_t count = n < 0 ? 0 : static_cast<uint32_t>(n);
  if (count > m_fill) count = m_fill;
  for (uint32_t i = 0; i < count; ++i) {
    output[i] = m_ring[m_readPos];
    m_readPos = (m_readPos + 1) % kRingSize;
  }
  m_fill -= count;
  *read = static_cast<int>(count);
}

bool compress_buf::GetNumber(int channel, int32_t* value) {
  if (channel < 0 || channel >= kMaxChannels) return false;
  while (m_fill > 0) {
    const uint8_t b = m_ring[m_readPos];
    m_readPos = (m_readPos + 1) % kRingSize;
    --m_fill;
    const uint16_t shift = m_shift[channel];
    uint32_t final;
    // After four 7-bit groups (shift 28) only 4 bits remain, so this byte ends the value whatever
    // its bit 7 holds.
    if (shift >= kLastGroupShift) {
      final = static_cast<uint32_t>(b & 0x0F) << kLastGroupShift;
    } else if ((b & 0x80) != 0) {
      // Continuation byte: its low 7 bits add in at the current shift. e.g. 0x85 then final 0x01
      // give 5 + (1 << 7) = 133, so the value is last - 133.
      m_partial[channel] += static_cast<uint32_t>(b - 0x80) << shift;
      m_shift[channel] = static_cast<uint16_t>(shift + 7);
      continue;
    } else {
      // A signed 7-bit group: sign-extended from bit 6, then placed. Done
      // in unsigned arithmetic, where the shift of a negative group is
      // defined.
      uint32_t group = b & 0x7F;
      // e.g. final byte 0x7F is group -1, a difference of -1, so the value is one above the last.
      if ((group & 0x40) != 0) group |= 0xFFFFFF80u;
      final = group << shift;
    }
    const uint32_t d = final + m_partial[channel];
    *value = static_cast<int32_t>(static_cast<uint32_t>(m_last[channel]) - d);
    return true;
  }
  return false;
}

int compress_buf::PutNumber(int32_t value, uint8_t* output, int position, int bytes) {
  const uint32_t v = static_cast<uint32_t>(value);
  // Only the low 8 * bytes bits go out: with 3 bytes, -1 writes FF FF FF.
  for (int i = 0; i < bytes; ++i) output[position + i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
  return position + bytes;
}

int compress_buf::ExpandRecords(uint8_t* output, int position) {
  while (m_fill > 0) {
    // Starts at the channel a previous call stopped in; that channel's shift and partial sum still
    // hold its earlier bytes.
    for (uint32_t ch = m_resumeChannel; ch < m_numChannel; ++ch) {
      int32_t value = 0;
      if (!GetNumber(static_cast<int>(ch), &value)) {
        m_resumeChannel = ch;  // the ring is empty: continue here next time
        return position;
      }
      // A finished value clears its channel's assembly state and the resume point, and becomes the
      // base for the channel's next difference.
      m_shift[ch] = 0;
      m_partial[ch] = 0;
      m_resumeChannel = 0;
      m_last[ch] = value;
      position = PutNumber(value, output, position, kMultiValueBytes);
    }
    // Only whole records count; after 256 of them every channel's base returns to 0.
    if (++m_records >= kResetRecords) {
      m_records = 0;
      std::memset(m_last, 0, sizeof m_last);
    }
  }
  return position;
}

int compress_buf::ExpandSingle(uint8_t* output, int position) {
  int32_t value = 0;
  // Only channel 0 is used, and its base is never reset, so each value is coded against the one
  // before it.
  while (GetNumber(0, &value)) {
    m_shift[0] = 0;
    m_partial[0] = 0;
    m_last[0] = value;
    position = PutNumber(value, output, position, kSingleValueBytes);
  }
  return position;
}

int compress_buf::Feed(const uint8_t* input, int n, uint8_t* output, bool oneChannel) {
  if (n < 0) n = 0;
  int position = 0;
  int offset = 0;
  // With n = 0 the loop still runs once. Nothing is written, and the ring, which each expansion
  // leaves empty, yields nothing.
  do {
    // The ring holds kRingSize bytes: feed it in pieces and expand after
    // each, which empties it, so no input byte is overwritten.
    const int piece = n - offset < static_cast<int>(kRingSize) ? n - offset : static_cast<int>(kRingSize);
    int written = 0;
    buf_write(input + offset, &written, piece);
    offset += piece;
    position = oneChannel ? ExpandSingle(output, position) : ExpandRecords(output, position);
  } while (offset < n);
  return position;
}

int compress_buf::Compress_Expand(const uint8_t* input, int n, uint8_t* output) {
  if (m_numChannel == 0) {
    // No channel would ever consume a byte.
    m_readPos = m_writePos;
    m_fill = 0;
    return 0;
  }
  return Feed(input, n, output, false);
}

int compress_buf::Compress_ExpandL(const uint8_t* input, int n, uint8_t* output) {
  // There is no channel-count check here: this form reads channel 0 whatever m_numChannel holds.
  return Feed(input, n, output, true);
}
