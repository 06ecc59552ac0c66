/*
 * Works out how many records a second-generation header can describe, and turns a record interval
 * into the device addresses to read and the store indices that result. Uncompressed logs derive
 * addresses from a fixed record length. Compressed logs map records to whole 256-record blocks of
 * a CompressionBlockTable, and without a table they keep the whole log. Addresses computed past
 * either edge of the data area are folded back by IntoArea.
 */
#include "logger/models/newgen/DownloadRange.h"

#include <algorithm>

#include "logger/models/newgen/CompressionBlockTable.h"
#include "logger/models/newgen/MemoryMap.h"
#include "logger/models/common/LogLoader.h"

namespace {
// Puts an address computed from a data-area address back into the area.
uint32_t IntoArea(uint64_t address) {
  // An address below the area's first byte is moved up by one area size; every other address is
  // folded back by Wrap.
  if (address < ngmap::kDataFirst) return static_cast<uint32_t>(address + ngmap::kDataSize);
  return ngmap::kArea.Wrap(address);
}
}  // namespace

namespace {
// A compressed log's records are cut once expanded; its bytes bound nothing.
constexpr uint32_t kNoCut = 1;
}  // namespace

int64_t NGLevelLogRecords(uint8_t mode, uint32_t n, uint32_t s, uint32_t e) {
  if (n == 0) return 0;
  // Compressed modes pass kNoCut, so their byte span does not cut the count, and a count that
  // passes the check is replaced by n itself.
  const int64_t fit = LogLoader::CheckHeader(ngmap::kArea, s, e, mode <= 4, n, kNGLevelMaxRecords,
                                             NGCompressedMode(mode) ? kNoCut : NGRecordLength(mode));
  return fit < 0 || !NGCompressedMode(mode) ? fit : n;
}

int64_t NGRainLogRecords(uint8_t mode, uint32_t n, uint32_t s, uint32_t e) {
  constexpr uint8_t kRainCompressed = 5;
  constexpr uint32_t kTipRecord = 4;
  if (n == 0) return 0;
  const bool compressed = mode == kRainCompressed;
  // The rain logger has no record limit other than the 32-bit count, and every mode passes the
  // mode check.
  const int64_t fit = LogLoader::CheckHeader(ngmap::kArea, s, e, true, n, UINT32_MAX,
                                             compressed ? kNoCut : kTipRecord);
  return fit < 0 || !compressed ? fit : n;
}

NGRange NGWholeRange(uint32_t n, uint32_t s, uint32_t e) {
  NGRange r;
  r.count = n;
  r.first = 0;
  // An empty log still gets last = 0, the same as first.
  r.last = n > 0 ? n - 1 : 0;
  r.startAddress = s;
  r.endAddress = e;
  r.storeFirst = 0;
  r.storeLast = r.last;
  return r;
}

bool NGNarrowRange(uint8_t mode, uint32_t n, uint32_t s, uint32_t e,
                   const CompressionBlockTable& table, uint32_t a, uint32_t b, NGRange* range) {
  // With n = 0 every b is refused.
  if (b < a || b >= n) return false;
  NGRange r = NGWholeRange(n, s, e);
  r.first = a;
  r.last = b;
  r.count = b - a + 1;
  if (NGCompressedMode(mode)) {
    const uint32_t k = table.Count();
    if (k > 0) {
      const uint32_t blockA = a / ngmap::kRecordsPerCompBlock;
      const uint32_t blockB = b / ngmap::kRecordsPerCompBlock;
      // Records past the table's last block follow its end; the store then
      // begins with the first record behind the table, not with record 256 A.
      const uint32_t startBlock = std::min(blockA, k);
      r.startAddress = startBlock < k ? table.Block(startBlock).start : table.BlockEnd(k - 1);
      r.storeFirst = startBlock * ngmap::kRecordsPerCompBlock;
      if (blockB < k) {
        const CompBlock& blk = table.Block(blockB);
        // Adding one area size less one keeps the sum above the area's start even for a
        // zero-length block before IntoArea folds it, which gives the block's last byte.
        r.endAddress = IntoArea(uint64_t(blk.start) + blk.length + ngmap::kDataSize - 1);
        r.storeLast = blockB * ngmap::kRecordsPerCompBlock + ngmap::kRecordsPerCompBlock - 1;
      } else {
        r.endAddress = e;
        r.storeLast = n - 1;
      }
    }
  } else {
    const uint32_t len = NGRecordLength(mode);
    // Example for mode 0 (6 bytes), a = 2, b = 4: the read starts at s + 12 and ends at s + 29,
    // wrapped into the area.
    r.startAddress = IntoArea(uint64_t(s) + uint64_t(len) * a);
    r.endAddress = IntoArea(uint64_t(s) + uint64_t(len) * (uint64_t(b) + 1) + ngmap::kDataSize - 1);
    r.storeFirst = a;
    r.storeLast = b;
  }
  *range = r;
  return true;
}

uint32_t NGTransferBytes(uint8_t mode, const NGRange& range) {
  if (NGCompressedMode(mode)) {
    const uint64_t span = ngmap::kArea.Span(range.startAddress, range.endAddress);
    // A span larger than the data area gives 0 bytes.
    return span <= ngmap::kDataSize ? static_cast<uint32_t>(span) : 0;
  }
  return range.count * NGRecordLength(mode);
}
