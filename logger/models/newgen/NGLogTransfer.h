#pragma once
// The records of one second-generation log on their way into the scratch
// store: from the device in steps of one read, from a memory image or from
// a handheld-unit store, expanded on the fly where the log is compressed
// (the shared loader walks the data area). Each model object owns one; it
// also runs the memory dump.
#include <cstdint>

#include "logger/Compress.h"
#include "logger/mmf_handler.h"
#include "logger/models/common/LogLoader.h"

class Logger;
class hex_file_handler;

class NGLogTransfer {
 public:
  enum class Expansion {
    kNone,   // records as read
    kLevel,  // two channels of 3-byte values, restarting every 256 records
    kRain,   // one channel of 4-byte values
  };

  // expanderChannels: 2 for the level loggers, 1 for the rain logger;
  // pauseMs: the family's pause before every read of a log transfer.
  NGLogTransfer(uint8_t expanderChannels, uint32_t pauseMs);

  void SetExpansion(Expansion expansion);

  // Device transfer of total bytes from start: 10 while more follows, 0 at
  // the end, or the error, after which the next call must be a new start.
  int Start(Logger& logger, uint32_t start, uint64_t total);
  int Continue(Logger& logger);
  // From a memory image by device address: bytes taken (the image may end
  // early), or the store's error.
  int64_t FromImage(hex_file_handler& image, uint32_t start, uint64_t count);
  // From a handheld-unit store, unwrapped: bytes taken, or an error.
  int64_t FromStore(MMF_Handler& source, uint32_t offset, uint64_t count);

  // Memory dump of 0 to 0x3FFFF in 256-byte blocks: 10 while more follows,
  // 0 with the last block, or the error (the next call must be a start).
  int DumpStart(Logger& logger, uint8_t* block);
  int DumpContinue(Logger& logger, uint8_t* block);

  // Bytes in the store, expanded where the log is compressed.
  uint64_t StoredBytes() const { return m_loader.BytesStored(); }
  int ReadStored(uint32_t offset, uint8_t* out, uint32_t n);

 private:
  LogLoader::Reader DeviceReader(Logger& logger);
  int DumpRead(Logger& logger, uint32_t length, uint8_t* block);

  MMF_Handler m_store;
  compress_buf m_expander;
  LogLoader m_loader;
  uint32_t m_dumpOffset = 0;
};
