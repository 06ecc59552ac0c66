// Data headers, downloads, time stamps, memory dump and the image and
// handheld-store roads of the first-generation level logger.
#include <gtest/gtest.h>

#include <cstring>

#include "FirstGenRig.h"
#include "datafiles/hex_file_handler.h"
#include "logger/models/firstgen/TQP.h"
#include "logger/models/common/ModelVariant.h"
#include "support/TempDir.h"

namespace {

// Start time in seconds given to every log; offsets below are in milliseconds from it.
constexpr uint32_t T = 1700000000;

class TQLog : public ::testing::Test, public FirstGenRig {
 protected:
  std::unique_ptr<TQ> model = Make();

  // Builds a log in the given slot with n ramp samples starting at the given data address; rate
  // 6000 means one sample per 60 s.
  FgLog Log(unsigned slot, uint8_t mode, uint32_t start, uint32_t n, uint32_t rate = 6000) {
    FgLog log;
    log.slot = slot;
    log.header.mode = mode;
    log.header.rate = rate;
    log.start = start;
    log.startTime = T;
    log.samples = FgLog::Ramp(n);
    return log;
  }
  std::vector<LoggerLog> LoadAndDownload(const FgLog& log) {
    img.PutSettings(FgBlock{});
    img.PutLog(log);
    Sync();
    EXPECT_EQ(0, model->LoadDataHeader(static_cast<int>(log.slot)));
    EXPECT_EQ(0, Download(*model));
    return Convert(*model);
  }
  // Writes the whole rig image, behind a hex header, to a file in the given directory and returns
  // its path.
  std::string WriteImage(TempDir& dir) {
    hex_file_handler h;
    const std::string path = dir.File("dump.hex");
    EXPECT_EQ(0, h.CreatehexFile(path));
    HexFileDesc d;
    std::memcpy(d.magic, "QHEX", 4);
    d.hw_ver = 2;
    h.SetHexHdr(&d);
    EXPECT_EQ(0, h.WritehexHdr());
    EXPECT_EQ(0, h.WritehexData(img.Memory().data(), FirstGenImage::kMemorySize));
    EXPECT_EQ(0, h.ClosehexFile());
    return path;
  }
};

TEST_F(TQLog, LoadDataHeaderReadsHeaderAndBackupAfterPauses) {
  img.PutLog(Log(3, 0, 0x2000, 10));
  Sync();
  ASSERT_EQ(0, model->LoadDataHeader(3));
  const auto& c = link.Commands();
  ASSERT_EQ("ccc", link.Letters());
  // Slot s's 430-byte header sits at 430 × s and is read as 256 + 174; its 28-byte backup sits at
  // 0x401AE + 28 × s.
  EXPECT_EQ(430u * 3, c[0].Address24());
  EXPECT_EQ(256u, c[0].Count());
  EXPECT_EQ(430u * 3 + 256, c[1].Address24());
  EXPECT_EQ(174u, c[1].Count());
  EXPECT_EQ(0x401AEu + 28 * 3, c[2].Address24());
  EXPECT_EQ(28u, c[2].Count());
  // Only the first read is preceded by two pauses.
  EXPECT_EQ((std::vector<uint32_t>{30, 30}), c[0].waits);
  EXPECT_EQ(std::vector<uint32_t>{30}, c[1].waits);
  EXPECT_EQ(10u, model->DataHeader.NumLogs);
  EXPECT_EQ(0x2000u, model->DataHeader.StartAddress);
  EXPECT_EQ(10, model->NumDL_Log());
}

TEST_F(TQLog, SlotsBeyondFifteenAreRefusedWithoutARead) {
  // Slots outside 0 to 15 are refused before any command is sent.
  EXPECT_EQ(-210, model->LoadDataHeader(16));
  EXPECT_EQ(-210, model->LoadDataHeader(-1));
  EXPECT_TRUE(link.Commands().empty());
}

TEST_F(TQLog, WrappingDownloadReadsToTheEndThenFromTheStart) {
  const FgLog log = Log(0, 0, 0x3FB80, 100);
  img.PutLog(log);
  Sync();
  ASSERT_EQ(0, model->LoadDataHeader(0));
  link.Clear();
  std::vector<int> steps{model->StartLoadDataLog()};
  while (steps.back() == 10) steps.push_back(model->ContinueLoadDataLog());
  // StartLoadDataLog and ContinueLoadDataLog return 10 while reads remain and 0 when the log is
  // in.
  EXPECT_EQ((std::vector<int>{10, 10, 0}), steps);
  const auto& c = link.Commands();
  ASSERT_EQ(3u, c.size());
  // 100 records of 6 bytes are 600 bytes: 128 up to the area end at 0x3FC00, then 256 + 216 from
  // 0x1AE0, which is the sixteen 430-byte headers' end.
  const uint32_t addr[] = {0x3FB80, 0x1AE0, 0x1BE0}, count[] = {128, 256, 216};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(addr[i], c[i].Address24());
    EXPECT_EQ(count[i], c[i].Count());
    EXPECT_EQ(std::vector<uint32_t>{30}, c[i].waits);
  }
  ExpectSamples(log.samples, Convert(*model));
}

TEST_F(TQLog, TimeStampsOfTheSamplingModes) {
  struct Case {
    const char* name;
    uint8_t mode;
    uint32_t rate;
    std::vector<std::pair<uint32_t, uint32_t>> schedule;
    std::vector<uint32_t> intervals;  // event records
    std::vector<int64_t> expected;
    uint8_t repeat = 0;  // the header's flag byte
  } cases[] = {
      {"fixed 60 s", 0, 6000, {}, {}, {0, 60000, 120000}},
      {"fixed 500 ms", 0, 50, {}, {}, {0, 500, 1000}},
      {"fixed rate 10", 0, 10, {}, {}, {0, 100, 200, 300}},
      {"schedule with a pause", 2, 0, {{100, 3}, {0xFFFFFFFF, 10}, {200, 100}}, {}, {0, 1000, 2000, 3000, 13000, 15000, 17000}},
      {"schedule into 125 ms", 2, 0, {{100, 2}, {10, 1}}, {}, {0, 1000, 2000, 2125, 2250}},
      {"events", 1, 50, {}, {0, 3, 1}, {0, 1500, 2000}},
      {"fixed 1500 ms", 0, 150, {}, {}, {0, 1500, 3000}},
      // Past its last entry a repeating schedule starts again at its first;
      // one that does not repeat keeps the last interval.
      {"schedule repeating", 2, 0, {{100, 2}, {200, 4}}, {}, {0, 1000, 2000, 4000, 6000, 7000, 8000, 10000, 12000}, 1},
      {"schedule run out", 2, 0, {{100, 2}, {200, 4}}, {}, {0, 1000, 2000, 4000, 6000, 8000, 10000, 12000, 14000}, 0},
  };
  for (const Case& c : cases) {
    FirstGenRig rig;
    FgLog log;
    log.header.mode = c.mode;
    log.header.rate = c.rate;
    log.header.schedule = c.schedule;
    log.header.flag = c.repeat;
    log.start = 0x5000;
    log.startTime = T;
    log.samples = FgLog::Ramp(static_cast<uint32_t>(c.expected.size()));
    for (size_t i = 0; i < c.intervals.size(); ++i) log.samples[i].intervals = c.intervals[i];
    rig.img.PutLog(log);
    rig.Sync();
    auto m = rig.Make();
    ASSERT_EQ(0, m->LoadDataHeader(0));
    ASSERT_EQ(0, Download(*m));
    EXPECT_EQ(c.expected, Offsets(Convert(*m), T)) << c.name;
    if (c.mode != 1) {
      // The second record's time maps back to id 1; event logs have no fixed timeline, so lookup
      // gives -1.
      EXPECT_EQ(1, m->LogIDFromTS(T + static_cast<uint32_t>(c.expected[1] / 1000), c.expected[1] % 1000)) << c.name;
    } else {
      EXPECT_EQ(-1, m->LogIDFromTS(T, 0));
    }
  }
}

TEST_F(TQLog, NarrowedDownloads) {
  FgLog log = Log(0, 1, 0x3000, 40, 100);
  img.PutLog(log);
  Sync();
  ASSERT_EQ(0, model->LoadDataHeader(0));
  EXPECT_EQ(0, model->SetupDLParam(0, 40));
  EXPECT_EQ(0, model->SetupDLParam(5, 4));
  // Records 10 to 20 inclusive are 11; only this call returns 1, and it narrows the download.
  ASSERT_EQ(1, model->SetupDLParam(10, 20));
  EXPECT_EQ(11, model->NumDL_Log());
  link.Clear();
  ASSERT_EQ(0, Download(*model));
  // Event records are 10 bytes, so the read starts 10 × 10 bytes in and takes 11 × 10.
  EXPECT_EQ(0x3000u + 100, link.Commands()[0].Address24());
  EXPECT_EQ(110u, link.Commands()[0].Count());
  const std::vector<LoggerLog> s = Convert(*model);
  ExpectSamples(std::vector<FgSample>(log.samples.begin() + 10, log.samples.begin() + 21), s);
  // The event base stays at the log's start: the narrowed range counts from there.
  EXPECT_EQ(T + 1, s[0].TimeStamp);
}

TEST_F(TQLog, EmptyLogDownloadsWithoutARead) {
  img.PutLog(Log(0, 0, 0x3000, 0));
  Sync();
  ASSERT_EQ(0, model->LoadDataHeader(0));
  link.Clear();
  // With no records the download finishes with no read, and conversion has nothing to start from.
  EXPECT_EQ(0, model->StartLoadDataLog());
  EXPECT_TRUE(link.Commands().empty());
  EXPECT_EQ(0, model->NumDL_Log());
  LoggerLog s;
  EXPECT_EQ(-420, model->StartConv_log_item(s));
}

TEST_F(TQLog, FailedStepNeedsANewStart) {
  const FgLog log = Log(0, 0, 0x3000, 200);
  img.PutLog(log);
  Sync();
  ASSERT_EQ(0, model->LoadDataHeader(0));
  link.FailCommand(link.Commands().size() + 1, -210);
  ASSERT_EQ(10, model->StartLoadDataLog());
  EXPECT_EQ(-210, model->ContinueLoadDataLog());
  // After a failed step the download reports -420 until a new start; a full download then gives
  // every sample.
  EXPECT_EQ(-420, model->ContinueLoadDataLog());
  ASSERT_EQ(0, Download(*model));
  ExpectSamples(log.samples, Convert(*model));
}

TEST_F(TQLog, ConversionStopsAtTheRangeEnd) {
  img.PutLog(Log(0, 0, 0x3000, 3));
  Sync();
  ASSERT_EQ(0, model->LoadDataHeader(0));
  ASSERT_EQ(0, Download(*model));
  LoggerLog s;
  ASSERT_EQ(0, model->StartConv_log_item(s));
  ASSERT_EQ(0, model->NextConv_log_item(s));
  ASSERT_EQ(0, model->NextConv_log_item(s));
  s.Value[0] = 5.0f;
  // Past the last record NextConv_log_item returns -420 and clears the values but keeps the
  // channel count.
  EXPECT_EQ(-420, model->NextConv_log_item(s));
  EXPECT_EQ(2, s.NumChannel);
  EXPECT_EQ(0.0f, s.Value[0]);
}

TEST_F(TQLog, MemoryDumpCoversTheWholeRange) {
  for (size_t i = 0; i < FirstGenImage::kMemorySize; ++i) img.Memory()[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  Sync();
  std::vector<uint8_t> dump;
  uint8_t block[256];
  int rc = model->StartMemDump(block);
  // The first 256-byte read has no pause; each later one waits 50, and 1056 reads cover the image.
  ASSERT_EQ(10, rc);
  dump.insert(dump.end(), block, block + 256);
  int steps = 0;
  while (rc == 10) {
    rc = model->ContinueMemDump(block);
    ASSERT_GE(rc, 0);
    dump.insert(dump.end(), block, block + 256);
    ++steps;
  }
  EXPECT_EQ(1055, steps);
  EXPECT_EQ(1056u, link.Commands().size());
  EXPECT_EQ(img.Memory(), dump);
  EXPECT_TRUE(link.Commands()[0].waits.empty());
  for (size_t i = 1; i < link.Commands().size(); ++i) ASSERT_EQ(std::vector<uint32_t>{50}, link.Commands()[i].waits);
  // Once the last block is read the dump refuses to go on.
  EXPECT_EQ(-420, model->ContinueMemDump(block));  // the dump is over
}

TEST_F(TQLog, SplitOfAnImageGivesTheDownloadedSamples) {
  TempDir dir;
  // A scheduled log that wraps the area end with a repeating schedule, and an event log 1800 bytes
  // into the area.
  FgLog fixed = Log(1, 2, 0x3FB00, 300);
  fixed.header.schedule = {{100, 5}, {0xFFFFFFFF, 20}, {50, 60}};
  fixed.header.flag = 1;
  FgLog events = Log(2, 1, 0x1AE0 + 1800, 50, 100);
  img.PutSettings(FgBlock{});
  img.PutLog(fixed);
  img.PutLog(events);
  Sync();
  const std::string path = WriteImage(dir);

  for (const FgLog* log : {&fixed, &events}) {
    auto device = Make();
    ASSERT_EQ(0, device->LoadDataHeader(static_cast<int>(log->slot)));
    ASSERT_EQ(0, Download(*device));
    const std::vector<LoggerLog> downloaded = Convert(*device);

    hex_file_handler h;
    ASSERT_EQ(0, h.OpenhexFile(path));
    ASSERT_TRUE(h.HasHexHdr());
    auto split = Make();
    // Reading a slot out of the image must give the samples and the times a device download gives.
    ASSERT_EQ(1, split->GetHexLog(static_cast<int>(log->slot), h));
    const std::vector<LoggerLog> fromImage = Convert(*split);
    ExpectSamples(log->samples, fromImage);
    ASSERT_EQ(downloaded.size(), fromImage.size());
    for (size_t i = 0; i < downloaded.size(); ++i) {
      EXPECT_EQ(downloaded[i].TimeStamp, fromImage[i].TimeStamp) << i;
      EXPECT_EQ(downloaded[i].ms, fromImage[i].ms) << i;
    }
  }
}

TEST_F(TQLog, SplitTakesTheWholeSpanAndRefusesAddressesOutside) {
  TempDir dir;
  FgLog whole = Log(0, 0, 0x20000, 20);
  // A header whose end equals its start is taken as covering the whole area.
  whole.endAddress = 0x20000;  // S == E
  FgLog outside = Log(1, 0, 0x1000, 20);
  img.PutLog(whole);
  img.PutLog(outside);
  const std::string path = WriteImage(dir);
  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(path));
  ASSERT_EQ(1, model->GetHexLog(0, h));
  EXPECT_EQ(254241u, model->BytesRead());
  EXPECT_EQ(20, model->NumDL_Log());
  // A start at 0x1000 lies among the headers, below 0x1AE0, so the split refuses it and offers no
  // records.
  EXPECT_EQ(0, model->GetHexLog(1, h));
  EXPECT_EQ(0, model->NumDL_Log());
  EXPECT_EQ(0, model->GetHexLog(16, h));
}

TEST_F(TQLog, CorruptHeadersConvertNothingTheyDoNotHold) {
  struct Case {
    const char* name;
    uint32_t start;
    int64_t end;
    int64_t numLogs;
    uint8_t mode;
    uint32_t samples;
    int hexResult;
    int records;  // NumDL_Log after the split
  } cases[] = {
      {"more records than the model holds", 0x2000, -1, 30001, 0, 10, 0, 0},
      {"start outside the area", 0x1000, 0x2000, 10, 0, 10, 0, 0},
      {"end outside the area", 0x2000, 0x3FC10, 10, 0, 10, 0, 0},
      {"records beyond the span", 0x2000, 0x2000 + 59, 50, 0, 50, 1, 10},
      {"unknown mode", 0x2000, -1, 10, 7, 10, 0, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    FirstGenRig rig;
    FgLog log = Log(0, c.mode, c.start, c.samples);
    log.endAddress = c.end;
    log.numLogs = c.numLogs;
    rig.img.PutLog(log);
    rig.Sync();
    auto m = rig.Make();
    ASSERT_EQ(0, m->LoadDataHeader(0)) << c.name;
    EXPECT_EQ(c.records, m->NumDL_Log()) << c.name;
    rig.link.Clear();
    // When the header is refused, the download and the conversion both stop with -420 before any
    // read.
    if (c.hexResult == 0) {
      EXPECT_EQ(-420, m->StartLoadDataLog()) << c.name;
      EXPECT_TRUE(rig.link.Commands().empty()) << c.name;
      LoggerLog s;
      EXPECT_EQ(-420, m->StartConv_log_item(s)) << c.name;
    }

    hex_file_handler h;
    const std::string path = dir.File("i.hex");
    ASSERT_EQ(0, h.CreatehexFile(path));
    ASSERT_EQ(0, h.WritehexData(rig.img.Memory().data(), FirstGenImage::kMemorySize));
    h.ClosehexFile();
    ASSERT_EQ(0, h.OpenhexFile(path));
    auto split = rig.Make();
    EXPECT_EQ(c.hexResult, split->GetHexLog(0, h)) << c.name;
    EXPECT_EQ(c.records, split->NumDL_Log()) << c.name;
    // However the header is corrupted, the records offered never exceed those stored.
    EXPECT_LE(static_cast<uint32_t>(split->NumDL_Log()), split->RecordsStored()) << c.name;
  }
}

TEST_F(TQLog, TruncatedImageOffersOnlyTheRecordsItHolds) {
  // A header-less image cut inside the log, and behind it the headers the
  // split must still find: they are put in a second, full-length image.
  TempDir dir;
  const FgLog log = Log(0, 0, 0x2000, 100);
  img.PutLog(log);
  std::vector<uint8_t> mem = img.Memory();
  const std::string cut = dir.File("cut.hex");
  // 40 complete 6-byte records plus three bytes of the 41st.
  ASSERT_TRUE(WriteFileBytes(cut, std::string(mem.begin(), mem.begin() + 0x2000 + 6 * 40 + 3)));
  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(cut));
  EXPECT_EQ(0, model->GetHexLog(0, h));  // its backup headers are gone with the tail
  EXPECT_EQ(0, model->NumDL_Log());

  // The data header read, then the data from an image that ends early.
  const std::string full = WriteImage(dir);
  hex_file_handler hf;
  ASSERT_EQ(0, hf.OpenhexFile(full));
  ASSERT_EQ(0, model->GetHexDataHeader(0, hf));
  ASSERT_EQ(0, h.OpenhexFile(cut));
  // Reading the data from the cut image returns the 243 bytes it held; the partial record is
  // dropped, leaving 40.
  EXPECT_EQ(6 * 40 + 3, model->GetHexData(h, 600));
  EXPECT_EQ(40, model->NumDL_Log());
  ExpectSamples(std::vector<FgSample>(log.samples.begin(), log.samples.begin() + 40), Convert(*model));
}

TEST_F(TQLog, PetiteLogAboveTheStandardLimitConverts) {
  auto petite = Make<TQP>();
  // Rate 100 is one sample per second, so the last of 31000 samples lands at T + 30999.
  FgLog log = Log(0, 0, 0x1AE0, 31000, 100);
  img.PutLog(log);
  Sync();
  ASSERT_EQ(0, petite->LoadDataHeader(0));
  EXPECT_EQ(31000, petite->NumDL_Log());
  ASSERT_EQ(0, Download(*petite));
  const std::vector<LoggerLog> s = Convert(*petite);
  ExpectSamples(log.samples, s);
  EXPECT_EQ(T + 30999, s.back().TimeStamp);
  ASSERT_EQ(0, model->LoadDataHeader(0));
  // The same header on the standard model is over its 30000 capacity and offers nothing.
  EXPECT_EQ(0, model->NumDL_Log());  // the standard model holds at most 30000
}

TEST_F(TQLog, HandheldStoreLog) {
  const FgLog log = Log(4, 0, 0x3FB80, 60, 50);
  img.PutSettings(FgBlock{});
  img.PutLog(log);
  const std::vector<uint8_t> bytes = img.HandheldStore(log);
  MMF_Handler store(static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(0, store.CreateMMF());
  ASSERT_EQ(0, store.MMF_Write(0, bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_EQ(0, model->GetWQDRLog(store, static_cast<uint32_t>(bytes.size())));
  const std::vector<LoggerLog> s = Convert(*model);
  ExpectSamples(log.samples, s);
  // Rate 50 gives 500 ms steps.
  EXPECT_EQ((std::vector<int64_t>{0, 500, 1000}), Offsets({s[0], s[1], s[2]}, T));

  // A store shorter than its own headers, and a size beyond the store.
  EXPECT_EQ(-700, model->GetWQDRLog(store, 500));
  EXPECT_EQ(0, model->NumDL_Log());
  EXPECT_EQ(-420, model->GetWQDRLog(store, static_cast<uint32_t>(bytes.size()) + 1));
  // A size that cuts the data: only the complete records are offered.
  ASSERT_EQ(0, model->GetWQDRLog(store, 888 + 6 * 10 + 4));
  EXPECT_EQ(10, model->NumDL_Log());
}

TEST_F(TQLog, DiagnosticVariantKeepsTheBlockTimes) {
  FgLog log = Log(0, 0, 0x3000, 5);
  log.header.startTime = T - 100;
  log.startTime = T;
  img.PutLog(log);
  Sync();
  for (bool diagnostic : {false, true}) {
    ModelVariant::SetDiagnostic(diagnostic);
    auto m = Make();
    ASSERT_EQ(0, m->LoadDataHeader(0));
    // The diagnostic variant takes the start time from the log header; the standard one uses the
    // log's own start time.
    EXPECT_EQ(diagnostic ? T - 100 : T, m->DataHeader.StartTime);
  }
  // Sets the process-wide variant back for later tests.
  ModelVariant::SetDiagnostic(false);
}

}  // namespace
