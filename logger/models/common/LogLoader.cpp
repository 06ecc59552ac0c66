/*
 * Moves one log's bytes into an MMF_Handler store one piece at a time, and can pass each piece
 * through a compress_buf expander before it is written. BeginStore resets the counters, creates
 * the store and resets the expander. Put writes at the current stored position and advances both
 * counters. Start and Continue run a device transfer one piece per call, returning kMore until
 * every byte has been read. FromImage and FromStore run the same loop to the end in one call. A
 * failing step calls Reset, which clears m_store, so a later Continue returns kReadFailed.
 */
#include "logger/models/common/LogLoader.h"

#include "datafiles/hex_file_handler.h"
#include "logger/Compress.h"
#include "logger/mmf_handler.h"
#include "platform/Time.h"

namespace {
// Largest expansion of one piece: 4 bytes per input byte (one-channel form).
constexpr uint32_t kExpandedMax = LogLoader::kPiece * 4;
}  // namespace

// With m_store null, Active() is false and Continue refuses to run until a new Start.
void LogLoader::Reset() {
  m_store = nullptr;
  m_read = 0;
  m_stored = 0;
  m_total = 0;
}

int LogLoader::BeginStore(MMF_Handler& store) {
  Reset();
  const int rc = store.CreateMMF();
  if (rc != 0) return rc;
  if (m_expander != nullptr) m_expander->Reset_buf_status();
  m_store = &store;
  return 0;
}

int LogLoader::Put(const uint8_t* data, uint32_t n) {
  const uint8_t* out = data;
  uint32_t len = n;
  // Holds one expanded piece; this is large enough only when n is at most kPiece.
  uint8_t expanded[kExpandedMax];
  if (m_expander != nullptr) {
    const int got = m_oneChannel ? m_expander->Compress_ExpandL(data, static_cast<int>(n), expanded)
                                 : m_expander->Compress_Expand(data, static_cast<int>(n), expanded);
    out = expanded;
    // A zero or negative expander result stores nothing, but the input still counts as read below.
    len = static_cast<uint32_t>(got > 0 ? got : 0);
  }
  if (len > 0) {
    // A piece that would pass the store's end is refused with -410 before any byte is written, and
    // the counters stay as they were.
    if (m_stored + len > m_store->Size()) return -410;
    const int rc = m_store->MMF_Write(static_cast<uint32_t>(m_stored), out, len);
    if (rc != 0) return rc;
  }
  // m_read counts source bytes and m_stored counts bytes after expansion, so in the one-channel
  // form m_stored can reach four times m_read.
  m_stored += len;
  m_read += n;
  return 0;
}

int LogLoader::Start(MMF_Handler& store, uint32_t start, uint64_t total, const Reader& read) {
  const int rc = BeginStore(store);
  if (rc != 0) return rc;
  m_start = start;
  m_total = total;
  // An empty range finishes without calling the reader, but the store has already been created and
  // stays active.
  if (total == 0) return kDone;
  return Continue(read);
}

int LogLoader::Continue(const Reader& read) {
  if (m_store == nullptr) return kReadFailed;
  if (m_read >= m_total) return kDone;
  // The source address wraps inside the circular area, so a log that starts near the area's end
  // continues from its beginning.
  const uint32_t addr = m_area.Wrap(uint64_t{m_start} + m_read);
  const uint32_t n = m_area.ChunkLength(addr, m_total - m_read, kPiece);
  SleepMs(m_pauseMs);
  const uint8_t* data = nullptr;
  int rc = read(addr, n, &data);
  // A reader that reports success but gives no pointer counts as a failed read.
  if (rc == 0 && data == nullptr) rc = kReadFailed;
  if (rc == 0) rc = Put(data, n);
  if (rc != 0) {
    Reset();
    return rc;
  }
  return m_read < m_total ? kMore : kDone;
}

int64_t LogLoader::FromImage(MMF_Handler& store, hex_file_handler& image, uint32_t start, uint64_t total) {
  int rc = BeginStore(store);
  if (rc != 0) return rc;
  uint8_t buf[kPiece];
  while (m_read < total) {
    const uint32_t addr = m_area.Wrap(uint64_t{start} + m_read);
    const uint32_t n = m_area.ChunkLength(addr, total - m_read, kPiece);
    const int readRc = image.ReadAddrhexData(addr, buf, n);
    // On a short read, only the bytes the image actually returned are stored.
    const uint32_t got = readRc == 0 ? n : image.LastReadCount();
    if (got > 0 && (rc = Put(buf, got)) != 0) {
      Reset();
      return rc;
    }
    if (got < n) break;  // the image ends here
  }
  const uint64_t taken = m_read;
  // Unlike Reset, this keeps BytesRead and BytesStored readable while marking the transfer
  // inactive.
  m_store = nullptr;
  return static_cast<int64_t>(taken);
}

int64_t LogLoader::FromStore(MMF_Handler& store, MMF_Handler& source, uint32_t offset, uint64_t total) {
  // The whole range is checked in 64 bits before any copy, so an offset near 2^32 cannot wrap past
  // the check.
  if (uint64_t{offset} + total > source.Size()) return kReadFailed;
  int rc = BeginStore(store);
  if (rc != 0) return rc;
  uint8_t buf[kPiece];
  while (m_read < total) {
    const uint32_t n = static_cast<uint32_t>(total - m_read < kPiece ? total - m_read : kPiece);
    rc = source.MMF_Read(static_cast<uint32_t>(offset + m_read), buf, n);
    if (rc == 0) rc = Put(buf, n);
    if (rc != 0) {
      Reset();
      // Positive source errors become kReadFailed, so every failure stays negative and cannot be
      // mistaken for a byte count.
      return rc < 0 ? rc : kReadFailed;
    }
  }
  const uint64_t taken = m_read;
  m_store = nullptr;
  return static_cast<int64_t>(taken);
}

int64_t LogLoader::CheckHeader(const LogArea& area, uint32_t start, uint32_t end, bool modeValid, uint32_t n,
                               uint32_t limit, uint32_t recordLength) {
  if (!modeValid || recordLength == 0) return -1;
  if (!area.Contains(start) || !area.Contains(end)) return -1;
  if (n > limit) return -1;
  // For example, a 600-byte span with 6-byte records gives fit 100; a header claiming n = 120 with
  // limit 200 answers 100.
  const uint64_t fit = area.Span(start, end) / recordLength;
  return static_cast<int64_t>(n < fit ? n : fit);
}
