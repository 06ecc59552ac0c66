// Arithmetic on the second-generation memory map: header slot choice, the
// compression block table, download ranges, transfer pieces and the memory
// figures.
#include <gtest/gtest.h>

#include <vector>

#include "logger/models/newgen/CompressionBlockTable.h"
#include "logger/models/newgen/DownloadRange.h"
#include "logger/models/newgen/MemoryFigures.h"
#include "logger/models/newgen/MemoryMap.h"
#include "support/SleepRecorder.h"

namespace {

// A stopped logger (state 0) takes the next slot, with 15 followed by 0. States 1 and 2 take the
// current slot. Any slot above 15 gives -210; for example, 'Z' - 0x37 is 35.
TEST(NGHeaderSlot, FollowsTheLoggingStateAndRefusesSlotsPastFifteen) {
  struct Case {
    uint8_t state, slot;
    int expected;
  } cases[] = {
      {0, 15, 0},                // stopped: the next log's slot, 15 is followed by 0
      {1, 15, 15},               // started: the current log's slot
      {2, 7, 7},                 // future start counts as started
      {0, 3, 4},
      {0, 'Z' - 0x37, -210},     // a status character past 'F'
      {1, 16, -210},
      {0, 255, -210},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ngmap::HeaderSlot(c.state, c.slot), c.expected) << int(c.state) << "/" << int(c.slot);
  }
  // Slot 15 plus one stride ends exactly at the first data address, so the sixteen slots sit
  // directly below the data area.
  EXPECT_EQ(ngmap::SlotAddress(15) + ngmap::kSlotStride, ngmap::kDataFirst);
}

// Device memory 0-0x3FFFF with a read that can be made to fail.
struct FakeMemory {
  // A zeroed image of dump size. Tables are written into it at kCompTable.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(ngmap::kDumpSize, 0);
  std::vector<uint32_t> reads;
  // This is the index of the read that fails with -201. The failing read is not recorded. A value
  // of -1 never fails.
  int failAtRead = -1;

  CompressionBlockTable::ReadFn Reader() {
    return [this](uint32_t address, uint32_t count, uint8_t* out) {
      if (int(reads.size()) == failAtRead) return -201;
      reads.push_back(address);
      // A read past the image is recorded and then refused with -210.
      if (address + count > bytes.size()) return -210;
      std::copy(bytes.begin() + address, bytes.begin() + address + count, out);
      return 0;
    };
  }
  // Writes the count word, then each length, as big-endian 16-bit values. The count may differ
  // from the number of lengths, so a bad table can be faked.
  void PutTable(const std::vector<uint32_t>& lengths, uint32_t count) {
    bytes[ngmap::kCompTable] = uint8_t(count >> 8);
    bytes[ngmap::kCompTable + 1] = uint8_t(count);
    for (size_t i = 0; i < lengths.size(); ++i) {
      bytes[ngmap::kCompTable + 2 + 2 * i] = uint8_t(lengths[i] >> 8);
      bytes[ngmap::kCompTable + 3 + 2 * i] = uint8_t(lengths[i]);
    }
  }
};

// Blocks are laid end to end from the log start. 0x3D980+0x300 reaches 0x3DC80 and wraps to
// 0x3300. Then 0x3300+0x400 = 0x3700, and 0x3700+0x180 ends one past 0x387F.
TEST(NGCompressionTable, BlocksFollowEachOtherAndWrapAtTheAreaEnd) {
  FakeMemory mem;
  mem.PutTable({0x300, 0x400, 0x180}, 3);
  SleepRecorder sleeps;
  CompressionBlockTable table;
  // 700 records are two full blocks of 256 plus a partial block of 188, matching three entries.
  // The table is fetched in one read, paired with one wait of 1.
  ASSERT_EQ(table.Load(mem.Reader(), 1, 0x3D980, 0x387F, 700), 0);
  ASSERT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.Block(0).start, 0x3D980u);
  EXPECT_EQ(table.Block(1).start, 0x3300u);  // 0x3DC80 wraps to the area's start
  EXPECT_EQ(table.Block(2).start, 0x3700u);
  EXPECT_EQ(table.Block(2).length, 0x180u);
  EXPECT_EQ(table.BlockEnd(2), 0x3880u);
  EXPECT_EQ(mem.reads, std::vector<uint32_t>{ngmap::kCompTable});
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>{1});
}

TEST(NGCompressionTable, ReadsFurtherPiecesForLongTables) {
  FakeMemory mem;
  std::vector<uint32_t> lengths(300, 600);
  mem.PutTable(lengths, 300);
  SleepRecorder sleeps;
  CompressionBlockTable table;
  // The log spans exactly 300*600 bytes from 0x3300 and holds 300*256 records, so the table is
  // accepted. The two count bytes plus 600 length bytes need three 256-byte reads.
  ASSERT_EQ(table.Load(mem.Reader(), 1, 0x3300, 0x3300 + 300 * 600 - 1, 300 * 256), 0);
  EXPECT_EQ(table.Count(), 300u);
  EXPECT_EQ(table.Block(299).start, 0x3300u + 299 * 600);
  // 2 + 600 bytes: three pieces of 256.
  EXPECT_EQ(mem.reads, (std::vector<uint32_t>{0x3DC80, 0x3DD80, 0x3DE80}));
  EXPECT_EQ(sleeps.Waits(), (std::vector<uint32_t>{1, 1, 1}));
}

// The logger lists a block once its 256 records are written, each record in
// 2 to 10 bytes; the table it holds may be another log's.
TEST(NGCompressionTable, OnlyTheLogsOwnTableIsKept) {
  // A table is kept only when both hold. First, full blocks take 512 to 2560 bytes each, 2 to 10 a
  // record. Second, either the entries sum exactly to the log's span, with the partial block in
  // range, or only the final partial block is missing and the bytes left fit its records. Example:
  // 700 records leave 188 behind two full blocks, so 376 to 1880 bytes. Zero entries or zero
  // records are refused.
  struct Case {
    const char* what;
    uint32_t numLogs;
    std::vector<uint32_t> lengths;
    uint64_t span;  // the log's bytes from its start address to its end address
    bool kept;
    int countWord = -1;
  } cases[] = {
      {"every block listed, the last one partial", 700, {1500, 1500, 1000}, 4000, true},
      {"every block listed, one byte short of the log", 700, {1500, 1500, 1000}, 4001, false},
      {"every block listed, one byte past the log", 700, {1500, 1500, 1000}, 3999, false},
      {"the partial block below 2 bytes a record", 700, {1500, 1500, 375}, 3375, false},
      {"the partial block past 10 bytes a record", 700, {1500, 1500, 1881}, 4881, false},
      // A logger still recording: the block it fills is not listed yet.
      {"full blocks alone, 2 bytes for each record behind", 700, {1500, 1500}, 3000 + 2 * 188, true},
      {"full blocks alone, 10 bytes for each record behind", 700, {1500, 1500}, 3000 + 10 * 188, true},
      {"full blocks alone, too few bytes behind", 700, {1500, 1500}, 3000 + 2 * 188 - 1, false},
      {"full blocks alone, too many bytes behind", 700, {1500, 1500}, 3000 + 10 * 188 + 1, false},
      {"fewer entries adding up to the log's bytes", 700, {1500, 1500}, 3000, false},
      {"fewer entries past the log's bytes", 700, {1500, 1500}, 2999, false},
      {"one entry for three blocks", 700, {3000}, 3000 + 2 * 188, false},
      {"full blocks at 2 and at 10 bytes a record", 512, {512, 2560}, 3072, true},
      {"a full block below 2 bytes a record", 512, {511, 2560}, 3071, false},
      {"a full block past 10 bytes a record", 512, {512, 2561}, 3073, false},
      {"a full block of 0 bytes", 700, {0, 1500}, 1500 + 2 * 188, false},
      {"whole blocks, every one listed", 768, {1500, 1500, 1500}, 4500, true},
      {"whole blocks, bytes behind the last", 768, {1500, 1500, 1500}, 4502, false},
      {"whole blocks, the last missing", 768, {1500, 1500}, 4500, false},
      {"whole blocks, an empty one listed behind", 768, {1500, 1500, 1500, 0}, 4500, false},
      {"one record, listed", 1, {2}, 2, true},
      {"one record, not listed", 1, {}, 10, false, 0},
      {"no records", 0, {1000}, 1000, false},
      {"count 0", 700, {}, 3000, false, 0},
      {"more blocks than the records fill", 4 * 256, {600, 600, 600, 600, 600}, 3000, false},
      {"a count past every table", 0xFFFFFFFF, {600, 600, 600}, 1800, false},
  };
  const uint32_t start = ngmap::kDataEnd - 1000;  // every log crosses the wrap
  for (const Case& c : cases) {
    FakeMemory mem;
    mem.PutTable(c.lengths, c.countWord >= 0 ? uint32_t(c.countWord) : uint32_t(c.lengths.size()));
    SleepRecorder sleeps;
    CompressionBlockTable table;
    // The table is seeded with one block first, so a refused load must also clear it.
    table.Assign({{0x3300, 1}});
    // The end is the last byte of the log, wrapped into the area, so the span check confirms the
    // test's arithmetic before loading.
    const uint32_t end = ngmap::kArea.Wrap(start + c.span - 1);
    ASSERT_EQ(ngmap::kArea.Span(start, end), c.span) << c.what;
    EXPECT_EQ(table.Load(mem.Reader(), 1, start, end, c.numLogs), 0) << c.what;
    EXPECT_EQ(table.Count(), c.kept ? c.lengths.size() : 0u) << c.what;
  }
}

TEST(NGCompressionTable, ImplausibleOrPartReadTablesAreDiscarded) {
  // 93 blocks of 2560 bytes are 238080 bytes. Adding 1921 gives 240001, one byte more than the
  // 240000-byte area.
  std::vector<uint32_t> pastTheArea(93, 2560);
  pastTheArea.push_back(1921);
  struct Case {
    const char* what;
    uint32_t count;
    std::vector<uint32_t> lengths;
    uint32_t numLogs;
    uint32_t logStart, logEnd;
    int failAtRead;
    int expectedRc;
    size_t maxReads;
  } cases[] = {
      {"count 0", 0, {}, 1000, 0x3300, 0x3300 + 999, -1, 0, 1},
      {"count 5000, past the table's room", 5000, {}, 5000 * 256, 0x3300, 0x3300 + 999, -1, 0, 1},
      {"more blocks than the records fill", 5, {10, 10, 10, 10, 10}, 4 * 256, 0x3300, 0x3300 + 49, -1, 0, 1},
      {"lengths past the data area", 94, pastTheArea, 94 * 256, 0x3300, 0x3DC7F, -1, 0, 1},
      // A header whose start and end coincide spans the area and one byte:
      // no compressed log is that long.
      {"a log longer than the data area", 5, {600, 600, 600, 600, 600}, 5 * 256, 0x3400, 0x3400, -1, 0, 0},
      {"a log starting below the data area", 3, {600, 600, 600}, 768, 0x3300 - 600, 0x3300 + 1199, -1, 0, 0},
      {"a log ending past the data area", 3, {600, 600, 600}, 768, 0x3DC80 - 600, 0x3DC80 + 1199, -1, 0, 0},
      // The logger keeps the table of the compressed log it wrote last.
      {"lengths short of the log's bytes", 3, {1000, 1000, 1000}, 1000, 0x3300, 0x3300 + 5999, -1, 0, 1},
      {"lengths past the log's bytes", 3, {1000, 1000, 1500}, 700, 0x3300, 0x3300 + 3399, -1, 0, 1},
      {"read failing midway", 300, std::vector<uint32_t>(300, 600), 300 * 256, 0x3300, 0x3300 + 179999, 1, -201, 1},
      {"first read failing", 3, {1, 2, 3}, 768, 0x3300, 0x3300 + 5, 0, -201, 0},
  };
  for (const Case& c : cases) {
    FakeMemory mem;
    mem.PutTable(c.lengths, c.count);
    mem.failAtRead = c.failAtRead;
    SleepRecorder sleeps;
    CompressionBlockTable table;
    table.Assign({{0x3300, 1}});
    // Every case leaves the table empty. No reads happen when the log's addresses alone rule it
    // out; otherwise the table stops after at most one read. A failed read returns -201.
    EXPECT_EQ(table.Load(mem.Reader(), 1, c.logStart, c.logEnd, c.numLogs), c.expectedRc) << c.what;
    EXPECT_TRUE(table.Empty()) << c.what;
    EXPECT_LE(mem.reads.size(), c.maxReads) << c.what;
  }
}

// However many blocks the count word claims, the table is read no further
// than the log's bytes reach.
TEST(NGCompressionTable, ALongForeignTableIsReadOnlyAsFarAsTheLogReaches) {
  FakeMemory mem;
  std::vector<uint32_t> lengths(ngmap::kCompMaxBlocks, 600);
  mem.PutTable(lengths, ngmap::kCompMaxBlocks);
  CompressionBlockTable table;
  // The log spans the whole 240000-byte area, and the table is still refused.
  ASSERT_EQ(table.Load(mem.Reader(), 1, 0x3300, 0x3DC7F, ngmap::kCompMaxBlocks * 256), 0);
  EXPECT_TRUE(table.Empty());
  // 400 lengths of 600 fill the area; the 401st passes it: 2 + 802 bytes.
  EXPECT_EQ(mem.reads, (std::vector<uint32_t>{0x3DC80, 0x3DD80, 0x3DE80, 0x3DF80}));
}

CompressionBlockTable ThreeBlocks() {
  CompressionBlockTable t;
  // Three consecutive blocks of 1000, 900 and 800 bytes from 0x3300. Block k holds records 256k to
  // 256k+255.
  t.Assign({{0x3300, 1000}, {0x3300 + 1000, 900}, {0x3300 + 1900, 800}});
  return t;
}

TEST(NGDownloadRange, NarrowingCases) {
  const CompressionBlockTable none;
  const CompressionBlockTable three = ThreeBlocks();
  struct Case {
    const char* what;
    uint8_t mode;
    uint32_t n, s, e, a, b;
    const CompressionBlockTable* table;
    bool ok;
    NGRange expect;
  } cases[] = {
      {"b equal to n", 0, 100, 0x3300, 0x3300 + 599, 0, 100, &none, false, {}},
      {"b below a", 0, 100, 0x3300, 0x3300 + 599, 5, 4, &none, false, {}},
      {"fixed mode", 0, 100, 0x3300, 0x3300 + 599, 10, 19, &none, true,
       {10, 10, 19, 0x3300 + 60, 0x3300 + 119, 10, 19}},
      {"event mode wraps", 1, 100, 0x3DC7A, 0x3300 + 993, 1, 2, &none, true,
       {2, 1, 2, 0x3300 + 4, 0x3300 + 23, 1, 2}},
      {"compressed without table", 3, 700, 0x3400, 0x3800, 300, 400, &none, true,
       {101, 300, 400, 0x3400, 0x3800, 0, 699}},
      {"compressed 300-700 of three blocks", 4, 700, 0x3300, 0x3300 + 2699, 300, 699, &three, true,
       {400, 300, 699, 0x3300 + 1000, 0x3300 + 2699, 256, 767}},
      {"compressed 300-700 of three full blocks", 3, 768, 0x3300, 0x3300 + 2699, 300, 700, &three, true,
       {401, 300, 700, 0x3300 + 1000, 0x3300 + 2699, 256, 767}},
      {"compressed within block 0", 3, 700, 0x3300, 0x3300 + 2699, 3, 9, &three, true,
       {7, 3, 9, 0x3300, 0x3300 + 999, 0, 255}},
  };
  for (const Case& c : cases) {
    NGRange r;
    // A sentinel count shows that a refused range leaves r untouched.
    r.count = 12345;
    ASSERT_EQ(NGNarrowRange(c.mode, c.n, c.s, c.e, *c.table, c.a, c.b, &r), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(r.count, 12345u) << c.what;
      continue;
    }
    EXPECT_EQ(r.count, c.expect.count) << c.what;
    EXPECT_EQ(r.first, c.expect.first) << c.what;
    EXPECT_EQ(r.last, c.expect.last) << c.what;
    EXPECT_EQ(r.startAddress, c.expect.startAddress) << c.what;
    EXPECT_EQ(r.endAddress, c.expect.endAddress) << c.what;
    EXPECT_EQ(r.storeFirst, c.expect.storeFirst) << c.what;
    EXPECT_EQ(r.storeLast, c.expect.storeLast) << c.what;
  }
}

TEST(NGDownloadRange, RecordsPastTheTableStartTheStoreBehindItsLastBlock) {
  // A table of 2 blocks for a log of 1000 records: records 600 on lie in the
  // blocks the table does not list, which follow the end of block 1.
  CompressionBlockTable two;
  two.Assign({{0x3300, 1000}, {0x3300 + 1000, 900}});
  NGRange r;
  // Records 600 onwards lie past block 1. The fetch therefore starts at block 1's end,
  // 0x3300+1900, and stored records count from 512.
  ASSERT_TRUE(NGNarrowRange(3, 1000, 0x3300, 0x3300 + 3000, two, 600, 999, &r));
  EXPECT_EQ(r.startAddress, 0x3300u + 1900);
  EXPECT_EQ(r.storeFirst, 512u);  // block 2's first record, not 256 * 600/256 = 512 by luck
  ASSERT_TRUE(NGNarrowRange(3, 2000, 0x3300, 0x3300 + 6000, two, 1500, 1999, &r));
  EXPECT_EQ(r.startAddress, 0x3300u + 1900);
  EXPECT_EQ(r.storeFirst, 512u);  // 256 * min(A = 5, k = 2)
  // With only two blocks listed, the range still runs to the log's own end address and last
  // record.
  EXPECT_EQ(r.endAddress, 0x3300u + 6000);
  EXPECT_EQ(r.storeLast, 1999u);
}

TEST(NGDownloadRange, TransferBytes) {
  // Compressed: the bytes between the addresses, across the wrap.
  EXPECT_EQ(NGTransferBytes(3, NGWholeRange(50, 0x3DC00, 0x3400)), 385u);
  EXPECT_EQ(NGTransferBytes(4, NGWholeRange(50, 0x3400, 0x3400)), 0u) << "S = E describes no compressed log";
  // Uncompressed: the records times their length.
  EXPECT_EQ(NGTransferBytes(0, NGWholeRange(40, 0x3300, 0x3300 + 239)), 240u);
  EXPECT_EQ(NGTransferBytes(1, NGWholeRange(40, 0x3300, 0x3300 + 399)), 400u);
}

TEST(NGMemoryFigures, EstimatesAndCorruptAddresses) {
  struct Case {
    const char* what;
    uint8_t mode;
    uint32_t n, s, e;
    int freeMem, freePercent;
  } cases[] = {
      {"mode 3, assumed ratio", 3, 500, 0x3300, 0x3300 + 1199, 98750, 100 - 500 * 100 / 100000},
      // Below 1001 records the estimate does not use the addresses.
      {"mode 3, assumed ratio, addresses unused", 3, 500, 0, 0, 98750, 100},
      {"mode 3, 1000 records still assumed", 3, 1000, 0, 0, 97500, 99},
      {"mode 3, ratio reached at 1001 records", 3, 1001, 0x3300, 0x3300 + 6005, 38999, 98},
      {"mode 0", 0, 10000, 0x3300, 0x3300 + 59999, 30000, 75},
      {"mode 1", 1, 5000, 0x3300, 0x3300 + 49999, 20000, 80},
      {"mode 0, more records than the area holds", 0, 40001, 0x3300, 0x3300 + 59999, 0, 0},
      {"mode 4, ratio reached", 4, 2000, 0x3300, 0x3300 + 5999, (12000 / 6000) * (240000 - 6000) / 6, 98},
      {"mode 3, the whole area in use", 3, 2000, 0x3301, 0x3300, 0, 0},
      {"mode 3, S past the area (U wraps to 0)", 3, 2000, 0x3300 + 240001, 0x3300, 0, 0},
      {"mode 3, size past the area (S = E)", 3, 2000, 0x3400, 0x3400, 0, 0},
      {"mode 4, corrupt addresses below the area", 4, 5000, 0, 0, 0, 0},
  };
  // Spans that cover or pass the whole area, and addresses outside it, give 0 for both figures.
  for (const Case& c : cases) {
    EXPECT_EQ(NGLevelFreeMem(c.mode, c.n, c.s, c.e), c.freeMem) << c.what;
    EXPECT_EQ(NGLevelFreeMemPercent(c.mode, c.n, c.s, c.e), c.freePercent) << c.what;
  }
  // Used bytes are records times record length: 10 in mode 1 and 6 in mode 3.
  EXPECT_EQ(NGLevelUsedMemInBytes(1, 7), 70);
  EXPECT_EQ(NGLevelUsedMemInBytes(3, 7), 42);
}

}  // namespace
