#pragma once
// The tty back end under CSerial: one exclusively opened terminal device in
// raw mode, with reads and writes bounded by deadlines on the monotonic clock.
//
// Results: 0 success; a positive number in CSerial's terms (2 not found,
// 5 denied, busy or locked elsewhere, every other errno unchanged); Read
// gives kNoData when no byte arrived.
#include <cstdint>
#include <string>

// Caps the total time of every read at capMs (0 removes the cap). Tests that
// only need a long reply time-out to run out (a one-call self-test waits
// minutes) set it, so the wait costs seconds; the interval time-out and the
// programs are untouched.
void SetReadTimeCap(uint32_t capMs);

class TtyPort {
 public:
  static constexpr int kNoData = -200;
  static constexpr int kErrNotFound = 2;
  static constexpr int kErrAccessDenied = 5;

  // Line settings as CSerial numbers them: parity 0 none, 1 odd, 2 even,
  // 3 mark, 4 space; stop bits 0 one, 2 two.
  struct Line {
    uint32_t baud = 0;
    int dataBits = 0;
    int parity = 0;
    int stopBits = 0;
  };

  // Counters of line errors, as the driver keeps them.
  struct ErrorCounts {
    uint32_t bufferOverruns = 0;
    uint32_t overruns = 0;
    uint32_t parity = 0;
    uint32_t frame = 0;
    uint32_t breaks = 0;
  };

  // Modem status bits.
  static constexpr uint32_t kCts = 0x10;
  static constexpr uint32_t kDsr = 0x20;
  static constexpr uint32_t kRing = 0x40;
  static constexpr uint32_t kRlsd = 0x80;

  TtyPort();
  ~TtyPort();
  TtyPort(const TtyPort&) = delete;
  TtyPort& operator=(const TtyPort&) = delete;

  // Opens path non-blocking without becoming the controlling terminal,
  // refuses what is not a tty (ENOTTY), takes an exclusive lock and the tty's
  // exclusive flag. Every failure leaves the port closed.
  int Open(const std::string& path);
  // Drops the tty's exclusive flag (it outlives the descriptor while another
  // descriptor keeps the tty open) and closes.
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Tries to open path as Open would, without the exclusive flag, and closes
  // it again; the result as Open gives it.
  static int Probe(const std::string& path);

  // Raw mode with the given line; the settings are read back and a mismatch
  // is EINVAL. Flow control stays as SetFlow left it.
  int SetLine(const Line& line);
  int GetLine(Line* line) const;
  int SetFlow(bool rtsCts, bool xonXoff);
  // Asserts or clears DTR / RTS.
  int SetDtr(bool on);
  int SetRts(bool on);
  int ModemStatus(uint32_t* bits) const;
  int GetErrorCounts(ErrorCounts* counts) const;
  int SetBreak(bool on);
  // Drops pending input and output.
  int Flush();

  // Reads up to n bytes: returns at n bytes, at totalMs after the call, or
  // intervalMs after the latest byte once one has arrived. 0 with bytes,
  // kNoData with none; an error (a hang-up is EIO) with bytes in hand is
  // returned as it is. Signals do not move the deadlines.
  int Read(uint8_t* data, uint32_t n, uint32_t* got, uint32_t totalMs, uint32_t intervalMs);
  // Writes all n bytes and waits for the output queue to empty, both within
  // deadlineMs; at the deadline 0 with the count so far. baud paces the wait
  // for the queue.
  int Write(const uint8_t* data, uint32_t n, uint32_t* written, uint32_t deadlineMs,
            uint32_t baud);

  // True for a rate the driver supports.
  static bool StandardRate(uint32_t baud);

  // The terminal flags that carry a line's byte size, parity and stop bits
  // (control flags) and its parity check (input flags); EINVAL for a value
  // the driver cannot hold. The rate is not among them.
  static int LineFlags(const Line& line, uint32_t* controlFlags, uint32_t* inputFlags);
  // The byte size, parity and stop bits that the flags describe (baud 0);
  // parity that is not checked reads as none.
  static Line FlagsLine(uint32_t controlFlags, uint32_t inputFlags);

 private:
  int m_fd;
};
