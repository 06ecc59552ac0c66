#pragma once
// Expands the compressed logs of new-generation loggers while they are
// downloaded block by block. Each value is the difference d = previous -
// new, coded as continuation bytes (bit 7 set, 7 bits each, lowest first)
// and one final byte (bit 7 clear, a signed 7-bit group); a value cut by a
// block boundary completes on the next call.
#include <cstdint>

class compress_buf {
 public:
  static constexpr uint32_t kRingSize = 1024;
  static constexpr int kMaxChannels = 256;
  // The multi-channel form codes against 0 again after this many records.
  static constexpr uint32_t kResetRecords = 256;

  compress_buf();
  explicit compress_buf(uint8_t numChannel);

  // Empties the ring and clears the record counter, the resume channel and
  // every channel's last value, shift and partial sum.
  void Reset_buf_status();

  // Multi-channel form: every complete value as 3 bytes (its low 24 bits),
  // channel after channel. output must hold 3 bytes per input byte.
  // Returns the bytes written.
  int Compress_Expand(const uint8_t* input, int n, uint8_t* output);
  // One-channel form: 4 bytes per value, no periodic reset. output must
  // hold 4 bytes per input byte.
  int Compress_ExpandL(const uint8_t* input, int n, uint8_t* output);

  // Ring operations: the ring keeps the newest kRingSize bytes.
  void buf_write(const uint8_t* input, int* written, int n);
  void buf_read(uint8_t* output, int* read, int n);
  // Consumes the bytes of one value of the channel; false when the ring runs
  // empty before the final byte (the bytes so far are kept).
  bool GetNumber(int channel, int32_t* value);
  // Writes the value big-endian as bytes bytes at output[position];
  // returns the position behind it.
  int PutNumber(int32_t value, uint8_t* output, int position, int bytes);

  uint8_t NumChannel() const { return m_numChannel; }

 private:
  // Expands the values the ring completes; returns the position behind them.
  int ExpandRecords(uint8_t* output, int position);
  int ExpandSingle(uint8_t* output, int position);
  // Feeds the input through the ring in pieces it can hold.
  int Feed(const uint8_t* input, int n, uint8_t* output, bool oneChannel);

  uint8_t m_ring[kRingSize];
  uint32_t m_writePos;
  uint32_t m_readPos;
  uint32_t m_fill;
  uint8_t m_numChannel;
  int32_t m_last[kMaxChannels];
  uint16_t m_shift[kMaxChannels];
  uint32_t m_partial[kMaxChannels];
  uint32_t m_records;
  uint32_t m_resumeChannel;
};
