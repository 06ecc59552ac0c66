#pragma once
// The records of one second-generation log on their way into the scratch
// store: from the device in steps of one read, from a memory image or from
// a handheld-unit store, expanded on the fly where the log is compressed.
// Each model object owns one; it also runs the memory dump, which shares the
// bytes-read counter.
#include <cstdint>

#include "logger/Compress.h"
#include "logger/mmf_handler.h"

class Logger;
class hex_file_handler;

class NGLogTransfer {
 public:
  enum class Expansion {
    kNone,   // records as read
    kLevel,  // two channels of 3-byte values, restarting every 256 records
    kRain,   // one channel of 4-byte values
  };

  explicit NGLogTransfer(uint8_t expanderChannels);

  // A fresh store and expander for a new transfer: 0 or the store's error.
  int Begin(Expansion expansion);
  // Stores one piece of at most 256 bytes as it came from the logger.
  int Take(const uint8_t* bytes, uint32_t n);

  // One device step of a transfer of total bytes from start (the first step
  // after Begin): pause, read, store. 10 while more follows, 0 at the end, or
  // the error, after which the next call must be a new start.
  int DeviceStep(Logger& logger, uint32_t pauseMs, uint32_t start, uint32_t total);
  // From a memory image by device address, wrapping in the data area; stops
  // at the first short read, keeping the bytes that came. Bytes taken.
  uint32_t FromImage(hex_file_handler& image, uint32_t start, uint32_t count);
  // From a handheld-unit store, unwrapped. Bytes taken.
  uint32_t FromStore(MMF_Handler& source, uint32_t offset, uint32_t count);

  // Memory dump of 0 to 0x3FFFF in 256-byte blocks: 10 while more follows,
  // 0 with the last block, or the error (the next call must be a start).
  int DumpStart(Logger& logger, uint32_t pauseMs, uint8_t* block);
  int DumpContinue(Logger& logger, uint32_t pauseMs, uint8_t* block);

  // Bytes in the store, expanded where the log is compressed.
  uint32_t StoredBytes() const { return m_stored; }
  uint32_t BytesRead() const { return m_read; }
  int ReadStored(uint32_t offset, uint8_t* out, uint32_t n);

 private:
  int DumpRead(Logger& logger, uint32_t pauseMs, uint32_t length, uint8_t* block);

  MMF_Handler m_store;
  compress_buf m_expander;
  Expansion m_expansion = Expansion::kNone;
  uint32_t m_stored = 0;  // expanded bytes, or raw bytes stored
  uint32_t m_read = 0;    // bytes taken in this transfer; the next dump offset
};
