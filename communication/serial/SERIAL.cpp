/*
 * Drives one serial device through a TtyPort. It resolves port names to device paths and opens the
 * device at 9600 baud, 8 data bits, no parity, 1 stop bit and no handshake. A CDCB mirror of the
 * applied settings is kept for the handshake logic and write timing. Reads and writes run against
 * deadlines, and line errors are reported as flags by comparing the driver's counters with a
 * stored snapshot. Ports are listed by walking SysfsPortWalk, with one walk index kept in the
 * object. Most calls need Open first, and each failure is recorded in m_lastError through Fail.
 */
#include "communication/serial/SERIAL.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/debug.h>

#include "platform/SysfsPortWalk.h"
#include "platform/Time.h"
#include "platform/TtyPort.h"

namespace {

// Read adds one millisecond per requested byte to this base total.
const uint32_t kDefaultReadTotalMs = 300;
// A read ends this long after the latest byte once one has arrived.
const uint32_t kReadIntervalMs = 100;
// Write deadline: the frame's wire time at 10 bits a byte plus this margin.
const uint32_t kWriteMarginMs = 1000;
// The loggers need DTR up and a moment to wake before the first frame.
const uint32_t kOpenSettleMs = 100;
// This one count both bounds the COMn numbers that PortPath maps and sets how many on-board ports
// the fallback list offers.
const int kFallbackPorts = 10;

// A call the caller should never make (a missing out-count, an unknown
// handshake mode): reported in debug builds, answered with EINVAL in all.
void ReportMisuse(const char* what) {
#ifndef NDEBUG
  // The report is made only while an assert handler is installed; the EINVAL result comes from the
  // caller either way.
  if (wxTheAssertHandler) wxOnAssert(__FILE__, __LINE__, __func__, what, "");
#else
  (void)what;
#endif
}

void CopyTruncated(char* dest, const std::string& text) {
  // The text is truncated to kWalkBufferSize bytes including the terminator, so dest must hold at
  // least that many.
  std::snprintf(dest, CSerial::kWalkBufferSize, "%s", text.c_str());
}

}  // namespace

// Port names: cut at the first ':'; COM1..COM10 are the first ten on-board
// ports, a bare name lives in /dev, an absolute path is taken as it stands.
// Nothing is opened relative to the current folder.
int CSerial::PortPath(const char* device, std::string* path) {
  // Examples: "COM3:" is cut to "COM3" and becomes /dev/ttyS2; "COM03" and "COM11" fail the number
  // test and become /dev/COM03 and /dev/COM11; "ttyUSB0" becomes /dev/ttyUSB0; "a/b" is refused.
  if (!device) return CSerial::kErrNotFound;
  std::string name(device);
  const size_t colon = name.find(':');
  if (colon != std::string::npos) name.erase(colon);
  if (name.empty()) return CSerial::kErrNotFound;
  if (name[0] == '/') {
    *path = name;
    return 0;
  }
  if (name.find('/') != std::string::npos) return CSerial::kErrNotFound;
  // The length limit applies only to bare names; an absolute path is returned before this check.
  if (name.size() > CSerial::kMaxNameLength) return ENAMETOOLONG;
  if (name.size() >= 4 && name.compare(0, 3, "COM") == 0) {
    char* end = nullptr;
    const long n = std::strtol(name.c_str() + 3, &end, 10);
    if (*end == '\0' && name[3] != '0' && n >= 1 && n <= kFallbackPorts) {
      *path = "/dev/ttyS" + std::to_string(n - 1);
      return 0;
    }
  }
  *path = "/dev/" + name;
  return 0;
}


CSerial::CSerial()
    : m_walkIndex(0), m_lastError(0), m_port(new TtyPort), m_readTotalConstant(kDefaultReadTotalMs) {}

// The destructor always closes, so a CSerial going out of scope releases its device.
CSerial::~CSerial() { Close(); }

bool CSerial::IsOpen() const { return m_port->IsOpen(); }

void CSerial::SetSysfsRoot(const char* root) { SysfsPortWalk::SetRoot(root ? root : ""); }

int CSerial::Fail(int error) {
  m_lastError = error;
  return error;
}

// inQueue and outQueue are ignored. The name is resolved before the open-state check, so a bad
// name is reported even while a port is already open.
int CSerial::Open(const char* device, uint32_t /*inQueue*/, uint32_t /*outQueue*/) {
  m_lastError = 0;
  std::string path;
  const int resolved = PortPath(device, &path);
  if (resolved != 0) return Fail(resolved);
  if (IsOpen()) return Fail(kErrAlreadyOpen);

  const int opened = m_port->Open(path);
  if (opened != 0) return Fail(opened);

  // The mirror and the read total are reset so that settings from an earlier session do not carry
  // over into this one.
  m_dcb = CDCB();
  m_readTotalConstant = kDefaultReadTotalMs;
  // Every step must hold: a port left at other settings would look open and
  // fine while every frame went wrong.
  int result = Setup(EBaud9600, EData8, EParNone, EStop1);
  if (result == 0) result = SetupReadTimeouts(kDefaultReadTotalMs);
  if (result == 0) result = SetupHandshaking(EHandshakeOff);
  if (result != 0) {
    // Closing on failure keeps IsOpen false, so no half-configured port is handed back.
    m_port->Close();
    return Fail(result);
  }
  // DTR is raised whatever the handshake step set, and its result is not checked.
  m_port->SetDtr(true);
  // The counters are zeroed before being read, so a failed read leaves a zero baseline. GetError
  // measures every change against this snapshot.
  m_errorCounts = TtyPort::ErrorCounts();
  m_port->GetErrorCounts(&m_errorCounts);
  SleepMs(kOpenSettleMs);
  m_lastError = 0;
  return 0;
}

// Always returns 0, including when the port was not open.
int CSerial::Close() {
  m_port->Close();
  return 0;
}

// m_dcb is updated only after the driver accepts the line, so after a failure the mirror still
// matches the device.
int CSerial::Setup(EBaudrate baud, EDataBits dataBits, EParity parity, EStopBits stopBits) {
  m_lastError = 0;
  if (!IsOpen()) return Fail(kErrNotOpen);
  if (baud <= 0) return Fail(EINVAL);
  TtyPort::Line line;
  line.baud = static_cast<uint32_t>(baud);
  line.dataBits = dataBits;
  line.parity = parity;
  line.stopBits = stopBits;
  const int result = m_port->SetLine(line);
  if (result != 0) return Fail(result);
  m_dcb.baudRate = line.baud;
  m_dcb.byteSize = static_cast<uint8_t>(dataBits);
  m_dcb.parity = static_cast<uint8_t>(parity);
  m_dcb.stopBits = static_cast<uint8_t>(stopBits);
  m_dcb.parityCheck = parity != EParNone;
  return 0;
}

// The change is built on a copy. The RTS and DTR modes alter one line and keep every other
// setting, so they are meant to follow a full mode.
int CSerial::SetupHandshaking(EHandshake handshake) {
  m_lastError = 0;
  if (!IsOpen()) return Fail(kErrNotOpen);
  CDCB dcb = m_dcb;
  switch (handshake) {
    case EHandshakeOff:
      dcb.ctsOutFlow = false;
      dcb.dsrOutFlow = false;
      dcb.dtrControl = ELineHandshake;
      dcb.xonXoffOut = false;
      dcb.xonXoffIn = false;
      dcb.rtsControl = ELineDisabled;
      break;
    case EHandshakeHardware:
      dcb.ctsOutFlow = true;
      dcb.dsrOutFlow = true;
      dcb.dtrControl = ELineHandshake;
      dcb.xonXoffOut = false;
      dcb.xonXoffIn = false;
      dcb.rtsControl = ELineHandshake;
      break;
    case EHandshakeSoftware:
      dcb.ctsOutFlow = false;
      dcb.dsrOutFlow = false;
      dcb.dtrControl = ELineDisabled;
      dcb.xonXoffOut = true;
      dcb.xonXoffIn = true;
      dcb.rtsControl = ELineDisabled;
      break;
    case EHandshakeRtsOn:
      dcb.rtsControl = ELineHandshake;
      break;
    case EHandshakeRtsOff:
      dcb.rtsControl = ELineDisabled;
      break;
    case EHandshakeDtrOn:
      dcb.dtrControl = ELineHandshake;
      break;
    default:
      ReportMisuse("false");
      return Fail(EINVAL);
  }
  // If the driver refuses, the earlier mirror is restored so that m_dcb keeps describing the
  // device.
  const CDCB before = m_dcb;
  m_dcb = dcb;
  const int result = ApplyHandshake();
  if (result != 0) {
    m_dcb = before;
    return Fail(result);
  }
  return 0;
}

// The driver has one RTS/CTS flow switch and no DTR or DSR flow: RTS/CTS runs
// when CTS output flow and RTS handshake are both asked for; otherwise a line
// in handshake or enabled mode is held up and a disabled one down. Modem-line
// calls that the device refuses (a pseudo-terminal has no lines) are no
// failure.
int CSerial::ApplyHandshake() {
  // Example: EHandshakeOff leaves ctsOutFlow false, so RTS/CTS and XON/XOFF are off, DTR
  // (handshake mode) is raised and RTS (disabled) is lowered.
  const bool rtsCts = m_dcb.ctsOutFlow && m_dcb.rtsControl == ELineHandshake;
  const int result = m_port->SetFlow(rtsCts, m_dcb.xonXoffOut && m_dcb.xonXoffIn);
  if (result != 0) return result;
  int line = m_port->SetDtr(m_dcb.dtrControl != ELineDisabled);
  if (line != 0 && line != ENOTTY && line != EINVAL) return line;
  if (!rtsCts) {
    line = m_port->SetRts(m_dcb.rtsControl != ELineDisabled);
    if (line != 0 && line != ENOTTY && line != EINVAL) return line;
  }
  return 0;
}

// The value is only stored here; Read applies it on each call.
int CSerial::SetupReadTimeouts(uint32_t totalConstantMs) {
  m_lastError = 0;
  if (!IsOpen()) return Fail(kErrNotOpen);
  m_readTotalConstant = totalConstantMs;
  return 0;
}

bool CSerial::CurrentLine(TtyPort::Line* line) {
  // The comma operator records the error and then returns false.
  if (!IsOpen()) return Fail(kErrNotOpen), false;
  const int result = m_port->GetLine(line);
  if (result != 0) return Fail(result), false;
  return true;
}

CSerial::EBaudrate CSerial::GetBaudrate() {
  TtyPort::Line line;
  // A baud of 0 maps to EBaudUnknown; any other speed is cast to EBaudrate as it stands.
  if (!CurrentLine(&line) || line.baud == 0) return EBaudUnknown;
  return static_cast<EBaudrate>(line.baud);
}

CSerial::EDataBits CSerial::GetDataBits() {
  TtyPort::Line line;
  return CurrentLine(&line) ? static_cast<EDataBits>(line.dataBits) : EDataUnknown;
}

CSerial::EParity CSerial::GetParity() {
  TtyPort::Line line;
  return CurrentLine(&line) ? static_cast<EParity>(line.parity) : EParUnknown;
}

CSerial::EStopBits CSerial::GetStopBits() {
  TtyPort::Line line;
  return CurrentLine(&line) ? static_cast<EStopBits>(line.stopBits) : EStopUnknown;
}

// The answer comes from the mirror, not the driver, and Hardware is tested before Software.
// Example: Off followed by RtsOn leaves DTR and RTS both in handshake mode, so this reports
// EHandshakeHardware.
CSerial::EHandshake CSerial::GetHandshaking() {
  if (!IsOpen()) return Fail(kErrNotOpen), EHandshakeUnknown;
  if (m_dcb.dtrControl == ELineHandshake && m_dcb.rtsControl == ELineHandshake)
    return EHandshakeHardware;
  if (m_dcb.xonXoffOut && m_dcb.xonXoffIn) return EHandshakeSoftware;
  return EHandshakeOff;
}

int CSerial::Write(const void* data, uint32_t size, uint32_t* written) {
  if (!written) {
    ReportMisuse("pdwWritten");
    return Fail(EINVAL);
  }
  *written = 0;
  if (!IsOpen()) return Fail(kErrNotOpen);
  if (size == 0) return 0;
  if (!data) return Fail(EINVAL);
  const uint32_t baud = m_dcb.baudRate ? m_dcb.baudRate : 9600;
  // The wire time is rounded up. Example: 10 bytes at 9600 baud gives (100000 + 9599) / 9600 = 11
  // ms, so the deadline is 1011 ms.
  const uint64_t wireMs = (static_cast<uint64_t>(size) * 10 * 1000 + baud - 1) / baud;
  const uint32_t deadline = static_cast<uint32_t>(wireMs) + kWriteMarginMs;
  const int result = m_port->Write(static_cast<const uint8_t*>(data), size, written, deadline, baud);
  return result ? Fail(result) : 0;
}

int CSerial::Read(void* data, uint32_t size, uint32_t* read) {
  if (!read) {
    ReportMisuse("pdwRead");
    return Fail(EINVAL);
  }
  *read = 0;
  if (!IsOpen()) return Fail(kErrNotOpen);
  // An empty request returns kNoData without recording an error.
  if (size == 0 || !data) return kNoData;
  // Example: 20 bytes with the default total gives a 320 ms overall limit, and the read ends 100
  // ms after the latest byte once one has arrived.
  const uint32_t total = m_readTotalConstant + size;
  const int result = m_port->Read(static_cast<uint8_t*>(data), size, read, total, kReadIntervalMs);
  // Only positive results are recorded as errors; zero and negative results pass through without
  // touching m_lastError.
  if (result > 0) return Fail(result);
  return result;
}

// Returns 0 for a usable port, 1 when it is not found, 2 when access is denied and -1 for anything
// else. A name too long for PortPath therefore gives -1.
int CSerial::CheckPort(const char* device) {
  std::string path;
  int result = PortPath(device, &path);
  if (result == 0) result = TtyPort::Probe(path);
  switch (result) {
    case 0:
      return 0;
    case kErrNotFound:
      return 1;
    case kErrAccessDenied:
      return 2;
    default:
      return -1;
  }
}

int CSerial::Flush() {
  m_lastError = 0;
  if (!IsOpen()) return Fail(kErrNotOpen);
  const int result = m_port->Flush();
  return result ? Fail(result) : 0;
}

// Bits: 0x1 buffer overrun, 0x2 overrun, 0x4 parity, 0x8 frame, 0x10 break. The snapshot is
// replaced on each call, so each change is reported once; for example, new parity and frame errors
// give 0xC. Returns 0 when the port is closed or the counters cannot be read.
uint32_t CSerial::GetError() {
  if (!IsOpen()) return 0;
  TtyPort::ErrorCounts now;
  const int result = m_port->GetErrorCounts(&now);
  if (result != 0) {
    m_lastError = result;
    return 0;
  }
  uint32_t flags = 0;
  if (now.bufferOverruns != m_errorCounts.bufferOverruns) flags |= 0x1;
  if (now.overruns != m_errorCounts.overruns) flags |= 0x2;
  if (now.parity != m_errorCounts.parity) flags |= 0x4;
  if (now.frame != m_errorCounts.frame) flags |= 0x8;
  if (now.breaks != m_errorCounts.breaks) flags |= 0x10;
  m_errorCounts = now;
  return flags;
}

// A false result cannot tell a low line from a failure; m_lastError tells them apart.
bool CSerial::ModemBit(uint32_t bit) {
  if (!IsOpen()) {
    m_lastError = kErrNotOpen;
    return false;
  }
  uint32_t bits = 0;
  const int result = m_port->ModemStatus(&bits);
  if (result != 0) {
    m_lastError = result;
    return false;
  }
  return (bits & bit) != 0;
}

bool CSerial::GetCTS() { return ModemBit(TtyPort::kCts); }
bool CSerial::GetDSR() { return ModemBit(TtyPort::kDsr); }
bool CSerial::GetRing() { return ModemBit(TtyPort::kRing); }
bool CSerial::GetRLSD() { return ModemBit(TtyPort::kRlsd); }

// Blocks for ms while the break is held. If raising the break fails, there is no sleep and no
// release call.
bool CSerial::SetBreak(uint32_t ms) {
  if (!IsOpen()) {
    m_lastError = kErrNotOpen;
    return false;
  }
  int result = m_port->SetBreak(true);
  if (result == 0) {
    SleepMs(ms);
    result = m_port->SetBreak(false);
  }
  if (result != 0) {
    m_lastError = result;
    return false;
  }
  return true;
}

// The walk index is reset here. A null result means the walk could not begin.
std::unique_ptr<SysfsPortWalk> CSerial::BeginEnumeratePorts() {
  m_walkIndex = 0;
  std::unique_ptr<SysfsPortWalk> walk(new SysfsPortWalk);
  if (!walk->Begin()) return nullptr;
  return walk;
}

// The walk position lives in m_walkIndex, so both Next functions advance the same index and only
// one walk per CSerial can run at a time. Returns 1 for an entry, 0 at the end and -1 for missing
// arguments.
int CSerial::EnumeratePortsNext(SysfsPortWalk* walk, char* portName, char* friendlyName) {
  if (!walk || !portName) return -1;
  SysfsPortWalk::Entry entry;
  size_t index = m_walkIndex;
  const bool found = walk->Next(index, &entry);
  m_walkIndex = static_cast<uint32_t>(index);
  if (!found) return 0;
  CopyTruncated(portName, entry.port);
  if (friendlyName) CopyTruncated(friendlyName, entry.label);
  return 1;
}

int CSerial::EnumerateHSPortsNext(SysfsPortWalk* walk, bool* highSpeed) {
  if (!walk || !highSpeed) return -1;
  SysfsPortWalk::Entry entry;
  size_t index = m_walkIndex;
  const bool found = walk->Next(index, &entry);
  m_walkIndex = static_cast<uint32_t>(index);
  if (!found) return 0;
  *highSpeed = entry.highSpeed;
  return 1;
}

// Returns false for an already empty walk; otherwise destroys it.
bool CSerial::EndEnumeratePorts(std::unique_ptr<SysfsPortWalk>& walk) {
  if (!walk) return false;
  walk.reset();
  return true;
}

int CSerial::findPorts(wxString* ports, wxString* names, int max) {
  if (!ports || !names || max <= 0) return 0;
  int count = 0;
  std::unique_ptr<SysfsPortWalk> walk = BeginEnumeratePorts();
  if (!walk) {
    // No port list on this machine: offer the first on-board ports, as many
    // as the caller has room for, then the simulated ones.
    for (; count < kFallbackPorts && count < max; ++count) {
      ports[count] = wxString::Format("COM%d:", count + 1);
      names[count] = ports[count];
    }
    for (const SysfsPortWalk::Entry& e : SysfsPortWalk::ExtraPorts()) {
      if (count >= max) break;
      ports[count] = wxString::FromUTF8(e.port.c_str());
      names[count] = wxString::FromUTF8(e.label.c_str());
      ++count;
    }
    return count;
  }
  char port[kWalkBufferSize];
  char label[kWalkBufferSize];
  // The loop stops at max even when more ports remain, and the walk is ended either way.
  while (count < max && EnumeratePortsNext(walk.get(), port, label) == 1) {
    ports[count] = wxString::FromUTF8(port);
    names[count] = wxString::FromUTF8(label);
    ++count;
  }
  EndEnumeratePorts(walk);
  return count;
}

int CSerial::findHSPorts(bool* flags, int max) {
  if (!flags || max <= 0) return 0;
  // Every slot up to max is cleared first, so slots beyond the returned count read false,
  // including when no walk could begin.
  for (int i = 0; i < max; ++i) flags[i] = false;
  std::unique_ptr<SysfsPortWalk> walk = BeginEnumeratePorts();
  if (!walk) return 0;
  int count = 0;
  while (count < max && EnumerateHSPortsNext(walk.get(), &flags[count]) == 1) ++count;
  EndEnumeratePorts(walk);
  return count;
}
