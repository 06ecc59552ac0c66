#pragma once
// LoaderManager: the programs' entry to the handheld data-transfer unit. It
// owns the serial port, the link protocol and one Loader, and runs every
// task in the port cycle: open the port at 115200 baud, hand it to the
// Loader, run the task, close the port (after a failure too), return the
// task's result. Only firmware programming keeps the port open between
// calls, from Start_FW_Pgm to End_FW_Pgm or the first failing load; while it
// does, every other operation fails with -220. A stored-log transfer is
// stepwise (10 while more follows) and reopens the port at every step.
//
// The unit's access and lock codes come from the settings store ([access]
// "loader" and "loaderlock"); a missing one gives -720 and no unlock goes
// out. The model SetFileLogger returns belongs to the Loader: the next
// SetFileLogger replaces it, so a caller must not keep it.
//
// Results are int codes: 0, 10 another step follows, negative failures
// (-100 refused, -200/-210/-230 link, -220 port, -250 stored log or index,
// -570 template, -700 stored log too short, -720 no code), or a positive
// error of the port. Nothing throws.
#include <cstdint>
#include <memory>

#include <wx/datetime.h>
#include <wx/string.h>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "devices/Loader.h"
#include "logger/WQ_func.h"

class Logger;
class LoggerSettings;

class LoaderManager {
 public:
  static constexpr int kErrPort = -220;
  static constexpr int kErrNoAccessCode = -720;
  static constexpr int kStepMore = 10;

  static constexpr uint32_t kBaudRate = 115200;
  static constexpr uint32_t kPortQueueSize = 2048;
  static constexpr uint32_t kFirstDelayMs = 300;
  static constexpr uint32_t kReplyTimeoutMs = 2000;
  static constexpr uint32_t kPgmEraseTimeoutMs = 62400;
  static constexpr uint32_t kBLEraseTimeoutMs = 26400;
  static constexpr uint32_t kInfoEraseTimeoutMs = 2000;
  static constexpr uint32_t kRestartMs = 2000;
  // Flash sectors of the unit.
  static constexpr uint8_t kBLFirstSector = 0;
  static constexpr uint8_t kBLLastSector = 11;
  static constexpr uint8_t kPgmFirstSector = 12;
  static constexpr uint8_t kPgmLastSector = 38;
  static constexpr uint8_t kInfoSector = 39;

  LoaderManager();
  ~LoaderManager();
  LoaderManager(const LoaderManager&) = delete;
  LoaderManager& operator=(const LoaderManager&) = delete;

  int OpenLoaderPort();
  int CloseLoaderPort();

  // ---- settings header, stored-log table, templates, identity ----
  int RefreshSettingHeader();
  int RefreshLogAddrTable();
  int RefreshDFT_List();
  int Refresh_Info_mem();
  int RefreshAll();
  int UnlockPassword(char* mode);
  int LockPassword();

  // ---- clock ----
  int GetLoaderTime(unsigned* seconds);
  int SetLoaderTime(unsigned seconds);
  int SetLoaderTime(wxDateTime time);

  // ---- writing the header and templates ----
  int Erase_All_Log();
  int SendSettingHeader();
  int SendAllDFT();
  int SendAll();

  // ---- stored logs ----
  int GetLogSettings(unsigned index, LoggerSettings* settings);
  int StartLoadDataLog(unsigned index);
  int ContinueLoadDataLog(unsigned index);
  Logger* SetFileLogger(unsigned index);

  // ---- boot loader, erases, firmware ----
  int EnterBootStrap();
  int EnterApp();
  int ErasePgmFlash();
  int EraseBLFlash();
  int EraseInfoMemFlash();
  int UpdateFWInfo(WQDR_FlashInfo* info);
  int Start_FW_Pgm();
  int Load_FW_Pgm(unsigned address, char* data, unsigned n);
  int End_FW_Pgm();

  // ---- data ----
  std::unique_ptr<WQII_Protocol> Protocol;
  CSerial SerialPort;
  wxString PortName;
  wxString PortLabel;
  uint32_t BaudRate = kBaudRate;
  std::unique_ptr<Loader> LoaderObj;
  WQDR_FlashInfo FlashInfo{};

 private:
  template <typename Action>
  int Cycle(Action action);
  // The restart commands: the unit answers, then restarts.
  template <typename Action>
  int Restart(Action action);
  int Erase(uint32_t timeoutMs, uint8_t first, uint8_t last);
  int SendClock(const char* text);
};
