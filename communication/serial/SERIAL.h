#pragma once
// CSerial: the system's one serial port. It opens a port exclusively with the
// loggers' line settings (9600 8N1, raw), writes and reads bytes with the read
// time-outs every caller relies on, purges the queues, reads modem lines and
// line errors, sends a break, and lists the ports of the machine.
//
// Results are int: 0 success, a positive error number (also stored as the last
// error; 2 not found, 5 access denied or busy, 6 port not open, 1247 already
// open, any other errno unchanged), -200 from Read when no byte arrived.
// Nothing throws.
#include <cstdint>
#include <memory>
#include <string>

#include <wx/string.h>

#include "platform/SysfsPortWalk.h"
#include "platform/TtyPort.h"

class CSerial {
 public:
  // The rate itself; any standard rate of the driver is accepted.
  enum EBaudrate : int {
    EBaudUnknown = -1,
    EBaud110 = 110,
    EBaud300 = 300,
    EBaud600 = 600,
    EBaud1200 = 1200,
    EBaud2400 = 2400,
    EBaud4800 = 4800,
    EBaud9600 = 9600,
    EBaud19200 = 19200,
    EBaud38400 = 38400,
    EBaud57600 = 57600,
    EBaud115200 = 115200,
    EBaud230400 = 230400,
  };

  enum EDataBits : int {
    EDataUnknown = -1,
    EData5 = 5,
    EData6 = 6,
    EData7 = 7,
    EData8 = 8,
  };

  enum EParity : int {
    EParUnknown = -1,
    EParNone = 0,
    EParOdd = 1,
    EParEven = 2,
    EParMark = 3,
    EParSpace = 4,
  };

  enum EStopBits : int {
    EStopUnknown = -1,
    EStop1 = 0,
    EStop1_5 = 1,
    EStop2 = 2,
  };

  enum EHandshake : int {
    EHandshakeUnknown = -1,
    EHandshakeOff = 0,          // DTR asserted, RTS cleared, no flow control
    EHandshakeHardware = 1,     // CTS/RTS flow control
    EHandshakeSoftware = 2,     // XON/XOFF both ways
    EHandshakeRtsOn = 3,        // RTS handshake, the rest as before
    EHandshakeRtsOff = 4,       // RTS disabled, the rest as before
    EHandshakeDtrOn = 5,        // DTR handshake, the rest as before
  };

  // How a modem output line is driven.
  enum ELineControl {
    ELineDisabled = 0,
    ELineEnabled = 1,
    ELineHandshake = 2,
  };

  // The port state that the line discipline cannot hold (line control modes,
  // DSR flow, parity checking) is kept here; the rest is read back from the
  // tty itself.
  struct CDCB {
    uint32_t length = 28;
    uint32_t baudRate = 9600;
    bool parityCheck = false;
    bool ctsOutFlow = false;
    bool dsrOutFlow = false;
    ELineControl dtrControl = ELineEnabled;
    bool xonXoffOut = false;
    bool xonXoffIn = false;
    ELineControl rtsControl = ELineEnabled;
    uint8_t byteSize = 8;
    uint8_t parity = 0;
    uint8_t stopBits = 0;
  };

  // Error numbers the callers give meaning to.
  static constexpr int kErrNotFound = 2;
  static constexpr int kErrAccessDenied = 5;
  static constexpr int kErrNotOpen = 6;
  static constexpr int kErrAlreadyOpen = 1247;
  // Read: no byte arrived within the time-outs.
  static constexpr int kNoData = -200;

  // Longest name part (before any ':') that a bare port name may have.
  static constexpr size_t kMaxNameLength = 27;
  // Size of the name buffers of a port walk step.
  static constexpr size_t kWalkBufferSize = 1024;

  CSerial();
  virtual ~CSerial();
  CSerial(const CSerial&) = delete;
  CSerial& operator=(const CSerial&) = delete;

  // Opens the port named `device` ("COM3:", "ttyUSB0:", "/dev/pts/4"): the name
  // is cut at its first ':'; COM1..COM10 are /dev/ttyS0../dev/ttyS9, another
  // bare name is /dev/<name>, an absolute path opens as given. The queue sizes
  // are accepted for the callers' sake; the driver sizes its own queues.
  virtual int Open(const char* device, uint32_t inQueue = 0, uint32_t outQueue = 0);
  virtual int Close();
  virtual int Setup(EBaudrate baud = EBaud9600, EDataBits dataBits = EData8,
                    EParity parity = EParNone, EStopBits stopBits = EStop1);
  virtual int SetupHandshaking(EHandshake handshake);
  // Read time-outs: a read of n bytes returns at n bytes, 100 ms after the
  // latest byte once one has arrived, or totalConstantMs + n ms after the call.
  virtual int SetupReadTimeouts(uint32_t totalConstantMs);
  virtual EBaudrate GetBaudrate();
  virtual EDataBits GetDataBits();
  virtual EParity GetParity();
  virtual EStopBits GetStopBits();
  virtual EHandshake GetHandshaking();
  virtual int Write(const void* data, uint32_t size, uint32_t* written);
  virtual int Read(void* data, uint32_t size, uint32_t* read);

  // 0 opened (a tty, lock free), 1 not found, 2 denied or busy, -1 otherwise.
  int CheckPort(const char* device);
  // Lists the ports: entries like "ttyUSB0:" and labels ending in
  // " (ttyUSB0)"; returns the count, at most max.
  int findPorts(wxString* ports, wxString* names, int max);
  // One flag per port of findPorts, true for the loggers' high-speed cable.
  int findHSPorts(bool* flags, int max);
  int Flush();
  // Line errors since the last call: 0x1 input overflow, 0x2 overrun,
  // 0x4 parity, 0x8 frame, 0x10 break.
  uint32_t GetError();
  bool GetCTS();
  bool GetDSR();
  bool GetRing();
  bool GetRLSD();
  bool SetBreak(uint32_t ms);

  // The port walk under findPorts and findHSPorts. A step gives 1 with an
  // entry, 0 at the end, -1 without a walk or buffer. Buffers hold
  // kWalkBufferSize bytes.
  std::unique_ptr<SysfsPortWalk> BeginEnumeratePorts();
  int EnumeratePortsNext(SysfsPortWalk* walk, char* portName, char* friendlyName);
  int EnumerateHSPortsNext(SysfsPortWalk* walk, bool* highSpeed);
  bool EndEnumeratePorts(std::unique_ptr<SysfsPortWalk>& walk);

  // The error of the last operation (0 when none).
  int GetLastError() const { return m_lastError; }
  bool IsOpen() const;

  // The device path a port name opens: 0, ENAMETOOLONG for a bare name over
  // kMaxNameLength characters, 2 for a relative path.
  static int PortPath(const char* device, std::string* path);

  // Root of the sysfs tree the port walk reads ("/sys"); tests point it at a
  // fixture tree.
  static void SetSysfsRoot(const char* root);

 private:
  int Fail(int error);
  bool CurrentLine(TtyPort::Line* line);
  bool ModemBit(uint32_t bit);
  int ApplyHandshake();

  uint32_t m_walkIndex;
  int m_lastError;
  std::unique_ptr<TtyPort> m_port;
  CDCB m_dcb;
  uint32_t m_readTotalConstant;
  // Line-error counters at the last GetError (or Open).
  TtyPort::ErrorCounts m_errorCounts;
};
