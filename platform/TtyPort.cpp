/*
 * Drives one serial terminal device through termios and ioctl calls, returning 0, an errno or the
 * class's own codes. Open and Probe share OpenLocked, which opens without blocking, checks for a
 * tty and takes a non-blocking flock. Open then also sets the tty's exclusive flag, which Close
 * clears before closing. SetLine and SetFlow write the settings and read them back, with any
 * mismatch giving EINVAL. Read and Write loop over poll against absolute deadlines on the
 * monotonic clock, and Write then waits for the output queue to drain.
 */
#include "platform/TtyPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <linux/serial.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/Time.h"

namespace {

struct RateCode {
  uint32_t baud;
  speed_t code;
};

// Only rates listed here are accepted; SetLine refuses any other baud with EINVAL.
const RateCode kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// A linear search; code is written only on a match.
bool RateToCode(uint32_t baud, speed_t* code) {
  for (const RateCode& r : kRates) {
    if (r.baud == baud) {
      *code = r.code;
      return true;
    }
  }
  return false;
}

uint32_t CodeToRate(speed_t code) {
  for (const RateCode& r : kRates)
    if (r.code == code) return r.baud;
  // A code not in the table reads back as baud 0 from GetLine.
  return 0;
}

// These are the bits SetLine replaces and compares on read-back; CMSPAR is among them so that mark
// and space parity are checked as well.
const tcflag_t kLineFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

// Microseconds on the monotonic clock: read deadlines never go through the
// sleep hook.
int64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int PollTimeoutMs(int64_t remainingUs) {
  // Rounds up so that a wait of a few microseconds still polls for 1 ms instead of 0, which would
  // spin; e.g. 1500 µs gives 2 ms. The cap of 2^30 ms keeps the value inside an int.
  const int64_t ms = (remainingUs + 999) / 1000;
  return static_cast<int>(std::min<int64_t>(ms, 1 << 30));
}

// Missing-device errors map to kErrNotFound and permission or busy errors to kErrAccessDenied;
// every other errno passes through unchanged.
int OpenError(int e) {
  switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return TtyPort::kErrNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
      return TtyPort::kErrAccessDenied;
    default:
      return e;
  }
}

// Opens and locks path; fd out, or a result. With report, a refused
// permission also goes to stderr with the port's name: the programs' own
// message cannot tell it from a port in use, and it is the usual case of a
// user outside the group that owns the serial ports.
int OpenLocked(const std::string& path, int* fdOut, bool report) {
  *fdOut = -1;
  // O_NONBLOCK keeps open from waiting for carrier and makes later reads and writes return EAGAIN,
  // which Read and Write handle with poll; O_NOCTTY keeps the port from becoming the controlling
  // terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    if (report && (e == EACCES || e == EPERM))
      std::fprintf(stderr, "serial port %s cannot be opened: %s\n", path.c_str(), std::strerror(e));
    return OpenError(e);
  }
  if (!isatty(fd)) {
    ::close(fd);
    return ENOTTY;
  }
  // The advisory lock makes a second opener through this code fail: a lock held elsewhere gives
  // EWOULDBLOCK, reported as access denied.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    return (e == EWOULDBLOCK) ? TtyPort::kErrAccessDenied : OpenError(e);
  }
  *fdOut = fd;
  return 0;
}

// TIOCMBIS sets and TIOCMBIC clears just the bits given, leaving the other modem lines as they
// are.
int ModemLine(int fd, int line, bool on) {
  int bits = line;
  return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 ? 0 : errno;
}

}  // namespace

TtyPort::TtyPort() : m_fd(-1) {}

TtyPort::~TtyPort() { Close(); }

bool TtyPort::StandardRate(uint32_t baud) {
  speed_t code;
  return RateToCode(baud, &code);
}

int TtyPort::Open(const std::string& path) {
  // An open port is not reopened; Close must come first.
  if (m_fd >= 0) return EBUSY;
  int fd = -1;
  const int result = OpenLocked(path, &fd, true);
  if (result != 0) return result;
  // A driver without TIOCEXCL support (EINVAL or ENOTTY) still opens; any other failure closes fd
  // so the port stays closed.
  if (ioctl(fd, TIOCEXCL) != 0 && errno != EINVAL && errno != ENOTTY) {
    const int e = errno;
    ::close(fd);
    return OpenError(e);
  }
  m_fd = fd;
  return 0;
}

// Nothing goes to stderr here, and the close also releases the flock that OpenLocked took.
int TtyPort::Probe(const std::string& path) {
  int fd = -1;
  const int result = OpenLocked(path, &fd, false);
  if (fd >= 0) ::close(fd);
  return result;
}

void TtyPort::Close() {
  if (m_fd < 0) return;
  // Errors of both calls are ignored; resetting m_fd makes a second Close, and the destructor, do
  // nothing.
  ioctl(m_fd, TIOCNXCL);
  ::close(m_fd);
  m_fd = -1;
}

// The flags cross the public interface as uint32_t, so tcflag_t must be that size.
static_assert(sizeof(tcflag_t) == sizeof(uint32_t), "terminal flags fit 32 bits");

int TtyPort::LineFlags(const Line& line, uint32_t* controlFlags, uint32_t* inputFlags) {
  tcflag_t size;
  switch (line.dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return EINVAL;
  }
  tcflag_t parity;
  switch (line.parity) {
    case 0: parity = 0; break;
    case 1: parity = PARENB | PARODD; break;
    case 2: parity = PARENB; break;
    // With CMSPAR the parity bit is fixed: PARODD set gives mark, PARODD clear gives space.
    case 3: parity = PARENB | CMSPAR | PARODD; break;
    case 4: parity = PARENB | CMSPAR; break;
    default: return EINVAL;
  }
  tcflag_t stop;
  switch (line.stopBits) {
    // Stop bits are coded 0 for one and 2 for two; 1, for one and a half, is refused.
    case 0: stop = 0; break;
    case 2: stop = CSTOPB; break;
    default: return EINVAL;  // one and a half stop bits: not on this driver
  }
  *controlFlags = size | parity | stop;
  *inputFlags = line.parity ? INPCK : 0;
  return 0;
}

TtyPort::Line TtyPort::FlagsLine(uint32_t controlFlags, uint32_t inputFlags) {
  Line line;
  switch (controlFlags & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    // CS8, and any other size value, reads as 8 data bits.
    default: line.dataBits = 8; break;
  }
  line.parity = 0;
  if (controlFlags & PARENB) {
    const bool odd = (controlFlags & PARODD) != 0;
    if (controlFlags & CMSPAR)
      line.parity = odd ? 3 : 4;
    else
      line.parity = odd ? 1 : 2;
  }
  // Parity that is not checked reads as none.
  if (!(inputFlags & INPCK)) line.parity = 0;
  line.stopBits = (controlFlags & CSTOPB) ? 2 : 0;
  return line;
}

int TtyPort::SetLine(const Line& line) {
  speed_t code;
  if (!RateToCode(line.baud, &code)) return EINVAL;
  uint32_t lineC = 0, lineI = 0;
  const int flags = LineFlags(line, &lineC, &lineI);
  if (flags != 0) return flags;

  termios t;
  if (tcgetattr(m_fd, &t) != 0) return errno;
  // The flow-control bits are saved before cfmakeraw, which clears IXON among others, and put back
  // afterwards so that SetLine keeps what SetFlow set.
  const tcflag_t flowC = t.c_cflag & CRTSCTS;
  const tcflag_t flowI = t.c_iflag & (IXON | IXOFF);
  cfmakeraw(&t);
  t.c_cflag = (t.c_cflag & ~(kLineFlags | CRTSCTS)) | lineC | CLOCAL | CREAD | flowC;
  t.c_iflag = (t.c_iflag & ~(INPCK | IXON | IXOFF | IXANY)) | flowI | lineI;
  // VMIN and VTIME of 0 make read return at once with whatever is buffered; all waiting happens in
  // poll inside Read.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, code) != 0 || cfsetospeed(&t, code) != 0) return EINVAL;
  if (tcsetattr(m_fd, TCSANOW, &t) != 0) return errno;

  termios back;
  // tcsetattr succeeds if any one of the requested changes took, so a driver that dropped a parity
  // mode or a rate is caught only by this read-back.
  if (tcgetattr(m_fd, &back) != 0) return errno;
  if ((back.c_cflag & kLineFlags) != (t.c_cflag & kLineFlags) ||
      (back.c_iflag & INPCK) != (t.c_iflag & INPCK) || cfgetospeed(&back) != code ||
      cfgetispeed(&back) != code)
    return EINVAL;
  return 0;
}

int TtyPort::GetLine(Line* line) const {
  termios t;
  if (tcgetattr(m_fd, &t) != 0) return errno;
  *line = FlagsLine(t.c_cflag, t.c_iflag);
  // Only the output speed is read; a rate outside kRates gives 0.
  line->baud = CodeToRate(cfgetospeed(&t));
  return 0;
}

int TtyPort::SetFlow(bool rtsCts, bool xonXoff) {
  termios t;
  if (tcgetattr(m_fd, &t) != 0) return errno;
  t.c_cflag = (t.c_cflag & ~CRTSCTS) | (rtsCts ? CRTSCTS : 0);
  // IXANY is always cleared; xonXoff sets IXON and IXOFF together.
  t.c_iflag = (t.c_iflag & ~(IXON | IXOFF | IXANY)) | (xonXoff ? (IXON | IXOFF) : 0);
  if (tcsetattr(m_fd, TCSANOW, &t) != 0) return errno;
  termios back;
  if (tcgetattr(m_fd, &back) != 0) return errno;
  // The read-back compares only the requested flow bits.
  if ((back.c_cflag & CRTSCTS) != (t.c_cflag & CRTSCTS) ||
      (back.c_iflag & (IXON | IXOFF)) != (t.c_iflag & (IXON | IXOFF)))
    return EINVAL;
  return 0;
}

int TtyPort::SetDtr(bool on) { return ModemLine(m_fd, TIOCM_DTR, on); }

int TtyPort::SetRts(bool on) { return ModemLine(m_fd, TIOCM_RTS, on); }

int TtyPort::ModemStatus(uint32_t* bits) const {
  int status = 0;
  *bits = 0;
  // bits was cleared first, so it reads 0 after a failed ioctl.
  if (ioctl(m_fd, TIOCMGET, &status) != 0) return errno;
  if (status & TIOCM_CTS) *bits |= kCts;
  if (status & TIOCM_DSR) *bits |= kDsr;
  if (status & TIOCM_RNG) *bits |= kRing;
  // Carrier detect is reported as kRlsd.
  if (status & TIOCM_CAR) *bits |= kRlsd;
  return 0;
}

int TtyPort::GetErrorCounts(ErrorCounts* counts) const {
  serial_icounter_struct ic{};
  // The driver's counters are cumulative since the port was set up; each is truncated to 32 bits.
  if (ioctl(m_fd, TIOCGICOUNT, &ic) != 0) return errno;
  counts->bufferOverruns = static_cast<uint32_t>(ic.buf_overrun);
  counts->overruns = static_cast<uint32_t>(ic.overrun);
  counts->parity = static_cast<uint32_t>(ic.parity);
  counts->frame = static_cast<uint32_t>(ic.frame);
  counts->breaks = static_cast<uint32_t>(ic.brk);
  return 0;
}

int TtyPort::SetBreak(bool on) { return ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK) == 0 ? 0 : errno; }

int TtyPort::Flush() { return tcflush(m_fd, TCIOFLUSH) == 0 ? 0 : errno; }

namespace {
// Shared by every TtyPort and atomic, so a test thread can change it while reads are running.
std::atomic<uint32_t> g_readTimeCapMs{0};
}  // namespace

void SetReadTimeCap(uint32_t capMs) { g_readTimeCapMs = capMs; }

int TtyPort::Read(uint8_t* data, uint32_t n, uint32_t* got, uint32_t totalMs,
                  uint32_t intervalMs) {
  *got = 0;
  const uint32_t cap = g_readTimeCapMs;
  // The cap only shortens the total time: with a cap of 2000, a totalMs of 300000 waits at most 2
  // s, while 500 stays 500.
  if (cap != 0 && totalMs > cap) totalMs = cap;
  const int64_t totalDeadline = NowUs() + static_cast<int64_t>(totalMs) * 1000;
  // deadline starts as the total deadline and is pulled in to intervalMs after each arrival.
  int64_t deadline = totalDeadline;
  int error = 0;
  while (*got < n) {
    const int64_t now = NowUs();
    if (now >= deadline) break;
    pollfd p{m_fd, POLLIN, 0};
    const int r = poll(&p, 1, PollTimeoutMs(deadline - now));
    if (r < 0) {
      // A signal restarts the loop, and because the deadline is absolute the wait does not
      // stretch.
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    // A poll time-out just loops; the deadline check at the top of the loop ends the read.
    if (r == 0) continue;
    if (p.revents & POLLIN) {
      const ssize_t k = ::read(m_fd, data + *got, n - *got);
      if (k > 0) {
        *got += static_cast<uint32_t>(k);
        // The interval deadline runs from the latest arrival and never
        // extends the total one.
        deadline = std::min(totalDeadline, NowUs() + static_cast<int64_t>(intervalMs) * 1000);
        continue;
      }
      // EINTR and EAGAIN go back to poll without ending the read.
      if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Readable but nothing to read, or EIO: the other side is gone.
      error = (k < 0) ? errno : EIO;
      break;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      error = EIO;
      break;
    }
  }
  // With no bytes the result is kNoData even if an error was seen, so an error is only reported
  // alongside bytes; a hang-up before any byte reads as kNoData.
  if (*got == 0) return kNoData;
  return error;
}

int TtyPort::Write(const uint8_t* data, uint32_t n, uint32_t* written, uint32_t deadlineMs,
                   uint32_t baud) {
  *written = 0;
  // One deadline covers both the writes and the drain wait below.
  const int64_t deadline = NowUs() + static_cast<int64_t>(deadlineMs) * 1000;
  while (*written < n) {
    const ssize_t k = ::write(m_fd, data + *written, n - *written);
    if (k > 0) {
      *written += static_cast<uint32_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    // EAGAIN, or a write of 0 bytes, means the output buffer is full, so the loop waits in poll
    // for room until the deadline.
    if (k < 0 && errno != EAGAIN) return errno;
    const int64_t now = NowUs();
    // At the deadline the call returns 0, and *written tells how much went out.
    if (now >= deadline) return 0;
    pollfd p{m_fd, POLLOUT, 0};
    if (poll(&p, 1, PollTimeoutMs(deadline - now)) < 0 && errno != EINTR) return errno;
    // A hang-up or an error seen while waiting ends the write with EIO.
    if (p.revents & (POLLERR | POLLHUP)) return EIO;
  }
  // Wait for the last byte to leave: the reply window starts when the caller
  // reads, so the frame must be on the wire by then. Each wait is the wire
  // time of what the queue still holds.
  if (baud == 0) baud = 9600;
  for (;;) {
    int queued = 0;
    // A failed TIOCOUTQ or an empty queue ends the wait.
    if (ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    const int64_t now = NowUs();
    if (now >= deadline) break;
    // Ten bit times per byte plus 1 ms: 96 bytes queued at 9600 baud give 96*10*1000000/9600 =
    // 100000 µs, plus 1000, so 101 ms, limited to the time left.
    const int64_t wireUs = static_cast<int64_t>(queued) * 10 * 1000000 / baud + 1000;
    // RealSleepMs rather than SleepMs, so a test's sleep hook cannot shorten the drain wait, and
    // the deadline stays on the real clock.
    RealSleepMs(static_cast<uint32_t>((std::min(wireUs, deadline - now) + 999) / 1000));
  }
  return 0;
}
