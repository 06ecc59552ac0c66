/*
 * Tests the S-record image reader and writer: line parsing limits, checksum failures in every
 * scan, code iteration and termination rules, the two identity layouts and the handheld fallback,
 * boot-loader version reading, and how SetLoaderInfo inserts the identity record. Most cases build
 * an image as text lines with SLine and open them with OpenS19Lines. Others write real files and
 * check them with the external srec_cat, srec_cmp and srec_info tools. Each case opens its own
 * reader or reopens one, so that every scan reads only the lines of that case.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/Corvane_s19_file_handler.h"
#include "firmware/FirmwareFixtures.h"
#include "firmware/ImageIdentity.h"

namespace {
using Code = CodeRecord;

// Collects the delivered code records into out; end, when given, receives the start address
// carried by the termination record, as the termination tests expect.
template <class Reader>
int Iterate(Reader& r, std::vector<Code>* out, unsigned* end = nullptr) {
  return IterateCodes(r, out, end);
}

// Opening must succeed. The parse tests then use GetBL_Info's return as a whole-image scan: 0 when
// every line is accepted, -440 when any is refused.
int ScanAll(const std::vector<std::string>& lines) {
  Corvane_s19_file_handler r;
  EXPECT_EQ(r.OpenS19Lines(lines), 0);
  struct_Info_FLASH_param info{};
  struct_BL_param bl;
  return r.GetBL_Info(&bl, &info);
}

class S19Test : public ::testing::Test {
 protected:
  TempDir dir;
};
}  // namespace

struct ParseCase {
  const char* name;
  std::vector<std::string> lines;
  int expected;
};

TEST(S19Parse, LinesAreAcceptedOrRefused) {
  const std::string s1 = SLine(1, "1000", "0102");
  // Worked count: 500 data digits are 250 bytes, plus 4 address bytes and a checksum make a count
  // of 255. "S3", 2 count digits, 8 address digits, 500 data digits and 2 checksum digits give 514
  // characters.
  const std::string s3Long = SLine(3, "00002500", std::string(500, 'A'));  // 255 bytes: 514 characters
  ASSERT_EQ(s3Long.size(), 514u);
  // S5 lines, blank or space-only lines, CR LF endings, trailing spaces and a lower-case type are
  // all accepted. A count of 2 or 1 is refused because it cannot hold the 2 address bytes and the
  // checksum. The header's checksum is not checked: the S0 with a wrong checksum still scans as 0.
  const ParseCase cases[] = {
      {"S1 with S9", {s1, SLine(9, "0000", "")}, 0},
      {"S2 with S8", {SLine(2, "001000", "0102"), SLine(8, "000000", "")}, 0},
      {"S3 with S7", {SLine(3, "00001000", "0102"), SLine(7, "00000000", "")}, 0},
      {"S5 skipped", {s1, "S5030001FB", s1}, 0},
      {"CR LF, blanks and lower case", {s1 + "\r\n", "", "s1051000AABB85", "   ", s1 + "  "}, 0},
      {"514 characters", {s3Long}, 0},
      {"515 characters", {s3Long + "0"}, -440},
      {"one digit short", {s1.substr(0, s1.size() - 1)}, -440},
      {"one digit extra", {s1 + "0"}, -440},
      {"non-hex digit", {s1.substr(0, 8) + "G" + s1.substr(9)}, -440},
      {"count too small", {"S1020000"}, -440},
      {"count below address", {"S10100FE"}, -440},
      {"bare type", {"S1"}, -440},
      {"wrong S0 checksum", {"S00600004844521C", s1}, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScanAll(c.lines), c.expected);
  }
}

TEST(S19Parse, SrecCatLongestLineIsAccepted) {
  TempDir dir;
  WriteFileBytes(dir.File("d.bin"), std::string(600, '\x42'));
  const std::string img = dir.File("long.s19");
  ASSERT_EQ(RunTool({"srec_cat", dir.File("d.bin"), "-binary", "-o", img, "-address-length=4", "-obs=250"}), 0);
  Corvane_s19_file_handler r;
  ASSERT_EQ(r.OpenS19File(img), 0);
  EXPECT_EQ(r.Lines().Line(1).size(), 514u);
  std::vector<Code> codes;
  ASSERT_EQ(Iterate(r, &codes), 0);
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0].data.size(), 250u);
}

TEST(S19Parse, WrongChecksumFailsEveryScan) {
  // Every line but the header in turn, the termination record (S7 or S9) too.
  for (const std::string& end : {SLine(7, "00000000", ""), SLine(9, "0000", "")}) {
    // The image holds a header, the first 16 bytes of a full identity block at 0x1000, one byte at
    // 0x2500, four bytes at 0x11F0000 and the termination record under test.
    const std::vector<std::string> good = {"S00600004844521B",
                                           SLine(3, "00001000", HexOf(FullInfoBlock(3, 0, 1, 2).substr(0, 32))),
                                           SLine(3, "00002500", "00"), SLine(3, "011F0000", "11223344"), end};
    for (size_t bad = 1; bad < good.size(); ++bad) {
      SCOPED_TRACE(end + " " + std::to_string(bad));
      std::vector<std::string> lines = good;
      std::string& l = lines[bad];
      // Toggling the last hex digit between '0' and '1' damages only the checksum, so the line
      // still has a valid shape.
      l.back() = l.back() == '0' ? '1' : '0';
      Corvane_s19_file_handler r;
      ASSERT_EQ(r.OpenS19Lines(lines), 0);
      struct_Info_FLASH_param info{};
      struct_BL_param bl;
      WQDR_FlashInfo hh;
      std::vector<Code> codes;
      // All four scans run on the same opened reader, and each one must fail on the damaged line
      // by itself.
      EXPECT_EQ(r.GetLoggerInfo(&info), -440);
      EXPECT_EQ(r.GetLoaderInfo(&hh), -440);
      EXPECT_EQ(r.GetBL_Info(&bl, &info), -440);
      EXPECT_EQ(Iterate(r, &codes), -440);
      EXPECT_EQ(codes.size(), bad - 1);  // records before the bad line stay delivered
    }
  }
}

// Rewrites each delivered record as an S3 line, adds the start address in an S7, and has srec_cmp
// confirm that the rebuilt file holds the same data as the seed image.
TEST_F(S19Test, DeliveredRecordsRebuildTheImage) {
  const std::vector<SeedImage> seeds = MakeSeedImages(dir.Path());
  for (const SeedImage& s : seeds) {
    if (s.name.find(".s19") == std::string::npos) continue;
    SCOPED_TRACE(s.name);
    Corvane_s19_file_handler r;
    ASSERT_EQ(r.OpenS19File(s.path), 0);
    std::vector<Code> codes;
    unsigned start = 0;
    ASSERT_EQ(Iterate(r, &codes, &start), 0);
    ASSERT_FALSE(codes.empty());
    std::string text = "S00600004844521B\r\n";
    for (const Code& c : codes) {
      SRecord rec;
      rec.Type = 3;
      rec.Address = c.address;
      // S3 count: 4 address bytes and 1 checksum byte around the data.
      rec.Count = static_cast<uint8_t>(c.data.size() + 5);
      std::memcpy(rec.Data, c.data.data(), c.data.size());
      // 520 characters hold a 514-character line, CR LF and the terminating NUL.
      char line[520];
      ASSERT_EQ(CreateSRecord(line, &rec), 0);
      text += line;
    }
    const std::string out = s.path + ".out";
    char address[9];
    // The S7 takes its start address as exactly 8 hex digits.
    std::snprintf(address, sizeof address, "%08X", start);
    WriteFileBytes(out, text + SLine(7, address, "") + "\r\n");
    EXPECT_EQ(RunTool({"srec_cmp", s.path, out}), 0);
  }
}

TEST(S19Code, EmptyDataRecordsAndTermination) {
  Corvane_s19_file_handler r;
  // The S1 at 0x0000 has no data bytes and is not delivered, and the blank line is skipped. The S9
  // ends iteration, so the record at 0x3000 after it is never delivered.
  ASSERT_EQ(r.OpenS19Lines({"S00600004844521B", SLine(1, "2000", "AA"), "S1030000FC", "",
                            SLine(1, "2001", "BB"), "S9030000FC", SLine(1, "3000", "CC")}),
            0);
  std::vector<Code> codes;
  // end starts at 1 so that the expected 0 proves the S9's address 0000 was written into it.
  unsigned end = 1;
  ASSERT_EQ(Iterate(r, &codes, &end), 0);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].address, 0x2000u);
  EXPECT_EQ(codes[1].address, 0x2001u);
  EXPECT_EQ(end, 0u);

  // Reopening the same reader replaces its lines, and only the new image's record comes out. The
  // S8 carries a 24-bit start address.
  ASSERT_EQ(r.OpenS19Lines({SLine(1, "2000", "AA"), SLine(8, "123456", "")}), 0);
  ASSERT_EQ(Iterate(r, &codes, &end), 0);
  EXPECT_EQ(codes.size(), 1u);
  EXPECT_EQ(end, 0x123456u);  // the start address comes with the end
}

// A cut text reads as an image that simply ends: only a termination record
// after the last data record shows that the image is whole.
TEST(S19Code, AnImageIsWholeOnlyWithATerminationRecordAfterItsLastData) {
  const std::string data = SLine(1, "2000", "AA");
  const std::string data2 = SLine(3, "01000010", "BBCC");
  const std::string identity = SLine(3, "011F0000", "FFFFFFFF0000");
  const std::string belowIdentity = SLine(3, "011EFFFE", "BBCC");
  // An image is whole when a termination record follows its last data record. Count records and
  // blank lines may trail it. The identity record at 0x11F0000 may stand on either side of it. A
  // record at 0x11EFFFE, two bytes below the identity block, still counts as code after the end.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    int expected;
  } cases[] = {
      {"S9 last", {"S00600004844521B", data, SLine(9, "0000", "")}, 0},
      {"S8 last", {data, SLine(8, "000000", "")}, 0},
      {"S7 then a count and a blank line", {data2, "S5030001FB", SLine(7, "01000000", ""), ""}, 0},
      {"a count after the S9", {data, SLine(9, "0000", ""), "S5030001FB"}, 0},
      {"cut after a data record", {"S00600004844521B", data, data2}, -440},
      {"count record but no end", {data, "S5030001FB"}, -440},
      {"data after the end", {data, SLine(9, "0000", ""), data2}, -440},
      {"header only", {"S00600004844521B"}, -440},
      {"damaged end record", {data, "S9030000FD"}, -440},
      // The unit's identity record is no code: where older writers put it,
      // after the termination record, the image is whole all the same.
      {"the identity after the S7", {data2, SLine(7, "01000000", ""), identity}, 0},
      {"the identity after the S7, then a blank line", {data2, SLine(7, "01000000", ""), identity, ""}, 0},
      {"the identity before the S7", {data2, identity, SLine(7, "01000000", "")}, 0},
      {"the identity but no end", {data2, identity}, -440},
      {"code just below the identity block after the end", {data2, SLine(7, "01000000", ""), belowIdentity}, -440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Corvane_s19_file_handler r;
    ASSERT_EQ(r.OpenS19Lines(c.lines), 0);
    // CheckEndRecord answers 0 for a whole image and -440 otherwise.
    EXPECT_EQ(c.expected, r.CheckEndRecord());
  }
}

TEST(S19Code, CreateAndCompress) {
  SRecord rec;
  rec.Type = 1;
  rec.Address = 0x1000;
  // Count 7 is 2 address bytes, 4 data bytes and 1 checksum byte.
  rec.Count = 7;
  rec.Chksum = 0;  // stale: compressing stores the shortened record's checksum
  std::memcpy(rec.Data, "\xAA\xBB\xFF\xFF", 4);
  // The trailing 0xFF bytes are dropped and 0xAA 0xBB stay, so the count becomes 5. The checksum
  // is then 0x05+0x10+0x00+0xAA+0xBB = 0x17A; its low byte 0x7A, complemented, gives 0x85.
  ASSERT_EQ(CompressSRecord(reinterpret_cast<unsigned char*>(&rec)), 0);
  EXPECT_EQ(rec.Count, 5);
  EXPECT_EQ(rec.Chksum, 0x85);  // S1051000AABB85: the shortened record's own checksum
  char line[520];
  ASSERT_EQ(CreateSRecord(line, &rec), 0);
  EXPECT_STREQ(line, (SLine(1, "1000", "AABB") + "\r\n").c_str());
  SRecord back;
  ASSERT_EQ(ConvertToSRecord(reinterpret_cast<unsigned char*>(line), &back), 0);
  // The checksum recomputed from the parsed record must equal the one parsed from the line.
  EXPECT_EQ(SRecordChecksum(back), back.Chksum);

  std::memset(rec.Data, 0xFF, 4);  // all 0xFF: stops at no data bytes
  rec.Count = 7;
  rec.Chksum = 0;
  ASSERT_EQ(CompressSRecord(reinterpret_cast<unsigned char*>(&rec)), 0);
  // With every data byte dropped, the checksum is 0x03+0x10+0x00 = 0x13, complemented to 0xEC.
  EXPECT_EQ(rec.Count, 3);
  EXPECT_EQ(rec.Chksum, 0xEC);
  ASSERT_EQ(CreateSRecord(line, &rec), 0);
  EXPECT_STREQ(line, "S1031000EC\r\n");

  // CreateSRecord refuses S7 and S8 records with -460.
  for (uint8_t type : {7, 8}) {
    rec.Type = type;
    rec.Count = 5;
    EXPECT_EQ(CreateSRecord(line, &rec), -460);
  }
  // A null line or record pointer gives -10 from all three functions.
  EXPECT_EQ(CreateSRecord(nullptr, &rec), -10);
  EXPECT_EQ(CompressSRecord(nullptr), -10);
  EXPECT_EQ(ConvertToSRecord(nullptr, &rec), -10);
  unsigned char s5[] = "S5030001FB";
  // ConvertToSRecord refuses an S5 with -460, although the image scans skip S5 lines.
  EXPECT_EQ(ConvertToSRecord(s5, &rec), -460);
}

namespace {
// Writes a header and then the block as S3 records of 32 bytes from 0x1000, the last one possibly
// shorter, followed by the extra lines in more.
std::vector<std::string> InfoImage(const std::string& block, const std::vector<std::string>& more) {
  std::vector<std::string> lines = {"S00600004844521B"};
  for (size_t i = 0; i < block.size(); i += 32) {
    char address[9];
    std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(0x1000 + i));
    lines.push_back(SLine(3, address, HexOf(block.substr(i, 32))));
  }
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}
}  // namespace

namespace {
// The full-layout fields of an identity, as a test expects them.
struct FullFields {
  uint32_t checksum;
  uint16_t blockSum;
  std::string model;
  uint8_t hardware, type, major, minor;
  uint32_t serial, trailing;
};

// Checks every full-layout field against the expected values, with Model compared as all 8 bytes.
void ExpectFullLayout(const struct_Info_FLASH_param& info, const FullFields& f) {
  EXPECT_EQ(info.FW_Chksum, f.checksum);
  EXPECT_EQ(info.Block_Chksum, f.blockSum);
  EXPECT_EQ(std::string(info.Model, 8), f.model);
  EXPECT_EQ(info.HW_Rev, f.hardware);
  EXPECT_EQ(info.Type_Code, f.type);
  EXPECT_EQ(info.FW_Major, f.major);
  EXPECT_EQ(info.FW_Minor, f.minor);
  EXPECT_EQ(info.Serial, f.serial);
  EXPECT_EQ(info.Trailing, f.trailing);
}
}  // namespace

TEST(S19Identity, FullAndCompactLayouts) {
  const std::string full = FullInfoBlock(3, 0xFF, 2, 5, "LEVEL300", 0x0A0B0C, 0x01020304);
  // A record at 0x2500 or one at 0x8000, between records at 0x0000 and 0x3100, both lead to the
  // same full-layout reading.
  for (const char* selector : {"2500", "8000"}) {
    SCOPED_TRACE(selector);
    Corvane_s19_file_handler r;
    ASSERT_EQ(r.OpenS19Lines(InfoImage(full, {SLine(1, "0000", "00"), SLine(1, selector, "00"),
                                              SLine(1, "3100", "00")})),
              0);
    struct_Info_FLASH_param info{};
    ASSERT_EQ(r.GetLoggerInfo(&info), 0);
    ExpectFullLayout(info, {0x01020304, 0x1234, "LEVEL300", 3, 0 /* 0xFF reads as 0 */, 2, 5, 0x0A0B0C, 0x0A0B0C0D});
    EXPECT_EQ(info.Rest[0], 26);
    EXPECT_EQ(info.Rest[229], 255);
  }
  // Compact block: firmware checksum at offsets 0-3, major and minor at 4 and 5, a 24-bit serial
  // at 64-66, model at 68-75, hardware at 76, type at 77, and the trailing word at 78-81. Every
  // other byte is 0xFF.
  std::string compact(128, '\xFF');
  compact.replace(0, 6, Bytes("A1A2A3A40307"));
  compact.replace(64, 3, Bytes("00BEEF"));
  compact.replace(68, 8, "RAIN0001");
  compact[76] = 4;
  compact[77] = 30;
  compact.replace(78, 4, Bytes("99887766"));
  Corvane_s19_file_handler r;
  // Here the block is followed by S2 records at 0x3100 and 0x2500.
  ASSERT_EQ(r.OpenS19Lines(InfoImage(compact, {SLine(2, "003100", "00"), SLine(2, "002500", "00")})), 0);
  struct_Info_FLASH_param info{};
  info.Block_Chksum = 0x5555;
  ASSERT_EQ(r.GetLoggerInfo(&info), 0);
  EXPECT_EQ(info.FW_Chksum, 0xA1A2A3A4u);
  EXPECT_EQ(info.FW_Major, 3);
  EXPECT_EQ(info.FW_Minor, 7);
  EXPECT_EQ(info.Serial, 0xBEEFu);
  EXPECT_EQ(std::string(info.Model, 8), "RAIN0001");
  EXPECT_EQ(info.HW_Rev, 4);
  EXPECT_EQ(info.Type_Code, 30);
  EXPECT_EQ(info.Trailing, 0x99887766u);
  EXPECT_EQ(info.Block_Chksum, 0x5555);  // not part of the compact layout
}

TEST(S19Identity, HandheldFallbackAndNoIdentity) {
  // Handheld block at 0x11F0000: checksum at offsets 0-3, hardware at 14, type at 15, major at 16,
  // minor code at 17, a 24-bit serial at 18-20, and the trailing word at 22-25.
  std::string hh(32, '\xFF');
  hh.replace(0, 4, Bytes("11223344"));
  hh[14] = 1;
  hh[15] = '\xFF';
  hh[16] = 2;
  hh[17] = 0x35;
  hh.replace(18, 3, Bytes("010203"));
  hh.replace(22, 4, Bytes("CAFEBABE"));
  Corvane_s19_file_handler r;
  ASSERT_EQ(r.OpenS19Lines({SLine(3, "011F0000", HexOf(hh))}), 0);
  struct_Info_FLASH_param info{};
  std::memcpy(info.Model, "ABCDEFGH", 8);
  ASSERT_EQ(r.GetLoggerInfo(&info), 0);
  // Only the first four model bytes are replaced; the last four keep what the caller had there.
  EXPECT_EQ(std::string(info.Model, 8), "WQDREFGH");
  EXPECT_EQ(info.FW_Chksum, 0x11223344u);
  EXPECT_EQ(info.HW_Rev, 1);
  EXPECT_EQ(info.Type_Code, 0xFF);
  EXPECT_EQ(info.FW_Major, 2);
  EXPECT_EQ(info.FW_Minor, 0x35);  // the byte as it stands
  EXPECT_EQ(info.Serial, 0x010203u);
  EXPECT_EQ(info.Trailing, 0xCAFEBABEu);

  // A full block at 0x1000 with no further records gives -240 from both readers, and the caller's
  // model is left unchanged.
  ASSERT_EQ(r.OpenS19Lines(InfoImage(FullInfoBlock(3, 0, 1, 1), {})), 0);
  std::memcpy(info.Model, "UNTOUCHD", 8);
  EXPECT_EQ(r.GetLoggerInfo(&info), -240);
  EXPECT_EQ(std::string(info.Model, 8), "UNTOUCHD");
  WQDR_FlashInfo unit;
  EXPECT_EQ(r.GetLoaderInfo(&unit), -240);
}

TEST(S19Identity, RecordsReachingIntoAWindowCount) {
  // A 32-byte record from 0x0FF0 puts its last 16 bytes at the window's
  // start; one from 0x11EFFF0 marks and fills the handheld window.
  const std::string head = std::string(16, '\0') + FullInfoBlock(3, 0, 4, 2).substr(0, 16);
  // The first 16 zero bytes land just below 0x11F0000 and the 0x07 bytes fill the window from
  // 0x11F0000 on, so the handheld checksum reads 0x07070707.
  std::string hh = std::string(16, '\0') + std::string(16, '\x07');
  Corvane_s19_file_handler r;
  // The last record ends exactly at the top of the 32-bit address space, and the scan still
  // succeeds.
  ASSERT_EQ(r.OpenS19Lines({SLine(3, "00000FF0", HexOf(head)), SLine(3, "00002500", "00"),
                            SLine(3, "011EFFF0", HexOf(hh)), SLine(3, "FFFFFFF0", HexOf(std::string(16, '\x01')))}),
            0);
  struct_Info_FLASH_param info{};
  ASSERT_EQ(r.GetLoggerInfo(&info), 0);
  EXPECT_EQ(info.FW_Chksum, 0xCAFEF00Du);
  EXPECT_EQ(info.HW_Rev, 3);
  WQDR_FlashInfo unit;
  ASSERT_EQ(r.GetLoaderInfo(&unit), 0);
  EXPECT_EQ(unit.FW_Chksum, 0x07070707u);
}

TEST(S19Identity, BytesNoRecordSuppliesReadErased) {
  // Only the firmware checksums are written; every other byte of both
  // windows reads 0xFF, as in erased flash.
  Corvane_s19_file_handler r;
  ASSERT_EQ(r.OpenS19Lines({SLine(3, "00001000", "01020304"), SLine(3, "00002500", "00"),
                            SLine(3, "011F0000", "05060708")}),
            0);
  struct_Info_FLASH_param info{};
  ASSERT_EQ(r.GetLoggerInfo(&info), 0);
  // A type byte of 0xFF reads as 0, as in the full-layout test.
  ExpectFullLayout(info, {0x01020304, 0xFFFF, std::string(8, '\xFF'), 0xFF, 0, 0xFF, 0xFF, 0xFFFFFF, 0xFFFFFFFF});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.Rest), sizeof info.Rest),
            std::string(sizeof info.Rest, '\xFF'));
  WQDR_FlashInfo unit;
  ASSERT_EQ(r.GetLoaderInfo(&unit), 0);
  EXPECT_EQ(unit.FW_Chksum, 0x05060708u);
  EXPECT_EQ(unit.BL_Chksum, 0xFFFFFFFFu);
  EXPECT_EQ(unit.HW_Ver, 0xFF);
  EXPECT_EQ(unit.Serial, 0xFFFFFFu);
  EXPECT_GT(unit.BL_Ver, 100.0f);  // no boot loader
}

struct BaseCase {
  uint8_t type;
  uint8_t hardware;
  uint32_t base;
};

TEST(S19BootLoader, BaseAndBlock) {
  // With hardware 3, types 0 and 30 put the base at 0xFBFA. Hardware 2, or type 60, puts it at
  // 0xF7FA.
  const BaseCase bases[] = {{0, 3, 0xFBFA}, {30, 3, 0xFBFA}, {0, 2, 0xF7FA}, {60, 3, 0xF7FA}};
  for (const BaseCase& b : bases) {
    SCOPED_TRACE(int(b.type) * 10 + b.hardware);
    struct_Info_FLASH_param info{};
    info.Type_Code = b.type;
    info.HW_Rev = b.hardware;
    EXPECT_EQ(ImageIdentity::BootLoaderBase(info), b.base);
    char address[5];
    std::snprintf(address, sizeof address, "%04X", b.base);
    Corvane_s19_file_handler r;
    // At the base, 0x01 is the major version and 0x2C (44) the thousandths, which gives 1.044. The
    // four bytes 0x12345678 that follow are the checksum.
    ASSERT_EQ(r.OpenS19Lines({SLine(1, address, "012C12345678")}), 0);
    struct_BL_param bl{};
    ASSERT_EQ(r.GetBL_Info(&bl, &info), 0);
    EXPECT_FLOAT_EQ(bl.Version, 1.044f);
    EXPECT_EQ(bl.Chksum, 0x12345678u);
  }

  struct_Info_FLASH_param info{};
  info.Type_Code = 0;
  info.HW_Rev = 2;  // base 0xF7FA
  struct Fill {
    const char* name;
    std::string line;
    float version;
    uint32_t checksum;
  };
  // Bytes that no record covers count as missing. A record starting at base+1 leaves the major
  // byte missing, which reads as -1. One starting at base-2 places 01 2C at the base. From 0xF7F0,
  // the base is offset 10, which gives 2.003 and 0x0A0B0C0D. With no record at all, the expected
  // version is -1.001 and the checksum 0xFFFFFFFF.
  const Fill fills[] = {
      {"base + 1", SLine(1, "F7FB", "2C12345678"), -1 + 44 / 1000.0f, 0x12345678},
      {"base - 2", SLine(1, "F7F8", "AAAA012C12345678"), 1.044f, 0x12345678},
      {"16 bytes from F7F0", SLine(1, "F7F0", "00000000000000000000" "02030A0B0C0D"), 2.003f, 0x0A0B0C0D},
      {"no record", SLine(1, "1000", "00"), -1.001f, 0xFFFFFFFF},
  };
  for (const Fill& f : fills) {
    SCOPED_TRACE(f.name);
    Corvane_s19_file_handler r;
    ASSERT_EQ(r.OpenS19Lines({f.line}), 0);
    struct_BL_param bl{};
    ASSERT_EQ(r.GetBL_Info(&bl, &info), 0);
    EXPECT_FLOAT_EQ(bl.Version, f.version);
    EXPECT_EQ(bl.Chksum, f.checksum);
  }
}

TEST(HandheldMinorCode, ReadRule) {
  // When both nibbles are decimal digits, the high nibble counts hundreds and the low nibble
  // units: 0x35 gives 305 and 0x13 gives 103. Otherwise the plain byte value is used: 0x0F gives
  // 15 and 0xC5 gives 197.
  const std::pair<uint8_t, unsigned> cases[] = {{0x30, 300}, {0x35, 305}, {0x07, 7},  {0xC5, 197},
                                                {0x13, 103}, {0x0F, 15},  {0xC0, 192}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(WQDR_MinorThousandths(c.first), c.second);
    EXPECT_FLOAT_EQ(WQDR_Version(1, c.first), 1 + c.second / 1000.0f);
  }
}

namespace {
// Writes 0x100 bytes of 0x5A from 0x1000000 as 32-byte S3 records, with no count record and an S7
// carrying start 0x01000000. The file's last line is therefore the S7.
std::string MakeHandheldImage(const TempDir& dir) {
  const std::string img = dir.File("hh.s19");
  EXPECT_EQ(RunTool({"srec_cat", "-generate", "0x1000000", "0x1000100", "-constant", "0x5A", "-o", img,
                     "-address-length=4", "-disable=data-count", "-execution-start-address=0x01000000", "-obs=32"}),
            0);
  return img;
}
}  // namespace

TEST_F(S19Test, SetLoaderInfoInsertsTheIdentityRecord) {
  const std::string img = MakeHandheldImage(dir);
  const std::string before = ReadFileBytes(img);
  Corvane_s19_file_handler r;
  ASSERT_EQ(r.OpenS19File(img), 0);
  ASSERT_EQ(r.SetLoaderInfo("B1.300"), 0);
  const std::string expected = "S326011F0000FFFFFFFFFFFF03FB5B00FFFFFFFF011DFFFFFFFFFFFFFFFFFFFF0130FFFFFFFFFF2A";
  const std::vector<std::string> oldLines = SplitText(before), newLines = SplitText(ReadFileBytes(img));
  // Exactly one line is added, and it sits second last, in front of the unchanged S7.
  ASSERT_EQ(newLines.size(), oldLines.size() + 1);
  EXPECT_EQ(newLines[newLines.size() - 2], expected);
  EXPECT_EQ(newLines.back(), oldLines.back());
  EXPECT_EQ(newLines.back().substr(0, 2), "S7");
  // The reader's own lines match the file it wrote.
  EXPECT_EQ(r.Lines().Copy(), newLines);

  // srec_cat must read the result, and srec_info must list the new 32-byte range from 0x11F0000.
  EXPECT_EQ(RunTool({"srec_cat", img, "-o", dir.File("copy.s19")}), 0);
  std::string listing;
  ASSERT_EQ(RunTool({"srec_info", img}, &listing), 0);
  EXPECT_NE(listing.find("011F0000 - 011F0020"), std::string::npos) << listing;

  Corvane_s19_file_handler again;
  ASSERT_EQ(again.OpenS19File(img), 0);
  WQDR_FlashInfo unit;
  // A fresh reader reads back the values written for "B1.300".
  ASSERT_EQ(again.GetLoaderInfo(&unit), 0);
  EXPECT_FLOAT_EQ(unit.BL_Ver, 1.3f);
  EXPECT_EQ(unit.BL_Chksum, 0x03FB5B00u);
  EXPECT_EQ(unit.HW_Ver, 1);
  EXPECT_EQ(unit.Type_Code, 29);
}

// The identity record goes in front of the last line, the termination
// record; a text that ends in a blank line has it in front of its
// termination record all the same, so that no record follows that.
TEST_F(S19Test, SetLoaderInfoPutsTheIdentityInFrontOfTheTerminationRecord) {
  const std::string head = "S00600004844521B\r\n" + SLine(3, "01000000", "5A5A") + "\r\n";
  const std::string s7 = SLine(7, "01000000", "") + "\r\n";
  const struct {
    const char* name;
    std::string before, after;  // the text on either side of the identity line
  } cases[] = {
      {"ends in its S7", head, s7},
      {"ends in its S7 without a line end", head, SLine(7, "01000000", "")},
      {"ends in a blank line", head, s7 + "\r\n"},
      {"ends in blank lines, one of spaces", head, s7 + "\n  \t\n"},
      {"a count record between the S7 and the blank line", head, s7 + "S5030001FB\r\n\r\n"},
      {"a blank line but no termination record", head, "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string img = dir.File("placed.s19");
    ASSERT_TRUE(WriteFileBytes(img, c.before + c.after));
    Corvane_s19_file_handler r;
    ASSERT_EQ(r.OpenS19File(img), 0);
    ASSERT_EQ(r.SetLoaderInfo("V1.305"), 0);
    const std::string text = ReadFileBytes(img);
    ASSERT_GT(text.size(), c.before.size());
    // The identity line starts where before ends; the expected text shows its line end is a lone
    // '\n' in every case.
    const size_t end = text.find('\n', c.before.size());
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(c.before.size(), end - c.before.size());
    EXPECT_EQ(line.substr(0, 12), "S326011F0000") << line;
    EXPECT_EQ(text, c.before + line + "\n" + c.after);
    // As whole as before: the record keeps out of the end record's way.
    Corvane_s19_file_handler again;
    ASSERT_EQ(again.OpenS19File(img), 0);
    // The image is whole afterwards exactly when the text has an S7.
    EXPECT_EQ(again.CheckEndRecord(), c.after.find("S7") == std::string::npos ? -440 : 0);
  }
}

struct DigitsCase {
  const char* version;
  int offset;
  uint8_t code;
};

TEST_F(S19Test, SetLoaderInfoTakesTheDecimalDigits) {
  // A 'V' prefix, or no prefix, puts the minor code at data offset 17; 'B' puts it at 27. The code
  // follows the minor rule: ".305" gives 0x35 and ".015" gives 0x0F.
  const DigitsCase cases[] = {
      {"V1.305", 17, 0x35}, {"V1.103", 17, 0x13}, {"V1.015", 17, 0x0F}, {"B1.001", 27, 0x01}, {"1.305", 17, 0x35}};
  const std::string img = MakeHandheldImage(dir);
  for (const DigitsCase& c : cases) {
    SCOPED_TRACE(c.version);
    Corvane_s19_file_handler r;
    ASSERT_EQ(r.OpenS19Lines(SplitText(ReadFileBytes(img))), 0);
    ASSERT_EQ(r.SetLoaderInfo(c.version), 0);
    const std::string line(r.Lines().Line(r.GetLineCount() - 2));
    // Skips 12 characters ("S3", 2 count digits and 8 address digits) and drops the final 2
    // checksum digits.
    const std::string data = Bytes(line.substr(12, line.size() - 14));
    EXPECT_EQ(static_cast<uint8_t>(data[c.offset]), c.code);
    // The byte before the code is 0 for the unprefixed "1.305" and 1 for each prefixed version.
    EXPECT_EQ(static_cast<uint8_t>(data[c.offset - 1]), c.version[0] == '1' ? 0 : 1);
    if (c.offset == 17) {
      EXPECT_EQ(HexOf(data.substr(0, 4)), "03FB5B00");
    }
  }
  // Empty text, missing digits, a non-digit after the letter, a major version above 255 and a sign
  // are all refused with -440.
  for (const char* bad : {"V", "B.", "Vx1", "V256.1", "V-1.0", ""}) {
    SCOPED_TRACE(bad);
    Corvane_s19_file_handler r;
    ASSERT_EQ(r.OpenS19Lines(SplitText(ReadFileBytes(img))), 0);
    EXPECT_EQ(r.SetLoaderInfo(bad), -440);
  }
}

TEST_F(S19Test, SetLoaderInfoFailedWriteLeavesTheImage) {
  const std::string img = MakeHandheldImage(dir);
  const std::string before = ReadFileBytes(img);
  // A 100-byte file size limit makes the write fail. The reader must return -410 and keep a line
  // count equal to that of the unchanged file.
  EXPECT_TRUE(WithFileSizeLimit(100, [&] {
    Corvane_s19_file_handler r;
    return r.OpenS19File(img) == 0 && r.SetLoaderInfo("B1.300") == -410 &&
           r.GetLineCount() == SplitText(ReadFileBytes(img)).size();
  }));
  EXPECT_EQ(ReadFileBytes(img), before);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"hh.s19"});  // no temporary file left
}
