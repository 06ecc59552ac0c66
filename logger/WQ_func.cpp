/*
 * Decodes logger replies into the records of WQ_func.h. A text reply goes through rt_text_parsor,
 * which cuts it at each separator and sends each token to the date, decimal or hexadecimal parser;
 * K_cmd_decoder then files the items by label and K_ppm_cmd_decoder by position. Binary replies
 * and information blocks are read at fixed byte positions through ReadBigEndian, and
 * Info_FLASH_Encoder writes the same positions back so InfoFlashChksum can sum the encoded block.
 * The remaining functions convert between version bytes and floats.
 */
#include "logger/WQ_func.h"

#include <cmath>
#include <cstring>

#include "logger/CQ_Utility.h"

namespace {

// A separator starts each token and stays as its first character, so a '+' or '-' is also the sign
// of a reading.
constexpr const char* kSeparators = "+-\n\r";
// A token is copied into a work buffer of this size, NUL included.
constexpr size_t kTokenBufSize = 264;
constexpr size_t kDateTextLen = 19;
constexpr size_t kUnitLen = sizeof(struct_CQ_Data::Unit) - 1;
constexpr size_t kMaxReadingChars = 20;
constexpr size_t kMaxHexDigits = 6;

// The rest of a token becomes the item's unit, cut to the field.
void SetUnit(struct_CQ_Data* item, const char* rest) {
  // strnlen stops at 11, so Unit is always terminated even for a longer label.
  const size_t n = strnlen(rest, kUnitLen);
  std::memcpy(item->Unit, rest, n);
  item->Unit[n] = '\0';
}

bool IsReadingChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

bool IsHexChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void ParseDateToken(const char* token, struct_CQ_Data* item) {
  // Character 0 is the separator; up to 19 characters of date text follow,
  // then the label.
  const size_t len = std::strlen(token);
  // A 25-character token gives 19 date characters and a 5-character label taken from position 20;
  // a 5-character token gives 4 date characters and no label.
  const size_t dateLen = len > 1 ? (len - 1 < kDateTextLen ? len - 1 : kDateTextLen) : 0;
  std::memcpy(item->Data, token + 1, dateLen);
  item->Data[dateLen] = '\0';
  SetUnit(item, len > kDateTextLen + 1 ? token + kDateTextLen + 1 : "");
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Block positions of the information record.
constexpr size_t kInfoChksumPos = 0;
constexpr size_t kInfoBlockSumPos = 4;
constexpr size_t kInfoModelPos = 6;
constexpr size_t kInfoHwRevPos = 14;
constexpr size_t kInfoTypePos = 15;
constexpr size_t kInfoMajorPos = 16;
constexpr size_t kInfoMinorPos = 17;
constexpr size_t kInfoSerialPos = 18;
constexpr size_t kInfoTrailingPos = 22;
constexpr size_t kInfoRestPos = 26;

}  // namespace

float struct_CQ_Data::Value() const {
  float v;
  std::memcpy(&v, Data, sizeof v);
  return v;
}

uint32_t struct_CQ_Data::IntValue() const {
  uint32_t v;
  std::memcpy(&v, Data, sizeof v);
  return v;
}

uint32_t struct_CQ_Data::Word() const { return IntValue(); }

void struct_CQ_Data::SetValue(float v) { std::memcpy(Data, &v, sizeof v); }

void struct_CQ_Data::SetIntValue(uint32_t v) { std::memcpy(Data, &v, sizeof v); }

void Reading_parsor(const char* token, struct_CQ_Data* item) {
  char number[kMaxReadingChars + 1];
  size_t n = 0;
  // Leading digits, points and signs form the number: for "+12.5m" the number text is "+12.5" and
  // the unit is "m".
  while (n < kMaxReadingChars && token[n] != '\0' && IsReadingChar(token[n])) {
    number[n] = token[n];
    ++n;
  }
  number[n] = '\0';
  item->SetValue(static_cast<float>(Locale_atof(number)));
  // When the 20-character limit ends the scan, the label is left empty even if text follows.
  const bool stoppedAtLabel = n < kMaxReadingChars && token[n] != '\0';
  SetUnit(item, stoppedAtLabel ? token + n : "");
}

void Hex_parsor(const char* token, struct_CQ_Data* item) {
  char digits[kMaxHexDigits + 1];
  size_t n = 0;
  // At most 6 digits are taken, and the rest becomes the label whatever it holds, so "1A2B3C4D"
  // gives 0x1A2B3C with the label "4D".
  while (n < kMaxHexDigits && token[n] != '\0' && IsHexChar(token[n])) {
    digits[n] = token[n];
    ++n;
  }
  digits[n] = '\0';
  item->SetIntValue(static_cast<uint32_t>(HexToInt(digits)));
  SetUnit(item, token + n);
}

void rt_text_parsor(const char* text, struct_CQ_Data* items, int capacity, int* count) {
  *count = 0;
  if (text == nullptr || items == nullptr || capacity <= 0) return;
  // Text before the first separator is skipped.
  const char* current = std::strpbrk(text, kSeparators);
  char token[kTokenBufSize];
  while (current != nullptr && *count < capacity) {
    const char* next = std::strpbrk(current + 1, kSeparators);
    if (next == nullptr) break;  // the last token has no separator behind it
    size_t len = static_cast<size_t>(next - current);
    // A token longer than the buffer is cut to 263 characters.
    if (len > kTokenBufSize - 1) len = kTokenBufSize - 1;
    std::memcpy(token, current, len);
    token[len] = '\0';

    struct_CQ_Data* item = &items[*count];
    // Zeroing first leaves Data and Unit terminated whichever parser runs.
    std::memset(item, 0, sizeof *item);
    // A colon outranks a point, so a date text that contains points is still taken as a date.
    if (std::strchr(token, ':') != nullptr) {
      ParseDateToken(token, item);
    } else if (std::strchr(token, '.') != nullptr) {
      Reading_parsor(token, item);
    } else {
      // Skips the separator, so a leading '-' does not make a hexadecimal token negative.
      Hex_parsor(token + 1, item);
    }
    ++*count;
    current = next;
  }
}

void K_cmd_decoder(const char* text, struct_K_cmd_param* param) {
  // Only Cal_Date is cleared; any other field without a matching token keeps its previous value.
  param->Cal_Date[0] = '\0';
  struct_CQ_Data items[kReplyItems];
  int n = 0;
  rt_text_parsor(text, items, kReplyItems, &n);
  for (int i = 0; i < n; ++i) {
    const struct_CQ_Data& item = items[i];
    const char* unit = item.Unit;
    // The first matching branch wins; every label test checks the start of the label except "SW",
    // which may occur anywhere in it.
    if (StartsWith(unit, "mA H") || StartsWith(unit, "mAH")) {
      // The raw 4 bytes are copied, so the field holds whatever word the token parser stored.
      std::memcpy(&param->Battery_Charge, item.Data, 4);
    } else if (unit[0] == 'V') {
      std::memcpy(&param->Battery_Voltage, item.Data, 4);
    } else if (StartsWith(unit, "Deg C") || StartsWith(unit, "\xB0" "C")) {
      std::memcpy(&param->Temperature, item.Data, 4);
    } else if (std::strstr(unit, "SW") != nullptr) {
      std::memcpy(&param->FW_Version, item.Data, 4);
      // The label less its last two characters ("SW"); a longer model text
      // keeps its first characters that fit.
      size_t len = std::strlen(unit);
      // For example, the label "XY12SW" has length 6 and gives the model "XY12"; anything past 7
      // characters is dropped.
      len = len >= 2 ? len - 2 : 0;
      if (len > sizeof param->Model - 1) len = sizeof param->Model - 1;
      std::memcpy(param->Model, unit, len);
      param->Model[len] = '\0';
    } else if (StartsWith(unit, "BL")) {
      std::memcpy(&param->BL_Version, item.Data, 4);
    } else if (StartsWith(unit, "HW")) {
      param->HW_Version = item.IntValue();
      // For a bare "HW" label this is the terminating NUL.
      param->ID = unit[2];
    } else if (StartsWith(unit, "CD")) {
      // Date text is at most 19 characters, which the 26 bytes of Cal_Date hold along with the
      // NUL.
      const size_t len = strnlen(item.DateText(), kDateTextLen);
      std::memcpy(param->Cal_Date, item.Data, len);
      param->Cal_Date[len] = '\0';
    }
  }
}

void K_ppm_cmd_decoder(const char* text, struct_time_ppm_param* param) {
  struct_CQ_Data items[kReplyItems];
  int n = 0;
  rt_text_parsor(text, items, kReplyItems, &n);
  const double w = n > 0 ? static_cast<double>(items[0].IntValue()) : 0.0;
  float a = 0.0f, b = 0.0f;
  if (n > 1) a = items[1].Value();
  if (n > 2) b = items[2].Value();
  if (n > 3) param->Value4 = items[3].Value();
  param->Weight = static_cast<float>(w);
  param->Value2 = a;
  param->Value3 = b;
  // Without a reference value the deviation is undefined; report none.
  if (b == 0.0f) {
    param->PPM = 0.0f;
  } else {
    const double ad = a, bd = b;
    // The weighted mean of a and b, with a's weight w / 65535, expressed as a deviation from b in
    // parts per million: with w = 65535, a = 1.0001 and b = 1 the result is about 100; with w = 0
    // it is 0.
    param->PPM = static_cast<float>(((w * ad + (65535.0 - w) * bd) / 65535.0 - bd) * 1000000.0 / bd);
  }
}

void M_cmd_decoder(const uint8_t* reply, struct_M_cmd_param* param) {
  param->Counter1 = ReadBigEndian(reply + 0, 3);
  const uint8_t slot = reply[3];
  // The characters '0'..'9' give 0..9, and subtracting 0x37 maps 'A'..'F' to 10..15.
  param->LogSlot = static_cast<uint8_t>(slot >= '0' && slot <= '9' ? slot - '0' : slot - 0x37);
  param->Counter2 = ReadBigEndian(reply + 4, 3);
  param->Counter3 = ReadBigEndian(reply + 7, 3);
  param->Counter4 = ReadBigEndian(reply + 10, 3);
  param->Counter5 = ReadBigEndian(reply + 13, 3);
  param->LogState = reply[16];
  param->Value1 = ReadBigEndian(reply + 17, 4);
  param->Value2 = ReadBigEndian(reply + 21, 4);
}

void Info_FLASH_decoder(const uint8_t* block, struct_Info_FLASH_param* param) {
  param->FW_Chksum = ReadBigEndian(block + kInfoChksumPos, 4);
  param->Block_Chksum = static_cast<uint16_t>(ReadBigEndian(block + kInfoBlockSumPos, 2));
  std::memcpy(param->Model, block + kInfoModelPos, sizeof param->Model);
  param->HW_Rev = block[kInfoHwRevPos];
  param->Type_Code = block[kInfoTypePos];
  param->FW_Major = block[kInfoMajorPos];
  param->FW_Minor = block[kInfoMinorPos];
  // Byte 21, between the serial number and Trailing, is not read.
  param->Serial = ReadBigEndian(block + kInfoSerialPos, 3);
  param->Trailing = ReadBigEndian(block + kInfoTrailingPos, 4);
  std::memcpy(param->Rest, block + kInfoRestPos, sizeof param->Rest);
}

void Info_FLASH_Encoder(const struct_Info_FLASH_param* param, uint8_t* block) {
  // The 0xFF fill leaves byte 21 in its erased state, since no field maps to it.
  std::memset(block, 0xFF, kInfoBlockLen);
  WriteBigEndian(param->FW_Chksum, block + kInfoChksumPos, 4);
  WriteBigEndian(param->Block_Chksum, block + kInfoBlockSumPos, 2);
  std::memcpy(block + kInfoModelPos, param->Model, sizeof param->Model);
  block[kInfoHwRevPos] = param->HW_Rev;
  block[kInfoTypePos] = param->Type_Code;
  block[kInfoMajorPos] = param->FW_Major;
  block[kInfoMinorPos] = param->FW_Minor;
  WriteBigEndian(param->Serial, block + kInfoSerialPos, 3);
  WriteBigEndian(param->Trailing, block + kInfoTrailingPos, 4);
  std::memcpy(block + kInfoRestPos, param->Rest, sizeof param->Rest);
}

uint16_t InfoFlashChksum(struct_Info_FLASH_param* param) {
  uint8_t block[kInfoBlockLen];
  Info_FLASH_Encoder(param, block);
  // Every byte but the sum itself.
  const uint16_t sum = static_cast<uint16_t>(Generate16BitChksum(block, kInfoBlockSumPos) +
                                             Generate16BitChksum(block + kInfoModelPos, kInfoBlockLen - kInfoModelPos));
  param->Block_Chksum = sum;
  return sum;
}

uint8_t LoggerID_to_HW_ID(char id) {
  switch (id) {
    case 'C':
    case 'E': return kTypeConductivity;
    case 'D': return 10;
    case 'J': return kTypePetite;
    case 'L': return 90;
    case 'R': return kTypeRain;
    // Any other letter, lowercase ones included, maps to the level type.
    default: return kTypeLevel;
  }
}

char* RemoveBetaAlpha(char* text) {
  char* cut = std::strchr(text, 'b');
  // The whole text is searched for 'b' first, so "1.2a3b" is cut to "1.2a3".
  if (cut == nullptr) cut = std::strchr(text, 'a');
  if (cut != nullptr) *cut = '\0';
  return cut;
}

// Bytes {2, 5} give 2.005.
float FW_16BIT_TO_FLOAT(const uint8_t* bytes) { return static_cast<float>(bytes[0] + bytes[1] / 1000.0); }

float Big_End_FW_16BIT_TO_FLOAT(const uint8_t* bytes) { return static_cast<float>(bytes[1] + bytes[0] / 1000.0); }

unsigned WQDR_MinorThousandths(uint8_t code) {
  if (code < 0x10 || (code >> 4) == 0xC) return code;
  // For example, 0x12 gives 1 x 100 + 2 = 102.
  return (code >> 4) * 100u + (code & 0x0Fu);
}

float WQDR_Version(uint8_t major, uint8_t code) {
  return static_cast<float>(major + WQDR_MinorThousandths(code) / 1000.0);
}

void WQDR_FlashInfo_decoder(const uint8_t* block, WQDR_FlashInfo* info) {
  // Bytes 10-13 and 18-21 are not read, and Serial keeps its value.
  if (block == nullptr || info == nullptr) return;
  info->FW_Chksum = ReadBigEndian(block, 4);
  info->Block_Chksum = static_cast<uint16_t>(ReadBigEndian(block + 4, 2));
  info->BL_Chksum = ReadBigEndian(block + 6, 4);
  info->HW_Ver = block[14];
  info->Type_Code = block[15];
  info->FW_Ver = WQDR_Version(block[16], block[17]);
  info->Extra = ReadBigEndian(block + 22, 4);
  info->BL_Ver = WQDR_Version(block[26], block[27]);
}

void WQDR_VersionCode(float version, uint8_t* major, uint8_t* code) {
  const double v = version;
  uint8_t whole = 0xFF, packed = 0xFF;
  if (std::isfinite(v) && v >= 0.0 && v < 256.0) {
    const double integral = std::floor(v);
    const double f = v - integral;
    // For example, 3.105 gives f near 0.105, t = 1 and m = 105, so the code is (1 << 4) | 5 =
    // 0x15, which WQDR_MinorThousandths reads back as 105.
    const long t = std::lround(f * 10.0);
    const long m = std::lround(f * 1000.0);
    whole = static_cast<uint8_t>(integral);
    packed = static_cast<uint8_t>(((static_cast<unsigned long>(t) & 0xFu) << 4) |
                                  (static_cast<unsigned long>(m - 100 * t) & 0xFu));
  }
  if (major != nullptr) *major = whole;
  if (code != nullptr) *code = packed;
}
