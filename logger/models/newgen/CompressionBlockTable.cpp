#include "logger/models/newgen/CompressionBlockTable.h"

#include "logger/models/newgen/MemoryMap.h"
#include "platform/Time.h"

namespace {
constexpr uint32_t kPiece = 256;

uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
}  // namespace

int CompressionBlockTable::Load(const ReadFn& read, uint32_t pauseMs, uint32_t logStart,
                                uint32_t logEnd, uint32_t numLogs) {
  m_blocks.clear();
  uint8_t piece[kPiece];
  uint32_t address = ngmap::kCompTable;
  SleepMs(pauseMs);
  int rc = read(address, kPiece, piece);
  if (rc != 0) return rc;

  const uint32_t count = Be16(piece);
  const uint32_t blocksForLog =
      (numLogs + ngmap::kRecordsPerCompBlock - 1) / ngmap::kRecordsPerCompBlock;
  if (count == 0 || count > blocksForLog || count > ngmap::kCompMaxBlocks) return 0;

  std::vector<CompBlock> blocks;
  blocks.reserve(count);
  uint32_t blockStart = logStart;
  uint64_t total = 0;
  uint32_t offset = 2;
  for (uint32_t i = 0; i < count; ++i) {
    if (offset >= kPiece) {
      address += kPiece;
      SleepMs(pauseMs);
      rc = read(address, kPiece, piece);
      if (rc != 0) return rc;
      offset = 0;
    }
    const uint32_t length = Be16(piece + offset);
    offset += 2;
    total += length;
    if (total > ngmap::kDataSize) return 0;
    blocks.push_back({blockStart, length});
    blockStart += length;
    if (blockStart >= ngmap::kDataEnd) blockStart -= ngmap::kDataSize;
  }
  // Another log's table puts its blocks at addresses of this log that hold
  // other records: a narrowed download would read them as this log's.
  if (total != ngmap::kArea.Span(logStart, logEnd)) return 0;
  m_blocks = std::move(blocks);
  return 0;
}

uint32_t CompressionBlockTable::BlockEnd(uint32_t i) const {
  uint32_t end = m_blocks[i].start + m_blocks[i].length;
  if (end >= ngmap::kDataEnd) end -= ngmap::kDataSize;
  return end;
}
