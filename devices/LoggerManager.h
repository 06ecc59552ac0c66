#pragma once
// LoggerManager: the one entry both programs use for a logger. It owns the
// serial port, the link protocol and the current model object, keeps the
// records the last operations read, and runs every device task in the port
// cycle: open the port at BaudRate, hand it to the model object, run the
// task, close the port, return the task's result. Only the stepwise tasks
// (log download and memory dump while a step answers 10, firmware and
// boot-loader programming from start to end, the two-part self-test) keep
// the port open between calls; while one does, every other operation fails
// with -220.
//
// Identification (RefreshLoggerInfo, CreateLoggerObj,
// RefreshLoggerInfoFromHexDump) replaces LoggerObj: a caller must not keep
// the old pointer across it.
//
// Results are int codes: 0 success, 10 another step follows, 20 an empty
// calibration slot was met, negative failures (-200/-210/-230 link, -220
// port, -240 unidentified logger, -260 boot loader not running, -505
// checksum, -655..-657 calibration refused, -720 no access code), or a
// positive error of the port. Nothing throws.
#include <cstdint>
#include <memory>

#include <wx/datetime.h>
#include <wx/string.h>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "logger/Logger.h"
#include "logger/WQ_func.h"

class CXQ_Cal_Record;
class LoggerLog;
struct HexFileDesc;

class LoggerManager {
 public:
  // Result codes the manager itself gives.
  static constexpr int kErrReply = -210;
  static constexpr int kErrPort = -220;
  static constexpr int kErrUnidentified = -240;
  static constexpr int kErrNotInBootLoader = -260;
  static constexpr int kErrCalibration1 = -655;
  static constexpr int kErrCalibration2 = -656;
  static constexpr int kErrCalibration3 = -657;
  static constexpr int kErrNoAccessCode = -720;
  static constexpr int kStepMore = 10;

  // Link settings and fixed waits of the manager's tasks (ms).
  static constexpr uint32_t kFirstDelayMs = 300;
  static constexpr uint32_t kReplyTimeoutMs = 600;
  static constexpr uint32_t kSelfTestTimeoutMs = 180000;
  static constexpr uint32_t kEraseTimeoutMs = 2000;
  static constexpr uint32_t kAfterEraseTimeoutMs = 500;
  static constexpr uint32_t kAfterBootCommandMs = 50;
  static constexpr uint32_t kBootLoaderSettleMs = 2000;
  static constexpr uint32_t kAppStartMs = 2000;
  static constexpr uint32_t kResetPauseMs = 50;
  static constexpr uint32_t kJigPauseMs = 20;
  static constexpr uint32_t kPortQueueSize = 2048;
  static constexpr uint32_t kLowBaud = 9600;
  static constexpr uint32_t kHighBaud = 38400;
  // Data-header slots of a logger.
  static constexpr unsigned kLogSlots = 16;

  LoggerManager();
  ~LoggerManager();
  LoggerManager(const LoggerManager&) = delete;
  LoggerManager& operator=(const LoggerManager&) = delete;

  // ---- construction, port cycle, identification ----
  void Initialize();
  int OpenLoggerPort();
  int CloseLoggerPort();
  // An answered identity request replaces KParam whole: an item the reply
  // lacks reads 0 or empty, never the last logger's.
  int RefreshLoggerInfo();
  void CreateLoggerObj(unsigned char type, unsigned char hardware);
  int RefreshLoggerInfoFromHexDump(HexFileDesc* header);

  // ---- identity, status and settings ----
  int RefreshAllInfo();
  int RefreshAllPreHdrInfo();
  int RefreshLoggerStatus();
  int RefreshSettingHeader();
  int RefreshDataHeader();
  int GetPreviousDataHeader();
  int SendSettingHeader();
  int GetLoggerTime(unsigned* seconds);
  int SetLoggerTime(unsigned seconds);
  int SetLoggerTime(wxDateTime time);
  int StartLogging(unsigned seconds);
  int StartLogging(wxDateTime time);
  int StopLogging(unsigned seconds);
  int StopLogging(wxDateTime time);

  // ---- readings, diagnostics and calibration ----
  // items holds capacity readings; no more are stored, whatever the reply.
  int GetRTReading(struct_CQ_Data* items, int capacity);
  int GetRT_RawReading(struct_CQ_Data* items, int capacity);
  int GetRT_CalReading(struct_CQ_Data* items, int capacity);
  int UpdateDiagInfo(struct_diag_info* info);
  int ClearLifeTimeParam();
  int ClearBeta_Text_LED();
  int ResetFramParam();
  int RestoreFactoryCal();
  int ProgramCalConstant(float* constants, unsigned n);
  int Calibrate_Logger(int a, unsigned b);
  int StartReadCalRec(CXQ_Cal_Record* record);
  int NextReadCalRec(CXQ_Cal_Record* record);

  // ---- self-test ----
  // result receives n / 2 bytes, only on success.
  int RunSelfTest(unsigned char* test, unsigned char n, unsigned char* result);
  int StartSelfTest(unsigned char* test, unsigned char n);
  // *length: the whole reply length expected on entry (the payload is
  // *length - 3 bytes), the payload length on success.
  int GetSelfTestResult(unsigned char* result, unsigned* length);

  // ---- boot loader, application mode, access ----
  int UnlockPassword(char* mode);
  int EnterBootStrap();
  int EnterBootStrapFromBootApp();
  int EnterApp();

  // ---- information memory and firmware ----
  int RefreshInfoMem();
  int SendInfoMem();
  // Reads the information block back; *erased when every byte of it reads
  // 0xFF, so that SendInfoMem, which writes without an erase, lands whole.
  int InfoMemErased(bool* erased);
  int UpdateFWInfo(struct_Info_FLASH_param* info);
  int Read_Logger_BL_info();
  int ErasePgmFlash();
  int EraseBLFlash();
  int EraseInfoMemFlash();
  int Start_FW_Pgm();
  int Load_FW_Pgm(unsigned address, char* data, unsigned n);
  int End_FW_Pgm();
  int Start_BL_Pgm();
  int Load_BL_Pgm(unsigned address, char* data, unsigned n);
  int End_BL_Pgm();
  int VerifyPgmChksum(unsigned sum);
  int VerifyBLChksum(unsigned sum);
  int StartCalPGMChksum(unsigned& sum);
  int CalPGMChksum(unsigned& sum);

  // ---- transfers ----
  int StartLoadDataLog();
  int ContinueLoadDataLog();
  int StartMemDump(unsigned char* block);
  int ContinueMemDump(unsigned char* block);
  int StartConv_log_item(LoggerLog* log);
  int NextConv_log_item(LoggerLog* log);

  // ---- test jig ----
  int WriteJigSlot(unsigned char slot, unsigned char value);
  int SwitchSlot(unsigned char slot, unsigned char value);

  // ---- data ----
  std::unique_ptr<Logger> LoggerObj;
  struct_K_cmd_param KParam{};
  struct_M_cmd_param MParam{};
  std::unique_ptr<WQII_Protocol> Protocol;
  CSerial SerialPort;
  wxString PortName;
  wxString PortLabel;
  bool HighSpeed = false;
  uint32_t BaudRate = kLowBaud;
  struct_Info_FLASH_param InfoFlash{};
  struct_BL_param BLParam{};

 private:
  template <typename Model>
  void Replace();
  template <typename Action>
  int Cycle(Action action);
  template <typename Action>
  int Restart(Action action, uint32_t waitMs);
  // The stepwise transfers: the start step's open (switching to 38400 baud
  // when the logger allows it) and the end of a step.
  int OpenTransfer();
  int FinishTransferStep(int result);
  bool HighSpeedAllowed() const;
  bool SecondGenerationOem() const;
  int SetClock(char command, const char* text);
  int RefreshChain(int (LoggerManager::*header)());
  static bool SlotInTable(int slot);
  int EnterBootLoader(bool fromApplication);
  int Readings(uint8_t mode, bool engineering, struct_CQ_Data* items, int capacity);

  // The running transfer switched the logger to 38400 baud.
  bool m_highSpeedTransfer = false;
};
