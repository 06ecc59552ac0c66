#include "logger/models/newgen/CompressionBlockTable.h"

#include "logger/models/newgen/MemoryMap.h"
#include "platform/Time.h"

namespace {
constexpr uint32_t kPiece = 256;
// The compressor codes each of a record's two values in one to five bytes.
constexpr uint64_t kMinRecordBytes = 2;
constexpr uint64_t kMaxRecordBytes = 10;

uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// Whether the compressor can have written `bytes` for `records` records.
bool HoldsRecords(uint64_t bytes, uint32_t records) {
  return bytes >= kMinRecordBytes * records && bytes <= kMaxRecordBytes * records;
}
}  // namespace

int CompressionBlockTable::Load(const ReadFn& read, uint32_t pauseMs, uint32_t logStart,
                                uint32_t logEnd, uint32_t numLogs) {
  m_blocks.clear();
  if (!ngmap::kArea.Contains(logStart) || !ngmap::kArea.Contains(logEnd)) return 0;
  // A header whose start and end coincide spans the area and one byte: no
  // compressed log is that long.
  const uint64_t span = ngmap::kArea.Span(logStart, logEnd);
  if (span > ngmap::kDataSize) return 0;
  uint8_t piece[kPiece];
  uint32_t address = ngmap::kCompTable;
  SleepMs(pauseMs);
  int rc = read(address, kPiece, piece);
  if (rc != 0) return rc;

  // The logger lists a block once its 256 records are written; the block it
  // is filling may be listed or not. Any other count is another log's table.
  const uint32_t count = Be16(piece);
  const uint32_t fullBlocks = numLogs / ngmap::kRecordsPerCompBlock;
  const uint32_t partRecords = numLogs % ngmap::kRecordsPerCompBlock;
  const bool listsPart = partRecords > 0 && count == fullBlocks + 1;
  if (count == 0 || count > ngmap::kCompMaxBlocks || (count != fullBlocks && !listsPart)) return 0;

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
    // Another log's table: its blocks would put other records at this log's
    // addresses, and a narrowed download would read them as this log's.
    if (total > span) return 0;
    if (i < fullBlocks && !HoldsRecords(length, ngmap::kRecordsPerCompBlock)) return 0;
    blocks.push_back({blockStart, length});
    blockStart += length;
    if (blockStart >= ngmap::kDataEnd) blockStart -= ngmap::kDataSize;
  }
  // The bytes behind the full blocks hold the records of the block being
  // filled, whether the table lists that block or not.
  const uint64_t fullBytes = listsPart ? total - blocks.back().length : total;
  if (!HoldsRecords(span - fullBytes, partRecords)) return 0;
  if (listsPart && total != span) return 0;
  m_blocks = std::move(blocks);
  return 0;
}

uint32_t CompressionBlockTable::BlockEnd(uint32_t i) const {
  uint32_t end = m_blocks[i].start + m_blocks[i].length;
  if (end >= ngmap::kDataEnd) end -= ngmap::kDataSize;
  return end;
}
