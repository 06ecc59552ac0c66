#pragma once
// Records that hold the decoded answers of a logger (identity, clock rate,
// status, information block, boot-loader identity, diagnostic values) and the
// free functions that fill them from the reply bytes.
//
// Every decoder treats its input as untrusted: text replies are read up to
// their NUL and every copy into a fixed-width field is cut to the field.
#include <cstddef>
#include <cstdint>

// One token of a logger text reply.
struct struct_CQ_Data {
  // A float (token with a decimal point) or a 32-bit unsigned integer
  // (hexadecimal token) in the first 4 bytes; for a date token up to 19
  // characters of date text and a NUL.
  unsigned char Data[20];
  // The token's label, at most 11 characters and a NUL.
  char Unit[12];

  float Value() const;
  uint32_t IntValue() const;
  // The 32-bit word as the token parser stored it (float bits or integer).
  uint32_t Word() const;
  const char* DateText() const { return reinterpret_cast<const char*>(Data); }
  void SetValue(float v);
  void SetIntValue(uint32_t v);
};

// The decoded identity reply. A "value word" holds the 32 bits of its token
// as the parser left them; the programs read them as floats.
struct struct_K_cmd_param {
  float Battery_Charge;   // "mA H" or "mAH"
  float Battery_Voltage;  // "V"
  float Temperature;      // "Deg C" or 0xB0 'C'
  float FW_Version;       // label containing "SW"
  char Model[8];          // the "SW" label without its last two characters
  float BL_Version;       // "BL"
  uint32_t HW_Version;    // "HW", hexadecimal token
  char ID;                // third character of the "HW" label
  char Cal_Date[26];      // date text of the "CD" token, empty without one
};

// The decoded clock-rate reply.
struct struct_time_ppm_param {
  float PPM;      // clock deviation in ppm
  float Value4;   // value word of the fourth token; unchanged with fewer tokens
  float Weight;   // first token as unsigned integer, converted to float
  float Value2;   // second token, 0 when missing
  float Value3;   // third token, 0 when missing
};

// The decoded 25-byte status reply.
struct struct_M_cmd_param {
  uint32_t Counter1;  // bytes 0-2
  uint8_t LogSlot;    // byte 3, a hexadecimal digit character; up to 255
  uint32_t Counter2;  // bytes 4-6
  uint32_t Counter3;  // bytes 7-9
  uint32_t Counter4;  // bytes 10-12
  uint32_t Counter5;  // bytes 13-15
  uint8_t LogState;   // byte 16: 0 stopped, 1 started, 2 future start
  uint32_t Value1;    // bytes 17-20
  uint32_t Value2;    // bytes 21-24
};

// Logging states of the status reply.
enum : uint8_t { kLogStopped = 0, kLogStarted = 1, kLogFutureStart = 2 };

// Diagnostic values of a logger.
struct struct_diag_info {
  float MaxTemperature;   // deg C
  float MinTemperature;   // deg C
  float MaxPressure;      // psi
  float MaxConductivity;  // uS/cm
  uint32_t ElapsedTime;   // seconds
  uint32_t EstimatedLogs;
};

// The identity mirrored from a logger's 256-byte information block.
struct struct_Info_FLASH_param {
  uint32_t FW_Chksum;     // bytes 0-3
  uint16_t Block_Chksum;  // bytes 4-5: 16-bit sum of every other byte
  char Model[8];          // bytes 6-13, not terminated: copy with its length
  uint8_t HW_Rev;         // byte 14; below 3 is the first generation
  uint8_t Type_Code;      // byte 15
  uint8_t FW_Major;       // byte 16
  uint8_t FW_Minor;       // byte 17
  uint32_t Serial;        // bytes 18-20
  uint32_t Trailing;      // bytes 22-25, carried, not interpreted
  uint8_t Rest[230];      // bytes 26-255, as stored
};

// The boot-loader identity.
struct struct_BL_param {
  float Version;     // major + minor / 1000
  uint32_t Chksum;
};

// The handheld data-transfer unit's identity, from its information memory
// or from a firmware image.
struct WQDR_FlashInfo {
  uint32_t FW_Chksum;
  uint16_t Block_Chksum;  // 16-bit sum of information bytes 0-3 and 6-255
  uint32_t BL_Chksum;
  uint8_t HW_Ver;
  uint8_t Type_Code;      // 29 for the handheld unit
  float FW_Ver;           // major + minor / 1000
  uint32_t Serial;        // 24-bit; filled only from an image
  uint32_t Extra;         // stored beside the serial number
  float BL_Ver;           // major + minor / 1000; above 100.0: no boot loader
};

// The thousandths a handheld minor-code byte stands for: the byte itself
// below 0x10 or with 0xC in its high nibble, else high nibble x 100 + low
// nibble (0x35 is .305, 0xC5 is .197).
unsigned WQDR_MinorThousandths(uint8_t code);
// major + WQDR_MinorThousandths(code) / 1000.
float WQDR_Version(uint8_t major, uint8_t code);
// The two bytes a version is stored as: the whole part, and the fraction f
// packed as ((t & 0xF) << 4) | ((m - 100 t) & 0xF) with t = f x 10 and
// m = f x 1000, each rounded half away from zero (1.300 is 1/0x30, 2.007
// is 2/0x07). A version below 0, not finite, or from 256 on gives FF FF,
// the erased pair.
void WQDR_VersionCode(float version, uint8_t* major, uint8_t* code);

// Fills info from a handheld identity block (kInfoBlockLen bytes): the
// checksums, versions, type code and extra value; the serial number field is
// left as it was.
void WQDR_FlashInfo_decoder(const uint8_t* block, WQDR_FlashInfo* info);

// Sizes of the raw device records.
constexpr size_t kStatusReplyLen = 25;
constexpr size_t kInfoBlockLen = 256;
// Items the identity and clock-rate decoders parse.
constexpr int kReplyItems = 15;

// Type codes of the logger families.
enum : uint8_t {
  kTypeLevel = 0,
  kTypeLoader = 29,
  kTypeRain = 30,
  kTypePetite = 50,
  kTypeConductivity = 60,
};

// Splits a NUL-terminated reply text into tokens and parses each into
// items[0..capacity-1]; *count is the number of items stored. Tokens beyond
// the capacity are not stored.
void rt_text_parsor(const char* text, struct_CQ_Data* items, int capacity, int* count);
// A decimal token, its sign included.
void Reading_parsor(const char* token, struct_CQ_Data* item);
// A hexadecimal token after its first character.
void Hex_parsor(const char* token, struct_CQ_Data* item);

void K_cmd_decoder(const char* text, struct_K_cmd_param* param);
void K_ppm_cmd_decoder(const char* text, struct_time_ppm_param* param);
// reply: kStatusReplyLen bytes.
void M_cmd_decoder(const uint8_t* reply, struct_M_cmd_param* param);

// block: kInfoBlockLen bytes.
void Info_FLASH_decoder(const uint8_t* block, struct_Info_FLASH_param* param);
void Info_FLASH_Encoder(const struct_Info_FLASH_param* param, uint8_t* block);
// The block sum of the encoded record; also stored in param->Block_Chksum.
uint16_t InfoFlashChksum(struct_Info_FLASH_param* param);

// Identity letter to type code.
uint8_t LoggerID_to_HW_ID(char id);
// Cuts a version text at its first 'b', else at its first 'a'; returns the
// cut position, or nullptr when neither occurs.
char* RemoveBetaAlpha(char* text);

// byte 0 + byte 1 / 1000.
float FW_16BIT_TO_FLOAT(const uint8_t* bytes);
// byte 1 + byte 0 / 1000.
float Big_End_FW_16BIT_TO_FLOAT(const uint8_t* bytes);
