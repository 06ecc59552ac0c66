// CSerial on a pseudo-terminal: the open sequence, line settings, byte
// transparency, the read time-outs, exclusivity and the error numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <wx/debug.h>

#include "communication/serial/SERIAL.h"
#include "platform/Time.h"
#include "sim/MinimalResponder.h"
#include "sim/SimEngine.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A pseudo-terminal whose slave stays open on our side, as a device's would.
class Pty {
 public:
  // On any failure, slave stays -1, which SetUp checks. The slave is opened non-blocking and set
  // raw; keeping it open lets tests read with tcgetattr the settings the port applied to the same
  // tty.
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) return;
    path = name;
    slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  ~Pty() {
    CloseMaster();
    if (slave >= 0) ::close(slave);
  }
  // Closing the master is how AHangUpEndsAReadAtOnce hangs up the line. Setting the descriptor to
  // -1 keeps the destructor from closing it again.
  void CloseMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  // Writes to the master side and fails the test unless every byte is accepted in one write.
  void Send(const Bytes& b) const { ASSERT_EQ(static_cast<ssize_t>(b.size()), ::write(master, b.data(), b.size())); }
  // Everything the port wrote, waiting up to ms for the first byte.
  Bytes Receive(size_t n, int ms = 1000) const {
    Bytes out;
    while (out.size() < n) {
      pollfd p{master, POLLIN, 0};
      // Each poll waits up to ms, so a gap of that length between chunks also ends the collection;
      // the result may hold fewer than n bytes.
      if (poll(&p, 1, ms) <= 0) break;
      uint8_t buf[512];
      const ssize_t k = ::read(master, buf, sizeof buf);
      if (k <= 0) break;
      out.insert(out.end(), buf, buf + k);
    }
    return out;
  }

  int master = -1;
  int slave = -1;
  std::string path;
};

// The steady clock keeps measured durations free of wall-clock changes.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Timing windows: a strict lower bound, a generous upper one.
const int64_t kSlackMs = 250;

// SetUp opens the pseudo-terminal with 2048-byte buffers; a failed ASSERT there skips the test
// body.
class SerialPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
    ASSERT_EQ(0, port.Open(pty.path.c_str(), 2048, 2048));
  }

  SleepRecorder sleeps;
  Pty pty;
  CSerial port;
};

// Open sets 9600 baud, 8 data bits, no parity, one stop bit and no handshake, with raw input and
// output, VMIN and VTIME at 0, and CLOCAL set. It pauses once for 100 ms. The flags are read from
// the test's own slave descriptor.
TEST_F(SerialPtyTest, OpenSetsTheLoggersLineAndWaitsOnce) {
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(CSerial::EBaud9600, port.GetBaudrate());
  EXPECT_EQ(CSerial::EData8, port.GetDataBits());
  EXPECT_EQ(CSerial::EParNone, port.GetParity());
  EXPECT_EQ(CSerial::EStop1, port.GetStopBits());
  EXPECT_EQ(CSerial::EHandshakeOff, port.GetHandshaking());
  EXPECT_EQ(std::vector<uint32_t>({100}), sleeps.Waits());
  termios t;
  ASSERT_EQ(0, tcgetattr(pty.slave, &t));
  EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(0u, t.c_oflag & OPOST);
  EXPECT_EQ(0, t.c_cc[VMIN]);
  EXPECT_EQ(0, t.c_cc[VTIME]);
  EXPECT_NE(0u, t.c_cflag & CLOCAL);
  EXPECT_EQ(0u, t.c_cflag & CRTSCTS);
  EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF));
}

// A second Open on an open port fails with kErrAlreadyOpen. The 38400 baud set before stays, and
// the port still writes.
TEST_F(SerialPtyTest, OpenOnAnOpenPortChangesNothing) {
  ASSERT_EQ(0, port.Setup(CSerial::EBaud38400));
  EXPECT_EQ(CSerial::kErrAlreadyOpen, port.Open(pty.path.c_str()));
  EXPECT_EQ(CSerial::kErrAlreadyOpen, port.GetLastError());
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(CSerial::EBaud38400, port.GetBaudrate());
  uint32_t written = 0;
  EXPECT_EQ(0, port.Write("x", 1, &written));
  EXPECT_EQ(Bytes({'x'}), pty.Receive(1));
}

// On a closed port, every call reports kErrNotOpen and sets the count to 0. The getters answer
// Unknown, GetError gives 0 and SetBreak fails.
TEST_F(SerialPtyTest, AClosedPortAnswersNotOpen) {
  port.Close();
  uint8_t buf[4];
  uint32_t n = 99;
  EXPECT_EQ(CSerial::kErrNotOpen, port.Write(buf, 4, &n));
  EXPECT_EQ(0u, n);
  n = 99;
  EXPECT_EQ(CSerial::kErrNotOpen, port.Read(buf, 4, &n));
  EXPECT_EQ(0u, n);
  EXPECT_EQ(CSerial::kErrNotOpen, port.Flush());
  EXPECT_EQ(CSerial::kErrNotOpen, port.Setup());
  EXPECT_EQ(CSerial::kErrNotOpen, port.SetupReadTimeouts(300));
  EXPECT_EQ(CSerial::kErrNotOpen, port.SetupHandshaking(CSerial::EHandshakeOff));
  EXPECT_EQ(CSerial::EBaudUnknown, port.GetBaudrate());
  EXPECT_EQ(CSerial::kErrNotOpen, port.GetLastError());
  EXPECT_EQ(CSerial::EDataUnknown, port.GetDataBits());
  EXPECT_EQ(CSerial::EParUnknown, port.GetParity());
  EXPECT_EQ(CSerial::EStopUnknown, port.GetStopBits());
  EXPECT_EQ(CSerial::EHandshakeUnknown, port.GetHandshaking());
  EXPECT_FALSE(port.GetCTS());
  EXPECT_EQ(0u, port.GetError());
  EXPECT_FALSE(port.SetBreak(10));
}

// Each case starts from the default Setup(). Accepted rates read back as given. A non-standard
// rate, stop-bit value 1, 9 data bits, parity 5, and any parity or 7 data bits on the
// pseudo-terminal give EINVAL, which GetLastError repeats.
TEST_F(SerialPtyTest, LineSettingsAreReadBack) {
  struct Case {
    int baud, dataBits, parity, stopBits;
    int result;
  } cases[] = {
      {19200, 8, 0, 0, 0},
      {38400, 8, 0, 2, 0},
      {115200, 8, 0, 0, 0},
      {230400, 8, 0, 2, 0},
      {12345, 8, 0, 0, EINVAL},
      {9600, 8, 0, 1, EINVAL},   // one and a half stop bits
      {9600, 9, 0, 0, EINVAL},
      {9600, 8, 5, 0, EINVAL},
      // A pseudo-terminal holds 8 bits without parity: the read-back tells.
      {9600, 8, 1, 0, EINVAL},
      {9600, 8, 2, 0, EINVAL},
      {9600, 8, 3, 0, EINVAL},
      {9600, 8, 4, 0, EINVAL},
      {9600, 7, 0, 0, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.baud << " " << c.dataBits << " " << c.parity << " " << c.stopBits);
    ASSERT_EQ(0, port.Setup());
    const int r = port.Setup(static_cast<CSerial::EBaudrate>(c.baud),
                             static_cast<CSerial::EDataBits>(c.dataBits),
                             static_cast<CSerial::EParity>(c.parity),
                             static_cast<CSerial::EStopBits>(c.stopBits));
    EXPECT_EQ(c.result, r);
    if (c.result == 0) {
      EXPECT_EQ(c.baud, port.GetBaudrate());
      EXPECT_EQ(c.stopBits, port.GetStopBits());
      EXPECT_EQ(0, port.GetParity());
    } else {
      EXPECT_EQ(c.result, port.GetLastError());
    }
  }
}

// The cases run in order on one port, so each starts from the previous mode's settings. Both the
// mode GetHandshaking reports and the CRTSCTS and IXON|IXOFF flags on the tty are checked.
TEST_F(SerialPtyTest, HandshakeModes) {
  struct Case {
    CSerial::EHandshake mode;
    CSerial::EHandshake answer;
    bool rtsCts, xonXoff;
  } cases[] = {
      {CSerial::EHandshakeHardware, CSerial::EHandshakeHardware, true, false},
      {CSerial::EHandshakeRtsOff, CSerial::EHandshakeOff, false, false},
      {CSerial::EHandshakeRtsOn, CSerial::EHandshakeHardware, true, false},
      {CSerial::EHandshakeSoftware, CSerial::EHandshakeSoftware, false, true},
      {CSerial::EHandshakeDtrOn, CSerial::EHandshakeSoftware, false, true},
      {CSerial::EHandshakeRtsOn, CSerial::EHandshakeHardware, false, true},
      {CSerial::EHandshakeOff, CSerial::EHandshakeOff, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(0, port.SetupHandshaking(c.mode));
    EXPECT_EQ(c.answer, port.GetHandshaking());
    termios t;
    ASSERT_EQ(0, tcgetattr(pty.slave, &t));
    EXPECT_EQ(c.rtsCts, (t.c_cflag & CRTSCTS) != 0);
    EXPECT_EQ(c.xonXoff, (t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF));
  }
}

// All 256 byte values cross in both directions unchanged, so no byte is translated or swallowed by
// the line settings.
TEST_F(SerialPtyTest, EveryByteValueCrossesUnchanged) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  uint32_t n = 0;
  ASSERT_EQ(0, port.Write(all.data(), 256, &n));
  EXPECT_EQ(256u, n);
  EXPECT_EQ(all, pty.Receive(256));

  pty.Send(all);
  Bytes in(256);
  ASSERT_EQ(0, port.SetupReadTimeouts(1000));
  ASSERT_EQ(0, port.Read(in.data(), 256, &n));
  EXPECT_EQ(256u, n);
  EXPECT_EQ(all, in);
}

// At 4,000,000 baud, 400,000 bytes take 400000 × 10 / 4000 = 1000 ms of wire time, with 10 bits
// per byte for 8N1. No one reads the master, so the write stalls. It must return 0 with a partial
// count no sooner than that time plus 1000 ms, that is 2000 ms.
TEST_F(SerialPtyTest, AStalledWriteEndsAtItsDeadlineWithTheCountSoFar) {
  // Nobody reads the other side: the pseudo-terminal's buffer fills.
  ASSERT_EQ(0, port.Setup(static_cast<CSerial::EBaudrate>(4000000)));
  const uint32_t size = 400000;
  const Bytes data(size, 0x5A);
  uint32_t n = 0;
  const int64_t start = NowMs();
  EXPECT_EQ(0, port.Write(data.data(), size, &n));
  const int64_t elapsed = NowMs() - start;
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, size);
  const int64_t deadline = size * 10 / 4000 + 1000;  // wire time plus the margin
  EXPECT_GE(elapsed, deadline);
  EXPECT_LT(elapsed, deadline + kSlackMs);
}

// A read of n bytes from a silent line: -200, no byte, after totalMs.
void ExpectSilentRead(CSerial& port, uint32_t n, int64_t totalMs) {
  uint8_t buf[64];
  ASSERT_LE(n, sizeof buf);
  uint32_t got = 7;
  const int64_t start = NowMs();
  EXPECT_EQ(CSerial::kNoData, port.Read(buf, n, &got));
  const int64_t elapsed = NowMs() - start;
  EXPECT_EQ(0u, got);
  EXPECT_GE(elapsed, totalMs);
  EXPECT_LT(elapsed, totalMs + kSlackMs);
}

// The total wait is the time-out plus one millisecond per byte asked: 100 + 50 = 150 ms. A
// zero-byte read returns kNoData.
TEST_F(SerialPtyTest, ReadWithoutAByteWaitsTheTotalTimeOut) {
  ASSERT_EQ(0, port.SetupReadTimeouts(100));
  ExpectSilentRead(port, 50, 150);
  uint8_t buf[1];
  uint32_t n = 7;
  EXPECT_EQ(CSerial::kNoData, port.Read(buf, 0, &n));
}

// Reopening resets the time-out to 300 ms, so a 20-byte read waits 300 + 20 = 320 ms instead of 50
// + 20.
TEST_F(SerialPtyTest, EveryOpenStartsWithTheThreeHundredMillisecondTimeOut) {
  ASSERT_EQ(0, port.SetupReadTimeouts(50));
  port.Close();
  ASSERT_EQ(0, port.Open(pty.path.c_str()));
  ExpectSilentRead(port, 20, 320);
}

// A 150 ms gap after the first three bytes ends the read about 100 ms after it began, despite the
// 1000 ms total. The read returns 0 with the 3 bytes it has.
TEST_F(SerialPtyTest, AGapLongerThanTheIntervalEndsTheRead) {
  ASSERT_EQ(0, port.SetupReadTimeouts(1000));
  std::thread device([&] {
    pty.Send({1, 2, 3});
    RealSleepMs(150);
    pty.Send({4, 5, 6});
  });
  uint8_t buf[6];
  uint32_t n = 0;
  const int64_t start = NowMs();
  EXPECT_EQ(0, port.Read(buf, 6, &n));
  const int64_t elapsed = NowMs() - start;
  EXPECT_EQ(3u, n);
  EXPECT_GE(elapsed, 100);
  EXPECT_LT(elapsed, 100 + kSlackMs);
  device.join();
  // The rest is there for the next read.
  EXPECT_EQ(0, port.Read(buf, 3, &n));
  EXPECT_EQ(3u, n);
  EXPECT_EQ(4, buf[0]);
}

// A byte every 50 ms keeps the gaps short, yet the read still ends at 280 + 20 = 300 ms with fewer
// than 20 bytes.
TEST_F(SerialPtyTest, ArrivingBytesNeverExtendTheTotalDeadline) {
  ASSERT_EQ(0, port.SetupReadTimeouts(280));
  std::atomic<bool> stop{false};
  std::thread device([&] {
    for (int i = 0; i < 40 && !stop; ++i) {
      pty.Send({static_cast<uint8_t>(i)});
      RealSleepMs(50);
    }
  });
  uint8_t buf[20];
  uint32_t n = 0;
  const int64_t start = NowMs();
  EXPECT_EQ(0, port.Read(buf, 20, &n));
  const int64_t elapsed = NowMs() - start;
  stop = true;
  device.join();
  EXPECT_GE(elapsed, 300);
  EXPECT_LT(elapsed, 300 + kSlackMs);
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, 20u);
}

// An empty handler lets SIGUSR1 interrupt a call without ending the process.
void OnSignal(int) {}

// Two signals arrive during the read, yet it still runs its full 300 + 1 = 301 ms and returns
// kNoData.
TEST_F(SerialPtyTest, ASignalDoesNotEndARead) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;  // no SA_RESTART: poll returns EINTR
  struct sigaction old {};
  ASSERT_EQ(0, sigaction(SIGUSR1, &sa, &old));
  ASSERT_EQ(0, port.SetupReadTimeouts(300));
  const pthread_t reader = pthread_self();
  std::thread interrupter([&] {
    RealSleepMs(50);
    pthread_kill(reader, SIGUSR1);
    RealSleepMs(50);
    pthread_kill(reader, SIGUSR1);
  });
  uint8_t buf[1];
  uint32_t n = 0;
  const int64_t start = NowMs();
  EXPECT_EQ(CSerial::kNoData, port.Read(buf, 1, &n));
  const int64_t elapsed = NowMs() - start;
  interrupter.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GE(elapsed, 301);
  EXPECT_LT(elapsed, 301 + kSlackMs);
}

// After two bytes the master is closed. The read returns EIO with those 2 bytes, long before the
// 5000 ms time-out, and the next read returns kNoData at once.
TEST_F(SerialPtyTest, AHangUpEndsAReadAtOnce) {
  ASSERT_EQ(0, port.SetupReadTimeouts(5000));
  std::thread device([&] {
    pty.Send({1, 2});
    RealSleepMs(50);
    pty.CloseMaster();
  });
  uint8_t buf[10];
  uint32_t n = 0;
  const int64_t start = NowMs();
  const int r = port.Read(buf, 10, &n);
  const int64_t elapsed = NowMs() - start;
  device.join();
  EXPECT_EQ(2u, n);
  EXPECT_EQ(EIO, r);
  EXPECT_LT(elapsed, 1000);
  // Nothing more to come: at once, no byte.
  EXPECT_EQ(CSerial::kNoData, port.Read(buf, 10, &n));
  EXPECT_LT(NowMs() - start, 1000);
}

// The one-byte read shows the bytes have arrived. Flush then drops the other four, so the 20 ms
// read finds none.
TEST_F(SerialPtyTest, FlushDropsPendingInput) {
  ASSERT_EQ(0, port.SetupReadTimeouts(500));
  pty.Send({1, 2, 3, 4, 5});
  uint8_t buf[5];
  uint32_t n = 0;
  ASSERT_EQ(0, port.Read(buf, 1, &n));  // the bytes have arrived
  EXPECT_EQ(0, port.Flush());
  ASSERT_EQ(0, port.SetupReadTimeouts(20));
  EXPECT_EQ(CSerial::kNoData, port.Read(buf, 4, &n));
}

// On a pseudo-terminal the modem-line queries answer false and leave ENOTTY in GetLastError, while
// GetError stays 0. SetBreak succeeds and pauses for exactly the length asked.
TEST_F(SerialPtyTest, ModemLinesAreMissingOnAPseudoTerminal) {
  EXPECT_FALSE(port.GetCTS());
  EXPECT_EQ(ENOTTY, port.GetLastError());
  EXPECT_FALSE(port.GetDSR());
  EXPECT_FALSE(port.GetRing());
  EXPECT_FALSE(port.GetRLSD());
  EXPECT_EQ(ENOTTY, port.GetLastError());
  EXPECT_EQ(0u, port.GetError());
  sleeps.Clear();
  EXPECT_TRUE(port.SetBreak(25));
  EXPECT_EQ(std::vector<uint32_t>({25}), sleeps.Waits());
}

// Records the assertions a call raises instead of stopping the program.
std::vector<std::string> g_assertions;
// Keeps only the file and the condition text, so tests can match where an assertion came from.
void RecordAssertion(const wxString& file, int, const wxString&, const wxString& cond,
                     const wxString&) {
  g_assertions.push_back(file.ToStdString() + ": " + cond.ToStdString());
}

// Null count pointers and out-of-range handshake modes return EINVAL. No byte is written and the
// software handshake stays in force. The old handler is restored before the checks. Debug builds
// raise four assertions from SERIAL.cpp in call order; others raise none.
TEST_F(SerialPtyTest, CallerErrorsAssertInDebugBuildsAndChangeNothing) {
  ASSERT_EQ(0, port.SetupHandshaking(CSerial::EHandshakeSoftware));
  g_assertions.clear();
  const wxAssertHandler_t old = wxSetAssertHandler(RecordAssertion);
  uint8_t buf[4] = {1, 2, 3, 4};
  const int write = port.Write(buf, sizeof buf, nullptr);
  const int read = port.Read(buf, sizeof buf, nullptr);
  const int above = port.SetupHandshaking(static_cast<CSerial::EHandshake>(6));
  const int below = port.SetupHandshaking(CSerial::EHandshakeUnknown);
  wxSetAssertHandler(old);

  EXPECT_EQ(EINVAL, write);
  EXPECT_EQ(EINVAL, read);
  EXPECT_EQ(EINVAL, above);
  EXPECT_EQ(EINVAL, below);
  EXPECT_EQ(EINVAL, port.GetLastError());
  EXPECT_TRUE(pty.Receive(1, 50).empty());
  EXPECT_EQ(CSerial::EHandshakeSoftware, port.GetHandshaking());
  termios t;
  ASSERT_EQ(0, tcgetattr(pty.slave, &t));
  EXPECT_EQ(static_cast<tcflag_t>(IXON | IXOFF), t.c_iflag & (IXON | IXOFF));
#ifndef NDEBUG
  const std::string at = "communication/serial/SERIAL.cpp: ";
  ASSERT_EQ(4u, g_assertions.size());
  for (size_t i = 0; i < g_assertions.size(); ++i) {
    const std::string& a = g_assertions[i];
    const std::string cond[] = {"pdwWritten", "pdwRead", "false", "false"};
    EXPECT_NE(std::string::npos, a.find(at + cond[i])) << a;
  }
#else
  EXPECT_TRUE(g_assertions.empty());
#endif
}

// While the first port is open, a second object is refused with kErrAccessDenied and CheckPort
// reports 2. After Close, CheckPort reports 0 and the second open succeeds.
TEST_F(SerialPtyTest, ASecondOpenerIsRefusedEvenAsRoot) {
  CSerial second;
  EXPECT_EQ(CSerial::kErrAccessDenied, second.Open(pty.path.c_str()));
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(2, second.CheckPort(pty.path.c_str()));
  port.Close();
  EXPECT_EQ(0, second.CheckPort(pty.path.c_str()));
  EXPECT_EQ(0, second.Open(pty.path.c_str()));
}

// A non-tty gives ENOTTY, a missing file or the relative name "pts/0" gives kErrNotFound, and a
// 28-character name gives ENAMETOOLONG. No failed open pauses. CheckPort gives -1 for the non-tty
// and 1 for the missing file.
TEST(SerialOpenTest, ErrorNumbersOfOpen) {
  SleepRecorder sleeps;
  TempDir dir;
  CSerial port;
  EXPECT_EQ(ENOTTY, port.Open("/dev/null"));
  EXPECT_EQ(CSerial::kErrNotFound, port.Open((dir.Path() + "/missing").c_str()));
  EXPECT_EQ(CSerial::kErrNotFound, port.Open("pts/0"));
  EXPECT_EQ(ENAMETOOLONG, port.Open("ttyABCDEFGHIJKLMNOPQRSTUVWXY:"));
  EXPECT_EQ(ENAMETOOLONG, port.GetLastError());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(sleeps.Waits().empty());

  EXPECT_EQ(-1, port.CheckPort("/dev/null"));
  EXPECT_EQ(1, port.CheckPort((dir.Path() + "/missing").c_str()));
}

// COM1 to COM10 map to ttyS0 to ttyS9, one less than their number. COM11 and COM01 keep their own
// names under /dev. A trailing colon is dropped and absolute paths are kept. Relative paths with a
// slash, and the empty name, are refused. A 27-character name is accepted; one of 28 characters is
// refused.
TEST(SerialOpenTest, PortNamesMapToDevicePaths) {
  struct Case {
    const char* name;
    int result;
    const char* path;
  } cases[] = {
      {"COM1", 0, "/dev/ttyS0"},
      {"COM10:", 0, "/dev/ttyS9"},
      {"COM11:", 0, "/dev/COM11"},
      {"COM01", 0, "/dev/COM01"},
      {"ttyUSB0:", 0, "/dev/ttyUSB0"},
      {"/tmp/logger:", 0, "/tmp/logger"},
      {"/dev/pts/3", 0, "/dev/pts/3"},
      {"pts/3", CSerial::kErrNotFound, ""},
      {"../ttyS0", CSerial::kErrNotFound, ""},
      {"", CSerial::kErrNotFound, ""},
      {"abcdefghijklmnopqrstuvwxyz0", 0, "/dev/abcdefghijklmnopqrstuvwxyz0"},
      {"abcdefghijklmnopqrstuvwxyz01:", ENAMETOOLONG, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(c.result, CSerial::PortPath(c.name, &path)) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(c.path, path) << c.name;
    }
  }
}

// A port one of whose setup steps fails: Open must fail with that step's
// error and close, without raising DTR or waiting.
class FailingStepPort : public CSerial {
 public:
  // Overrides the three setup steps Open calls and records their order. The step named by failing
  // returns error; the others go on to CSerial.
  enum Step { kNone, kLine, kTimeouts, kHandshake };
  Step failing = kNone;
  int error = 0;
  std::vector<Step> steps;
  int Setup(EBaudrate b, EDataBits d, EParity p, EStopBits s) override {
    steps.push_back(kLine);
    return failing == kLine ? error : CSerial::Setup(b, d, p, s);
  }
  int SetupReadTimeouts(uint32_t ms) override {
    steps.push_back(kTimeouts);
    return failing == kTimeouts ? error : CSerial::SetupReadTimeouts(ms);
  }
  int SetupHandshaking(EHandshake h) override {
    steps.push_back(kHandshake);
    return failing == kHandshake ? error : CSerial::SetupHandshaking(h);
  }
};

// Open runs line, time-outs, then handshake, and stops at the first failure, returning its error.
// It leaves the port closed and does not pause. Once nothing fails, the same object opens and
// pauses 100 ms once. Each case gets a fresh Pty and SleepRecorder.
TEST(SerialOpenTest, AFailedStepFailsTheOpenAndClosesThePort) {
  using Step = FailingStepPort::Step;
  const struct Case {
    Step failing;
    int error;
    std::vector<Step> steps;
  } cases[] = {
      {Step::kLine, EIO, {Step::kLine}},
      {Step::kTimeouts, EINVAL, {Step::kLine, Step::kTimeouts}},
      {Step::kHandshake, EPERM, {Step::kLine, Step::kTimeouts, Step::kHandshake}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failing));
    SleepRecorder sleeps;
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    FailingStepPort port;
    port.failing = c.failing;
    port.error = c.error;
    EXPECT_EQ(c.error, port.Open(pty.path.c_str()));
    EXPECT_EQ(c.error, port.GetLastError());
    EXPECT_EQ(c.steps, port.steps);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(sleeps.Waits().empty());
    port.failing = Step::kNone;
    EXPECT_EQ(0, port.Open(pty.path.c_str()));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(std::vector<uint32_t>({100}), sleeps.Waits());
  }
}

// The tty's exclusive flag, read with TIOCGEXCL, is 0 before Open, 1 while the port is open and 0
// again after Close.
TEST(SerialEngineTest, TheExclusiveFlagIsDroppedOnClose) {
  SleepRecorder sleeps;
  MinimalResponder device;
  SimEngine engine(device);
  ASSERT_TRUE(engine.Start());
  CSerial port;
  int excl = -1;
  ASSERT_EQ(0, ioctl(engine.SlaveFd(), TIOCGEXCL, &excl));
  EXPECT_EQ(0, excl);
  ASSERT_EQ(0, port.Open(engine.SlavePath().c_str()));
  ASSERT_EQ(0, ioctl(engine.SlaveFd(), TIOCGEXCL, &excl));
  EXPECT_EQ(1, excl);
  port.Close();
  ASSERT_EQ(0, ioctl(engine.SlaveFd(), TIOCGEXCL, &excl));
  EXPECT_EQ(0, excl);
}

// What another user's program meets: while the port is open, EBUSY; once
// it is closed, the tty opens again although the device still holds its side.
int OpenAsNobody(const std::string& path) {
  // The child sets the group before the user, since after setuid it could no longer change its
  // group. It exits 100 if either call fails, 0 if the open succeeds, and otherwise errno. The
  // parent returns that code, or -1 if the child did not exit normally.
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SerialEngineTest, OtherUsersAreKeptOutOnlyWhileThePortIsOpen) {
  // Changing user needs root, and mode 0666 keeps the permission bits from refusing the other
  // user. So EBUSY comes only from the open port, and it goes once the port is closed.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  SleepRecorder sleeps;
  MinimalResponder device;
  SimEngine engine(device);
  ASSERT_TRUE(engine.Start());
  ASSERT_EQ(0, chmod(engine.SlavePath().c_str(), 0666));
  CSerial port;
  ASSERT_EQ(0, port.Open(engine.SlavePath().c_str()));
  EXPECT_EQ(EBUSY, OpenAsNobody(engine.SlavePath()));
  port.Close();
  EXPECT_EQ(0, OpenAsNobody(engine.SlavePath()));
}

// A port the user has no right to (mode 000): the open is refused as access
// denied, and one line on stderr names the port and the cause. Root gives up
// its right in a child that becomes the nobody user; without root a file of
// mode 000 refuses its owner too.
TEST(SerialEngineTest, APortWithoutTheRightIsRefusedAndNamedOnStderr) {
  Pty pty;
  ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
  // Mode 0 takes every permission bit off the slave.
  ASSERT_EQ(0, chmod(pty.path.c_str(), 0));
  int err[2];
  // The pipe carries the child's stderr, so the parent can compare the exact line Open prints.
  ASSERT_EQ(0, pipe(err));
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(err[0]);
    if (dup2(err[1], STDERR_FILENO) < 0) _exit(101);
    // A root child drops to another user. If it is still root afterwards, it exits 100, which the
    // parent turns into a skip.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    if (geteuid() == 0) _exit(100);
    CSerial port;
    _exit(port.Open(pty.path.c_str()) == CSerial::kErrAccessDenied ? 0 : 1);
  }
  ::close(err[1]);
  // The parent closes its copy of the write end first, so the read loop ends at end of file once
  // the child exits.
  std::string text;
  char buf[256];
  ssize_t k;
  while ((k = ::read(err[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(k));
  ::close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "root that cannot become another user";
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("serial port " + pty.path + " cannot be opened: " + std::strerror(EACCES) + "\n", text);
}

}  // namespace
