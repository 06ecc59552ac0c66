#pragma once
// Moves one log's bytes into a model's scratch store, from the logger (step
// by step, a pause before every read), from a memory image or from a
// handheld unit's store, walking the circular data area in pieces of at most
// 256 bytes. The bytes land as they are, or through the log expander for
// compressed logs.
//
//   LogLoader loader(kArea, 30);                     // pause before each device read
//   loader.SetExpander(nullptr);                     // raw
//   int rc = loader.Start(store, S, T, reader);      // 10, 0, or an error
//   while (rc == 10) rc = loader.Continue(reader);
//   int64_t got = loader.FromImage(store, image, S, T);   // bytes taken, or an error
//   int64_t n = LogLoader::CheckHeader(kArea, S, E, modeOk, n, limit, L);  // -1: invalid
//
// A failed step resets the transfer, so the next call must be a new Start.
#include <cstdint>
#include <functional>

#include "logger/models/common/LogArea.h"

class MMF_Handler;
class compress_buf;
class hex_file_handler;

class LogLoader {
 public:
  static constexpr uint32_t kPiece = 256;
  static constexpr int kMore = 10;
  static constexpr int kDone = 0;
  static constexpr int kReadFailed = -420;

  // Reads n bytes of device memory at addr; on success *data points at them
  // (valid until the next read). 0 or the command's error.
  using Reader = std::function<int(uint32_t addr, uint32_t n, const uint8_t** data)>;

  LogLoader(const LogArea& area, uint32_t pauseMs) : m_area(area), m_pauseMs(pauseMs) {}

  // Expands every piece before it is stored (nullptr: store as read). The
  // expander is reset at each start.
  void SetExpander(compress_buf* expander, bool oneChannel = false) {
    m_expander = expander;
    m_oneChannel = oneChannel;
  }

  // Device transfer of total bytes from start. Creates the store's contents
  // anew. A range of no bytes ends at once (0) without a read.
  int Start(MMF_Handler& store, uint32_t start, uint64_t total, const Reader& read);
  int Continue(const Reader& read);
  // Bytes read from the source so far and bytes written to the store.
  uint64_t BytesRead() const { return m_read; }
  uint64_t BytesStored() const { return m_stored; }
  bool Active() const { return m_store != nullptr; }
  void Reset();

  // The same from a memory image, in one call: bytes taken from the image
  // (fewer than total when it ends early: only what it really holds is
  // stored), or a store error.
  int64_t FromImage(MMF_Handler& store, hex_file_handler& image, uint32_t start, uint64_t total);
  // From a handheld unit's store, unwrapped, beginning at offset: bytes
  // taken, or -420 when the range passes the end of the source.
  int64_t FromStore(MMF_Handler& store, MMF_Handler& source, uint32_t offset, uint64_t total);

  // The one validity check of a log's data header: start and end inside the
  // area, a mode the family knows, at most limit records. Answers the records
  // that really lie between start and end (n cut to the span), or -1 when the
  // header cannot describe a log.
  static int64_t CheckHeader(const LogArea& area, uint32_t start, uint32_t end, bool modeValid, uint32_t n,
                             uint32_t limit, uint32_t recordLength);

 private:
  int BeginStore(MMF_Handler& store);
  int Put(const uint8_t* data, uint32_t n);

  LogArea m_area;
  uint32_t m_pauseMs;
  compress_buf* m_expander = nullptr;
  bool m_oneChannel = false;
  MMF_Handler* m_store = nullptr;
  uint32_t m_start = 0;
  uint64_t m_total = 0;
  uint64_t m_read = 0;
  uint64_t m_stored = 0;
};
