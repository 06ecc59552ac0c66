/*
 * Drives a loader unit over a serial port. The constructor builds one WQII_Protocol and one Loader
 * bound to the port member. Almost every public method wraps a single Loader call in Cycle, which
 * opens the port with PortName and BaudRate, runs the call and closes the port whatever it
 * returned. Restart does the same for the two mode-change commands, then resets the Loader's
 * memory window and waits kRestartMs. Firmware programming is the exception: Start_FW_Pgm leaves
 * the port open for the Load_FW_Pgm calls, and End_FW_Pgm or a failing load closes it.
 */
#include "devices/LoaderManager.h"

#include <cstring>

#include "logger/CQ_Utility.h"
#include "logger/Logger.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"

namespace {

unsigned char kDeviceAddress[1] = {0xFF};
constexpr unsigned char kDeviceAddressLength = 1;

const char kAccessKey[] = "loader";
const char kLockKey[] = "loaderlock";

const char kClockPattern[] = "D/M/Y H:m:S";
const char kLocalClockFormat[] = "%d/%m/%Y %H:%M:%S";
// FormatStr needs 3 characters per letter, 2 more for the four-digit year.
constexpr size_t kClockTextSize = 32;

}  // namespace

LoaderManager::LoaderManager() {
  // The Loader below is built from Protocol.get(), so the protocol has to exist before it in this
  // order.
  Protocol = std::make_unique<WQII_Protocol>(512, 512);
  Protocol->SetDelay(kFirstDelayMs, kReplyTimeoutMs);
  LoaderObj = std::make_unique<Loader>(&SerialPort, Protocol.get(), kDeviceAddress, kDeviceAddressLength);
}

LoaderManager::~LoaderManager() {
  // The driver points at the protocol and the port: it goes first.
  LoaderObj.reset();
  Protocol.reset();
}

// ---------------------------------------------------------------- port cycle

int LoaderManager::OpenLoaderPort() {
  const wxCharBuffer name = PortName.To8BitData();
  // A null name buffer and a nonzero Open both give kErrPort before Setup runs and before the
  // Loader is handed the port.
  if (name.data() == nullptr || SerialPort.Open(name.data(), kPortQueueSize, kPortQueueSize) != 0)
    return kErrPort;
  // BaudRate is cast unchanged to the port's enum; kBaudRate is its default.
  SerialPort.Setup(static_cast<CSerial::EBaudrate>(BaudRate), CSerial::EData8, CSerial::EParNone,
                   CSerial::EStop1);
  // Each open hands the port to the Loader again before any command goes out.
  LoaderObj->SetComPort(&SerialPort);
  return 0;
}

int LoaderManager::CloseLoaderPort() { return SerialPort.Close(); }

// A failed open never runs the action. Close's own result is dropped, so the caller sees only the
// action's code.
template <typename Action>
int LoaderManager::Cycle(Action action) {
  if (OpenLoaderPort() != 0) return kErrPort;
  const int result = action();
  CloseLoaderPort();
  return result;
}

// ---------------------------------------------------------------- header, table, templates, identity

int LoaderManager::RefreshSettingHeader() {
  return Cycle([&] { return LoaderObj->LoadSettings(); });
}

int LoaderManager::RefreshLogAddrTable() {
  return Cycle([&] { return LoaderObj->LoadLogAddressTable(); });
}

int LoaderManager::RefreshDFT_List() {
  return Cycle([&] { return LoaderObj->LoadAllDFT(); });
}

int LoaderManager::Refresh_Info_mem() {
  return Cycle([&] {
    // The read works on a copy, so FlashInfo changes only when the read returns 0 and keeps its
    // last good values otherwise.
    WQDR_FlashInfo info = FlashInfo;
    const int result = LoaderObj->Read_Loader_Info_mem(&info);
    if (result == 0) FlashInfo = info;
    return result;
  });
}

// Stops at the first nonzero refresh. Example: header 0, table -210 gives -210, and the template
// list is never read.
int LoaderManager::RefreshAll() {
  int result = RefreshSettingHeader();
  if (result == 0) result = RefreshLogAddrTable();
  if (result == 0) result = RefreshDFT_List();
  if (result != 0) return result;
  // The unit is unlocked only when it can be locked again.
  uint32_t code = 0;
  const SettingsStore& store = SettingsStore::Instance();
  // The value read is only a probe and is zeroed next; UnlockPassword and LockPassword each fetch
  // their own code again.
  if (!store.GetAccessCode(kAccessKey, &code) || !store.GetAccessCode(kLockKey, &code)) return kErrNoAccessCode;
  code = 0;
  char mode = 0;
  result = UnlockPassword(&mode);
  if (result != 0) return result;
  // Once unlocked, the lock always follows; the first error is returned.
  result = Refresh_Info_mem();
  const int lock = LockPassword();
  // Example: information read -230 and lock 0 give -230; information read 0 and lock -100 give
  // -100.
  return result != 0 ? result : lock;
}

int LoaderManager::UnlockPassword(char* mode) {
  uint32_t code = 0;
  // The code is fetched before the port opens, so a missing code costs no port cycle; it is zeroed
  // after the cycle.
  if (!SettingsStore::Instance().GetAccessCode(kAccessKey, &code)) return kErrNoAccessCode;
  const int result = Cycle([&] {
    char unitMode = 0;
    const int rc = LoaderObj->UnlockPassword(code, &unitMode);
    // mode may be null and is written only on success.
    if (rc == 0 && mode != nullptr) *mode = unitMode;
    return rc;
  });
  code = 0;
  return result;
}

int LoaderManager::LockPassword() {
  uint32_t code = 0;
  // Same shape as UnlockPassword, with the code stored under the lock key.
  if (!SettingsStore::Instance().GetAccessCode(kLockKey, &code)) return kErrNoAccessCode;
  const int result = Cycle([&] {
    char unitMode = 0;
    return LoaderObj->UnlockPassword(code, &unitMode);
  });
  code = 0;
  return result;
}

// ---------------------------------------------------------------- clock

int LoaderManager::GetLoaderTime(unsigned* seconds) {
  return Cycle([&] {
    unsigned value = 0;
    const int result = LoaderObj->Read_Loader_Date(&value);
    if (result == 0 && seconds != nullptr) *seconds = value;
    return result;
  });
}

int LoaderManager::SendClock(const char* text) {
  // The copy is cut at 31 characters in a zeroed buffer, so the Loader always gets a terminated
  // string; text must not be null.
  char copy[kClockTextSize] = {};
  std::strncpy(copy, text, sizeof copy - 1);
  return Cycle([&] { return LoaderObj->Write_Loader_Date(copy); });
}

int LoaderManager::SetLoaderTime(unsigned seconds) {
  char text[kClockTextSize] = {};
  FormatStr(seconds, text, kClockPattern);
  return SendClock(text);
}

int LoaderManager::SetLoaderTime(wxDateTime time) {
  // The temporary buffer lives to the end of this full expression, which covers SendClock's copy
  // into its own buffer.
  return SendClock(time.Format(kLocalClockFormat, wxDateTime::Local).To8BitData().data());
}

// ---------------------------------------------------------------- writing

int LoaderManager::Erase_All_Log() {
  return Cycle([&] { return LoaderObj->Erase_Loader_Log(); });
}

int LoaderManager::SendSettingHeader() {
  return Cycle([&] { return LoaderObj->WriteSettings(); });
}

int LoaderManager::SendAllDFT() {
  return Cycle([&] { return LoaderObj->SendAllDFT(); });
}

int LoaderManager::SendAll() {
  // The templates go only after the header is accepted; a header error is returned and SendAllDFT
  // is not attempted.
  const int result = SendSettingHeader();
  return result != 0 ? result : SendAllDFT();
}

// ---------------------------------------------------------------- stored logs

int LoaderManager::GetLogSettings(unsigned index, LoggerSettings* settings) {
  return Cycle([&] { return LoaderObj->IdentifyLogHW(index, settings); });
}

int LoaderManager::StartLoadDataLog(unsigned index) {
  return Cycle([&] { return LoaderObj->StartLoadDataLog(index); });
}

int LoaderManager::ContinueLoadDataLog(unsigned index) {
  return Cycle([&] { return LoaderObj->ContinueLoadDataLog(index); });
}

// Runs without opening the port and passes the Loader's pointer straight through.
Logger* LoaderManager::SetFileLogger(unsigned index) { return LoaderObj->SetFileLogger(index); }

// ---------------------------------------------------------------- boot loader, erases, firmware

template <typename Action>
int LoaderManager::Restart(Action action) {
  // Unlike Cycle, a successful open always ends with ResetMemoryWindow and a kRestartMs sleep,
  // whatever the command returned; a failed open returns kErrPort at once with no wait.
  if (OpenLoaderPort() != 0) return kErrPort;
  const int result = action();
  // The unit restarts with its window at 0: the next access switches it.
  LoaderObj->ResetMemoryWindow();
  CloseLoaderPort();
  SleepMs(kRestartMs);
  return result;
}

int LoaderManager::EnterBootStrap() {
  return Restart([&] { return LoaderObj->LoaderBootstrap(true); });
}

int LoaderManager::EnterApp() {
  return Restart([&] { return LoaderObj->LoaderApp(); });
}

int LoaderManager::Erase(uint32_t timeoutMs, uint8_t first, uint8_t last) {
  return Cycle([&] {
    // The longer timeout is set back to kReplyTimeoutMs before the port closes, even when the
    // erase fails. Example: ErasePgmFlash waits up to 62400 ms for sectors 12 to 38.
    LoaderObj->SetComDelay(timeoutMs);
    const int result = LoaderObj->Erase_Loader_Flash(first, last);
    LoaderObj->SetComDelay(kReplyTimeoutMs);
    return result;
  });
}

int LoaderManager::ErasePgmFlash() { return Erase(kPgmEraseTimeoutMs, kPgmFirstSector, kPgmLastSector); }

int LoaderManager::EraseBLFlash() { return Erase(kBLEraseTimeoutMs, kBLFirstSector, kBLLastSector); }

// First and last are both kInfoSector, so exactly one sector is erased.
int LoaderManager::EraseInfoMemFlash() { return Erase(kInfoEraseTimeoutMs, kInfoSector, kInfoSector); }

int LoaderManager::UpdateFWInfo(WQDR_FlashInfo* info) {
  return Cycle([&] { return LoaderObj->UpdateFWinfo(info); });
}

int LoaderManager::Start_FW_Pgm() {
  // The Loader is prepared before the port opens; on success the port stays open for the
  // Load_FW_Pgm calls.
  LoaderObj->Start_FW_Pgm();
  return OpenLoaderPort();
}

int LoaderManager::Load_FW_Pgm(unsigned address, char* data, unsigned n) {
  const int result = LoaderObj->Load_FW_Pgm(address, data, n);
  // A failing block closes the port, so the sequence must begin again at Start_FW_Pgm; a good
  // block keeps it open.
  if (result != 0) CloseLoaderPort();
  return result;
}

int LoaderManager::End_FW_Pgm() {
  const int result = LoaderObj->End_FW_Pgm();
  // The port closes whatever End_FW_Pgm returns.
  CloseLoaderPort();
  return result;
}
