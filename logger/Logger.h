#pragma once
// Logger: the root of every logger model. One object stands for the logger
// that is (or was last) attached. It holds the device address, the port and
// protocol it talks through (both owned by the device manager), the two
// settings records the programs read, the parameter and reply buffers of the
// command set and the memory map the firmware writer uses.
//
// The root implements the command set every logger shares, the firmware and
// boot-loader writer with its verification, the information block, the
// boot-loader identity, the diagnostic values and the service resets. Model
// classes fill in slots 3-33 and may override the others.
//
// Overloads: StopLogger (slots 0 and 1), LoggerRTReading, Read_Logger_Date,
// LoggerBootstrap and StartLogger have several forms. A model that overrides
// one form of StopLogger hides the other: models add `using Logger::StopLogger;`
// to keep both visible. Likewise a model's UnlockPassword (mode out) hides the
// root's UnlockPassword (code, mode out); models call it as
// Logger::UnlockPassword(code, mode).
//
// Every result is an int: 0, a negative code of the link (-100 refused before
// sending, -200 no reply, -210 short reply or bad CRC, -220 no port, -230 bad
// ack), -505 for a failed verification, 10 for "another step follows", or a
// positive operating-system error of the port.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "logger/LoggerSettings.h"

class CSerial;
class Protocols;
class LoggerLog;
class CXQ_Cal_Record;
class MMF_Handler;
class hex_file_handler;
struct struct_CQ_Data;
struct struct_K_cmd_param;
struct struct_time_ppm_param;
struct struct_M_cmd_param;
struct struct_Info_FLASH_param;
struct struct_BL_param;
struct struct_diag_info;

// One entry of a model's time-stamp table.
struct LoggerTimeStamp {
  uint32_t seconds;       // since 1970-01-01
  uint16_t milliseconds;
};

class Logger {
 public:
  // Buffer sizes. A memory write of 256 data bytes lays out 260 parameter
  // bytes; the reply buffer holds the largest payload the protocol accepts
  // into its 512-byte receive buffer, plus a terminator behind the text
  // replies.
  static constexpr uint32_t kParamBufSize = 268;
  static constexpr uint32_t kReplyBufSize = 512;
  static constexpr uint32_t kMemBlockMax = 256;        // bytes of one C or D command
  static constexpr uint32_t kMemAddressLimit = 0x1000000;  // 24-bit device addresses
  static constexpr uint32_t kClockTextLen = 19;         // "dd/mm/yyyy hh:mm:ss"
  static constexpr uint32_t kSelfTestMaxFixed = 121;    // longest self-test with a fixed reply rule
  static constexpr int kMaxCalConstants = 64;           // 4n - 1 must fit the length byte

  // Pauses between the device commands of one operation (ms). The root's
  // service operations use kServicePauseMs; the model families pace their
  // own sequences with the others.
  static constexpr uint32_t kServicePauseMs = 50;
  static constexpr uint32_t kPauseFirstGenMs = 30;
  static constexpr uint32_t kPauseNgLevelMs = 1;
  static constexpr uint32_t kPauseNgRainMs = 10;

  // Link settings of the identity commands: during the exchange, and left in
  // place afterwards whatever the result.
  static constexpr uint8_t kIdentityRetry = 2;
  static constexpr uint32_t kIdentityDelayMs = 100;
  static constexpr uint8_t kAfterIdentityRetry = 3;
  static constexpr uint32_t kAfterIdentityDelayMs = 300;

  // Default memory map (first-generation loggers).
  static constexpr uint32_t kDefaultFlashBase = 0x50000;
  static constexpr uint32_t kDefaultPgmStart = 0x58000;
  static constexpr uint32_t kDefaultPgmEnd = 0x5EFFF;
  static constexpr uint32_t kDefaultPgmEraseFirst = 10;
  static constexpr uint32_t kDefaultPgmEraseLast = 65;
  static constexpr uint32_t kDefaultPgm2Start = 0x5F800;
  static constexpr uint32_t kDefaultPgm2End = 0x5FFFF;
  static constexpr uint32_t kDefaultPgm2EraseFirst = 2;
  static constexpr uint32_t kDefaultPgm2EraseLast = 5;
  static constexpr uint32_t kDefaultBLStart = 0x5F000;
  static constexpr uint32_t kDefaultBLEnd = 0x5F7FF;
  static constexpr uint32_t kDefaultBLEraseFirst = 6;
  static constexpr uint32_t kDefaultBLEraseLast = 9;

  // Service addresses of the first-generation loggers.
  static constexpr uint32_t kInfoBlockAddr = 0x51000;
  static constexpr uint32_t kInfoBlockSize = 256;
  static constexpr uint32_t kInfoOffsetFromFlashBase = 0x1000;
  static constexpr uint32_t kBLVersionAddr = 0x5F7FA;
  static constexpr uint32_t kBLChecksumAddr = 0x5F7FC;
  static constexpr uint32_t kMinTempAddr = 0x41FC0;
  static constexpr uint32_t kMaxTempAddr = 0x41FC3;
  static constexpr uint32_t kMaxPressureAddr = 0x41FC6;
  static constexpr uint32_t kMaxCondAddr = 0x41FC9;
  static constexpr uint32_t kExtremesSize = 12;
  static constexpr uint32_t kLifetimeCounterAddr = 0x41FD2;
  static constexpr uint32_t kLifetimeGuardAddr = 0x41FD5;
  static constexpr uint32_t kParamBlockAddr = 0x41FD8;
  static constexpr uint32_t kParamBlockSize = 28;
  static constexpr uint32_t kParamBlockSumAddr = 0x41FF4;
  static constexpr uint32_t kBetaTextFlagAddr = 0x41FFF;
  static constexpr uint32_t kParamBlockFirstWord = 505800000;

  Logger();
  // A length above 3 is cut to 3 (the first three bytes are taken); 0 is
  // taken as 1, since a lower-case frame carries the first byte anyway.
  Logger(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);
  // Forgets port and protocol; frees neither.
  virtual ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // ---- virtual interface, in slot order ----
  /* 0 */ virtual int StopLogger(const struct tm& stopTime);
  /* 1 */ virtual int StopLogger(const char* stopText);
  /* 2 */ virtual int Read_Logger_BL_info(struct_BL_param& info);
  /* 3 */ virtual int FreeMemPercent() = 0;
  /* 4 */ virtual int FreeMem() = 0;
  /* 5 */ virtual int UsedMemInBytes() = 0;
  /* 6 */ virtual int GetChUnitList(std::vector<std::string>& list, int& count, int channel) = 0;
  /* 7 */ virtual int LoadSettings() = 0;
  /* 8 */ virtual int WriteSettings() = 0;
  /* 9 */ virtual int LoadDataHeader(int logNumber) = 0;
  /* 10 */ virtual int WriteDefaultSettings() = 0;
  /* 11 */ virtual int StartLoadDataLog() = 0;
  /* 12 */ virtual int ContinueLoadDataLog() = 0;
  /* 13 */ virtual int StartMemDump(uint8_t* block256) = 0;
  /* 14 */ virtual int ContinueMemDump(uint8_t* block256) = 0;
  /* 15 */ virtual int StartConv_log_item(LoggerLog& item) = 0;
  /* 16 */ virtual int NextConv_log_item(LoggerLog& item) = 0;
  /* 17 */ virtual float BatteryPercent(float voltage) = 0;
  /* 18 */ virtual int SetupDLParam(int firstRecord, int lastRecord) = 0;
  /* 19 */ virtual int LogIDFromTS(uint32_t seconds, uint16_t milliseconds) = 0;
  // The reading parsers store at most capacity items (the caller's array
  // size) and return how many they stored.
  /* 20 */ virtual int ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) = 0;
  /* 21 */ virtual int ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) = 0;
  /* 22 */ virtual int NumDL_Log() = 0;
  /* 23 */ virtual int SetChParam(int channel, int parameter, float value) = 0;
  /* 24 */ virtual int ChUnitConversion(int channel, const char* unit) = 0;
  /* 25 */ virtual int SetChDp(LoggerSettings& settings) = 0;
  /* 26 */ virtual int GetWQDRLog(MMF_Handler& store, uint32_t size) = 0;
  /* 27 */ virtual int GetWQDRSettings(MMF_Handler& store) = 0;
  /* 28 */ virtual int GetWQDRDataHeader(MMF_Handler& store) = 0;
  /* 29 */ virtual int GetWQDRData(MMF_Handler& store, uint32_t size) = 0;
  /* 30 */ virtual int GetHexLog(int logNumber, hex_file_handler& file) = 0;
  /* 31 */ virtual int GetHexSettings(hex_file_handler& file) = 0;
  /* 32 */ virtual int GetHexDataHeader(int logNumber, hex_file_handler& file) = 0;
  /* 33 */ virtual int GetHexData(hex_file_handler& file, uint32_t size) = 0;
  /* 34 */ virtual void SetLastEventTS(uint32_t seconds, uint16_t milliseconds);
  /* 35 */ virtual int RetrieveInfoMem(struct_Info_FLASH_param& info);
  /* 36 */ virtual int SendInfoMem(const struct_Info_FLASH_param& info);
  /* 37 */ virtual int ErasePgmMem();
  /* 38 */ virtual int EraseBLMem();
  /* 39 */ virtual void Start_FW_Pgm();
  /* 40 */ virtual int Load_FW_Pgm(uint32_t offset, const uint8_t* bytes, uint32_t count);
  /* 41 */ virtual int End_FW_Pgm();
  /* 42 */ virtual void StartCalPGMChksum(uint32_t& sum);
  /* 43 */ virtual int CalPGMChksum(uint32_t& sum);
  /* 44 */ virtual void Start_BL_Pgm();
  /* 45 */ virtual int Load_BL_Pgm(uint32_t offset, const uint8_t* bytes, uint32_t count);
  /* 46 */ virtual int End_BL_Pgm();
  /* 47 */ virtual int VerifyPgmMem(uint32_t expectedSum);
  /* 48 */ virtual int VerifyBLMem(uint32_t expectedSum);
  /* 49 */ virtual int UpdateFWinfo(const struct_Info_FLASH_param& newInfo);
  /* 50 */ virtual int UpdateDiagInfo(struct_diag_info& diag);
  /* 51 */ virtual int ClearLifeTimeParam();
  /* 52 */ virtual int ClearBeta_Text_LED();
  /* 53 */ virtual int ResetFRAMParam();
  /* 54 */ virtual int StartReadCalRec(CXQ_Cal_Record& record);
  /* 55 */ virtual int NextReadCalRec(CXQ_Cal_Record& record);
  // Not in the table of slots above: reads the information block back in
  // the model's own form, as RetrieveInfoMem reads it; erased tells whether
  // every byte of it reads 0xFF, so that a record can go into it without an
  // erase.
  virtual int InfoMemErased(bool& erased);

  // ---- command set ----
  // A: real-time reading as text, NUL-terminated in the reply buffer.
  int LoggerRTReading(uint8_t mode);
  int LoggerRTReading();  // mode 63: engineering units
  int LoggerRT_RawReading();
  // C: count bytes (1 to 256) of logger memory into the reply buffer.
  int Read_Logger_MM(uint32_t address, uint32_t count);
  // D: count bytes (1 to 256) from Param_buf_ptr() into logger memory.
  int Write_Logger_MM(uint32_t address, uint32_t count);
  // E: the logger's clock; the text form needs room for 20 bytes.
  int Read_Logger_Date(struct tm& time);
  int Read_Logger_Date(uint32_t& seconds);
  int Read_Logger_Date(char* text20);
  // F: sets the clock from a 19-character text.
  int Write_Logger_Date(const char* text);
  // H: into the boot loader; from the application with a flag, from the
  // boot application without.
  int LoggerBootstrap(bool fromApplication);
  int LoggerBootstrap();
  // I: erases flash sectors first to last.
  int Erase_Logger_Flash(uint8_t firstSector, uint8_t lastSector);
  // J: leaves the boot loader and starts the application.
  int LoggerApp();
  // K: identity and clock rate. Both leave retry 3 and delays 300/300.
  int LoggerInfo(struct_K_cmd_param& info);
  int LoggerTimePPMInfo(struct_time_ppm_param& info);
  // M: status.
  int LoggerStatus(struct_M_cmd_param& status);
  // O: calibration.
  int RestoreFactoryCal();
  int Calibrate_Logger(uint32_t a, uint32_t b);
  int ProgramCalConstant(const float* values, int n);
  // P: starts logging at the given time.
  int StartLogger(const char* startText);
  int StartLogger(const struct tm& startTime);
  // X: asks the logger to change its baud rate; the port is not changed.
  int ChangeBaud(uint32_t baud);
  // Y: unlocks with an access code, which is not kept; the device mode
  // (0 application, 2 boot application, others boot loader) goes to mode,
  // which a failure leaves untouched.
  int UnlockPassword(uint32_t accessCode, uint8_t& mode);
  // Z: self-test with n test bytes; the split form sends only, and
  // Logger_get_tst_result receives the reply to the frame sent last, with
  // the port's current time-outs. Its payload buffer must hold
  // expectedLength - 3 bytes.
  int Logger_Selftest(const uint8_t* testBytes, uint8_t n);
  int Logger_St_SelfTst(const uint8_t* testBytes, uint8_t n);
  int Logger_get_tst_result(uint8_t* payload, uint32_t& length);

  // Reads the 256-byte information block at flash base + 0x1000 into the
  // reply buffer.
  int Read_Logger_Info_mem();

  // ---- plain members ----
  void SetComPort(CSerial* port) { m_port = port; }
  void SetProtocol(Protocols* protocol) { m_protocol = protocol; }
  CSerial* GetComPort() const { return m_port; }
  Protocols* GetProtocol() const { return m_protocol; }
  // The protocol's reply time-out (SetDelay(300, ms)).
  void SetComDelay(uint32_t ms);
  // Copies at most 3 bytes; the address length stays as constructed.
  void SetAddr(const uint8_t* address, uint8_t length);
  const uint8_t* GetAddr() const { return m_address; }
  uint8_t GetAddrLength() const { return m_addressLength; }
  void SetFLASH_Base_Addr(uint32_t address) { m_flashBase = address; }
  void SetPGM_base_addr(uint32_t address) { m_pgmStart = address; }
  void SetBL_Base_Addr(uint32_t address) { m_blStart = address; }

  // A whole firmware memory map, for the models whose flash is laid out
  // otherwise than the default (the second generation).
  struct FirmwareMap {
    uint32_t flashBase;
    uint32_t pgmStart, pgmEnd, pgmEraseFirst, pgmEraseLast;
    uint32_t pgm2Start, pgm2End, pgm2EraseFirst, pgm2EraseLast;
    uint32_t blStart, blEnd, blEraseFirst, blEraseLast;
  };
  // The memory map the firmware engine programs, erases and sums.
  FirmwareMap GetFirmwareMap() const {
    return {m_flashBase,   m_pgmStart,      m_pgmEnd,      m_pgmEraseFirst, m_pgmEraseLast,
            m_pgm2Start,   m_pgm2End,       m_pgm2EraseFirst, m_pgm2EraseLast,
            m_blStart,     m_blEnd,         m_blEraseFirst, m_blEraseLast};
  }
  // Payload of the last reply (kReplyBufSize bytes and a terminator).
  uint8_t* Logger_buf_ptr() { return m_replyBuf; }
  uint32_t Logger_buf_len() const { return m_replyLength; }
  // Where the data of a memory write goes: parameter byte 4 on, room for
  // kMemBlockMax bytes.
  uint8_t* Param_buf_ptr() { return m_paramBuf + 4; }

  // The command letter for an address length: upper case for a 3-byte
  // address (the whole address is sent), lower case otherwise.
  static char CommandLetter(char letter, uint8_t addressLength);
  char CommandLetter(char letter) const { return CommandLetter(letter, m_addressLength); }

  // Fixed-width fields are blank-padded in device memory. trailing: blanks
  // at the end become NUL, from the last byte back, stopping at the first
  // non-blank or at the first byte; otherwise blanks at the start, from the
  // first byte on, stopping at the first non-blank or at the field's end.
  static void TrimSpace(char* field, int length, bool trailing);
  // "Stopped", "Started", "Future Start" or "Unknown" into text (at least
  // kStatusTextSize bytes); returns text.
  static constexpr int kStatusTextSize = 13;
  static char* StatusToStr(char* text, int state);

 protected:
  // One exchange with the object's letter case, address and the reply
  // buffer; the reply length is reset first.
  int Exchange(char letter, const uint8_t* params, uint32_t paramLength);
  // Reads count bytes and requires the whole payload (-210 otherwise).
  int ReadMemory(uint32_t address, uint32_t count);
  // Writes the bytes given (copied to Param_buf_ptr first).
  int WriteMemory(uint32_t address, const uint8_t* bytes, uint32_t count);
  // The parameter-block reset with the family's first word (TQP uses its own).
  int ResetFRAMParamWith(uint32_t firstWord);
  // The 32-bit byte sum of first..last (inclusive) read in 256-byte blocks,
  // with a service pause after each block.
  int SumMemory(uint32_t first, uint32_t last, uint32_t& sum);
  // Replaces the default memory map; the firmware engine then programs,
  // erases and sums these areas.
  void SetFirmwareMap(const FirmwareMap& map) {
    m_flashBase = map.flashBase;
    m_pgmStart = map.pgmStart;
    m_pgmEnd = map.pgmEnd;
    m_pgmEraseFirst = map.pgmEraseFirst;
    m_pgmEraseLast = map.pgmEraseLast;
    m_pgm2Start = map.pgm2Start;
    m_pgm2End = map.pgm2End;
    m_pgm2EraseFirst = map.pgm2EraseFirst;
    m_pgm2EraseLast = map.pgm2EraseLast;
    m_blStart = map.blStart;
    m_blEnd = map.blEnd;
    m_blEraseFirst = map.blEraseFirst;
    m_blEraseLast = map.blEraseLast;
  }

 public:
  LoggerSettings CurrentSettings;
  LoggerSettings DataHeader;

 protected:
  LoggerTimeStamp* m_timeStamps = nullptr;  // owned and released by the model
  uint8_t m_address[3] = {0xFF, 0, 0};
  uint8_t m_addressLength = 1;
  // Parameters of the next command. During a programming run it holds the
  // pending firmware block (data from byte 4 on, count in m_paramLength), so
  // no other command may run between Start_FW_Pgm/Start_BL_Pgm and the end
  // of the run.
  uint8_t m_paramBuf[kParamBufSize] = {};
  uint32_t m_paramLength = 0;
  uint8_t m_replyBuf[kReplyBufSize + 1] = {};
  uint32_t m_replyLength = 0;
  CSerial* m_port = nullptr;
  Protocols* m_protocol = nullptr;
  uint32_t m_flashBase = kDefaultFlashBase;
  uint32_t m_pgmStart = kDefaultPgmStart;
  uint32_t m_pgmEnd = kDefaultPgmEnd;
  uint32_t m_pgmEraseFirst = kDefaultPgmEraseFirst;
  uint32_t m_pgmEraseLast = kDefaultPgmEraseLast;
  uint32_t m_pgm2Start = kDefaultPgm2Start;
  uint32_t m_pgm2End = kDefaultPgm2End;
  uint32_t m_pgm2EraseFirst = kDefaultPgm2EraseFirst;
  uint32_t m_pgm2EraseLast = kDefaultPgm2EraseLast;
  uint32_t m_blStart = kDefaultBLStart;
  uint32_t m_blEnd = kDefaultBLEnd;
  uint32_t m_blEraseFirst = kDefaultBLEraseFirst;
  uint32_t m_blEraseLast = kDefaultBLEraseLast;
  uint32_t m_pendingAddr = 0;
  uint32_t m_nextOffset = 0;
  uint32_t m_chkCursor = 0;
  uint32_t m_chkEnd = 0;

 private:
  struct Window {
    uint32_t first;
    uint32_t last;
  };
  int LoadRecord(const Window* windows, int windowCount, uint32_t offset, const uint8_t* bytes,
                 uint32_t count);
  int GatherPiece(uint32_t offset, const uint8_t* bytes, uint32_t count);
  int WritePending();
  bool LayOutMemoryCommand(uint32_t address, uint32_t count);
  int SendClockText(char letter, const char* text);
  int FormatClockText(const struct tm& time, char* text20);
  void ClearPending();
};
