/*
 * Moves one log's bytes into the scratch store in pieces of at most 256 bytes. Begin resets both
 * counters and the expander and creates the store. Every source then feeds Take, which writes at
 * m_stored either the raw bytes or whatever the expander completes. DeviceStep reads one logger
 * piece per call and returns 10 until total is reached, while FromImage and FromStore loop over an
 * image or another store. The dump calls also use m_read as their device offset, so DumpStart
 * resets the transfer's read position.
 */
#include "logger/models/NGLogTransfer.h"

#include <algorithm>
#include <cstring>

#include "datafiles/hex_file_handler.h"
#include "logger/Logger.h"
#include "logger/models/NGDownloadRange.h"
#include "logger/models/NGMemoryMap.h"
#include "platform/Time.h"

namespace {
constexpr uint32_t kPiece = 256;
// Room for what one piece can complete: 3 bytes per input byte with two
// channels, 4 with one.
constexpr uint32_t kExpandRoom = 4 * kPiece;
constexpr int kOutsideStore = -420;
}  // namespace

NGLogTransfer::NGLogTransfer(uint8_t expanderChannels) : m_expander(expanderChannels) {}

int NGLogTransfer::Begin(Expansion expansion) {
  m_expansion = expansion;
  m_stored = 0;
  m_read = 0;
  m_expander.Reset_buf_status();
  return m_store.CreateMMF();
}

int NGLogTransfer::Take(const uint8_t* bytes, uint32_t n) {
  if (n > kPiece) return kOutsideStore;
  if (m_expansion == Expansion::kNone) {
    const int rc = m_store.MMF_Write(m_stored, bytes, n);
    if (rc != 0) return rc;
    m_stored += n;
    return 0;
  }
  uint8_t out[kExpandRoom];
  const int produced = m_expansion == Expansion::kLevel
                           ? m_expander.Compress_Expand(bytes, static_cast<int>(n), out)
                           : m_expander.Compress_ExpandL(bytes, static_cast<int>(n), out);
  // When the expander completes no value yet it returns 0, and the piece still counts as taken
  // with nothing stored; a negative result is also dropped without an error.
  if (produced <= 0) return 0;
  const int rc = m_store.MMF_Write(m_stored, out, static_cast<uint32_t>(produced));
  if (rc != 0) return rc;
  m_stored += static_cast<uint32_t>(produced);
  return 0;
}

int NGLogTransfer::DeviceStep(Logger& logger, uint32_t pauseMs, uint32_t start, uint32_t total) {
  if (m_read >= total) return 0;
  // The address wraps inside the data area, so a log that crossed the area's end reads on from its
  // first byte.
  const uint32_t address = ngmap::kArea.Wrap(start + m_read);
  const uint32_t length = NGPieceLength(address, total - m_read);
  SleepMs(pauseMs);
  int rc = logger.Read_Logger_MM(address, length);
  if (rc == 0) rc = Take(logger.Logger_buf_ptr(), length);
  // Any failed read or store drops the progress, so the caller has to restart from the first step.
  if (rc != 0) {
    m_read = 0;
    return rc;
  }
  m_read += length;
  // For example, with total 600 the call returns 10 at every count below 600 and 0 once m_read
  // reaches 600.
  return m_read < total ? 10 : 0;
}

uint32_t NGLogTransfer::FromImage(hex_file_handler& image, uint32_t start, uint32_t count) {
  uint8_t piece[kPiece];
  uint32_t address = start;
  while (count > 0) {
    const uint32_t length = NGPieceLength(address, count);
    const int rc = image.ReadAddrhexData(address, piece, length);
    // When the read fails, LastReadCount gives the bytes that did arrive, capped at the piece
    // length, and those are still taken before the loop stops.
    const uint32_t got = rc == 0 ? length : std::min(image.LastReadCount(), length);
    if (got > 0 && Take(piece, got) != 0) break;
    m_read += got;
    if (got < length) break;
    count -= length;
    address = ngmap::kArea.Wrap(address + length);
  }
  // This is m_read counted since Begin, not only the bytes taken by this call.
  return m_read;
}

uint32_t NGLogTransfer::FromStore(MMF_Handler& source, uint32_t offset, uint32_t count) {
  uint8_t piece[kPiece];
  while (count > 0) {
    const uint32_t length = std::min(count, kPiece);
    // A read that fails the source's range check ends the loop, keeping the pieces already taken.
    if (source.MMF_Read(offset, piece, length) != 0) break;
    if (Take(piece, length) != 0) break;
    m_read += length;
    offset += length;
    count -= length;
  }
  return m_read;
}

int NGLogTransfer::DumpRead(Logger& logger, uint32_t pauseMs, uint32_t length, uint8_t* block) {
  SleepMs(pauseMs);
  const int rc = logger.Read_Logger_MM(m_read, length);
  if (rc != 0) {
    m_read = 0;
    return rc;
  }
  std::memcpy(block, logger.Logger_buf_ptr(), length);
  m_read += length;
  // Each call advances m_read by one piece; 10 tells the caller to go on with DumpContinue.
  return m_read < ngmap::kDumpSize ? 10 : 0;
}

int NGLogTransfer::DumpStart(Logger& logger, uint32_t pauseMs, uint8_t* block) {
  m_read = 0;
  return DumpRead(logger, pauseMs, ngmap::kDumpPiece, block);
}

int NGLogTransfer::DumpContinue(Logger& logger, uint32_t pauseMs, uint8_t* block) {
  if (m_read >= ngmap::kDumpSize) return 0;
  // The last piece is cut to what remains of kDumpSize.
  return DumpRead(logger, pauseMs, std::min(ngmap::kDumpPiece, ngmap::kDumpSize - m_read), block);
}

int NGLogTransfer::ReadStored(uint32_t offset, uint8_t* out, uint32_t n) {
  // The bound is the bytes stored, not the store's size, so mapped bytes that were never written
  // cannot be read back here.
  if (uint64_t(offset) + n > m_stored) return kOutsideStore;
  return m_store.MMF_Read(offset, out, n);
}
