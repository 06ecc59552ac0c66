/*
 * Tests the Intel-hex reader and its free record functions. They cover how type 04 upper addresses
 * apply to later records, when an end-of-file record makes an image whole, the longest accepted
 * line, and line validation with its error codes. Lines written by CreateHexRecord must be read
 * back by srec_info, and the same image as S19 and hex must give equal identity and code.
 * Boot-loader data is read from the file itself, and records reaching into the information and
 * boot-loader windows still count. HLine builds lines with correct checksums independently of the
 * reader.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "firmware/Corvane_FW_hex_file_handler.h"
#include "firmware/Corvane_s19_file_handler.h"
#include "firmware/FirmwareFixtures.h"

namespace {
// An Intel-hex line with its checksum worked out here. `data` is
// hexadecimal digits.
std::string HLine(int type, unsigned offset, const std::string& data) {
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size() / 2), offset, type);
  unsigned sum = 0;
  const std::string body = std::string(head + 1) + data;
  for (size_t i = 0; i < body.size(); i += 2) sum += std::stoul(body.substr(i, 2), nullptr, 16);
  char tail[4];
  // The checksum makes all bytes sum to zero mod 256: for ":020000040008F2", 02+00+00+04+00+08 =
  // 0x0E and 0x100-0x0E = 0xF2.
  std::snprintf(tail, sizeof tail, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return head + data + tail;
}

using CodeMap = std::map<unsigned, unsigned char>;

// Wraps IterateCodes to collect each record's address and, when `map` is given, every byte at its
// own address, a later record overwriting an earlier one at the same address.
template <class Reader>
int Iterate(Reader& r, std::vector<unsigned>* addresses, CodeMap* map = nullptr) {
  std::vector<CodeRecord> records;
  const int rc = IterateCodes(r, &records);
  addresses->clear();
  for (const CodeRecord& c : records) {
    addresses->push_back(c.address);
    if (map != nullptr)
      for (size_t i = 0; i < c.data.size(); ++i) (*map)[c.address + static_cast<unsigned>(i)] = static_cast<unsigned char>(c.data[i]);
  }
  return rc;
}

const std::string kData16 = "000102030405060708090A0B0C0D0E0F";
}  // namespace

TEST(HexReader, ExtendedAddressHoldsForEveryIteration) {
  Corvane_FW_hex_file_handler r;
  ASSERT_EQ(r.OpenhexLines({":020000040008F2", HLine(0, 0x1000, kData16), HLine(0, 0x1010, kData16),
                            ":00000001FF", HLine(0, 0x1020, kData16)}),
            0);
  // Three passes show that each iteration starts over and applies the upper address 0x0008 again,
  // turning 0x1000 into 0x81000.
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<unsigned> addresses;
    ASSERT_EQ(Iterate(r, &addresses), 0);
    EXPECT_EQ(addresses, (std::vector<unsigned>{0x81000, 0x81010, 0x81020}));  // past the end-of-file record too
  }
  struct_Info_FLASH_param info{};
  EXPECT_EQ(r.GetLoggerInfo(&info), -240);
}

// A cut text reads as an image that simply ends: only an end-of-file record
// after the last data record shows that the image is whole.
TEST(HexReader, AnImageIsWholeOnlyWithAnEndOfFileRecordAfterItsLastData) {
  const std::string data = HLine(0, 0x1000, kData16);
  const struct {
    const char* name;
    std::vector<std::string> lines;
    int expected;
  } cases[] = {
      {"end of file last", {":020000040008F2", data, ":00000001FF"}, 0},
      {"end of file, then an address record and a blank line", {data, ":00000001FF", ":020000040001F9", ""}, 0},
      {"cut after a data record", {":020000040008F2", data, HLine(0, 0x1010, kData16)}, -440},
      {"end of file in the middle only", {data, ":00000001FF", HLine(0, 0x1010, kData16)}, -440},
      {"address record only", {":020000040008F2"}, -440},
      {"damaged end of file", {data, ":00000001FE"}, -440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Corvane_FW_hex_file_handler r;
    ASSERT_EQ(r.OpenhexLines(c.lines), 0);
    EXPECT_EQ(c.expected, r.CheckEndRecord());
  }
}

TEST(HexReader, LongestLine) {
  TempDir dir;
  WriteFileBytes(dir.File("d.bin"), std::string(600, '\x33'));
  const std::string img = dir.File("long.hex");
  ASSERT_EQ(RunTool({"srec_cat", dir.File("d.bin"), "-binary", "-o", img, "-Intel", "-obs=255"}), 0);
  Corvane_FW_hex_file_handler r;
  ASSERT_EQ(r.OpenhexFile(img), 0);
  const std::string longest(r.Lines().Line(1));
  // A 255-byte data record is 1+2+4+2+510+2 = 521 characters, and 600 bytes at 255 per record give
  // 255+255+90, hence three records.
  ASSERT_EQ(longest.size(), 521u);
  std::vector<unsigned> addresses;
  ASSERT_EQ(Iterate(r, &addresses), 0);
  EXPECT_EQ(addresses.size(), 3u);

  ASSERT_EQ(r.OpenhexLines({longest + "0"}), 0);
  EXPECT_EQ(Iterate(r, &addresses), -440);
}

struct HexCase {
  const char* name;
  std::string line;
  int expected;   // of a scan over the line
  size_t records;  // delivered
};

TEST(HexReader, LinesAreValidated) {
  const std::string good = HLine(0, 0x2000, "AABBCC");
  std::string wrongSum = good;
  // The last digit is set to whichever of '0' and '1' it is not, so the checksum always differs.
  wrongSum.back() = wrongSum.back() == '0' ? '1' : '0';
  std::string lower = good;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const HexCase cases[] = {
      {"good", good, 0, 2},
      {"lower-case digits", lower, 0, 2},
      {"trailing blanks and CR", good + " \r", 0, 2},
      {"no colon", ";" + good.substr(1), -440, 0},
      {"non-hex digit", good.substr(0, 10) + "X" + good.substr(11), -440, 0},
      {"short", good.substr(0, good.size() - 2), -440, 0},
      {"long", good + "00", -440, 0},
      {"under 11 characters", ":0000000", -440, 0},
      {"wrong checksum", wrongSum, -440, 0},
      {"type 04 with length 1", HLine(4, 0, "01"), -440, 0},
      {"non-zero type 02", HLine(2, 0, "1000"), -440, 0},
      {"zero type 02", ":020000020000FC", 0, 1},
      {"blank", "", 0, 1},
      {"spaces", "   ", 0, 1},
      {"empty data record", ":0000000000", 0, 1},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.name);
    Corvane_FW_hex_file_handler r;
    // Each case line is followed by `good`, so `records` is 2 when the case line delivers data, 1
    // when only `good` does, and 0 when the error stops iteration first.
    ASSERT_EQ(r.OpenhexLines({c.line, good}), 0);
    std::vector<unsigned> addresses;
    EXPECT_EQ(Iterate(r, &addresses), c.expected);
    EXPECT_EQ(addresses.size(), c.records);
    struct_Info_FLASH_param info{};
    struct_BL_param bl;
    // GetBL_Info is expected to report the same code as the scan.
    EXPECT_EQ(r.GetBL_Info(&bl, &info), c.expected);
  }
}

TEST(HexReader, RecordFunctions) {
  HexRecord rec;
  char line[530] = ":0200000400FFFB";
  // The record functions share the global UpperAddress, so the test resets it first and the order
  // of calls matters.
  ASSERT_EQ(InitHexRecord(), 0);
  ASSERT_EQ(ConvertToHexRecord(line, &rec), 0);
  EXPECT_EQ(rec.Address, 0u);  // the address was taken before the line's own value
  EXPECT_EQ(UpperAddress, 0xFFu);
  std::strcpy(line, HLine(0, 0x1000, "55").c_str());
  ASSERT_EQ(ConvertToHexRecord(line, &rec), 0);
  // 0xFF from the 04 record becomes bits 16..23: 0xFF << 16 | 0x1000 = 0xFF1000.
  EXPECT_EQ(rec.Address, 0xFF1000u);
  EXPECT_EQ(rec.Chksum, HexRecordChecksum(rec));
  EXPECT_EQ(ConvertToHexRecord(nullptr, &rec), -10);
  EXPECT_EQ(CreateHexRecord(line, nullptr), -10);
  EXPECT_EQ(CompressHexRecord(0), -10);
  EXPECT_EQ(CompressHexRecord(1), 0);
  InitHexRecord();
  EXPECT_EQ(UpperAddress, 0u);
}

TEST(HexReader, CreatedLinesAreReadBySrecCat) {
  TempDir dir;
  std::string text;
  HexRecord rec;
  rec.Type = 4;
  rec.Length = 2;
  rec.Address = 0;
  rec.Data[0] = 0x00;
  rec.Data[1] = 0x08;
  char line[530];
  ASSERT_EQ(CreateHexRecord(line, &rec), 0);
  // Created lines end in CR LF, and the 04 record's checksum matches HLine's rule.
  EXPECT_STREQ(line, ":020000040008F2\r\n");
  text += line;
  rec.Type = 0;
  rec.Length = 255;
  rec.Address = 0x1234;
  for (int i = 0; i < 255; ++i) rec.Data[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(CreateHexRecord(line, &rec), 0);
  text += line;
  text += ":00000001FF\r\n";
  WriteFileBytes(dir.File("made.hex"), text);
  std::string listing;
  ASSERT_EQ(RunTool({"srec_info", dir.File("made.hex"), "-Intel"}, &listing), 0);
  // Under upper address 0x0008, 255 bytes starting at 0x1234 end at 0x1234+0xFE = 0x1332, which
  // srec_info lists as 081234 - 081332.
  EXPECT_NE(listing.find("081234 - 081332"), std::string::npos) << listing;
}

namespace {
struct Identity {
  struct_Info_FLASH_param info{};
  struct_BL_param bl{};
  CodeMap code;
};

template <class Reader>
void ReadIdentity(Reader& r, Identity* id) {
  ASSERT_EQ(r.GetLoggerInfo(&id->info), 0);
  ASSERT_EQ(r.GetBL_Info(&id->bl, &id->info), 0);
  std::vector<unsigned> addresses;
  ASSERT_EQ(Iterate(r, &addresses, &id->code), 0);
}
}  // namespace

TEST(HexReader, SameImageAsS19AndHexReadsAlike) {
  TempDir dir;
  const std::vector<SeedImage> seeds = MakeSeedImages(dir.Path());
  for (const char* base : {"full", "compact"}) {
    SCOPED_TRACE(base);
    const std::string s19 = dir.File(std::string(base) + ".s19"), hex = dir.File(std::string(base) + ".hex");
    // srec_cmp first confirms that both files hold the same data, so any difference found
    // afterwards comes from the readers.
    ASSERT_EQ(RunTool({"srec_cmp", s19, hex, "-Intel"}), 0);
    Corvane_s19_file_handler a;
    Corvane_FW_hex_file_handler b;
    ASSERT_EQ(a.OpenS19File(s19), 0);
    ASSERT_EQ(b.OpenhexFile(hex), 0);
    Identity x, y;
    ReadIdentity(a, &x);
    ReadIdentity(b, &y);
    EXPECT_EQ(std::memcmp(&x.info, &y.info, sizeof x.info), 0);
    EXPECT_EQ(x.bl.Version, y.bl.Version);
    EXPECT_EQ(x.bl.Chksum, y.bl.Chksum);
    EXPECT_EQ(x.code, y.code);
    EXPECT_FALSE(x.code.empty());
  }
}

TEST(HexReader, BootLoaderReadsTheFileAgain) {
  TempDir dir;
  const std::string path = dir.File("bl.hex");
  // With 01 and 02 at 0xF7FA the version reads 1.002, followed by checksum AABBCCDD.
  WriteFileBytes(path, HLine(0, 0xF7FA, "0102AABBCCDD") + "\n");
  Corvane_FW_hex_file_handler r;
  ASSERT_EQ(r.OpenhexFile(path), 0);
  struct_Info_FLASH_param info{};
  struct_BL_param bl{};
  ASSERT_EQ(r.GetBL_Info(&bl, &info), 0);
  EXPECT_FLOAT_EQ(bl.Version, 1.002f);
  EXPECT_EQ(bl.Chksum, 0xAABBCCDDu);
  ASSERT_EQ(unlink(path.c_str()), 0);
  // After the file is removed GetBL_Info fails with -400, showing it reads the file again rather
  // than the lines loaded when it was opened.
  EXPECT_EQ(r.GetBL_Info(&bl, &info), -400);
}

TEST(HexReader, RecordsReachingIntoAWindowCount) {
  // Sixteen zero bytes at 0x0FF0 followed by the block's first 16 bytes make the record start
  // before 0x1000 and reach into the information window, carrying the checksum in bytes 0..3 and
  // the hardware revision in byte 14.
  const std::string head = std::string(16, '\0') + FullInfoBlock(3, 0, 4, 2).substr(0, 16);
  Corvane_FW_hex_file_handler r;
  ASSERT_EQ(r.OpenhexLines({HLine(0, 0x0FF0, HexOf(head)), HLine(0, 0x2500, "00"),
                            HLine(0, 0xF7F0, "00000000000000000000" "02030A0B0C0D")}),
            0);
  struct_Info_FLASH_param info{};
  ASSERT_EQ(r.GetLoggerInfo(&info), 0);
  EXPECT_EQ(info.FW_Chksum, 0xCAFEF00Du);
  EXPECT_EQ(info.HW_Rev, 3);
  info.HW_Rev = 2;  // boot-loader block at 0xF7FA
  struct_BL_param bl{};
  // Ten zero bytes from 0xF7F0 put 02 03 0A 0B 0C 0D at 0xF7FA..0xF7FF, read as version 2.003 and
  // checksum 0x0A0B0C0D.
  ASSERT_EQ(r.GetBL_Info(&bl, &info), 0);
  EXPECT_FLOAT_EQ(bl.Version, 2.003f);
  EXPECT_EQ(bl.Chksum, 0x0A0B0C0Du);
}
