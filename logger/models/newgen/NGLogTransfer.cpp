/*
 * Binds the shared log loader to the second-generation data area and a scratch store, and runs the
 * memory dump as well. For device transfers, each call hands the loader a reader that wraps one
 * memory read on the given Logger, while the loader keeps the transfer's progress between Start
 * and Continue. SetExpansion chooses whether the loader passes records through the owned expander
 * and in which mode. The dump keeps its own offset across DumpStart and DumpContinue.
 */
#include "logger/models/newgen/NGLogTransfer.h"

#include <algorithm>
#include <cstring>

#include "logger/Logger.h"
#include "logger/models/newgen/MemoryMap.h"

namespace {
constexpr int kOutsideStore = -420;
}  // namespace

NGLogTransfer::NGLogTransfer(uint8_t expanderChannels, uint32_t pauseMs)
    : m_expander(expanderChannels), m_loader(ngmap::kArea, pauseMs) {}

void NGLogTransfer::SetExpansion(Expansion expansion) {
  // kNone detaches the expander; kLevel and kRain both attach it, and the flag only tells the
  // loader whether it runs in the rain mode.
  m_loader.SetExpander(expansion == Expansion::kNone ? nullptr : &m_expander,
                       expansion == Expansion::kRain);
}

LogLoader::Reader NGLogTransfer::DeviceReader(Logger& logger) {
  // The lambda captures the logger by reference, so the reader must not outlive that logger.
  return [&logger](uint32_t address, uint32_t n, const uint8_t** data) {
    const int rc = logger.Read_Logger_MM(address, n);
    if (rc == 0) *data = logger.Logger_buf_ptr();
    return rc;
  };
}

int NGLogTransfer::Start(Logger& logger, uint32_t start, uint64_t total) {
  return m_loader.Start(m_store, start, total, DeviceReader(logger));
}

int NGLogTransfer::Continue(Logger& logger) { return m_loader.Continue(DeviceReader(logger)); }

int64_t NGLogTransfer::FromImage(hex_file_handler& image, uint32_t start, uint64_t count) {
  return m_loader.FromImage(m_store, image, start, count);
}

int64_t NGLogTransfer::FromStore(MMF_Handler& source, uint32_t offset, uint64_t count) {
  return m_loader.FromStore(m_store, source, offset, count);
}

// Each dump step is one read that the caller paces; the step adds no pause.
int NGLogTransfer::DumpRead(Logger& logger, uint32_t length, uint8_t* block) {
  const int rc = logger.Read_Logger_MM(m_dumpOffset, length);
  // A failed read resets the offset to 0, so the next step reads from address 0 again.
  if (rc != 0) {
    m_dumpOffset = 0;
    return rc;
  }
  std::memcpy(block, logger.Logger_buf_ptr(), length);
  m_dumpOffset += length;
  // 10 means more to read: 0x40000 / 256 gives 1024 steps, and only the 1024th returns 0.
  return m_dumpOffset < ngmap::kDumpSize ? 10 : 0;
}

int NGLogTransfer::DumpStart(Logger& logger, uint8_t* block) {
  m_dumpOffset = 0;
  return DumpRead(logger, ngmap::kDumpPiece, block);
}

int NGLogTransfer::DumpContinue(Logger& logger, uint8_t* block) {
  if (m_dumpOffset >= ngmap::kDumpSize) return 0;
  // The min keeps the last read inside the dump; with every step 256 bytes from 0, each read is a
  // full 256.
  return DumpRead(logger, std::min(ngmap::kDumpPiece, ngmap::kDumpSize - m_dumpOffset), block);
}

int NGLogTransfer::ReadStored(uint32_t offset, uint8_t* out, uint32_t n) {
  // The sum is widened to 64 bits so offset plus n cannot wrap around and slip past the check.
  if (uint64_t(offset) + n > StoredBytes()) return kOutsideStore;
  return m_store.MMF_Read(offset, out, n);
}
