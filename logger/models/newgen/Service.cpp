/*
 * Builds the second-generation service operations from single memory reads and writes, flash
 * erases and self-tests on a Logger, with a pause between consecutive commands. Read copies a
 * reply out of the logger's buffer; Write stages bytes in its parameter buffer first. The settings
 * path finds the slot through the status, reads the header block in two parts, checks the serial
 * number and writes back to that same slot. The flash checks store an expected sum where the
 * logger compares it, then take the verdict from a self-test reply.
 */
#include "logger/models/newgen/Service.h"

#include <cstring>

#include "logger/ErasedBlock.h"
#include "logger/Float24.h"
#include "logger/Logger.h"
#include "logger/WQ_func.h"
#include "logger/models/newgen/MemoryMap.h"
#include "logger/models/newgen/SettingsBlock.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"

namespace ngservice {

namespace {
constexpr int kMismatch = -505;

// Information-memory offsets from 0x81000.
constexpr uint32_t kInfoChecksum = 0;
constexpr uint32_t kInfoVersion = 4;
constexpr uint32_t kInfoSerial = 64;
constexpr uint32_t kInfoModel = 68;
constexpr uint32_t kInfoHardware = 76;
constexpr uint32_t kInfoType = 77;
constexpr uint32_t kInfoTrailing = 78;
constexpr uint32_t kInfoSize = 2 * ngmap::kInfoMemHalf;

constexpr uint8_t kPgmTest[4] = {0x00, 0x02, 0x00, 0x00};
constexpr uint8_t kBLTest[4] = {0x80, 0x00, 0x00, 0x00};
constexpr uint32_t kBLVersionInBlock = ngmap::kBLVersion - ngmap::kBLInfo;
constexpr uint32_t kBLChecksumInBlock = ngmap::kBLChecksum - ngmap::kBLInfo;

int SelfTestResult(Logger& logger, const uint8_t* test) {
  // The long time-out covers the logger's own sum check; it is restored before rc is looked at, so
  // a failed exchange still leaves 300 ms in place.
  logger.SetComDelay(kVerifyTimeoutMs);
  const int rc = logger.Logger_Selftest(test, 4);
  logger.SetComDelay(kNormalTimeoutMs);
  if (rc != 0) return rc;
  // Byte 1 of the self-test reply carries the verdict; nonzero means mismatch.
  return logger.Logger_buf_ptr()[1] != 0 ? kMismatch : 0;
}

int WriteSum(Logger& logger, uint32_t address, uint32_t sum) {
  uint8_t bytes[4];
  // The sum goes out as 4 big-endian bytes.
  ngblock::PutU32(bytes, sum);
  return Write(logger, address, bytes, 4);
}
}  // namespace

int Read(Logger& logger, uint32_t address, uint32_t count, uint8_t* out) {
  const int rc = logger.Read_Logger_MM(address, count);
  if (rc == 0) std::memcpy(out, logger.Logger_buf_ptr(), count);
  return rc;
}

int Write(Logger& logger, uint32_t address, const uint8_t* bytes, uint32_t count) {
  // Longer writes are refused with -100 before anything is staged.
  if (count > Logger::kMemBlockMax) return -100;
  // The bytes are copied into the logger's parameter buffer before the write command is issued.
  std::memmove(logger.Param_buf_ptr(), bytes, count);
  return logger.Write_Logger_MM(address, count);
}

int SelectSlot(Logger& logger, uint32_t pauseMs, int* slot) {
  struct_M_cmd_param status{};
  const int rc = logger.LoggerStatus(status);
  if (rc != 0) return rc;
  const int s = ngmap::HeaderSlot(status.LogState, status.LogSlot);
  // A slot past 15 from a corrupt status returns -210 and leaves *slot unchanged.
  if (s < 0) return s;
  *slot = s;
  // The pause separates the status exchange from whatever command the caller sends next.
  SleepMs(pauseMs);
  return 0;
}

int ReadHeaderBlock(Logger& logger, uint32_t slot, uint32_t pauseMs, uint8_t* block) {
  if (slot >= ngmap::kSlotCount) return ngmap::kBadSlot;
  // Slot 2, for example, starts at 2 * 816 = 1632, and its second part reads 224 bytes from 1888.
  const uint32_t at = ngmap::SlotAddress(slot);
  int rc = Read(logger, at, ngmap::kBlockFirstPart, block);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  return Read(logger, at + ngmap::kBlockFirstPart, ngmap::kBlockSecondPart,
              block + ngmap::kBlockFirstPart);
}

int WriteHeaderBlock(Logger& logger, uint32_t slot, uint32_t pauseMs, const uint8_t* block) {
  if (slot >= ngmap::kSlotCount) return ngmap::kBadSlot;
  const uint32_t at = ngmap::SlotAddress(slot);
  int rc = Write(logger, at, block, ngmap::kBlockFirstPart);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  return Write(logger, at + ngmap::kBlockFirstPart, block + ngmap::kBlockFirstPart,
               ngmap::kBlockSecondPart);
}

int ReadCurrentBlock(Logger& logger, uint32_t pauseMs, uint8_t* block, int* slot) {
  const int rc = SelectSlot(logger, pauseMs, slot);
  if (rc != 0) return rc;
  return ReadHeaderBlock(logger, *slot, pauseMs, block);
}

int WriteSettingsBlock(Logger& logger, uint32_t pauseMs, int32_t serial,
                       const std::function<int(uint8_t* block)>& encode) {
  uint8_t block[ngmap::kBlockSize];
  int slot = 0;
  int rc = ReadCurrentBlock(logger, pauseMs, block, &slot);
  if (rc != 0) return rc;
  // The record's serial is compared after conversion to unsigned; on a mismatch -500 returns
  // before encode runs, so nothing is written.
  if (ngblock::BlockSerial(block) != static_cast<uint32_t>(serial)) return kOtherLogger;
  rc = encode(block);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  // The block goes back to the slot it was read from, not to one named by a fresh status.
  return WriteHeaderBlock(logger, slot, pauseMs, block);
}

int StopChecked(Logger& logger, uint32_t pauseMs, int32_t serial, const char* stopText) {
  int slot = 0;
  int rc = SelectSlot(logger, pauseMs, &slot);
  if (rc != 0) return rc;
  uint8_t first[ngmap::kBlockFirstPart];
  // Only the first 256 bytes are read; the serial check uses nothing else.
  rc = Read(logger, ngmap::SlotAddress(slot), ngmap::kBlockFirstPart, first);
  if (rc != 0) return rc;
  if (ngblock::BlockSerial(first) != static_cast<uint32_t>(serial)) return kOtherLogger;
  SleepMs(pauseMs);
  // The qualified call runs Logger's own StopLogger, not an override in a derived model.
  return logger.Logger::StopLogger(stopText);
}

namespace {
int ReadInfoMem(Logger& logger, uint8_t* mem, uint32_t pauseMs) {
  const int rc = Read(logger, ngmap::kInfoMemA, ngmap::kInfoMemHalf, mem);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  return Read(logger, ngmap::kInfoMemB, ngmap::kInfoMemHalf, mem + ngmap::kInfoMemHalf);
}
}  // namespace

int RetrieveInfoMem(Logger& logger, struct_Info_FLASH_param& info, uint32_t pauseMs) {
  uint8_t mem[kInfoSize];
  const int rc = ReadInfoMem(logger, mem, pauseMs);
  if (rc != 0) return rc;
  // Fields unpack big-endian; the serial at offset 64 and every field after it come from the
  // second 64-byte half.
  info.FW_Chksum = ngblock::GetU32(mem + kInfoChecksum);
  info.Block_Chksum = 0;  // this generation keeps no block sum
  info.FW_Major = mem[kInfoVersion];
  info.FW_Minor = mem[kInfoVersion + 1];
  info.Serial = ngblock::GetU24(mem + kInfoSerial);
  std::memcpy(info.Model, mem + kInfoModel, sizeof info.Model);
  info.HW_Rev = mem[kInfoHardware];
  info.Type_Code = mem[kInfoType];
  info.Trailing = ngblock::GetU32(mem + kInfoTrailing);
  return 0;
}

int InfoMemErased(Logger& logger, bool& erased, uint32_t pauseMs) {
  uint8_t mem[kInfoSize];
  const int rc = ReadInfoMem(logger, mem, pauseMs);
  if (rc == 0) erased = ReadsErased(mem, sizeof mem);
  return rc;
}

int SendInfoMem(Logger& logger, const struct_Info_FLASH_param& info, uint32_t pauseMs) {
  uint8_t mem[kInfoSize];
  // Bytes that no field covers stay 0xFF, the value InfoMemErased counts as erased.
  std::memset(mem, 0xFF, sizeof mem);
  ngblock::PutU32(mem + kInfoChecksum, info.FW_Chksum);
  mem[kInfoVersion] = info.FW_Major;
  mem[kInfoVersion + 1] = info.FW_Minor;
  ngblock::PutU24(mem + kInfoSerial, info.Serial);
  std::memcpy(mem + kInfoModel, info.Model, sizeof info.Model);
  mem[kInfoHardware] = info.HW_Rev;
  mem[kInfoType] = info.Type_Code;
  ngblock::PutU32(mem + kInfoTrailing, info.Trailing);
  int rc = Write(logger, ngmap::kInfoMemA, mem, ngmap::kInfoMemHalf);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  return Write(logger, ngmap::kInfoMemB, mem + ngmap::kInfoMemHalf, ngmap::kInfoMemHalf);
}

int UpdateFWinfo(Logger& logger, const struct_Info_FLASH_param& info, uint32_t pauseMs) {
  // Erasing first means only the checksum and version are rewritten afterwards; nothing else
  // cleared by the erase is restored here.
  int rc = logger.Erase_Logger_Flash(0, 0);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  rc = WriteSum(logger, ngmap::kInfoMemA + kInfoChecksum, info.FW_Chksum);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  const uint8_t version[2] = {info.FW_Major, info.FW_Minor};
  // The version goes to offset 4 as major, then minor.
  return Write(logger, ngmap::kInfoMemA + kInfoVersion, version, 2);
}

int VerifyPgmMem(Logger& logger, uint32_t expectedSum, uint32_t pauseMs) {
  // The logger compares against the sum at 0x81000, which lies in sector 0.
  int rc = logger.Erase_Logger_Flash(0, 0);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  rc = WriteSum(logger, ngmap::kInfoMemA + kInfoChecksum, expectedSum);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  return SelfTestResult(logger, kPgmTest);
}

int VerifyBLMem(Logger& logger, uint32_t expectedSum, uint32_t pauseMs) {
  // Unlike the program check, no erase comes before this sum write.
  const int rc = WriteSum(logger, ngmap::kBLChecksum, expectedSum);
  if (rc != 0) return rc;
  SleepMs(pauseMs);
  return SelfTestResult(logger, kBLTest);
}

int ReadBLInfoBlock(Logger& logger, struct_BL_param& info) {
  uint8_t block[ngmap::kBLInfoSize];
  const int rc = Read(logger, ngmap::kBLInfo, ngmap::kBLInfoSize, block);
  if (rc != 0) return rc;
  // Offsets 250 and 252 in the block are 0x8FBFA and 0x8FBFC minus 0x8FB00.
  info.Version = FW_16BIT_TO_FLOAT(block + kBLVersionInBlock);
  info.Chksum = ngblock::GetU32(block + kBLChecksumInBlock);
  // The pause follows only a successful read.
  SleepMs(kServicePauseMs);
  return 0;
}

int ReadBLInfoParts(Logger& logger, struct_BL_param& info) {
  uint8_t bytes[4];
  int rc = Read(logger, ngmap::kBLVersion, 2, bytes);
  if (rc != 0) return rc;
  // The version is converted before the second read reuses the same buffer.
  info.Version = FW_16BIT_TO_FLOAT(bytes);
  SleepMs(kServicePauseMs);
  rc = Read(logger, ngmap::kBLChecksum, 4, bytes);
  if (rc != 0) return rc;
  info.Chksum = ngblock::GetU32(bytes);
  return 0;
}

int UpdateDiagInfo(Logger& logger, struct_diag_info& diag) {
  float* const extremes[] = {&diag.MinTemperature, &diag.MaxTemperature, &diag.MaxPressure,
                             &diag.MaxConductivity};
  const uint32_t addresses[] = {ngmap::kDiagMinTemp, ngmap::kDiagMaxTemp, ngmap::kDiagMaxPressure,
                                ngmap::kDiagMaxCond};
  uint8_t bytes[3];
  // The extremes lie 3 bytes apart from 0x3FB60, each a 24-bit float; a failed read returns at
  // once and keeps the fields already filled.
  for (int i = 0; i < 4; ++i) {
    const int rc = Read(logger, addresses[i], 3, bytes);
    if (rc != 0) return rc;
    *extremes[i] = Float24_F24ToReal(bytes);
    SleepMs(kServicePauseMs);
  }
  const int rc = Read(logger, ngmap::kDiagLogCount, 3, bytes);
  if (rc != 0) return rc;
  diag.ElapsedTime = ngblock::GetU24(bytes);
  // The one counter fills both fields.
  diag.EstimatedLogs = diag.ElapsedTime;
  SleepMs(kServicePauseMs);
  return 0;
}

int ClearLifeTimeParam(Logger& logger) {
  uint8_t extremes[ngmap::kLifetimeBytes];
  // The 12 bytes are the four 3-byte extremes, saved so they can be written back after the
  // self-test clears.
  int rc = Read(logger, ngmap::kDiagMinTemp, ngmap::kLifetimeBytes, extremes);
  if (rc != 0) return rc;
  SleepMs(kServicePauseMs);
  const uint8_t guardSet = 0xFF;
  int first = Write(logger, ngmap::kLifetimeGuard, &guardSet, 1);
  // The pause and the self-test run only when the guard write succeeded.
  if (first == 0) SleepMs(kServicePauseMs);
  // From here the guard may be set even when its write reported an error, so
  // the extremes go back and the guard is cleared in every case.
  if (first == 0) {
    first = logger.Logger_Selftest(nullptr, 0);
  }
  SleepMs(kServicePauseMs);
  rc = Write(logger, ngmap::kDiagMinTemp, extremes, ngmap::kLifetimeBytes);
  // first keeps the earliest error; later failures are dropped, but their steps still run.
  if (first == 0) first = rc;
  SleepMs(kServicePauseMs);
  const uint8_t guardClear = 0;
  rc = Write(logger, ngmap::kLifetimeGuard, &guardClear, 1);
  if (first == 0) first = rc;
  return first;
}

int ClearBetaTextLED(Logger& logger) {
  const uint8_t clear = 0;
  const int rc = Write(logger, ngmap::kBetaLedFlag, &clear, 1);
  if (rc != 0) return rc;
  SleepMs(kServicePauseMs);
  // The self-test after clearing the flag gives the operation's result.
  return logger.Logger_Selftest(nullptr, 0);
}

int Unlock(Logger& logger, const char* codeKey, uint8_t& mode) {
  uint32_t code = 0;
  // A missing entry returns -10 with no exchange with the logger.
  if (!SettingsStore::Instance().GetAccessCode(codeKey, &code)) return kNoAccessCode;
  return logger.UnlockPassword(code, mode);
}

}  // namespace ngservice
