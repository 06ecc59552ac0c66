/*
 * Exercises LogLoader, which copies a span of a ring-shaped log area into an MMF_Handler store in
 * one of three ways: step by step from a device reader (Start, then Continue while the answer is
 * 10), from a hex image with FromImage, or from another store with FromStore, optionally passing
 * the bytes through an expander. The fake Device serves reads from a patterned memory, records
 * each address and length, and can fail one read chosen by its index. Stored and Wrapped give the
 * actual and the expected bytes. CheckHeader and RecordLayout::Convert are checked on their own.
 */
#include "logger/models/common/LogLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafiles/hex_file_handler.h"
#include "logger/Compress.h"
#include "logger/LoggerLog.h"
#include "logger/mmf_handler.h"
#include "logger/models/common/RecordLayout.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

namespace {

// The area runs from 0x1AE0 up to, but not including, 0x3FC00, so a read that reaches 0x3FC00 goes
// on at 0x1AE0.
constexpr LogArea kArea{0x1AE0, 0x3FC00};

// The pattern mixes each address with its 512-byte block, so a read from a wrong address or a
// shifted copy shows as different bytes; 0x42000 bytes cover the whole area.
std::vector<uint8_t> Memory() {
  std::vector<uint8_t> m(0x42000);
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return m;
}

struct Device {
  std::vector<uint8_t> mem = Memory();
  std::vector<std::pair<uint32_t, uint32_t>> reads;
  int failAt = -1;
  LogLoader::Reader reader() {
    return [this](uint32_t addr, uint32_t n, const uint8_t** data) {
      reads.emplace_back(addr, n);
      // The index of this call is one less than the size, since the call was logged first; the
      // default -1 never matches because the first index is 0.
      if (static_cast<int>(reads.size()) - 1 == failAt) return -210;
      *data = mem.data() + addr;
      return 0;
    };
  }
};

std::vector<uint8_t> Stored(MMF_Handler& store, uint32_t n) {
  std::vector<uint8_t> out(n);
  EXPECT_EQ(0, store.MMF_Read(0, out.data(), n));
  return out;
}

// The address is widened before the add, so start plus offset cannot overflow before Wrap folds it
// back into the area.
std::vector<uint8_t> Wrapped(const std::vector<uint8_t>& mem, uint32_t start, uint32_t n) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < n; ++i) out.push_back(mem[kArea.Wrap(uint64_t{start} + i)]);
  return out;
}

// 600 bytes from 0x3FB80: 128 reach the area's end, then at most 256 per read go on from 0x1AE0
// (256, then 600 - 128 - 256 = 216 at 0x1BE0), and each of the three reads follows the 30 ms pause
// given to the constructor.
TEST(LogLoader, DeviceTransferWrapsWithAPauseBeforeEachRead) {
  SleepRecorder sleeps;
  Device dev;
  MMF_Handler store;
  LogLoader loader(kArea, 30);
  int rc = loader.Start(store, 0x3FB80, 600, dev.reader());
  std::vector<int> results{rc};
  while (rc == 10) results.push_back(rc = loader.Continue(dev.reader()));
  EXPECT_EQ((std::vector<int>{10, 10, 0}), results);
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x3FB80, 128}, {0x1AE0, 256}, {0x1BE0, 216}}), dev.reads);
  EXPECT_EQ((std::vector<uint32_t>{30, 30, 30}), sleeps.Waits());
  EXPECT_EQ(Wrapped(dev.mem, 0x3FB80, 600), Stored(store, 600));
}

// A length of 0 finishes at once with 0, so no step is left for Continue.
TEST(LogLoader, EmptyRangeEndsWithoutARead) {
  Device dev;
  MMF_Handler store;
  LogLoader loader(kArea, 30);
  EXPECT_EQ(0, loader.Start(store, 0x2000, 0, dev.reader()));
  EXPECT_TRUE(dev.reads.empty());
}

// failAt 1 lets Start's read through and fails the first Continue; the failure clears BytesRead,
// and Continue answers -420 until a new Start, which reads from the requested start again.
TEST(LogLoader, FailedStepResetsTheTransfer) {
  SleepRecorder sleeps;
  Device dev;
  dev.failAt = 1;
  MMF_Handler store;
  LogLoader loader(kArea, 30);
  ASSERT_EQ(10, loader.Start(store, 0x2000, 1000, dev.reader()));
  EXPECT_EQ(-210, loader.Continue(dev.reader()));
  EXPECT_EQ(0u, loader.BytesRead());
  EXPECT_EQ(-420, loader.Continue(dev.reader()));  // needs a new start
  dev.failAt = -1;
  dev.reads.clear();
  ASSERT_EQ(10, loader.Start(store, 0x2000, 1000, dev.reader()));
  EXPECT_EQ(0x2000u, dev.reads[0].first);
}

TEST(LogLoader, ImageThatEndsEarlyGivesWhatItHolds) {
  TempDir dir;
  const std::vector<uint8_t> mem = Memory();
  const uint32_t imageEnd = 0x2100;  // the dump stopped here
  ASSERT_TRUE(WriteFileBytes(dir.File("i.hex"), std::string(mem.begin(), mem.begin() + imageEnd)));
  hex_file_handler image;
  ASSERT_EQ(0, image.OpenhexFile(dir.File("i.hex")));
  MMF_Handler store;
  LogLoader loader(kArea, 30);
  // 1000 bytes from 0x1B00 end at 0x1EE8, inside the image; a request for 5000 is cut to the 0x600
  // bytes the image holds past 0x1B00.
  EXPECT_EQ(1000, loader.FromImage(store, image, 0x1B00, 1000));
  EXPECT_EQ(imageEnd - 0x1B00, loader.FromImage(store, image, 0x1B00, 5000));
  EXPECT_EQ(Wrapped(mem, 0x1B00, imageEnd - 0x1B00), Stored(store, imageEnd - 0x1B00));
}

TEST(LogLoader, HandheldStoreIsReadWithinItsSize) {
  MMF_Handler source(4096);
  ASSERT_EQ(0, source.CreateMMF());
  std::vector<uint8_t> bytes(4096);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
  ASSERT_EQ(0, source.MMF_Write(0, bytes.data(), 4096));
  MMF_Handler store;
  LogLoader loader(kArea, 30);
  // 3208 bytes from 888 end exactly at the store's 4096 bytes; asking 4096 from 888 runs past its
  // end and gives -420.
  EXPECT_EQ(4096 - 888, loader.FromStore(store, source, 888, 4096 - 888));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 888, bytes.end()), Stored(store, 4096 - 888));
  EXPECT_EQ(-420, loader.FromStore(store, source, 888, 4096));
}

TEST(LogLoader, CompressedPiecesAreExpandedAcrossTheirBoundaries) {
  // Two channels, each value one byte of difference: channel 0 falls by 1, channel 1 by 2.
  Device dev;
  for (uint32_t i = 0; i < 255; ++i) dev.mem[0x2000 + i] = (i % 2 == 0) ? 0x01 : 0x02;
  // One value cut by a piece boundary: a continuation byte at the end of the
  // first piece, its final byte at the start of the next.
  dev.mem[0x2000 + 255] = 0x81;
  dev.mem[0x2000 + 256] = 0x00;
  compress_buf expander(2);
  MMF_Handler store;
  LogLoader loader(kArea, 1);
  loader.SetExpander(&expander);
  // 257 bytes take two reads, 256 then 1, so the two-byte value at 255 and 256 is split between
  // them and the expander must carry its first byte into the next piece.
  int rc = loader.Start(store, 0x2000, 257, dev.reader());
  while (rc == 10) rc = loader.Continue(dev.reader());
  ASSERT_EQ(0, rc);
  EXPECT_EQ(257u, loader.BytesRead());
  // 255 single-byte values, then one of two bytes: 128 records of 6 bytes.
  ASSERT_EQ(128u * 6, loader.BytesStored());
  const std::vector<uint8_t> out = Stored(store, 6);
  // The first record holds three bytes per channel: channel 0 at FFFFFF, one below zero, and
  // channel 1 at FFFFFE, two below.
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}), out);
}

// CheckHeader takes the area, start, inclusive end, mode flag, the header's count, a limit and the
// record length, and answers the count the span can hold or -1. Worked: 0x1AE0 to 0x1AE0+599 is
// 600 bytes, 100 six-byte records; across the wrap 128 + 472 bytes also make 600; S == E takes the
// whole area, 0x3E120 = 254240 bytes, which is 25424 ten-byte records, so a count of 30000 within
// the limit is cut to that.
TEST(LogLoader, HeaderCheck) {
  struct Case {
    uint32_t s, e;
    bool mode;
    uint32_t n, len;
    int64_t result;
  } cases[] = {
      {0x1AE0, 0x1AE0 + 599, true, 100, 6, 100},     // fits exactly
      {0x1AE0, 0x1AE0 + 599, true, 150, 6, 100},     // more records than the span holds
      {0x3FB80, 0x1AE0 + 471, true, 100, 6, 100},    // across the wrap
      {0x1000, 0x2000, true, 10, 6, -1},             // start below the area
      {0x2000, 0x3FC00, true, 10, 6, -1},            // end past it
      {0x2000, 0x3000, false, 10, 6, -1},            // unknown mode
      {0x2000, 0x2000, true, 30001, 6, -1},          // above the limit
      {0x2000, 0x2000, true, 30000, 10, 25424},      // S == E: the whole area
  };
  // On a failure the case's start is printed in hex to name it.
  for (const Case& c : cases)
    EXPECT_EQ(c.result, LogLoader::CheckHeader(kArea, c.s, c.e, c.mode, c.n, 30000, c.len)) << std::hex << c.s;
}

TEST(RecordLayout, ConvertsOnlyStoredRecords) {
  // Ten-byte records: record 1 is written at offset 10 and converted with 2 records held in the
  // store.
  constexpr RecordLayout kEvent{10, 2, {7, 4}, 0};
  MMF_Handler store;
  ASSERT_EQ(0, store.CreateMMF());
  const uint8_t rec[10] = {0, 0, 1, 0, 0x51, 0x86, 0xA0, 0x67, 0xA1, 0x20};
  ASSERT_EQ(0, store.MMF_Write(10, rec, 10));
  LoggerLog sample;
  uint32_t intervals = 99;
  ASSERT_EQ(0, kEvent.Convert(store, 1, 2, sample, &intervals));
  // The leading bytes 00 00 01 00, read big-endian, match the 256 intervals.
  EXPECT_EQ(256u, intervals);
  EXPECT_FLOAT_EQ(0.5f, sample.Value[0]);
  EXPECT_FLOAT_EQ(1.0f, sample.Value[1]);
  // Index 2 lies past the 2 stored records: -420, and the sample is left with 2 channels at zero
  // and the interval count at 0.
  EXPECT_EQ(-420, kEvent.Convert(store, 2, 2, sample, &intervals));
  EXPECT_EQ(2, sample.NumChannel);
  EXPECT_EQ(0.0f, sample.Value[0]);
  EXPECT_EQ(0u, intervals);
}

}  // namespace
