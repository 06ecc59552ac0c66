/*
 * Checks the reply decoders and small helpers behind the logger models against hand-written
 * inputs. The checked inputs are the token parser for real-time text, the identity, ppm and status
 * reply decoders, the status texts, the letter-to-hardware map, the version cutter, the firmware
 * byte readers and the info block encoder, decoder and sum. Each test builds a literal input,
 * decodes it and checks each field with its expected value worked out from the bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "logger/Logger.h"
#include "logger/WQ_func.h"

namespace {

// The parsed items, sized to the capacity given, and the count the parser reports.
struct Parsed {
  std::vector<struct_CQ_Data> items;
  int count = 0;
};

// All capacity slots start value-initialised, so a slot the parser leaves alone reads as zero; the
// capacity is passed on so the parser's own limit is what gets tested.
Parsed Parse(const std::string& text, int capacity = kReplyItems) {
  Parsed p;
  p.items.assign(static_cast<size_t>(capacity), struct_CQ_Data{});
  rt_text_parsor(text.c_str(), p.items.data(), capacity, &p.count);
  return p;
}

TEST(RtTextParsor, DecimalTokensAndTheDroppedLastToken) {
  // Each token starts at '+'; the carriage return closes the last one, so both are stored with
  // their labels.
  Parsed p = Parse("+1.5V+2.0mAH\r");
  ASSERT_EQ(p.count, 2);
  EXPECT_FLOAT_EQ(p.items[0].Value(), 1.5f);
  EXPECT_STREQ(p.items[0].Unit, "V");
  EXPECT_FLOAT_EQ(p.items[1].Value(), 2.0f);
  EXPECT_STREQ(p.items[1].Unit, "mAH");

  // Without the carriage return the last token has no separator behind it.
  p = Parse("+1.5V+2.0mAH");
  ASSERT_EQ(p.count, 1);
  EXPECT_STREQ(p.items[0].Unit, "V");
}

// Tokens without a decimal point are read as hexadecimal: 0x1A2B3C is 1715004 and "12" is 0x12 =
// 18.
TEST(RtTextParsor, HexadecimalTokens) {
  struct Case {
    const char* text;
    uint32_t value;
    const char* unit;
  };
  const Case cases[] = {
      {"+1A2B3Cxyz-", 1715004, "xyz"},
      {"+12-", 18, ""},
      {"+fFxy\n", 0xFF, "xy"},
      {"+1234567-", 0x123456, "7"},  // six digits at most; the rest is the label
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.text);
    ASSERT_EQ(p.count, 1) << c.text;
    EXPECT_EQ(p.items[0].IntValue(), c.value) << c.text;
    EXPECT_STREQ(p.items[0].Unit, c.unit) << c.text;
  }
}

// Text with no '+' anywhere yields no token, and empty text yields a count of zero.
TEST(RtTextParsor, NoSeparatorNoItem) {
  EXPECT_EQ(Parse("1.5V2.0mAH").count, 0);
  EXPECT_EQ(Parse("").count, 0);
}

// A token holding ':' or '/' keeps its digits and separators, including the inner space, as date
// text, and the letters behind it as its label.
TEST(RtTextParsor, DateTokens) {
  Parsed p = Parse("+14/12/2026 10:30:15CD\r");
  ASSERT_EQ(p.count, 1);
  EXPECT_STREQ(p.items[0].DateText(), "14/12/2026 10:30:15");
  EXPECT_STREQ(p.items[0].Unit, "CD");

  // A short date token ends its own date text; nothing of an earlier,
  // longer token shows through.
  p = Parse("+14/12/2026 10:30:15CD+12:30\r");
  ASSERT_EQ(p.count, 2);
  EXPECT_STREQ(p.items[1].DateText(), "12:30");
  EXPECT_STREQ(p.items[1].Unit, "");
}

// The loop stops at 96 characters, giving 48 "+1" tokens; the last lacks a terminator, so 47 are
// eligible and the parser must stop at kReplyItems.
TEST(RtTextParsor, StoresNoMoreItemsThanTheArrayHolds) {
  // A 96-character identity reply can carry 47 tokens.
  std::string text;
  while (text.size() < 96) text += "+1";
  Parsed p = Parse(text, kReplyItems);
  EXPECT_EQ(p.count, kReplyItems);
  // Every slot of the array is filled, each with hex 1.
  for (const struct_CQ_Data& item : p.items) EXPECT_EQ(item.IntValue(), 1u);
}

// The unit field holds 11 characters plus its terminator, so each 30-character label is cut to 11.
TEST(RtTextParsor, LabelsAreCutToTheUnitField) {
  const std::string label(30, 'L');
  Parsed p = Parse("+1.5" + label + "+2" + label + "+1:2" + std::string(40, 'D') + label + "\r");
  ASSERT_EQ(p.count, 3);
  for (int i = 0; i < p.count; ++i) EXPECT_EQ(std::strlen(p.items[i].Unit), 11u) << i;
  EXPECT_EQ(std::string(p.items[0].Unit), label.substr(0, 11));

  // A token longer than the work buffer is cut, not copied over.
  p = Parse("+1." + std::string(300, '5') + "\r");
  ASSERT_EQ(p.count, 1);
  EXPECT_STREQ(p.items[0].Unit, "");

  // The same for a date token and a hexadecimal token of 300 characters.
  p = Parse("+1:" + std::string(300, 'D') + "+1" + std::string(300, 'x') + "\r");
  ASSERT_EQ(p.count, 2);
  // The date text keeps 19 characters, "1:" plus 17 D's; the next 11 D's become the label.
  EXPECT_EQ(std::string(p.items[0].DateText()), "1:" + std::string(17, 'D'));
  EXPECT_EQ(std::string(p.items[0].Unit), std::string(11, 'D'));
  EXPECT_EQ(p.items[1].IntValue(), 1u);
  EXPECT_EQ(std::string(p.items[1].Unit), std::string(11, 'x'));
}

// The identity reply of a level logger.
const char kIdentity[] = "+3.60V+1200.0mAH+23.5Deg C+1.004TQSW+1.02BL+3HWO\r";

// Fills every byte with 0x5A so a field the decoder does not write still shows the mark.
struct_K_cmd_param Marked() {
  struct_K_cmd_param k;
  std::memset(&k, 0x5A, sizeof k);
  return k;
}

TEST(KCmdDecoder, DecodesEveryLabel) {
  // Both temperature labels, "Deg C" and the degree sign before C, must decode to the same
  // temperature.
  for (const char* temperatureLabel : {"Deg C", "\xB0" "C"}) {
    std::string text = kIdentity;
    text.replace(text.find("Deg C"), 5, temperatureLabel);
    struct_K_cmd_param k = Marked();
    K_cmd_decoder(text.c_str(), &k);
    EXPECT_FLOAT_EQ(k.Battery_Voltage, 3.60f);
    EXPECT_FLOAT_EQ(k.Battery_Charge, 1200.0f);
    EXPECT_FLOAT_EQ(k.Temperature, 23.5f) << temperatureLabel;
    EXPECT_FLOAT_EQ(k.FW_Version, 1.004f);
    // The text before SW is the model and the number before it the firmware version, as in
    // "+1.004TQSW".
    EXPECT_STREQ(k.Model, "TQ");
    EXPECT_FLOAT_EQ(k.BL_Version, 1.02f);
    // "HWO" gives hardware version 3 from the number and ID 'O' from the letter after HW.
    EXPECT_EQ(k.HW_Version, 3u);
    EXPECT_EQ(k.ID, 'O');
    // No CD token is present, yet the marks are gone: Cal_Date comes out empty.
    EXPECT_STREQ(k.Cal_Date, "");
  }
}

TEST(KCmdDecoder, MissingLabelsKeepTheOldContents) {
  struct_K_cmd_param k = Marked();
  K_cmd_decoder("+2HWE+01/02/2025 03:04:05CD\r", &k);
  EXPECT_EQ(k.HW_Version, 2u);
  EXPECT_EQ(k.ID, 'E');
  EXPECT_STREQ(k.Cal_Date, "01/02/2025 03:04:05");
  const struct_K_cmd_param marked = Marked();
  // Floats are compared bytewise because the 0x5A pattern is what must survive.
  EXPECT_EQ(std::memcmp(&k.Battery_Charge, &marked.Battery_Charge, 4), 0);
  EXPECT_EQ(std::memcmp(&k.FW_Version, &marked.FW_Version, 4), 0);
  EXPECT_EQ(std::memcmp(k.Model, marked.Model, sizeof k.Model), 0);
  EXPECT_EQ(std::memcmp(&k.BL_Version, &marked.BL_Version, 4), 0);
}

// The model text before SW is kept to 7 characters, so "ABCDEFGHI" becomes "ABCDEFG".
TEST(KCmdDecoder, LongModelTextKeepsItsFirstSeven) {
  struct_K_cmd_param k = Marked();
  K_cmd_decoder("+1.004ABCDEFGHISW\r", &k);
  EXPECT_STREQ(k.Model, "ABCDEFG");
  EXPECT_FLOAT_EQ(k.FW_Version, 1.004f);
}

TEST(KPpmCmdDecoder, DeviationAndValues) {
  struct_time_ppm_param t{};
  K_ppm_cmd_decoder("+FFFF+32768.25+32768.0+21.4\n", &t);
  // PPM is (32768.25 - 32768.0) / 32768.0 * 1e6 = 7.6293945; the first token, hex FFFF, is the
  // weight 65535.
  EXPECT_NEAR(t.PPM, 7.6293945f, 7.6293945f * 1e-4f);
  EXPECT_FLOAT_EQ(t.Weight, 65535.0f);
  EXPECT_FLOAT_EQ(t.Value2, 32768.25f);
  EXPECT_FLOAT_EQ(t.Value3, 32768.0f);
  EXPECT_FLOAT_EQ(t.Value4, 21.4f);
}

// With only two tokens, Value3 stays at its initial 0 and Value4 keeps its 9.
TEST(KPpmCmdDecoder, ZeroOrMissingReferenceGivesNoDeviation) {
  struct_time_ppm_param t{};
  t.Value4 = 9.0f;
  K_ppm_cmd_decoder("+FFFF+32768.25\n", &t);
  EXPECT_EQ(t.PPM, 0.0f);
  EXPECT_FLOAT_EQ(t.Weight, 65535.0f);
  EXPECT_FLOAT_EQ(t.Value2, 32768.25f);
  EXPECT_EQ(t.Value3, 0.0f);
  EXPECT_EQ(t.Value4, 9.0f);  // fewer than four tokens

  // A zero reference value gives a deviation of 0.
  K_ppm_cmd_decoder("+FFFF+32768.25+0.0\n", &t);
  EXPECT_EQ(t.PPM, 0.0f);
}

TEST(MCmdDecoder, StatusReply) {
  const uint8_t reply[kStatusReplyLen] = {0x00, 0x01, 0x02, 0x42, 0x00, 0x00, 0x10, 0x00, 0x00,
                                          0x20, 0x00, 0x00, 0x30, 0xFF, 0xFF, 0xFF, 0x02, 0x00,
                                          0x00, 0x00, 0x05, 0x12, 0x34, 0x56, 0x78};
  struct_M_cmd_param m{};
  M_cmd_decoder(reply, &m);
  // The bytes before byte 3 read big-endian as 0x0102 = 258.
  EXPECT_EQ(m.Counter1, 258u);
  // Byte 3 is read as a hex digit character: 0x42 is 'B', which is 11.
  EXPECT_EQ(m.LogSlot, 11);
  EXPECT_EQ(m.Counter2, 16u);
  EXPECT_EQ(m.Counter3, 32u);
  EXPECT_EQ(m.Counter4, 48u);
  // The three bytes 0xFF read big-endian give 0xFFFFFF = 16777215.
  EXPECT_EQ(m.Counter5, 16777215u);
  EXPECT_EQ(m.LogState, 2);
  // Value1 is 5 from the zeros and 0x05 after the state byte; the last four bytes read big-endian
  // give Value2.
  EXPECT_EQ(m.Value1, 5u);
  EXPECT_EQ(m.Value2, 0x12345678u);

  uint8_t digit[kStatusReplyLen] = {};
  digit[3] = '7';
  M_cmd_decoder(digit, &m);
  EXPECT_EQ(m.LogSlot, 7);
}

TEST(StatusToStr, Texts) {
  char text[Logger::kStatusTextSize];
  EXPECT_STREQ(Logger::StatusToStr(text, 0), "Stopped");
  EXPECT_STREQ(Logger::StatusToStr(text, 1), "Started");
  EXPECT_STREQ(Logger::StatusToStr(text, 2), "Future Start");
  // Code 7, outside the three known ones, gives "Unknown".
  EXPECT_STREQ(Logger::StatusToStr(text, 7), "Unknown");
}

TEST(LoggerIdToHwId, Letters) {
  const std::pair<char, int> cases[] = {{'C', 60}, {'E', 60}, {'D', 10}, {'J', 50}, {'L', 90},
                                        {'R', 30}, {'O', 0},  {'X', 0},  {'\0', 0}};
  // 'C' and 'E' share 60; 'O', the unknown 'X' and NUL all give 0.
  for (const auto& c : cases) EXPECT_EQ(LoggerID_to_HW_ID(c.first), c.second) << c.first;
}

// The text is cut at a 'b' if one is present, else at an 'a'; the returned pointer is where the
// cut fell, or null when nothing was cut.
TEST(RemoveBetaAlpha, CutsAtBetaFirst) {
  struct Case {
    const char* in;
    const char* out;
    bool cut;
  };
  const Case cases[] = {{"1.004b2", "1.004", true},
                        {"1.004", "1.004", false},
                        {"1.0a1", "1.0", true},
                        {"1.0a1b2", "1.0a1", true}};
  for (const Case& c : cases) {
    char text[16];
    std::strcpy(text, c.in);
    char* cut = RemoveBetaAlpha(text);
    EXPECT_STREQ(text, c.out) << c.in;
    EXPECT_EQ(cut != nullptr, c.cut) << c.in;
    if (cut != nullptr) {
      EXPECT_EQ(cut, text + std::strlen(c.out)) << c.in;
    }
  }
}

TEST(FirmwareVersionBytes, BothByteOrders) {
  const uint8_t little[2] = {0x01, 0x05};
  const uint8_t big[2] = {0x05, 0x01};
  // Major 1 and minor 5 give 1.005; the big-endian reader takes the same two bytes in reverse
  // order.
  EXPECT_FLOAT_EQ(FW_16BIT_TO_FLOAT(little), 1.005f);
  EXPECT_FLOAT_EQ(Big_End_FW_16BIT_TO_FLOAT(big), 1.005f);
}

// Field by field rather than one memcmp of the whole struct, because the two records were memset
// to different bytes and their padding differs.
bool SameInfo(const struct_Info_FLASH_param& a, const struct_Info_FLASH_param& b) {
  return a.FW_Chksum == b.FW_Chksum && a.Block_Chksum == b.Block_Chksum &&
         std::memcmp(a.Model, b.Model, sizeof a.Model) == 0 && a.HW_Rev == b.HW_Rev &&
         a.Type_Code == b.Type_Code && a.FW_Major == b.FW_Major && a.FW_Minor == b.FW_Minor &&
         a.Serial == b.Serial && a.Trailing == b.Trailing && std::memcmp(a.Rest, b.Rest, sizeof a.Rest) == 0;
}

TEST(InfoFlash, EncoderLayoutAndBlockSum) {
  struct_Info_FLASH_param r;
  std::memset(&r, 0, sizeof r);
  r.FW_Chksum = 0x00012345;
  uint8_t block[kInfoBlockLen];
  Info_FLASH_Encoder(&r, block);
  // The firmware checksum is written big-endian into bytes 0-3.
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[1], 0x01);
  EXPECT_EQ(block[2], 0x23);
  EXPECT_EQ(block[3], 0x45);
  EXPECT_EQ(block[21], 0xFF);  // not carried

  // 01 + 23 + 45 + the uncarried FF.
  EXPECT_EQ(InfoFlashChksum(&r), 0x0168);
  EXPECT_EQ(r.Block_Chksum, 0x0168);
  Info_FLASH_Encoder(&r, block);
  EXPECT_EQ(block[4], 0x01);
  EXPECT_EQ(block[5], 0x68);
}

// The block written out from its layout, not from the encoder, so an offset
// wrong in both directions still fails.
TEST(InfoFlash, ALiteralBlockDecodesToItsFieldsAndEncodesBack) {
  uint8_t block[kInfoBlockLen];
  const uint8_t head[26] = {
      0xDE, 0xAD, 0xBE, 0xEF,                  // 0-3 firmware checksum
      0x59, 0xAC,                              // 4-5 block sum
      'Z',  '1',  '.',  '5', 'A', 'B', 'C', 'D',  // 6-13 model
      0x03,                                    // 14 hardware revision
      0x32,                                    // 15 type code
      0x01, 0x04,                              // 16-17 firmware major, minor
      0xAB, 0xCD, 0xEF,                        // 18-20 serial
      0xFF,                                    // 21 not carried
      0x01, 0x02, 0x03, 0x04,                  // 22-25 trailing value
  };
  std::memcpy(block, head, sizeof head);
  // Bytes 26 to 255 map to Rest[0] to Rest[229]; the 0x11 and 0x99 marks fix both ends of that
  // range.
  std::memset(block + 26, 0x5A, kInfoBlockLen - 26);  // 26-255 the rest
  block[26] = 0x11;
  block[255] = 0x99;

  struct_Info_FLASH_param info;
  // Any field the decoder skipped would still read 0xEE.
  std::memset(&info, 0xEE, sizeof info);
  Info_FLASH_decoder(block, &info);
  EXPECT_EQ(0xDEADBEEFu, info.FW_Chksum);
  EXPECT_EQ(0x59AC, info.Block_Chksum);
  EXPECT_EQ(0, std::memcmp(info.Model, "Z1.5ABCD", 8));
  EXPECT_EQ(3, info.HW_Rev);
  EXPECT_EQ(50, info.Type_Code);
  EXPECT_EQ(1, info.FW_Major);
  EXPECT_EQ(4, info.FW_Minor);
  EXPECT_EQ(0xABCDEFu, info.Serial);
  EXPECT_EQ(0x01020304u, info.Trailing);
  EXPECT_EQ(0x11, info.Rest[0]);
  EXPECT_EQ(0x5A, info.Rest[1]);
  EXPECT_EQ(0x99, info.Rest[229]);
  EXPECT_EQ(0x59AC, InfoFlashChksum(&info)) << "the sum of every byte but 4 and 5";

  uint8_t out[kInfoBlockLen];
  std::memset(out, 0, sizeof out);
  Info_FLASH_Encoder(&info, out);
  // The encoder rebuilds every byte of the literal, the 0xFF at byte 21 included.
  EXPECT_EQ(0, std::memcmp(block, out, kInfoBlockLen));
}

TEST(InfoFlash, DecodeOfEncodeIsTheRecord) {
  struct_Info_FLASH_param r;
  std::memset(&r, 0, sizeof r);
  r.FW_Chksum = 0xDEADBEEF;
  std::memcpy(r.Model, "Z1.5ABCD", 8);
  r.HW_Rev = 3;
  r.Type_Code = 50;
  r.FW_Major = 1;
  r.FW_Minor = 4;
  r.Serial = 0xABCDEF;
  r.Trailing = 0x01020304;
  for (size_t i = 0; i < sizeof r.Rest; ++i) r.Rest[i] = static_cast<uint8_t>(i * 7);
  // Setting the sum before encoding lets Block_Chksum round-trip with the other fields.
  InfoFlashChksum(&r);

  uint8_t block[kInfoBlockLen];
  Info_FLASH_Encoder(&r, block);
  struct_Info_FLASH_param back;
  std::memset(&back, 0xEE, sizeof back);
  Info_FLASH_decoder(block, &back);
  EXPECT_TRUE(SameInfo(r, back));
  // The 24-bit serial lands big-endian in bytes 18 to 20.
  EXPECT_EQ(block[18], 0xAB);
  EXPECT_EQ(block[20], 0xEF);
}

}  // namespace
