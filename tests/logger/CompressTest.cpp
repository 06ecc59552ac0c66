/*
 * Drives compress_buf's two expanders, the multi-channel Compress_Expand and the single-stream
 * Compress_ExpandL, on hand-worked and random byte streams. Each stream is expanded in one call
 * and again cut into arbitrary call sizes, and both outputs must match, so a value split across
 * calls must survive in the buffer's state between calls. Streams written by the test support's
 * LogCompressor must expand back to the records and times it was given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "logger/Compress.h"
#include "support/LogCompressor.h"

namespace {

using ByteVec = std::vector<uint8_t>;

std::string Hex(const ByteVec& b) {
  std::string s;
  char part[4];
  for (size_t i = 0; i < b.size(); ++i) {
    // No leading blank before the first byte, one before each later byte.
    std::snprintf(part, sizeof part, i == 0 ? "%02X" : " %02X", b[i]);
    s += part;
  }
  return s;
}

// Expands the input in calls of the given sizes (the rest in one call).
ByteVec Expand(compress_buf& c, const ByteVec& in, bool oneChannel, const std::vector<size_t>& cuts = {}) {
  // Room for 4 output bytes per input byte, the most either form writes for a single-byte value.
  // The 0xEE fill makes unwritten bytes easy to tell apart.
  ByteVec out(in.size() * 4 + 16, 0xEE);
  size_t done = 0, written = 0;
  auto feed = [&](size_t n) {
    const int w = oneChannel ? c.Compress_ExpandL(in.data() + done, static_cast<int>(n), out.data() + written)
                             : c.Compress_Expand(in.data() + done, static_cast<int>(n), out.data() + written);
    written += static_cast<size_t>(w);
    done += n;
  };
  for (size_t cut : cuts) {
    // A cut larger than what remains is clamped, so the final feed may get zero bytes.
    if (cut > in.size() - done) cut = in.size() - done;
    feed(cut);
  }
  feed(in.size() - done);
  out.resize(written);
  return out;
}

TEST(CompressBuf, MultiChannelValues) {
  compress_buf c(2);
  // Two channels, one byte each: 0x05 gives -5 (FF FF FB) and 0x03 gives -3 (FF FF FD). Each
  // output is written as three bytes, most significant first.
  EXPECT_EQ(Hex(Expand(c, {0x05, 0x03}, false)), "FF FF FB FF FF FD");
}

TEST(CompressBuf, OneChannelValues) {
  // From these cases: 7-bit groups come least significant first, 0x80 marks that more follow, and
  // the last group is sign-extended. Each output is the previous output minus that difference.
  // Worked: 0x18 + (0x78 - 128) × 128 = 24 - 1024 = -1000, which is output as 1000.
  const std::pair<ByteVec, const char*> cases[] = {
      {{0x81, 0x01}, "FF FF FF 7F"},                    // d = 1 + (1 << 7)
      {{0x40}, "00 00 00 40"},                          // the final group -64
      {{0x3F}, "FF FF FF C1"},                          // 63
      {{0x98, 0x78}, "00 00 03 E8"},                    // 1000
      {{0x80, 0x80, 0x80, 0x80, 0xF1}, "F0 00 00 00"},  // fifth byte: low 4 bits at bit 28
  };
  for (const auto& c : cases) {
    compress_buf expander;
    EXPECT_EQ(Hex(Expand(expander, c.first, true)), c.second) << Hex(c.first);
  }
}

TEST(CompressBuf, ValueCutByACallBoundary) {
  for (bool oneChannel : {false, true}) {
    compress_buf whole(1), split(1);
    const ByteVec in = {0x81, 0x01};
    uint8_t out[8];
    // Only the continuation byte has arrived, so nothing is written yet. The second call must
    // finish the value exactly as a single call would.
    EXPECT_EQ(oneChannel ? split.Compress_ExpandL(in.data(), 1, out) : split.Compress_Expand(in.data(), 1, out), 0);
    const int n = oneChannel ? split.Compress_ExpandL(in.data() + 1, 1, out) : split.Compress_Expand(in.data() + 1, 1, out);
    EXPECT_EQ(ByteVec(out, out + n), Expand(whole, in, oneChannel));
  }
}

// Each record of 0x01 0x01 lowers both channels by 1. Record 256 reaches -256, and the 257th
// record codes against zero, so its zero differences give 0.
TEST(CompressBuf, MultiChannelCodesAgainstZeroAfter256Records) {
  ByteVec in;
  for (int i = 0; i < 256; ++i) {
    in.push_back(0x01);
    in.push_back(0x01);
  }
  in.push_back(0x00);
  in.push_back(0x00);
  compress_buf multi(2);
  const ByteVec out = Expand(multi, in, false);
  ASSERT_EQ(out.size(), 257u * 6);
  EXPECT_EQ(Hex(ByteVec(out.end() - 12, out.end() - 6)), "FF FF 00 FF FF 00");  // -256
  EXPECT_EQ(Hex(ByteVec(out.end() - 6, out.end())), "00 00 00 00 00 00");

  // The one-channel form keeps counting down.
  ByteVec single(257, 0x01);
  compress_buf one;
  const ByteVec out1 = Expand(one, single, true);
  EXPECT_EQ(Hex(ByteVec(out1.end() - 4, out1.end())), "FF FF FE FF");  // -257
}

TEST(CompressBuf, ResetBufStatusStartsOver) {
  compress_buf c(1);
  // 0x81 leaves a value pending. Reset_buf_status discards it along with the running totals, so
  // 0x05 again gives -5.
  Expand(c, {0x05, 0x81}, false);  // a value and a cut one
  c.Reset_buf_status();
  EXPECT_EQ(Hex(Expand(c, {0x05}, false)), "FF FF FB");
}

TEST(CompressBuf, NoChannelsConsumesTheInputAndReturns) {
  compress_buf c(0);
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  const uint8_t in[3] = {0x05, 0x03, 0x81};
  // With zero channels the call consumes the input, writes nothing and returns 0, and it does the
  // same on a second call.
  EXPECT_EQ(c.Compress_Expand(in, 3, out), 0);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(c.Compress_Expand(in, 3, out), 0);
}

TEST(CompressBuf, InputLongerThanTheRingLosesNothing) {
  std::mt19937 rng(7);
  ByteVec in(3000);
  // Clearing the top bit leaves no continuation, so every byte is one whole value. That gives 3
  // output bytes per value in the multi-channel form and 4 in the one-channel form.
  for (uint8_t& b : in) b = static_cast<uint8_t>(rng() & 0x7F);  // one value per byte
  for (bool oneChannel : {false, true}) {
    compress_buf whole(2), pieces(2);
    const ByteVec a = Expand(whole, in, oneChannel);
    EXPECT_EQ(a.size(), 3000u * (oneChannel ? 4 : 3));
    // Eleven calls of 256 bytes cover 2816 bytes; the last 184 go in the final call.
    const ByteVec b = Expand(pieces, in, oneChannel, std::vector<size_t>(11, 256));
    EXPECT_EQ(a, b);
  }
}

TEST(CompressBuf, RandomStreamsExpandTheSameSplitAnywhere) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    ByteVec in(rng() % 3000);
    for (uint8_t& b : in) b = static_cast<uint8_t>(rng());
    std::vector<size_t> cuts;
    // Random cuts under 1500, zero included, are drawn until they cover the stream.
    for (size_t left = in.size(); left > 0;) {
      const size_t cut = rng() % 1500;
      cuts.push_back(cut);
      left = cut >= left ? 0 : left - cut;
    }
    const uint8_t channels = static_cast<uint8_t>(1 + rng() % 4);
    const bool oneChannel = (round % 2) != 0;
    compress_buf whole(channels), split(channels);
    EXPECT_EQ(Expand(whole, in, oneChannel), Expand(split, in, oneChannel, cuts)) << round;
  }
}

TEST(CompressBuf, ExpandsWhatTheCompressorWrote) {
  std::mt19937 rng(99);
  ByteVec records;
  // 600 records of 2 channels with 3 bytes each.
  for (int i = 0; i < 600 * 2 * 3; ++i) records.push_back(static_cast<uint8_t>(rng()));
  const ByteVec packed = LogCompressor::CompressRecords(records, 2, 3);
  compress_buf c(2);
  EXPECT_EQ(Expand(c, packed, false, std::vector<size_t>(20, 200)), records);

  std::vector<uint32_t> times;
  ByteVec expected;
  uint32_t t = 0;
  for (int i = 0; i < 500; ++i) {
    t += rng() % 100000;
    // Jumping near the top of the uint32_t range makes the later additions wrap around past zero.
    // The expander must follow that wrap.
    if (i == 250) t = 0xFFFFFFF0u;
    times.push_back(t);
    // Each time is expected as four bytes, most significant first.
    for (int k = 3; k >= 0; --k) expected.push_back(static_cast<uint8_t>(t >> (8 * k)));
  }
  compress_buf rain(1);
  EXPECT_EQ(Expand(rain, LogCompressor::CompressTimes(times), true), expected);
}

}  // namespace
