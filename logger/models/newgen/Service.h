#pragma once
// Flash and service operations that the second-generation level and rain
// loggers share: they lay out the information memory, the boot loader, the
// diagnostic values and the lifetime guard alike and differ only in the pause
// between commands. Free functions over a Logger, so each model composes them
// into its own slots.
#include <cstdint>
#include <functional>

class Logger;
struct struct_Info_FLASH_param;
struct struct_BL_param;
struct struct_diag_info;

namespace ngservice {

// Pauses between the commands of one operation.
constexpr uint32_t kLevelPauseMs = 1;
constexpr uint32_t kRainPauseMs = 10;
// Around diagnostic, lifetime, LED and boot-loader accesses.
constexpr uint32_t kServicePauseMs = 50;
// The self-test that checks a program area runs long.
constexpr uint32_t kVerifyTimeoutMs = 5000;
constexpr uint32_t kNormalTimeoutMs = 300;
// Settings-store keys of the two access codes: the standard code (TQ_NG,
// DQ_NG) and the Petite and OEM code (TQ_APEX_PT, QZRII).
constexpr const char* kStandardCodeKey = "ng";
constexpr const char* kPetiteCodeKey = "ngpt";
// A settings-store entry that is missing refuses the unlock with no exchange.
constexpr int kNoAccessCode = -10;

// count bytes (1 to 256) at address into out; 0 or the read's error.
int Read(Logger& logger, uint32_t address, uint32_t count, uint8_t* out);
// count bytes (1 to 256) from bytes to address.
int Write(Logger& logger, uint32_t address, const uint8_t* bytes, uint32_t count);

// The status and the header slot it names (-210 for a slot past 15).
int SelectSlot(Logger& logger, uint32_t pauseMs, int* slot);
// The 480-byte block of a header slot, as 256 bytes and 224, pauseMs apart.
int ReadHeaderBlock(Logger& logger, uint32_t slot, uint32_t pauseMs, uint8_t* block);
int WriteHeaderBlock(Logger& logger, uint32_t slot, uint32_t pauseMs, const uint8_t* block);

// The settings operations of both families on the slot the status names.
// A block whose serial number is not the record's is never written (-500).
constexpr int kOtherLogger = -500;
int ReadCurrentBlock(Logger& logger, uint32_t pauseMs, uint8_t* block, int* slot);
int WriteSettingsBlock(Logger& logger, uint32_t pauseMs, int32_t serial,
                       const std::function<int(uint8_t* block)>& encode);
// Checks the serial number in the slot's first part, then stops logging.
int StopChecked(Logger& logger, uint32_t pauseMs, int32_t serial, const char* stopText);

// Information memory: two 64-byte blocks at 0x81000 and 0x81040.
int RetrieveInfoMem(Logger& logger, struct_Info_FLASH_param& info, uint32_t pauseMs);
int SendInfoMem(Logger& logger, const struct_Info_FLASH_param& info, uint32_t pauseMs);
// Both blocks read back; erased when every byte of them reads 0xFF.
int InfoMemErased(Logger& logger, bool& erased, uint32_t pauseMs);
// Erases sector 0 and writes the new firmware checksum and version only.
int UpdateFWinfo(Logger& logger, const struct_Info_FLASH_param& info, uint32_t pauseMs);

// The logger compares its program areas (or its boot loader) with the sum
// stored here itself and answers through the self-test: 0, -505 for a
// mismatch, or the exchange's error. The reply time-out returns to 300 ms
// whatever happened.
int VerifyPgmMem(Logger& logger, uint32_t expectedSum, uint32_t pauseMs);
int VerifyBLMem(Logger& logger, uint32_t expectedSum, uint32_t pauseMs);

// Boot-loader identity: the level loggers read the 256-byte information
// block at 0x8FB00, the rain logger its 2 version bytes and 4 sum bytes.
int ReadBLInfoBlock(Logger& logger, struct_BL_param& info);
int ReadBLInfoParts(Logger& logger, struct_BL_param& info);

// The four recorded extremes and the 24-bit log counter, which fills both
// the elapsed-time and the estimated-logs field (the diagnostic program
// shows one or the other by firmware version).
int UpdateDiagInfo(Logger& logger, struct_diag_info& diag);

// Clears the lifetime counters: the logger clears them on the self-test
// while the guard byte is set. The extremes are saved before and written
// back afterwards; once the guard may be set, the restore and the guard
// clear always run, and the first error is returned.
int ClearLifeTimeParam(Logger& logger);
int ClearBetaTextLED(Logger& logger);

// Unlock with the access code of a settings-store key.
int Unlock(Logger& logger, const char* codeKey, uint8_t& mode);

}  // namespace ngservice
