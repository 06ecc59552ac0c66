/*
 * Drives one data logger over a serial port through a model object chosen from the logger's
 * identity reply or from a firmware image header. Initialize builds the protocol and a TQ
 * placeholder; RefreshLoggerInfo then asks for the identity and Replace swaps in the matching
 * model class, which all later calls use through LoggerObj. Most operations run inside Cycle,
 * which opens the port at BaudRate, runs one model call and closes it; Restart adds a wait after a
 * mode change. KParam and MParam, filled by identification and status, decide the header slot, the
 * header versions, the access key and whether a transfer may switch to the high rate. Transfers,
 * self-tests and firmware or boot-loader programming keep the port open across several calls and
 * close it on their last step or first failure.
 */
#include "devices/LoggerManager.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "datafiles/HexFileDesc.h"
#include "logger/CQ_Utility.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/firstgen/DQ.h"
#include "logger/models/newgen/DQ_NG.h"
#include "logger/models/firstgen/QZRI.h"
#include "logger/models/newgen/QZRII.h"
#include "logger/models/firstgen/TQ.h"
#include "logger/models/firstgen/TQP.h"
#include "logger/models/newgen/TQ_APEX_PT.h"
#include "logger/models/newgen/TQ_NG.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"

namespace {

// Every model object is built for the single address byte 0xFF with an
// address length of 1, so only lower-case letters go out.
const uint8_t kDeviceAddress[1] = {0xFF};
constexpr uint8_t kDeviceAddressLength = 1;

// The two access codes: the first for second-generation OEM loggers, the
// second for every other logger.
const char kAccessGroupKeyOem[] = "manager1";
const char kAccessGroupKeyOther[] = "manager2";

const char kClockPattern[] = "D/M/Y H:m:S";
const char kLocalClockFormat[] = "%d/%m/%Y %H:%M:%S";
// FormatStr needs 3 characters per letter, 2 more for the four-digit year.
constexpr size_t kClockTextSize = 32;

// Below these firmware versions a logger does not keep the last time of a
// header, so the start time stands in for it.
constexpr float kSettingsLastTimeFw = 3.002f;
// The two thresholds differ: a settings header is patched below 3.002, a data header below 2.0.
constexpr float kHeaderLastTimeFw = 2.0f;

// WriteJigSlot sends these around its arguments in the order lead, slot, mark, value.
constexpr uint8_t kJigLead = 0x03;
constexpr uint8_t kJigMark = 0xFC;

// Only hardware versions 1 and 2 count as first generation; 0 and anything above 2 select the
// later classes in RefreshLoggerInfoFromHexDump.
bool FirstGeneration(uint8_t hardware) { return hardware >= 1 && hardware <= 2; }

}  // namespace

LoggerManager::LoggerManager() { Initialize(); }

LoggerManager::~LoggerManager() {
  // The model object points at the protocol and the port: it goes first.
  LoggerObj.reset();
  Protocol.reset();
}

// Clears the cached identity, status, information-memory and boot-loader records and returns to
// kLowBaud with no high-speed transfer flagged. The constructor runs this too.
void LoggerManager::Initialize() {
  PortName.clear();
  PortLabel.clear();
  Protocol = std::make_unique<WQII_Protocol>(512, 512);
  Protocol->SetDelay(kFirstDelayMs, kReplyTimeoutMs);
  HighSpeed = false;
  BaudRate = kLowBaud;
  KParam = {};
  MParam = {};
  InfoFlash = {};
  BLParam = {};
  m_highSpeedTransfer = false;
  // A placeholder that lets the identity command go out before the
  // logger's class is known.
  Replace<TQ>();
}

template <typename Model>
void LoggerManager::Replace() {
  // The old model is destroyed before the new one is built, so its settings, headers and reply
  // buffer are lost; the new one gets the same port, protocol and address.
  LoggerObj.reset();
  LoggerObj = std::make_unique<Model>(&SerialPort, Protocol.get(), kDeviceAddress, kDeviceAddressLength);
}

// ---------------------------------------------------------------- port cycle

int LoggerManager::OpenLoggerPort() {
  const wxCharBuffer name = PortName.To8BitData();
  // A null name buffer and a nonzero Open both give kErrPort before Setup runs.
  if (name.data() == nullptr || SerialPort.Open(name.data(), kPortQueueSize, kPortQueueSize) != 0)
    return kErrPort;
  SerialPort.Setup(static_cast<CSerial::EBaudrate>(BaudRate), CSerial::EData8, CSerial::EParNone,
                   CSerial::EStop1);
  // Handing the port over on each open also covers a model replaced since the last open.
  LoggerObj->SetComPort(&SerialPort);
  return 0;
}

int LoggerManager::CloseLoggerPort() { return SerialPort.Close(); }

template <typename Action>
int LoggerManager::Cycle(Action action) {
  // A failed open never runs the action; Close's result is dropped, so only the action's code
  // comes back.
  if (OpenLoggerPort() != 0) return kErrPort;
  const int result = action();
  CloseLoggerPort();
  return result;
}

// A mode change: the command in its own port cycle, then the wait for the
// restart it sets off. A port that does not open sets off nothing, so its
// -220 comes back at once.
template <typename Action>
int LoggerManager::Restart(Action action, uint32_t waitMs) {
  bool sent = false;
  const int result = Cycle([&] {
    sent = true;
    return action();
  });
  // The wait follows even when the command failed, since the flag records only that the port
  // opened.
  if (sent) SleepMs(waitMs);
  return result;
}

// ---------------------------------------------------------------- identification

int LoggerManager::RefreshLoggerInfo() {
  // kLowBaud is always tried first, and kHighBaud only when HighSpeed is set. Example: HighSpeed
  // false and no reply at the low rate, so the loop breaks at the second rate and returns the low
  // rate's error.
  static const uint32_t kRates[] = {kLowBaud, kHighBaud};
  int result = 0;
  bool answered = false;
  for (uint32_t rate : kRates) {
    if (rate == kHighBaud && !HighSpeed) break;
    BaudRate = rate;
    // An open failure returns kErrPort at once without trying another rate, and KParam stays as it
    // was.
    if (OpenLoggerPort() != 0) return kErrPort;
    // The decoder fills only the items a reply holds: each request starts
    // from an empty record, so an item this logger does not send reads as
    // none rather than as the last logger's. A request that gets no answer
    // leaves the record as it was.
    struct_K_cmd_param identity{};
    result = LoggerObj->LoggerInfo(identity);
    if (result == 0) {
      KParam = identity;
      answered = true;
      // On a reply the port stays open: the break skips the close in the loop, and the close after
      // the class choice covers it.
      break;
    }
    CloseLoggerPort();
  }
  // result holds the last rate's error, and BaudRate stays at the last rate tried; the loop
  // already closed the port.
  if (!answered) return result;

  result = 0;
  // Over the link only hardware 3 is the second-generation OEM logger.
  if (KParam.ID == 'O') {
    if (KParam.HW_Version == 3)
      Replace<QZRII>();
    else
      Replace<QZRI>();
  } else if (KParam.ID == 'E') {
    Replace<CXQP>();
  } else {
    result = kErrUnidentified;
  }
  CloseLoggerPort();
  return result;
}

void LoggerManager::CreateLoggerObj(unsigned char type, unsigned char hardware) {
  // HW_Version is set whatever the type, but the model is replaced only for level and conductivity
  // types. Example: level with hardware 4 gives QZRII, with hardware 0 QZRI.
  KParam.HW_Version = hardware;
  // An image names its hardware generation: 3 and above is the second.
  if (type == kTypeLevel) {
    if (hardware <= 2)
      Replace<QZRI>();
    else
      Replace<QZRII>();
  } else if (type == kTypeConductivity) {
    Replace<CXQP>();
  }
}

int LoggerManager::RefreshLoggerInfoFromHexDump(HexFileDesc* header) {
  // A null header changes nothing and returns kErrUnidentified.
  if (header == nullptr) return kErrUnidentified;
  const bool first = FirstGeneration(header->hw_ver);
  int result = 0;
  switch (header->type_code) {
    case kTypeLevel:
      if (first)
        Replace<TQ>();
      else
        Replace<TQ_NG>();
      break;
    case kTypeRain:
      if (first)
        Replace<DQ>();
      else
        Replace<DQ_NG>();
      break;
    case kTypePetite:
      if (first)
        Replace<TQP>();
      else
        Replace<TQ_APEX_PT>();
      break;
    case kTypeConductivity:
      // No conductivity class exists for a later generation.
      if (first)
        Replace<CXQP>();
      else
        result = kErrUnidentified;
      break;
    default:
      result = kErrUnidentified;
      break;
  }
  // Both headers of whichever model is now in place get the image's type and versions, even when
  // the type was not recognised and kErrUnidentified is returned.
  for (LoggerSettings* settings : {&LoggerObj->CurrentSettings, &LoggerObj->DataHeader}) {
    settings->HW_ID = header->type_code;
    settings->HW_Version = static_cast<float>(header->hw_ver);
    settings->FW_Version = header->fw_ver;
  }
  return result;
}

// ---------------------------------------------------------------- identity, status, settings

int LoggerManager::RefreshChain(int (LoggerManager::*header)()) {
  // Each step runs only after the previous one returned 0, and the first nonzero result is
  // returned; the identity step can replace LoggerObj, so the later steps use the new model.
  int result = RefreshLoggerInfo();
  if (result == 0) result = RefreshLoggerStatus();
  if (result == 0) result = RefreshSettingHeader();
  if (result == 0) result = (this->*header)();
  return result;
}

int LoggerManager::RefreshAllInfo() { return RefreshChain(&LoggerManager::RefreshDataHeader); }

int LoggerManager::RefreshAllPreHdrInfo() { return RefreshChain(&LoggerManager::GetPreviousDataHeader); }

int LoggerManager::RefreshLoggerStatus() {
  return Cycle([&] {
    // MParam changes only on success; after a failed status read the old LogSlot stays and the
    // header steps use it.
    struct_M_cmd_param status = MParam;
    const int result = LoggerObj->LoggerStatus(status);
    if (result == 0) MParam = status;
    return result;
  });
}

bool LoggerManager::SecondGenerationOem() const { return KParam.ID == 'O' && KParam.HW_Version == 3; }

int LoggerManager::RefreshSettingHeader() {
  return Cycle([&] {
    LoggerSettings& settings = LoggerObj->CurrentSettings;
    // The versions from KParam go in before the load, and HW_ID and the LastTime patch after it,
    // even when the load failed. Example: FW_Version 3.0 is below 3.002, so LastTime becomes
    // StartTime.
    settings.HW_Version = static_cast<float>(KParam.HW_Version);
    settings.FW_Version = KParam.FW_Version;
    const int result = LoggerObj->LoadSettings();
    settings.HW_ID = LoggerID_to_HW_ID(KParam.ID);
    if (KParam.FW_Version < kSettingsLastTimeFw) settings.LastTime = settings.StartTime;
    return result;
  });
}

// The slot comes from the logger's status reply: a character that is not a
// hexadecimal digit gives a number past the header table, which is refused
// before the port is opened.
bool LoggerManager::SlotInTable(int slot) { return slot >= 0 && slot < static_cast<int>(kLogSlots); }

int LoggerManager::RefreshDataHeader() {
  const int s = MParam.LogSlot;
  int slot = s;
  // Every logger except the second-generation OEM one reads the slot after LogSlot, and any
  // LogSlot at or past the last entry wraps to 0; the OEM logger reads LogSlot itself. Example:
  // LogSlot 4 gives slot 5.
  if (!SecondGenerationOem()) slot = s >= static_cast<int>(kLogSlots) - 1 ? 0 : s + 1;
  if (!SlotInTable(slot)) return kErrReply;
  return Cycle([&] {
    LoggerSettings& header = LoggerObj->DataHeader;
    header.HW_Version = static_cast<float>(KParam.HW_Version);
    header.FW_Version = KParam.FW_Version;
    const int result = LoggerObj->LoadDataHeader(slot);
    header.HW_ID = LoggerID_to_HW_ID(KParam.ID);
    if (KParam.FW_Version < kHeaderLastTimeFw) header.LastTime = header.StartTime;
    return result;
  });
}

int LoggerManager::GetPreviousDataHeader() {
  const int s = MParam.LogSlot;
  int slot = s;
  // The reverse of RefreshDataHeader: the OEM logger steps back one slot, wrapping 0 to the last
  // entry, while the others read LogSlot itself.
  if (SecondGenerationOem()) slot = s == 0 ? static_cast<int>(kLogSlots) - 1 : s - 1;
  if (!SlotInTable(slot)) return kErrReply;
  // Unlike RefreshDataHeader, no versions, HW_ID or LastTime are set on the header here.
  return Cycle([&] { return LoggerObj->LoadDataHeader(slot); });
}

int LoggerManager::SendSettingHeader() {
  return Cycle([&] { return LoggerObj->WriteSettings(); });
}

int LoggerManager::GetLoggerTime(unsigned* seconds) {
  return Cycle([&] {
    uint32_t value = 0;
    const int result = LoggerObj->Read_Logger_Date(value);
    // seconds may be null and is written only on success.
    if (result == 0 && seconds != nullptr) *seconds = value;
    return result;
  });
}

// F sets the clock, P starts logging, R stops it (through the model, which
// may refuse a different logger).
int LoggerManager::SetClock(char command, const char* text) {
  return Cycle([&] {
    // Any letter other than F and P stops logging, so callers pass only F, P or R.
    switch (command) {
      case 'F':
        return LoggerObj->Write_Logger_Date(text);
      case 'P':
        return LoggerObj->StartLogger(text);
      default:
        return LoggerObj->StopLogger(text);
    }
  });
}

namespace {
void FormatSeconds(unsigned seconds, char* text) { FormatStr(seconds, text, kClockPattern); }

// The returned buffer owns the text; callers take data() in the same full expression, before the
// buffer is destroyed.
wxCharBuffer FormatLocal(const wxDateTime& time) {
  return time.Format(kLocalClockFormat, wxDateTime::Local).To8BitData();
}
}  // namespace

int LoggerManager::SetLoggerTime(unsigned seconds) {
  char text[kClockTextSize] = {};
  FormatSeconds(seconds, text);
  return SetClock('F', text);
}

int LoggerManager::SetLoggerTime(wxDateTime time) { return SetClock('F', FormatLocal(time).data()); }

int LoggerManager::StartLogging(unsigned seconds) {
  char text[kClockTextSize] = {};
  FormatSeconds(seconds, text);
  return SetClock('P', text);
}

int LoggerManager::StartLogging(wxDateTime time) { return SetClock('P', FormatLocal(time).data()); }

int LoggerManager::StopLogging(unsigned seconds) {
  char text[kClockTextSize] = {};
  FormatSeconds(seconds, text);
  return SetClock('R', text);
}

int LoggerManager::StopLogging(wxDateTime time) { return SetClock('R', FormatLocal(time).data()); }

// ---------------------------------------------------------------- readings, diagnostics, calibration

int LoggerManager::Readings(uint8_t mode, bool engineering, struct_CQ_Data* items, int capacity) {
  return Cycle([&] {
    const int result = LoggerObj->LoggerRTReading(mode);
    // A null items pointer still sends the command and returns its result without parsing.
    if (result != 0 || items == nullptr) return result;
    // The reply is parsed from the model's buffer inside the same cycle, right after the reading
    // command.
    const char* text = reinterpret_cast<const char*>(LoggerObj->Logger_buf_ptr());
    if (engineering)
      LoggerObj->ParseRTReadings(text, items, capacity);
    else
      LoggerObj->ParseRT_RawReadings(text, items, capacity);
    return 0;
  });
}

// The three callers differ only in mode and parser; only this one uses the engineering parser.
int LoggerManager::GetRTReading(struct_CQ_Data* items, int capacity) { return Readings(63, true, items, capacity); }

int LoggerManager::GetRT_RawReading(struct_CQ_Data* items, int capacity) {
  return Readings(0, false, items, capacity);
}

int LoggerManager::GetRT_CalReading(struct_CQ_Data* items, int capacity) {
  return Readings(1, false, items, capacity);
}

int LoggerManager::UpdateDiagInfo(struct_diag_info* info) {
  // A null pointer returns Protocols::kErrLetter without opening the port; the other pointer
  // arguments below are guarded the same way.
  if (info == nullptr) return Protocols::kErrLetter;
  return Cycle([&] { return LoggerObj->UpdateDiagInfo(*info); });
}

int LoggerManager::ClearLifeTimeParam() {
  return Cycle([&] { return LoggerObj->ClearLifeTimeParam(); });
}

int LoggerManager::ClearBeta_Text_LED() {
  return Cycle([&] { return LoggerObj->ClearBeta_Text_LED(); });
}

int LoggerManager::ResetFramParam() {
  return Cycle([&] {
    // Reset, boot-loader restart and return to the application run in one port cycle, with
    // kResetPauseMs between them; the first failing step ends the sequence and its code is
    // returned.
    int result = LoggerObj->ResetFRAMParam();
    if (result != 0) return result;
    SleepMs(kResetPauseMs);
    result = LoggerObj->LoggerBootstrap(false);
    if (result != 0) return result;
    SleepMs(kResetPauseMs);
    return LoggerObj->LoggerApp();
  });
}

int LoggerManager::RestoreFactoryCal() {
  return Cycle([&] { return LoggerObj->RestoreFactoryCal(); });
}

int LoggerManager::ProgramCalConstant(float* constants, unsigned n) {
  // n is clamped to INT_MAX before the cast, so a large unsigned count cannot turn negative.
  const int count = static_cast<int>(std::min<unsigned>(n, INT_MAX));
  return Cycle([&] { return LoggerObj->ProgramCalConstant(constants, count); });
}

int LoggerManager::Calibrate_Logger(int a, unsigned b) {
  // a is converted to uint32_t, so a negative value arrives as a large number.
  const int result = Cycle([&] { return LoggerObj->Calibrate_Logger(static_cast<uint32_t>(a), b); });
  if (result != 0) return result;
  // A reply of ack and CRC alone leaves no byte to decide with.
  if (LoggerObj->Logger_buf_len() < 1) return kErrReply;
  // The first reply byte picks the result: 1, 2 or 3 map to kErrCalibration1 to 3, any other value
  // to 0. Example: byte 2 gives kErrCalibration2.
  switch (LoggerObj->Logger_buf_ptr()[0]) {
    case 1:
      return kErrCalibration1;
    case 2:
      return kErrCalibration2;
    case 3:
      return kErrCalibration3;
    default:
      return 0;
  }
}

int LoggerManager::StartReadCalRec(CXQ_Cal_Record* record) {
  if (record == nullptr) return Protocols::kErrLetter;
  return Cycle([&] { return LoggerObj->StartReadCalRec(*record); });
}

int LoggerManager::NextReadCalRec(CXQ_Cal_Record* record) {
  if (record == nullptr) return Protocols::kErrLetter;
  return Cycle([&] { return LoggerObj->NextReadCalRec(*record); });
}

// ---------------------------------------------------------------- self-test

int LoggerManager::RunSelfTest(unsigned char* test, unsigned char n, unsigned char* result) {
  return Cycle([&] {
    // The logger answers when its tests are done.
    LoggerObj->SetComDelay(kSelfTestTimeoutMs);
    int rc = LoggerObj->Logger_Selftest(test, n);
    // The normal timeout is restored before any check, so later commands wait the normal time even
    // after a failed test.
    LoggerObj->SetComDelay(kReplyTimeoutMs);
    // One result byte per two test bytes, rounded down. Example: n = 5 expects 2 bytes; a shorter
    // reply gives kErrReply and nothing is copied.
    const uint32_t wanted = n / 2u;
    if (rc == 0 && LoggerObj->Logger_buf_len() < wanted) rc = kErrReply;
    // wanted > 0 skips the copy when n is 0 or 1.
    if (rc == 0 && result != nullptr && wanted > 0) std::memcpy(result, LoggerObj->Logger_buf_ptr(), wanted);
    return rc;
  });
}

int LoggerManager::StartSelfTest(unsigned char* test, unsigned char n) {
  // On success the port stays open for GetSelfTestResult, which closes it; a failed start closes
  // it here.
  if (OpenLoggerPort() != 0) return kErrPort;
  const int result = LoggerObj->Logger_St_SelfTst(test, n);
  if (result != 0) CloseLoggerPort();
  return result;
}

int LoggerManager::GetSelfTestResult(unsigned char* result, unsigned* length) {
  int rc = Protocols::kErrLetter;
  if (length != nullptr) {
    // length goes in as the expected count and comes back as the count received.
    const uint32_t expected = *length;
    uint32_t got = expected;
    rc = LoggerObj->Logger_get_tst_result(result, got);
    // A short reply would leave the caller's cleared bytes reading as passes.
    if (rc == 0 && (expected < 3 || got < expected - 3)) rc = kErrReply;
    if (rc == 0) *length = got;
  }
  // The port closes on every path, a null length included, so this call ends the self-test
  // sequence.
  CloseLoggerPort();
  return rc;
}

// ---------------------------------------------------------------- boot loader, application, access

int LoggerManager::UnlockPassword(char* mode) {
  // An 'O' logger with hardware above 2 uses the OEM group's code; every other logger uses the
  // other group's.
  const char* key = (KParam.ID == 'O' && KParam.HW_Version > 2) ? kAccessGroupKeyOem : kAccessGroupKeyOther;
  uint32_t code = 0;
  if (!SettingsStore::Instance().GetAccessCode(key, &code)) return kErrNoAccessCode;
  const int result = Cycle([&] {
    uint8_t deviceMode = 0;
    const int rc = LoggerObj->UnlockPassword(code, deviceMode);
    if (rc == 0 && mode != nullptr) *mode = static_cast<char>(deviceMode);
    return rc;
  });
  code = 0;
  return result;
}

int LoggerManager::EnterBootLoader(bool fromApplication) {
  // The logger restarts on H, so its answer tells nothing; only a port that
  // did not open ends the entry here.
  const int opened = Restart(
      [&] {
        if (fromApplication)
          LoggerObj->LoggerBootstrap(true);
        else
          LoggerObj->LoggerBootstrap();
        return 0;
      },
      kAfterBootCommandMs);
  if (opened != 0) return opened;
  char mode = 0;
  // A missing access code returns kErrNoAccessCode even though the restart and its wait already
  // happened.
  const int result = UnlockPassword(&mode);
  if (result != 0) return result;
  // The mode from the unlock reply decides: 0 or 2 gives kErrNotInBootLoader, and any other mode
  // is accepted after kBootLoaderSettleMs.
  if (mode == 0 || mode == 2) return kErrNotInBootLoader;
  SleepMs(kBootLoaderSettleMs);
  return 0;
}

int LoggerManager::EnterBootStrap() { return EnterBootLoader(true); }

int LoggerManager::EnterBootStrapFromBootApp() { return EnterBootLoader(false); }

// Once the port opened, kAppStartMs is waited whatever the command returned.
int LoggerManager::EnterApp() { return Restart([&] { return LoggerObj->LoggerApp(); }, kAppStartMs); }

// ---------------------------------------------------------------- information memory, firmware

int LoggerManager::RefreshInfoMem() {
  return Cycle([&] {
    // InfoFlash changes only when the read returns 0.
    struct_Info_FLASH_param info = InfoFlash;
    const int result = LoggerObj->RetrieveInfoMem(info);
    if (result == 0) InfoFlash = info;
    return result;
  });
}

int LoggerManager::SendInfoMem() {
  // Sends the cached InfoFlash as it stands, so it has to be filled by RefreshInfoMem or the
  // caller first.
  return Cycle([&] { return LoggerObj->SendInfoMem(InfoFlash); });
}

int LoggerManager::InfoMemErased(bool* erased) {
  if (erased == nullptr) return Protocols::kErrLetter;
  return Cycle([&] { return LoggerObj->InfoMemErased(*erased); });
}

int LoggerManager::UpdateFWInfo(struct_Info_FLASH_param* info) {
  if (info == nullptr) return Protocols::kErrLetter;
  return Cycle([&] { return LoggerObj->UpdateFWinfo(*info); });
}

int LoggerManager::Read_Logger_BL_info() {
  return Cycle([&] {
    // BLParam changes only when the read returns 0.
    struct_BL_param info = BLParam;
    const int result = LoggerObj->Read_Logger_BL_info(info);
    if (result == 0) BLParam = info;
    return result;
  });
}

template <typename EraseAction>
static int WithEraseTimeout(Logger& logger, EraseAction erase) {
  // Afterwards the timeout becomes kAfterEraseTimeoutMs, whatever the erase returned, and later
  // commands on this model wait that long.
  logger.SetComDelay(LoggerManager::kEraseTimeoutMs);
  const int result = erase();
  logger.SetComDelay(LoggerManager::kAfterEraseTimeoutMs);
  return result;
}

int LoggerManager::ErasePgmFlash() {
  return Cycle([&] { return WithEraseTimeout(*LoggerObj, [&] { return LoggerObj->ErasePgmMem(); }); });
}

int LoggerManager::EraseBLFlash() {
  return Cycle([&] { return WithEraseTimeout(*LoggerObj, [&] { return LoggerObj->EraseBLMem(); }); });
}

int LoggerManager::EraseInfoMemFlash() {
  return Cycle([&] { return WithEraseTimeout(*LoggerObj, [&] { return LoggerObj->Erase_Logger_Flash(0, 1); }); });
}

int LoggerManager::Start_FW_Pgm() {
  // The model is prepared before the port opens; on success the port stays open for the
  // Load_FW_Pgm calls.
  LoggerObj->Start_FW_Pgm();
  return OpenLoggerPort();
}

int LoggerManager::Load_FW_Pgm(unsigned address, char* data, unsigned n) {
  const int result = LoggerObj->Load_FW_Pgm(address, reinterpret_cast<const uint8_t*>(data), n);
  // A failing block closes the port, so programming must begin again at Start_FW_Pgm.
  if (result != 0) CloseLoggerPort();
  return result;
}

int LoggerManager::End_FW_Pgm() {
  const int result = LoggerObj->End_FW_Pgm();
  // The port closes whatever End_FW_Pgm returns.
  CloseLoggerPort();
  return result;
}

int LoggerManager::Start_BL_Pgm() {
  // Boot-loader programming follows the same open, load and close sequence as firmware
  // programming.
  LoggerObj->Start_BL_Pgm();
  return OpenLoggerPort();
}

int LoggerManager::Load_BL_Pgm(unsigned address, char* data, unsigned n) {
  const int result = LoggerObj->Load_BL_Pgm(address, reinterpret_cast<const uint8_t*>(data), n);
  if (result != 0) CloseLoggerPort();
  return result;
}

int LoggerManager::End_BL_Pgm() {
  const int result = LoggerObj->End_BL_Pgm();
  CloseLoggerPort();
  return result;
}

int LoggerManager::VerifyPgmChksum(unsigned sum) {
  return Cycle([&] { return LoggerObj->VerifyPgmMem(sum); });
}

int LoggerManager::VerifyBLChksum(unsigned sum) {
  return Cycle([&] { return LoggerObj->VerifyBLMem(sum); });
}

int LoggerManager::StartCalPGMChksum(unsigned& sum) {
  return Cycle([&] {
    // sum is in and out: its value seeds the model call and the updated value is written back; 0
    // comes back whenever the port opened.
    uint32_t value = sum;
    LoggerObj->StartCalPGMChksum(value);
    sum = value;
    return 0;
  });
}

int LoggerManager::CalPGMChksum(unsigned& sum) {
  return Cycle([&] {
    uint32_t value = sum;
    const int result = LoggerObj->CalPGMChksum(value);
    sum = value;
    return result;
  });
}

// ---------------------------------------------------------------- transfers

bool LoggerManager::HighSpeedAllowed() const {
  // Only an 'S' or 'R' logger with hardware 3 switches rates, and only when HighSpeed is set.
  return HighSpeed && (KParam.ID == 'S' || KParam.ID == 'R') && KParam.HW_Version == 3;
}

int LoggerManager::OpenTransfer() {
  m_highSpeedTransfer = false;
  if (OpenLoggerPort() != 0) return kErrPort;
  if (!HighSpeedAllowed()) return 0;
  // The rate change is asked for at the current rate; the port is then reopened at kHighBaud, and
  // only then is the transfer flagged. On a failed change the port is closed and BaudRate stays.
  const int result = LoggerObj->ChangeBaud(kHighBaud);
  CloseLoggerPort();
  if (result != 0) return result;
  BaudRate = kHighBaud;
  if (OpenLoggerPort() != 0) return kErrPort;
  m_highSpeedTransfer = true;
  return 0;
}

int LoggerManager::FinishTransferStep(int result) {
  // kStepMore leaves the port open at its rate for the next Continue call.
  if (result == kStepMore) return result;
  const bool switchBack = m_highSpeedTransfer && result == 0;
  m_highSpeedTransfer = false;
  if (!switchBack) {
    // A failed step leaves the logger at the high rate until the next
    // identification, which starts again at 9600.
    CloseLoggerPort();
    return result;
  }
  // The return to kLowBaud is sent while the port is still open at the high rate.
  const int change = LoggerObj->ChangeBaud(kLowBaud);
  CloseLoggerPort();
  if (change != 0) return change;
  BaudRate = kLowBaud;
  if (OpenLoggerPort() != 0) return kErrPort;
  // The reopen only shows that the port opens at the low rate; it is closed again at once.
  CloseLoggerPort();
  return 0;
}

int LoggerManager::StartLoadDataLog() {
  const int open = OpenTransfer();
  if (open != 0) return open;
  return FinishTransferStep(LoggerObj->StartLoadDataLog());
}

// Uses the port left open by the previous step's kStepMore and does not open it itself.
int LoggerManager::ContinueLoadDataLog() { return FinishTransferStep(LoggerObj->ContinueLoadDataLog()); }

int LoggerManager::StartMemDump(unsigned char* block) {
  if (block == nullptr) return Protocols::kErrLetter;
  const int open = OpenTransfer();
  if (open != 0) return open;
  return FinishTransferStep(LoggerObj->StartMemDump(block));
}

int LoggerManager::ContinueMemDump(unsigned char* block) {
  // A null block still goes through FinishTransferStep, so the port opened by StartMemDump is
  // closed.
  if (block == nullptr) return FinishTransferStep(Protocols::kErrLetter);
  return FinishTransferStep(LoggerObj->ContinueMemDump(block));
}

int LoggerManager::StartConv_log_item(LoggerLog* log) {
  if (log == nullptr) return Protocols::kErrLetter;
  // Conversion works on data already held by the model, without the port.
  return LoggerObj->StartConv_log_item(*log);
}

int LoggerManager::NextConv_log_item(LoggerLog* log) {
  if (log == nullptr) return Protocols::kErrLetter;
  return LoggerObj->NextConv_log_item(*log);
}

// ---------------------------------------------------------------- test jig

int LoggerManager::WriteJigSlot(unsigned char slot, unsigned char value) {
  // The four bytes go straight to the port, outside the protocol and the model.
  const uint8_t bytes[4] = {kJigLead, slot, kJigMark, value};
  uint32_t written = 0;
  return SerialPort.Write(bytes, sizeof bytes, &written);
}

int LoggerManager::SwitchSlot(unsigned char slot, unsigned char value) {
  return Cycle([&] {
    // The same frame is written twice, kJigPauseMs apart, in one port cycle; the second goes out
    // even when the first failed, and the first error is returned.
    const int first = WriteJigSlot(slot, value);
    SleepMs(kJigPauseMs);
    const int second = WriteJigSlot(slot, value);
    return first != 0 ? first : second;
  });
}
