// TQ_NG logs: transfer, time stamps, compression table, conversion from the
// device, from memory images and from handheld-unit stores.
#include <gtest/gtest.h>

#include <wx/string.h>

#include <cstring>

#include "datafiles/hex_file_handler.h"
#include "logger/Float24.h"
#include "logger/WQ_func.h"
#include "logger/mmf_handler.h"
#include "logger/models/newgen/TQ_NG.h"
#include "logger/models/common/ModelVariant.h"
#include "support/LogCompressor.h"
#include "support/TempDir.h"
#include "NGTestKit.h"

namespace {

using TQNGLog = NGModelTest<TQ_NG>;
// Start time of every header in this file, in seconds. Each expected stamp below is an offset from
// it.
constexpr uint32_t T = 1700000000;

// A sample's time stamp as whole seconds plus milliseconds. It compares field by field, so a whole
// run's stamps can be checked with one EXPECT_EQ and printed on failure by the operator below.
struct Stamp {
  uint32_t sec;
  uint32_t ms;
  bool operator==(const Stamp& o) const { return sec == o.sec && ms == o.ms; }
};
std::ostream& operator<<(std::ostream& os, const Stamp& s) { return os << s.sec << "." << s.ms; }

// Pulls only the timing out of converted samples, so a test can check the time stamps apart from
// the values.
std::vector<Stamp> Stamps(const std::vector<LoggerLog>& samples) {
  std::vector<Stamp> out;
  for (const LoggerLog& s : samples) out.push_back({s.TimeStamp, s.ms});
  return out;
}

// A level log of n records with distinct values; the values as the logger
// would report them.
struct LevelLog {
  // The encoded records as written to device memory, 6 bytes each: the temperature's 3-byte float,
  // then the level's.
  std::vector<uint8_t> records;
  // Decoded back from the encoded bytes rather than taken from the inputs. The 24-bit rounding
  // then matches what conversion yields, so values can be compared with exact equality.
  std::vector<float> levels;
  std::vector<float> temps;
};

// Example of the level formula: record 1 gives 7919/100 - 50 = 29.19, record 2 gives 108.38, and
// record 3 gives (23757 mod 20011)/100 - 50 = -12.54. The values swing across about -50 to 150 in
// jumps of changing size.
LevelLog MakeRecords(uint32_t n) {
  LevelLog log;
  std::vector<std::pair<float, float>> values;
  for (uint32_t i = 0; i < n; ++i) {
    // Jumps of several sizes, so compressed values take 1 to 4 bytes and are
    // cut by the 256-byte reads.
    const float level = float((i * 7919u) % 20011u) / 100.0f - 50.0f;
    // The temperature cycles through 13 steps of 0.125 from 10.0. For example, record 14 gives
    // 10.125.
    const float temp = 10.0f + float(i % 13) * 0.125f;
    values.push_back({temp, level});
  }
  // The pairs are given temperature first, matching the byte order read back below.
  log.records = ngimage::LevelRecords(values);
  for (uint32_t i = 0; i < n; ++i) {
    log.temps.push_back(Float24_F24ToReal(&log.records[6 * i]));
    log.levels.push_back(Float24_F24ToReal(&log.records[6 * i + 3]));
  }
  return log;
}

// Checks channel 0 against the level and channel 1 against the temperature. The first argument is
// the log index of samples[0], so a narrowed range is compared against the right records.
void ExpectValues(const std::vector<LoggerLog>& samples, const LevelLog& log, uint32_t first) {
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i].NumChannel, 2);
    ASSERT_EQ(samples[i].Value[0], log.levels[first + i]) << "record " << first + i;
    ASSERT_EQ(samples[i].Value[1], log.temps[first + i]) << "record " << first + i;
  }
}

// GetHexLog of a slot in a memory image holding the given bytes; -1 when the
// image cannot be opened.
int SplitImage(TQ_NG& model, const std::string& bytes, int slot) {
  // GetHexLog reads through an opened hex_file_handler, so the bytes go to a temporary file first.
  // A failed write or open returns -1 before the model is called.
  TempDir dir;
  const std::string path = dir.File("split.bin");
  if (!WriteFileBytes(path, bytes)) return -1;
  hex_file_handler image;
  if (image.OpenhexFile(wxString::FromUTF8(path.c_str())) != 0) return -1;
  const int rc = model.GetHexLog(slot, image);
  image.ClosehexFile();
  return rc;
}

// Trace: the data runs from 0x3DC00 and wraps at the area end 0x3DC80. The first read takes the
// 0x80 = 128 bytes up to the end. The transfer then restarts at 0x3300 and reads 256 bytes up to
// 0x3400, and a last read takes the single byte at the inclusive end address 0x3400.
TEST_F(TQNGLog, WrappingCompressedTransferReadsToTheAreaEndFirst) {
  Slot(0, NGBlock().Mode(3).Rate(100).Count(50).Addresses(0x3DC00, 0x3400).StartTime(T));
  ngimage::PutCompTable(link.memory, {}, 0);
  // The header is loaded before Start so that its own device reads are cleared, and only the
  // transfer's calls are checked.
  ASSERT_EQ(logger.LoadDataHeader(0), 0);
  Start();
  int steps = 0;
  EXPECT_EQ(Download(logger, &steps), 0);
  // Three steps for three reads: StartLoadDataLog plus two ContinueLoadDataLog calls that each
  // returned 10 until the last.
  EXPECT_EQ(steps, 3);
  const std::vector<MemCall> calls = MemCalls(link);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].address, 0x3DC00u);
  EXPECT_EQ(calls[0].count, 128u);
  EXPECT_EQ(calls[1].address, 0x3300u);
  EXPECT_EQ(calls[1].count, 256u);
  EXPECT_EQ(calls[2].address, 0x3400u);
  EXPECT_EQ(calls[2].count, 1u);
  // One wait of 1 is recorded for each read of the transfer.
  EXPECT_EQ(sleeps.Waits(), (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(TQNGLog, TimeStampsOfFixedAndScheduleLogs) {
  struct Case {
    const char* what;
    uint8_t mode;
    uint32_t rate;
    std::vector<std::pair<uint32_t, uint32_t>> schedule;
    std::vector<Stamp> expected;
  } cases[] = {
      {"fixed 60 s", 0, 6000, {}, {{T, 0}, {T + 60, 0}, {T + 120, 0}}},
      {"fixed, rate 10 steps 125 ms",
       3,
       10,
       {},
       {{T, 0}, {T, 125}, {T, 250}, {T, 375}, {T, 500}, {T, 625}, {T, 750}, {T, 875}, {T + 1, 0}}},
      {"fixed, rate 13 still steps 125 ms", 0, 13, {}, {{T, 0}, {T, 125}, {T, 250}}},
      {"fixed, rate 14 steps 140 ms", 0, 14, {}, {{T, 0}, {T, 140}, {T, 280}}},
      {"schedule with a pause",
       2,
       0,
       {{100, 3}, {0xFFFFFFFF, 10}, {200, 100}},
       {{T, 0}, {T + 1, 0}, {T + 2, 0}, {T + 3, 0}, {T + 13, 0}, {T + 15, 0}, {T + 17, 0}}},
      // The entry entered at the pause's end runs its whole 4 s: its first
      // record falls on the pause's end and uses none of that time.
      {"entry after a pause runs its whole duration",
       2,
       0,
       {{100, 2}, {0xFFFFFFFF, 5}, {200, 4}, {100, 100}},
       {{T, 0}, {T + 1, 0}, {T + 2, 0}, {T + 7, 0}, {T + 9, 0}, {T + 11, 0}, {T + 12, 0}, {T + 13, 0}}},
  };
  // The link memory and logger are shared across cases. Each case overwrites slot 4, rewrites the
  // data and table, and reloads the header, so no earlier case's range survives.
  for (const Case& c : cases) {
    const uint32_t n = uint32_t(c.expected.size());
    const LevelLog log = MakeRecords(n);
    std::vector<uint8_t> data = log.records;
    // Only the mode-3 case stores compressed data. The other modes hold the raw 6-byte records.
    if (c.mode == 3) data = LogCompressor::CompressRecords(log.records);
    // PutData returns the address used as the header's end, so the span matches the bytes actually
    // written.
    const uint32_t end = ngimage::PutData(link.memory, 0x3300, data);
    Slot(4, NGBlock().Mode(c.mode).Rate(c.rate).Count(n).Addresses(0x3300, end).StartTime(T).Schedule(c.schedule));
    ngimage::PutCompTable(link.memory, {}, 0);
    ASSERT_EQ(logger.LoadDataHeader(4), 0) << c.what;
    ASSERT_EQ(Download(logger), 0) << c.what;
    const std::vector<LoggerLog> samples = ConvertAll(logger);
    // Traces: rate 6000 gives 60 s steps and rate 14 gives 140 ms steps, while rates 10 and 13
    // both give 125 ms steps. In the first schedule, three 1 s steps give T..T+3, the 10 s pause
    // moves the next record to T+13, and the rate-200 entry then steps 2 s to T+15 and T+17.
    EXPECT_EQ(Stamps(samples), c.expected) << c.what;
    ExpectValues(samples, log, 0);
  }
}

TEST_F(TQNGLog, EventRecordsCarryTheirTiming) {
  // The first number of each pair counts steps of the header's rate after the previous record. At
  // rate 50 (500 ms) the steps 0, 3 and 1 give T, T+1.5 and T+2.0.
  const std::vector<uint8_t> data = ngimage::EventRecords({{0, 1.0f}, {3, 2.0f}, {1, 3.0f}});
  const uint32_t end = ngimage::PutData(link.memory, 0x3DC7A, data);
  Slot(1, NGBlock().Mode(1).Rate(50).Count(3).Addresses(0x3DC7A, end).StartTime(T));
  ASSERT_EQ(logger.LoadDataHeader(1), 0);
  ASSERT_EQ(Download(logger), 0);
  const std::vector<LoggerLog> samples = ConvertAll(logger);
  EXPECT_EQ(Stamps(samples), (std::vector<Stamp>{{T, 0}, {T + 1, 500}, {T + 2, 0}}));
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[2].Value[0], 3.0f);
  // LogIDFromTS answers -1 for this event log even for a stamp that a record carries.
  EXPECT_EQ(logger.LogIDFromTS(T, 0), -1) << "an event log has no time-stamp table";
}

TEST_F(TQNGLog, RangesThatAreRefused) {
  const LevelLog log = MakeRecords(20);
  const uint32_t end = ngimage::PutData(link.memory, 0x3300, log.records);
  Slot(0, NGBlock().Mode(0).Rate(100).Count(20).Addresses(0x3300, end).StartTime(T));
  ASSERT_EQ(logger.LoadDataHeader(0), 0);
  // A range ending at index 20 is refused (result 0), since the last of 20 records is index 19. An
  // end before the start is also refused.
  EXPECT_EQ(logger.SetupDLParam(0, 20), 0);
  EXPECT_EQ(logger.SetupDLParam(5, 4), 0);
  // Refused ranges leave the whole log selected.
  EXPECT_EQ(logger.NumDL_Log(), 20);
  // Indices are inclusive: 5..9 selects five records.
  ASSERT_EQ(logger.SetupDLParam(5, 9), 1);
  Start();
  ASSERT_EQ(Download(logger), 0);
  // Record 5 starts 5 × 6 = 30 bytes into the data, and the five records' 30 bytes fit one read.
  EXPECT_EQ(ReadAddresses(link), std::vector<uint32_t>{0x3300 + 30});
  const std::vector<LoggerLog> samples = ConvertAll(logger);
  ASSERT_EQ(samples.size(), 5u);
  ExpectValues(samples, log, 5);
  // At rate 100 (1 s per record), record 5 is stamped T+5.
  EXPECT_EQ(samples[0].TimeStamp, T + 5);
  // The answer is the index in the whole log, 7, and not the position in the narrowed range, which
  // would be 2.
  EXPECT_EQ(logger.LogIDFromTS(T + 7, 0), 7);
  // Past the range: refused, sample zeroed.
  LoggerLog extra;
  // Reading past the range's last sample returns -420 and zeroes the passed item rather than
  // leaving it as it was.
  EXPECT_EQ(logger.NextConv_log_item(extra), -420);
  EXPECT_EQ(extra.TimeStamp, 0u);
  EXPECT_EQ(extra.Value[0], 0.0f);
}

// A compressed log of 700 records that wraps at the end of the data area,
// with its table of three blocks.
class CompressedLog : public TQNGLog {
 protected:
  // kN records, split by the compressor into the three blocks that WholeDownloadGivesEveryRecord
  // asserts.
  static constexpr uint32_t kN = 700;
  LevelLog log = MakeRecords(kN);
  // Byte length of each compressed block, in log order, as CompressRecords reports them. These
  // become the table's lengths.
  std::vector<uint32_t> blocks;
  std::vector<uint8_t> packed;
  // 1000 bytes before the area end, so the compressed data crosses 0x3DC80 and continues from
  // 0x3300.
  uint32_t start = 0x3DC80 - 1000;
  uint32_t end = 0;

  // The data, header and table are written before any test loads the header. The table goes in
  // last, with the default count word that PutCompTable chooses when none is given.
  void SetUp() override {
    packed = LogCompressor::CompressRecords(log.records, 2, 3, &blocks);
    end = ngimage::PutData(link.memory, start, packed);
    // Mode 4 with a single schedule entry of rate 100 lasting far past the log, so record i is
    // stamped T+i.
    Slot(6, NGBlock().Mode(4).Rate(100).Count(kN).Addresses(start, end).StartTime(T).Schedule({{100, 100000}}));
    ngimage::PutCompTable(link.memory, blocks);
  }
  // Sums the lengths of the blocks before block i and folds the result back by the area size
  // 240000 (0x3DC80 - 0x3300) when it passes the end. For example, if block 0 is longer than 1000
  // bytes, block 1 starts at start + blocks[0] - 240000.
  uint32_t BlockStart(int i) const {
    uint32_t a = start;
    for (int k = 0; k < i; ++k) a += blocks[k];
    return a >= 0x3DC80 ? a - 240000 : a;
  }
};

TEST_F(CompressedLog, WholeDownloadGivesEveryRecord) {
  ASSERT_EQ(logger.LoadDataHeader(6), 0);
  // The table is loaded with the header, not with the transfer.
  ASSERT_EQ(logger.CompTable().Count(), 3u);
  ASSERT_EQ(Download(logger), 0);
  ASSERT_EQ(logger.NumDL_Log(), int(kN));
  const std::vector<LoggerLog> samples = ConvertAll(logger);
  ExpectValues(samples, log, 0);
  // The last record's stamp confirms that the 1 s steps ran unbroken across the wrap.
  EXPECT_EQ(samples[699].TimeStamp, T + 699);
}

// Records 300..520 are 221 samples. The reads begin at block 1's start and total exactly blocks 1
// and 2, so block 0 is skipped and no byte is read twice.
TEST_F(CompressedLog, NarrowedDownloadReadsOnlyTheBlocksNeeded) {
  ASSERT_EQ(logger.LoadDataHeader(6), 0);
  ASSERT_EQ(logger.SetupDLParam(300, 520), 1);
  Start();
  ASSERT_EQ(Download(logger), 0);
  const std::vector<MemCall> calls = MemCalls(link);
  uint32_t total = 0;
  for (const MemCall& c : calls) total += c.count;
  EXPECT_EQ(calls.front().address, BlockStart(1));
  EXPECT_EQ(total, blocks[1] + blocks[2]);
  ASSERT_EQ(logger.NumDL_Log(), 221);
  ExpectValues(ConvertAll(logger), log, 300);
}

TEST_F(CompressedLog, ImplausibleTablesAreDiscardedAndTheWholeLogIsRead) {
  struct Case {
    const char* what;
    std::vector<uint32_t> lengths;
    int countWord;
  } cases[] = {
      {"count 5000", {}, 5000},
      {"no table", {}, 0},
      {"more blocks than the records fill", {10, 10, 10, 10}, -1},
      // The logger keeps the table of the compressed log it wrote last; a
      // table whose lengths miss this log's bytes is another log's.
      {"fewer blocks than the log has filled", {blocks[0]}, -1},
      {"as many blocks, one length off", {blocks[0], blocks[1], blocks[2] + 1}, -1},
  };
  for (const Case& c : cases) {
    // Each case replaces only the table, keeping the data and header from SetUp. A count word of
    // -1 leaves the word to PutCompTable, as in SetUp.
    ngimage::PutCompTable(link.memory, c.lengths, c.countWord);
    ASSERT_EQ(logger.LoadDataHeader(6), 0) << c.what;
    // The table is discarded in every case, so the narrowed download below must start at the log's
    // first byte.
    EXPECT_TRUE(logger.CompTable().Empty()) << c.what;
    ASSERT_EQ(logger.SetupDLParam(300, 520), 1);
    Start();
    ASSERT_EQ(Download(logger), 0);
    // Without a table, reaching record 300 needs everything from the start, yet the range still
    // holds only 221 records.
    EXPECT_EQ(ReadAddresses(link).front(), start) << c.what;
    ASSERT_EQ(logger.NumDL_Log(), 221);
    ExpectValues(ConvertAll(logger), log, 300);
  }
}

TEST_F(TQNGLog, SamplesCarryTheRecordsTwoChannelsWhateverTheCurrentSettingsHold) {
  const LevelLog log = MakeRecords(5);
  const uint32_t end = ngimage::PutData(link.memory, 0x3300, log.records);
  // Each value takes its own channel's places: 2 for a level in cm, 3 for the temperature.
  Slot(0, NGBlock().Mode(0).Rate(100).Count(5).Addresses(0x3300, end).StartTime(T).LevelChannel("Level", "cm"));
  // Each pass reloads the header and downloads again. The channel count in CurrentSettings is
  // changed only after the download and before conversion.
  for (int channels : {1, 3}) {
    ASSERT_EQ(logger.LoadDataHeader(0), 0);
    ASSERT_EQ(Download(logger), 0);
    logger.CurrentSettings.SetSettingsCh(channels);
    const std::vector<LoggerLog> samples = ConvertAll(logger);
    ASSERT_EQ(samples.size(), 5u) << channels;
    ExpectValues(samples, log, 0);
    for (const LoggerLog& sample : samples) {
      EXPECT_EQ(sample.Dp[0], 2);
      EXPECT_EQ(sample.Dp[1], 3);
    }
  }
}

TEST_F(TQNGLog, CompressedCountIsCutToTheRecordsTheExpandedBytesHold) {
  // The header claims 100 records; the data between its addresses expands
  // into 40.
  const LevelLog log = MakeRecords(40);
  const std::vector<uint8_t> packed = LogCompressor::CompressRecords(log.records);
  const uint32_t end = ngimage::PutData(link.memory, 0x3300, packed);
  ngimage::PutCompTable(link.memory, {}, 0);
  Slot(1, NGBlock().Mode(3).Rate(100).Count(100).Addresses(0x3300, end).StartTime(T));
  ASSERT_EQ(logger.LoadDataHeader(1), 0);
  ASSERT_EQ(Download(logger), 0);
  // The count in the range is taken from the expanded bytes (40), not from the header (100).
  ASSERT_EQ(logger.NumDL_Log(), 40);
  ExpectValues(ConvertAll(logger), log, 0);
  LoggerLog extra;
  EXPECT_EQ(logger.NextConv_log_item(extra), -420) << "nothing read past the expanded records";

  // The same cut applies when the log is loaded from a memory image of the link's memory.
  // GetHexLog returns 1 here.
  ASSERT_EQ(SplitImage(logger, MemoryImage(link), 1), 1);
  ASSERT_EQ(logger.NumDL_Log(), 40);
  ExpectValues(ConvertAll(logger), log, 0);
}

TEST_F(TQNGLog, TableWhoseLengthsPassTheDataAreaIsDiscarded) {
  // 94 × 256 = 24064 records, matching the 94-length table.
  const uint32_t n = 94 * 256;
  // Lengths summing to 240000 fill the area exactly; one byte more cannot be,
  // even for a header whose start and end coincide, which reads as the whole
  // area and one byte.
  for (uint32_t last : {1920u, 1921u}) {
    // With 1920 the lengths sum to 93 × 2560 + 1920 = 240000, a span that reaches 0x3DC7F, the
    // area's last byte. With 1921 the sum is 240001, and the header's end equals its start.
    const uint32_t end = last == 1920 ? 0x3DC7F : 0x3300;
    Slot(2, NGBlock().Mode(4).Rate(100).Count(n).Addresses(0x3300, end).StartTime(T));
    std::vector<uint32_t> lengths(93, 2560);
    lengths.push_back(last);
    ngimage::PutCompTable(link.memory, lengths);
    ASSERT_EQ(logger.LoadDataHeader(2), 0);
    // The table is kept with all 94 entries when the sum is 240000, and emptied at 240001.
    EXPECT_EQ(logger.CompTable().Count(), last == 1920 ? 94u : 0u) << "sum " << 238080 + last;
  }
}

TEST_F(TQNGLog, TableWhoseReadFailsMidwayIsDiscarded) {
  // 51200 records over a 120000-byte span, with a 200-entry table of 600-byte lengths summing to
  // that span.
  const uint32_t n = 200 * 256;
  Slot(2, NGBlock().Mode(3).Rate(100).Count(n).Addresses(0x3300, 0x3300 + 119999).StartTime(T));
  ngimage::PutCompTable(link.memory, std::vector<uint32_t>(200, 600));
  // Three scripted replies let the first three table reads succeed. The fourth read then fails
  // with -210.
  link.Script({});
  link.Script({});
  link.Script({});
  link.Fail(-210);
  EXPECT_EQ(logger.LoadDataHeader(2), 0) << "the table's result is not the header's";
  EXPECT_TRUE(logger.CompTable().Empty());
  // Four reads in total: the failure ends the table read with no retry and no further call.
  EXPECT_EQ(link.Letters(), "cccc");
}

TEST_F(CompressedLog, ImageAndStoreGiveTheSameSamples) {
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WriteFileBytes(path, MemoryImage(link)));
  hex_file_handler image;
  ASSERT_EQ(image.OpenhexFile(wxString::FromUTF8(path.c_str())), 0);
  // GetHexLog answers 1 on success for a memory image, where GetWQDRLog below answers the byte
  // count of the data.
  ASSERT_EQ(logger.GetHexLog(6, image), 1);
  ASSERT_EQ(logger.NumDL_Log(), int(kN));
  ExpectValues(ConvertAll(logger), log, 0);
  image.ClosehexFile();

  // The handheld unit stores the log unwrapped behind the two blocks.
  MMF_Handler store;
  ASSERT_EQ(store.CreateMMF(), 0);
  // Slot 6's settings block, 480 bytes at 816 × 6. The store holds it at 0 and again at 1504, and
  // the compressed log follows from 1984.
  std::vector<uint8_t> block(link.memory.begin() + 816 * 6, link.memory.begin() + 816 * 6 + 480);
  store.MMF_Write(0, block.data(), 480);
  store.MMF_Write(1504, block.data(), 480);
  store.MMF_Write(1984, packed.data(), uint32_t(packed.size()));
  TQ_NG other(nullptr, &link, &address, 1);
  // The second argument is where the store's data ends. The result is the log's byte count, and
  // the data is read unwrapped from 1984.
  EXPECT_EQ(other.GetWQDRLog(store, 1984 + uint32_t(packed.size())), int(packed.size()));
  ASSERT_EQ(other.NumDL_Log(), int(kN));
  ExpectValues(ConvertAll(other), log, 0);
}

TEST_F(TQNGLog, CorruptHeaders) {
  struct Case {
    const char* what;
    uint8_t mode;
    uint32_t n, s, e;
    int startRc;      // StartLoadDataLog
    int numDL;        // records in the range after the download
    uint32_t reads;   // device reads of the transfer
    int hexLog;       // GetHexLog
  } cases[] = {
      {"n above the table limit", 0, 120001, 0x3300, 0x3DC7F, -420, 0, 0, 0},
      {"start below the area", 0, 10, 0x1000, 0x3300 + 59, -420, 0, 0, 0},
      {"end past the area", 0, 10, 0x3300, 0x3DC80, -420, 0, 0, 0},
      {"mode 7", 7, 10, 0x3300, 0x3300 + 59, -420, 0, 0, 0},
      {"more records than the span holds", 2, 100, 0x3300, 0x3300 + 59, 0, 10, 1, 1},
      {"empty", 0, 0, 0x3300, 0x3300, 0, 0, 0, 1},
  };
  const LevelLog log = MakeRecords(10);
  ngimage::PutData(link.memory, 0x3300, log.records);
  TempDir dir;
  for (const Case& c : cases) {
    // Every case rewrites slot 3 over the same 10 raw records at 0x3300. The long schedule keeps
    // mode 2 stepping 1 s.
    Slot(3, NGBlock().Mode(c.mode).Rate(100).Count(c.n).Addresses(c.s, c.e).StartTime(T).Schedule({{100, 10000}}));
    ASSERT_EQ(logger.LoadDataHeader(3), 0) << c.what;
    // RunTransfer clears the link first, so the read count covers the transfer only, not the
    // header load above.
    const TransferOutcome t = RunTransfer(logger, link);
    EXPECT_EQ(t.startRc, c.startRc) << c.what;
    EXPECT_EQ(t.reads, c.reads) << c.what;
    EXPECT_EQ(t.records, c.numDL) << c.what;
    // Only cases that keep records are checked against the log. Every such case starts at record
    // 0.
    if (c.numDL > 0) ExpectValues(ConvertAll(logger), log, 0);

    const std::string path = dir.File("corrupt.bin");
    ASSERT_TRUE(WriteFileBytes(path, MemoryImage(link)));
    hex_file_handler image;
    ASSERT_EQ(image.OpenhexFile(wxString::FromUTF8(path.c_str())), 0);
    // Refused headers give 0 from GetHexLog, and the empty header gives 1 with no records. The
    // 100-record case is cut to the 10 records its 60-byte span holds.
    EXPECT_EQ(logger.GetHexLog(3, image), c.hexLog) << c.what;
    EXPECT_EQ(logger.NumDL_Log(), c.numDL) << c.what;
  }
  // Slots run 0..15. Asking for slot 16 fails with -210.
  EXPECT_EQ(logger.LoadDataHeader(16), -210);
}

TEST_F(TQNGLog, TruncatedImageKeepsTheCompleteRecords) {
  const LevelLog log = MakeRecords(100);
  const uint32_t end = ngimage::PutData(link.memory, 0x3300, log.records);
  Slot(0, NGBlock().Mode(0).Rate(100).Count(100).Addresses(0x3300, end).StartTime(T));
  // The image is cut 4 bytes into record 41 (0x3300 + 6 × 40 + 4). The partial record is dropped
  // and the 40 whole ones are kept.
  EXPECT_EQ(SplitImage(logger, MemoryImage(link).substr(0, 0x3300 + 6 * 40 + 4), 0), 1);
  ASSERT_EQ(logger.NumDL_Log(), 40);
  ExpectValues(ConvertAll(logger), log, 0);
}

TEST_F(TQNGLog, StoresTooShortOrTooLong) {
  MMF_Handler store;
  ASSERT_EQ(store.CreateMMF(), 0);
  // A store shorter than the 1984 bytes in front of the log data is refused with -700. So is a
  // length of 500.
  EXPECT_EQ(logger.GetWQDRLog(store, 500), -700);
  EXPECT_EQ(logger.GetWQDRLog(store, 1983), -700);
  // An end past the store's size gives -420 instead.
  EXPECT_EQ(logger.GetWQDRLog(store, store.Size() + 1), -420);
}

TEST_F(TQNGLog, GetHexLogOutsideTheDataAreaLoadsNoData) {
  Slot(0, NGBlock().Mode(0).Rate(100).Count(10).Addresses(0x1000, 0x1000 + 59));
  TempDir dir;
  const std::string path = dir.File("image.bin");
  ASSERT_TRUE(WriteFileBytes(path, MemoryImage(link)));
  hex_file_handler image;
  ASSERT_EQ(image.OpenhexFile(wxString::FromUTF8(path.c_str())), 0);
  // A header outside the data area gives 0, yet the settings and header are still read from the
  // image.
  EXPECT_EQ(logger.GetHexLog(0, image), 0);
  EXPECT_EQ(logger.DataHeader.StartAddress, 0x1000u) << "settings and header are loaded";
  // Slot 16 also gives 0, with no failure code.
  EXPECT_EQ(logger.GetHexLog(16, image), 0);
}

TEST_F(TQNGLog, MemoryDumpCoversTheWholeRange) {
  // A pattern that changes with both the low and high address bits, so a block read from the wrong
  // offset would not match.
  for (uint32_t i = 0; i < 0x40000; ++i) link.memory[i] = uint8_t(i * 31 + (i >> 9));
  std::vector<uint8_t> dump;
  uint8_t block[256];
  // StartMemDump returns the first 256-byte block. Each ContinueMemDump call returns another
  // block, with 10 while more follow.
  ASSERT_EQ(logger.StartMemDump(block), 10);
  dump.insert(dump.end(), block, block + 256);
  int tens = 0, rc = 10;
  while ((rc = logger.ContinueMemDump(block)) == 10) {
    dump.insert(dump.end(), block, block + 256);
    ++tens;
  }
  ASSERT_EQ(rc, 0);
  dump.insert(dump.end(), block, block + 256);
  // 0x40000 bytes = 1024 blocks: one from the start call, 1022 answered with 10, and the last
  // answered with 0.
  EXPECT_EQ(tens, 1022);
  EXPECT_EQ(dump.size(), 0x40000u);
  EXPECT_TRUE(std::equal(dump.begin(), dump.end(), link.memory.begin()));
  for (const MemCall& c : MemCalls(link)) ASSERT_EQ(c.count, 256u);
  EXPECT_TRUE(sleeps.Waits().empty()) << "a dump step is one read without a pause";
}

TEST_F(TQNGLog, UnitsPlacesAndParameters) {
  struct Case {
    const char* model;
    const char* unit;
    uint8_t dp;
  } cases[] = {{"Z5", "m", 4}, {"Z5", "mm", 4}, {"Z5", "cm", 2}, {"Z100", "m", 3}, {"Z20", "ft", 4},
               {"Z200", "cm", 1}, {"Z5", "xyz", 3}};
  // Places come from the model and unit together: "cm" gives 2 on Z5, Z200 "cm" gives 1, and an
  // unknown unit gives 3. Channel 1 always gets 3.
  for (const Case& c : cases) {
    LoggerSettings s;
    std::memcpy(s.ModelNum, c.model, std::strlen(c.model));
    std::snprintf(s.Channels[0].Unit, sizeof s.Channels[0].Unit, "%s", c.unit);
    logger.SetChDp(s);
    EXPECT_EQ(s.Channels[0].Dp, c.dp) << c.model << " " << c.unit;
    EXPECT_EQ(s.Channels[1].Dp, 3);
  }
  // The diagnostic program's variant has no level preset: a unit outside the
  // list keeps the places the channel had.
  for (bool diagnostic : {false, true}) {
    // ModelVariant holds global state, so the test resets it to false below for the tests that
    // follow.
    ModelVariant::SetDiagnostic(diagnostic);
    LoggerSettings s;
    std::snprintf(s.Channels[0].Unit, sizeof s.Channels[0].Unit, "%s", "xyz");
    s.Channels[0].Dp = 6;
    logger.SetChDp(s);
    EXPECT_EQ(s.Channels[0].Dp, diagnostic ? 6 : 3);
  }
  // Restores the default variant for later tests.
  ModelVariant::SetDiagnostic(false);

  // The offset's range follows its unit: both bounds are accepted, with the
  // level's places and the bounds as maximum and minimum; a step past either
  // is refused and leaves the value.
  struct Range {
    const char* unit;
    float min, max, step;
    uint8_t dp;
  } ranges[] = {{"m", -300.0f, 5000.0f, 0.5f, 4},
                {"mm", -300.0f, 5000.0f, 0.5f, 4},
                {"cm", -30000.0f, 500000.0f, 1.0f, 2},
                {"ft", -1000.0f, 16400.0f, 1.0f, 4}};
  for (const Range& r : ranges) {
    // Each bound is tried, then one step beyond it. A refused value must leave the offset as it
    // was before the call.
    for (float v : {r.min, r.max, r.min - r.step, r.max + r.step}) {
      // The settings are reloaded with a 0.01 offset before each try, so no earlier accepted value
      // carries over.
      logger.GetSettings(NGBlock().Model("Z5").LevelChannel("Level", r.unit).Offset(0.01f).Bytes().data());
      const ChParam before = logger.CurrentSettings.Channels[0].Params[0];
      const bool inside = v >= r.min && v <= r.max;
      EXPECT_EQ(logger.SetChParam(0, 0, v), inside ? 1 : 0) << r.unit << " " << v;
      const ChParam& p = logger.CurrentSettings.Channels[0].Params[0];
      if (!inside) {
        EXPECT_EQ(p.Value, before.Value) << r.unit << " " << v;
        continue;
      }
      EXPECT_EQ(p.Value, v);
      EXPECT_EQ(p.Max, r.max) << r.unit;
      EXPECT_EQ(p.Min, r.min) << r.unit;
      EXPECT_EQ(p.Dp, r.dp) << r.unit;
    }
  }

  logger.GetSettings(NGBlock().Model("Z5").LevelChannel("Level", "m").Offset(2.0f).Bytes().data());
  // 6000 lies past the m maximum of 5000 and is refused. 12.5 is accepted and becomes the offset
  // the steps below convert.
  EXPECT_EQ(logger.SetChParam(0, 0, 6000.0f), 0);
  EXPECT_EQ(logger.SetChParam(0, 0, 12.5f), 1);
  EXPECT_EQ(logger.SetChParam(0, 1, 1.0f), 0) << "no second parameter";
  EXPECT_EQ(logger.SetChParam(1, 0, 1.0f), 0) << "the temperature channel has none";
  // A level unit converts the offset and gives it 2 places; a pressure unit
  // sets it to 0 with 0 places.
  struct Step {
    bool set;
    float value;
    const char* unit;
    float expected;
    uint8_t dp;
  } steps[] = {
      {false, 0.0f, "ft", 12.5f / 0.3048f, 2}, {false, 0.0f, "bar", 0.0f, 0}, {false, 0.0f, "m", 0.0f, 2},
      {true, 3.0f, "kPa", 0.0f, 0},            {true, 3.0f, "psi", 0.0f, 0},
  };
  // A reference, so each check below reads the offset as ChUnitConversion left it.
  const ChParam& offset = logger.CurrentSettings.Channels[0].Params[0];
  for (const Step& st : steps) {
    if (st.set) {
      ASSERT_EQ(logger.SetChParam(0, 0, st.value), 1) << st.unit;
    }
    // Trace: 12.5 m becomes 12.5 / 0.3048 ≈ 41.01 ft with 2 places. "bar" then sets 0 with 0
    // places, and "m" converts that 0 back, giving 2 places. Each explicit set before kPa and psi
    // is overwritten with 0.
    EXPECT_EQ(logger.ChUnitConversion(0, st.unit), 0);
    EXPECT_NEAR(offset.Value, st.expected, 1e-3) << st.unit;
    EXPECT_STREQ(offset.Unit, st.unit);
    EXPECT_EQ(offset.Dp, st.dp) << st.unit;
  }
  // The conversion result stays 0 for an unknown, over-long unit name. Only the stored text is
  // cut.
  EXPECT_EQ(logger.ChUnitConversion(0, "centimetre"), 0);
  EXPECT_STREQ(logger.CurrentSettings.Channels[0].Unit, "centim") << "units are cut to 6 bytes";
  // Channel 2 does not exist on this two-channel model, so the call gives -10.
  EXPECT_EQ(logger.ChUnitConversion(2, "m"), -10);

  std::vector<std::string> units;
  int count = 0;
  // Channel 1, the temperature, lists the two degree units. Channel 3 gives a count of 0.
  logger.GetChUnitList(units, count, 1);
  EXPECT_EQ(units, (std::vector<std::string>{"\xB0" "C", "\xB0" "F"}));
  logger.GetChUnitList(units, count, 3);
  EXPECT_EQ(count, 0);
  logger.GetChUnitList(units, count, 0);
  EXPECT_EQ(units, (std::vector<std::string>{"m", "cm", "ft", "kPa", "bar", "psi"}));
  // A Z1.5 pressure channel narrows channel 0's list to three pressure units.
  logger.GetSettings(NGBlock().Model("Z1.5").LevelChannel("Pressure", "kPa").Bytes().data());
  logger.GetChUnitList(units, count, 0);
  EXPECT_EQ(units, (std::vector<std::string>{"kPa", "mbar", "psi"}));
  EXPECT_EQ(count, 3);
}

TEST_F(TQNGLog, RealTimeReadingsInChannelOrder) {
  struct_CQ_Data items[4];
  // A single reading fills item 0.
  EXPECT_EQ(logger.ParseRTReadings("+12.5m\r", items, 4), 1);
  EXPECT_FLOAT_EQ(items[0].Value(), 12.5f);
  // With two readings, the second (the level) lands in item 0.
  EXPECT_EQ(logger.ParseRTReadings("+21.5C+3.25m\r", items, 4), 2);
  EXPECT_FLOAT_EQ(items[0].Value(), 3.25f);
  // Three raw readings stay in order. With four, item 0 takes the second reading and item 2 the
  // fourth.
  EXPECT_EQ(logger.ParseRT_RawReadings("+1.0a+2.0b+3.0c\r", items, 4), 3);
  EXPECT_FLOAT_EQ(items[0].Value(), 1.0f) << "three items stay in place";
  EXPECT_EQ(logger.ParseRT_RawReadings("+1.0a+2.0b+3.0c+4.0d\r", items, 4), 4);
  EXPECT_FLOAT_EQ(items[0].Value(), 2.0f);
  EXPECT_FLOAT_EQ(items[2].Value(), 4.0f);
}

}  // namespace
