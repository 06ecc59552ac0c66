#include "communication/serial/SERIAL.h"

// Placeholder until the tty back end lands: every operation reports a closed port.
class TtyPort {};
class SysfsPortWalk {};

CSerial::CSerial() : m_walkIndex(0), m_lastError(0), m_readTotalConstant(300) {}
CSerial::~CSerial() = default;
int CSerial::Open(const char*, uint32_t, uint32_t) { return m_lastError = kErrNotFound; }
int CSerial::Close() { return 0; }
int CSerial::Setup(EBaudrate, EDataBits, EParity, EStopBits) { return Fail(kErrNotOpen); }
int CSerial::SetupHandshaking(EHandshake) { return Fail(kErrNotOpen); }
int CSerial::SetupReadTimeouts(uint32_t) { return Fail(kErrNotOpen); }
CSerial::EBaudrate CSerial::GetBaudrate() { Fail(kErrNotOpen); return EBaudUnknown; }
CSerial::EDataBits CSerial::GetDataBits() { Fail(kErrNotOpen); return EDataUnknown; }
CSerial::EParity CSerial::GetParity() { Fail(kErrNotOpen); return EParUnknown; }
CSerial::EStopBits CSerial::GetStopBits() { Fail(kErrNotOpen); return EStopUnknown; }
CSerial::EHandshake CSerial::GetHandshaking() { Fail(kErrNotOpen); return EHandshakeUnknown; }
int CSerial::Write(const void*, uint32_t, uint32_t* written) { if (written) *written = 0; return Fail(kErrNotOpen); }
int CSerial::Read(void*, uint32_t, uint32_t* read) { if (read) *read = 0; return Fail(kErrNotOpen); }
int CSerial::CheckPort(const char*) { return 1; }
int CSerial::findPorts(wxString*, wxString*, int) { return 0; }
int CSerial::findHSPorts(bool*, int) { return 0; }
int CSerial::Flush() { return Fail(kErrNotOpen); }
uint32_t CSerial::GetError() { return 0; }
bool CSerial::GetCTS() { return false; }
bool CSerial::GetDSR() { return false; }
bool CSerial::GetRing() { return false; }
bool CSerial::GetRLSD() { return false; }
bool CSerial::SetBreak(uint32_t) { return false; }
std::unique_ptr<SysfsPortWalk> CSerial::BeginEnumeratePorts() { return nullptr; }
int CSerial::EnumeratePortsNext(SysfsPortWalk*, char*, char*) { return -1; }
int CSerial::EnumerateHSPortsNext(SysfsPortWalk*, bool*) { return -1; }
bool CSerial::EndEnumeratePorts(std::unique_ptr<SysfsPortWalk>&) { return false; }
bool CSerial::IsOpen() const { return false; }
void CSerial::SetSysfsRoot(const char*) {}
int CSerial::Fail(int error) { return m_lastError = error; }
bool CSerial::ModemBit(uint32_t) { return false; }
int CSerial::ApplyHandshake() { return 0; }
