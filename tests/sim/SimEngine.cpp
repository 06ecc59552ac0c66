/*
 * Runs a simulated device on a pseudo-terminal. Start opens the master, the slave and a wake pipe,
 * then starts a thread. In Run, that thread reads the master into m_input and cuts frames out with
 * ParseFrame, using the per-letter RequestShapes. Serve takes each good frame: it draws a fault
 * with NextFault, asks the personality for a payload, records the request and builds the ack and
 * reply for SendReply. m_mutex guards the settings, faults, record and trace callback that test
 * threads share with the engine thread; m_input is touched only by that thread. Stop signals the
 * wake pipe, joins the thread and closes every descriptor.
 */
#include "sim/SimEngine.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "sim/SimCrc.h"

namespace {

// Only these letters may follow the lead byte; any other byte there makes the frame Bad, and the
// parser slides on by one byte.
bool FrameLetter(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '[' || c == ']';
}

// Shapes and letter faults are keyed by the upper-case letter, so 'm' and 'M' share one entry; '['
// and ']' map to themselves.
char ShapeKey(char letter) {
  return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// Longest parameter run a request may announce (a memory write of 256 bytes
// and its header).
const int kMaxParams = 300;
// A partial frame that sees no byte for this long is given up.
const int kStaleInputMs = 500;

// Space-separated two-digit upper-case hex: {0x00, 0x6D} gives "00 6D".
std::string HexLine(const std::vector<uint8_t>& bytes) {
  std::string out;
  char cell[4];
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    std::snprintf(cell, sizeof cell, "%02X", b);
    out += cell;
  }
  return out;
}

// A reply with its first byte (the ack) and its last two (the CRC) masked.
std::string MaskedReplyLine(const std::vector<uint8_t>& bytes) {
  std::string out;
  char cell[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (!out.empty()) out += ' ';
    // For a 5-byte reply, indices 0, 3 and 4 are masked: "** 12 34 ** **".
    if (i == 0 || i + 2 >= bytes.size()) {
      out += "**";
      continue;
    }
    std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
    out += cell;
  }
  return out;
}

}  // namespace

// The default table is filled before Attach, so a personality's SetRequestShape replaces these
// entries; an empty address falls back to FF.
SimEngine::SimEngine(SimPersonality& personality, std::vector<uint8_t> address)
    : m_personality(personality), m_address(std::move(address)) {
  if (m_address.empty()) m_address.push_back(0xFF);
  const auto fixed = [this](char letter, int n) { m_shapes[letter] = RequestShape::Fixed(n); };
  fixed('A', 1);
  fixed('C', 4);
  fixed('E', 0);
  fixed('F', 19);
  fixed('I', 2);
  fixed('J', 0);
  fixed('K', 1);
  fixed('M', 0);
  fixed('P', 19);
  fixed('R', 19);
  fixed('X', 1);
  fixed('Y', 4);
  RequestShape write;  // [count - 1][address x3][count data bytes]
  // The first byte holds count - 1, so p[0] = 0xFF asks for 4 + 255 + 1 = 260 parameter bytes,
  // inside kMaxParams.
  write.count = [](const uint8_t* p, size_t have) {
    return have < 1 ? RequestShape::kNeedMore : 4 + p[0] + 1;
  };
  m_shapes['D'] = write;
  RequestShape boot = RequestShape::Fixed(1);  // with or without its flag byte
  boot.mayBeBare = true;
  m_shapes['H'] = boot;
  RequestShape calibrate;  // nine bytes, or [FF][n][n + 1 bytes of constants]
  // A first byte other than FF means the fixed nine-byte form; FF n adds n + 1 constants after the
  // two bytes, so n = 4 gives 7 bytes.
  calibrate.count = [](const uint8_t* p, size_t have) {
    if (have < 1) return RequestShape::kNeedMore;
    if (p[0] != 0xFF) return 9;
    return have < 2 ? RequestShape::kNeedMore : p[1] + 3;
  };
  m_shapes['O'] = calibrate;
  RequestShape selfTest;  // [n][n test bytes]
  // A count byte of 3 gives 4 parameter bytes in all.
  selfTest.count = [](const uint8_t* p, size_t have) {
    return have < 1 ? RequestShape::kNeedMore : 1 + p[0];
  };
  m_shapes['Z'] = selfTest;
  // Attach runs on the finished table and before Start creates the thread, so its shape changes
  // precede any framing.
  m_personality.Attach(*this);
}

// Stop also serves when Start never ran: every descriptor still at -1 is skipped.
SimEngine::~SimEngine() { Stop(); }

// A second Start while the thread runs returns true without reopening anything. On any failure,
// Stop closes whatever was opened so far and puts it back to -1.
bool SimEngine::Start() {
  if (m_thread.joinable()) return true;
  m_masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_masterFd < 0) return false;
  char name[128];
  if (grantpt(m_masterFd) != 0 || unlockpt(m_masterFd) != 0 ||
      ptsname_r(m_masterFd, name, sizeof name) != 0) {
    Stop();
    return false;
  }
  m_slavePath = name;
  // Held open for the engine's life: the port under test may close and
  // reopen as often as it likes without the master seeing a hang-up.
  m_slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_slaveFd < 0) {
    Stop();
    return false;
  }
  // Raw mode with VMIN and VTIME at 0 makes a read on the slave return at once with whatever is
  // there.
  termios t;
  if (tcgetattr(m_slaveFd, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(m_slaveFd, TCSANOW, &t);
  }
  // The master is non-blocking, so a read in Run or a write in SendReply gives EAGAIN instead of
  // stalling the thread.
  fcntl(m_masterFd, F_SETFL, fcntl(m_masterFd, F_GETFL) | O_NONBLOCK);
  // The pipe's read end is polled beside the master; one byte from Stop breaks every wait in Run,
  // WaitStop and SendReply.
  if (pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    Stop();
    return false;
  }
  m_thread = std::thread(&SimEngine::Run, this);
  return true;
}

// The thread is joined before any close, so it never works on a descriptor closed under it.
void SimEngine::Stop() {
  if (m_thread.joinable()) {
    const char stop = 1;
    if (::write(m_wakeFds[1], &stop, 1) < 0) {
      // The pipe is empty and non-blocking: a failed write means it is
      // already signalled.
    }
    m_thread.join();
  }
  // A master already closed by a hang-up is -1 here and is skipped.
  for (int* fd : {&m_masterFd, &m_slaveFd, &m_wakeFds[0], &m_wakeFds[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// An empty address is ignored, so ParseFrame always has an address[0] to compare.
void SimEngine::SetAddress(std::vector<uint8_t> address) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!address.empty()) m_address = std::move(address);
}

std::vector<uint8_t> SimEngine::Address() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_address;
}

void SimEngine::SetAckForm(SimAckForm form) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ackForm = form;
}

void SimEngine::SetRequestShape(char letter, RequestShape shape) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_shapes[ShapeKey(letter)] = std::move(shape);
}

// A copy is returned under the lock, so a frame is parsed with one consistent shape even while a
// test replaces it.
RequestShape SimEngine::ShapeOf(char letter) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_shapes.find(ShapeKey(letter));
  // Letters without a shape come bare.
  return it == m_shapes.end() ? RequestShape::Fixed(0) : it->second;
}

// Appended behind any faults already queued.
void SimEngine::QueueFaults(std::vector<SimFault> faults) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const SimFault& f : faults) m_faults.push_back(f);
}

void SimEngine::SetStandingFault(SimFault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_standing = fault;
}

void SimEngine::SetLetterFault(char letter, SimFault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_letterFaults[ShapeKey(letter)] = fault;
}

void SimEngine::ClearFaults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.clear();
  m_standing = SimFault();
  m_letterFaults.clear();
}

// The queue comes first; only when it is empty does a letter fault apply, then the standing fault.
// Serve calls this only for requests to this device, so other devices' traffic consumes no queued
// fault.
SimFault SimEngine::NextFault(char command) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_faults.empty()) {
    const auto letter = m_letterFaults.find(command);
    return letter != m_letterFaults.end() ? letter->second : m_standing;
  }
  const SimFault f = m_faults.front();
  m_faults.pop_front();
  return f;
}

std::vector<SimRequest> SimEngine::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

size_t SimEngine::RequestCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests.size();
}

std::vector<uint8_t> SimEngine::RawInput() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rawInput;
}

void SimEngine::ClearRawInput() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_rawInput.clear();
}

void SimEngine::SetHangUpOnInput(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hangUpOnInput = on;
}

void SimEngine::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.clear();
}

// Woken by the notifies in Run and Serve; the predicate copes with spurious wakes, and the result
// is false when n is not reached in time.
bool SimEngine::WaitForRequests(size_t n, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return m_requests.size() >= n; });
}

void SimEngine::SetTrace(std::function<void(const std::string&)> trace) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_trace = std::move(trace);
}

// The callback is copied under the lock and called outside it, so a trace that calls back into the
// engine or blocks on output does not hold m_mutex.
void SimEngine::Trace(const std::string& line) {
  std::function<void(const std::string&)> trace;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    trace = m_trace;
  }
  if (trace) trace(line);
}

// Waits up to ms on the wake pipe alone: true means Stop signalled. Nothing ever reads the byte,
// so after Stop every later poll returns at once.
bool SimEngine::WaitStop(uint32_t ms) {
  pollfd p{m_wakeFds[0], POLLIN, 0};
  return poll(&p, 1, static_cast<int>(ms)) > 0;
}

// On Bad, *used stays 1 so the caller drops one byte and resynchronises; on NeedMore the caller
// consumes nothing.
SimEngine::Parse SimEngine::ParseFrame(const uint8_t* data, size_t n, size_t* used,
                                       SimRequest* request) {
  *used = 1;
  if (data[0] != 0x00) return Parse::Bad;
  if (n < 2) return Parse::NeedMore;
  const char letter = static_cast<char>(data[1]);
  if (!FrameLetter(data[1])) return Parse::Bad;
  const std::vector<uint8_t> address = Address();
  const bool upper = letter >= 'A' && letter <= 'Z';
  // With address {12 34 56}, 'M' puts its parameters at offset 5 and 'm' at offset 3.
  const size_t addressLength = upper ? address.size() : 1;
  const size_t paramStart = 2 + addressLength;
  const RequestShape shape = ShapeOf(letter);

  int count = -1;
  // A request that may come bare is first tried with no parameters: if the two bytes after the
  // address are the CRC of all before them, the request is taken as bare; otherwise the shape's
  // count decides.
  if (shape.mayBeBare) {
    if (n < paramStart + 2) return Parse::NeedMore;
    const uint16_t crc = SimCrc16(data, paramStart);
    if (data[paramStart] == (crc >> 8) && data[paramStart + 1] == (crc & 0xFF)) count = 0;
  }
  if (count < 0) {
    // The count callback sees only the parameter bytes received so far (zero when none have
    // arrived), so a shape must return kNeedMore before it reads p[0].
    count = shape.count ? shape.count(data + std::min(n, paramStart), n > paramStart ? n - paramStart : 0)
                        : 0;
    if (count == RequestShape::kNeedMore) return Parse::NeedMore;
    // Any other negative count, or one above kMaxParams, rejects the frame, so a corrupt length
    // byte never holds the parser waiting for more than 300 bytes.
    if (count < 0 || count > kMaxParams) return Parse::Bad;
  }
  // 'm' with one address byte and no parameters: 2 + 1 + 0 + 2 = 5 bytes, as in 00 6D FF D0 6C.
  const size_t total = paramStart + static_cast<size_t>(count) + 2;
  if (n < total) return Parse::NeedMore;
  const uint16_t crc = SimCrc16(data, total - 2);
  // A mismatch drops only the lead byte, so a real frame that starts inside this one is still
  // found.
  if (data[total - 2] != (crc >> 8) || data[total - 1] != (crc & 0xFF)) return Parse::Bad;

  request->letter = letter;
  request->address.assign(data + 2, data + paramStart);
  request->params.assign(data + paramStart, data + paramStart + count);
  request->frame.assign(data, data + total);
  request->crcOk = true;
  // A request for another device is still returned as a Frame; Serve records it but does not
  // answer it.
  request->forUs = upper ? request->address == address : request->address[0] == address[0];
  request->answered = false;
  *used = total;
  return Parse::Frame;
}

void SimEngine::Run() {
  uint8_t chunk[512];
  for (;;) {
    pollfd p[2] = {{m_masterFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
    // Polling waits without limit while the buffer is empty, but only kStaleInputMs while a
    // partial frame is held, so a stuck fragment is trimmed one byte per timeout.
    const int r = poll(p, 2, m_input.empty() ? -1 : kStaleInputMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake pipe is checked first: once Stop signals, the thread returns even with input
    // pending.
    if (p[1].revents) return;
    if (r == 0) {
      // A partial frame that went quiet: drop its lead byte and look again.
      m_input.erase(m_input.begin());
    } else if (p[0].revents & POLLIN) {
      const ssize_t k = ::read(m_masterFd, chunk, sizeof chunk);
      if (k > 0) {
        // The bytes go to the parse buffer and, under the lock, to the raw record that tests read.
        m_input.insert(m_input.end(), chunk, chunk + k);
        bool hangUp = false;
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_rawInput.insert(m_rawInput.end(), chunk, chunk + k);
          hangUp = m_hangUpOnInput;
        }
        m_changed.notify_all();
        if (hangUp) {
          // Flagged first: the writer sees the hang-up the moment it closes.
          m_hungUp.store(true);
          ::close(m_masterFd);
          m_masterFd = -1;
          Trace("<- hang-up");
          return;
        }
      }
    } else if (p[0].revents & (POLLHUP | POLLERR)) {
      // Nobody on the slave side for a moment cannot happen (we hold it),
      // so this is the end.
      return;
    }

    // Every complete frame in the buffer is served before the next poll; NeedMore keeps the tail
    // for the next read.
    while (!m_input.empty()) {
      SimRequest request;
      size_t used = 1;
      const Parse parse = ParseFrame(m_input.data(), m_input.size(), &used, &request);
      if (parse == Parse::NeedMore) break;
      m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(used));
      if (parse == Parse::Bad) continue;
      Serve(request);
      // A hang-up in Serve closed the master, so the thread ends rather than poll a -1 descriptor.
      if (m_hungUp.load()) return;
    }
  }
}

// A request for another device gets no fault and no payload: it is recorded, then dropped at the
// payload check.
void SimEngine::Serve(SimRequest& request) {
  Trace("-> " + request.ToText());
  std::optional<std::vector<uint8_t>> payload;
  SimFault fault;
  if (request.forUs) {
    // Each request for this device takes one fault, even when the personality then returns
    // nullopt. Undone pairs an empty payload with badAck, giving an ack-and-CRC reply with a wrong
    // ack.
    fault = NextFault(request.Command());
    // A request left undone never reaches the device; every other switch
    // acts on the reply alone, after the device has carried it out.
    payload = fault.undone ? std::vector<uint8_t>() : m_personality.Answer(request, *this);
  }
  // The record is in place before any reply goes out, so a caller that has
  // its answer finds its request recorded.
  size_t recordIndex;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    recordIndex = m_requests.size();
    m_requests.push_back(request);
  }
  m_changed.notify_all();

  // The hang-up comes after recording, so a test sees the request that caused it; nothing is sent.
  if (request.forUs && fault.hangUp) {
    m_hungUp.store(true);
    ::close(m_masterFd);
    m_masterFd = -1;
    Trace("<- hang-up");
    return;
  }
  // A nullopt payload and the silence fault both end here: the request is recorded and answered
  // stays false.
  if (!payload || fault.silence) return;
  if (fault.ackOnly) payload->clear();

  // Both sums run over the whole frame, lead byte through CRC, and keep 8 bits. For 00 6D FF D0 6C
  // the plain sum is 0x2A8, giving 0xA8; the complement sum is 5 * 0xFF - 0x2A8 = 0x253, giving
  // 0x53.
  unsigned complement = 0, plain = 0;
  for (uint8_t b : request.frame) {
    complement += 0xFFu - b;
    plain += b;
  }
  complement &= 0xFF;
  plain &= 0xFF;
  SimAckForm form;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    form = m_ackForm;
  }
  unsigned ack = complement;
  if (form == SimAckForm::Plain) ack = plain;
  // Plus7 and Plus56 stay unwrapped here; the cast at SimReply keeps the low byte, so plain 0xFC
  // with Plus7 sends 0x03.
  if (form == SimAckForm::Plus7) ack = plain + 7;
  if (form == SimAckForm::Plus56) ack = plain + 56;
  if (fault.badAck) {
    // At most four values are excluded, so the loop stops by 4 at the latest.
    for (ack = 0; ack < 256; ++ack)
      if (ack != complement && ack != plain && ack != plain + 7 && ack != plain + 56) break;
  }
  std::vector<uint8_t> reply = SimReply(static_cast<uint8_t>(ack), *payload);
  // Flipping one bit of the CRC's low byte keeps the length, so only the CRC check can catch it.
  if (fault.badCrc) reply.back() ^= 0x01;
  // shortBytes 0 sends nothing, yet SendReply still returns true; values at or past the full
  // length leave the reply whole.
  if (fault.shortBytes >= 0 && static_cast<size_t>(fault.shortBytes) < reply.size())
    reply.resize(static_cast<size_t>(fault.shortBytes));
  {
    // The record is marked before sending, so a caller holding the reply already sees answered; a
    // send cut short by Stop still leaves the record marked.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (recordIndex < m_requests.size()) m_requests[recordIndex].answered = true;
  }
  request.answered = SendReply(reply, fault);
  // The ack and CRC of the unlock's answer are sums over the code's bytes.
  Trace("<- " + (request.Command() == 'Y' ? MaskedReplyLine(reply) : HexLine(reply)));
}

// Returns false only when Stop interrupts a delay, a gap or a wait for room, or on a write error.
// Gap(3, 100) on a 6-byte reply writes bytes 0 to 2, waits 100 ms, then writes 3 to 5; a gapAfter
// at or past the length never pauses.
bool SimEngine::SendReply(const std::vector<uint8_t>& reply, const SimFault& fault) {
  if (fault.delayMs && WaitStop(fault.delayMs)) return false;
  size_t sent = 0;
  const size_t gapAt = fault.gapAfter >= 0 ? static_cast<size_t>(fault.gapAfter) : reply.size();
  bool gapDone = fault.gapMs == 0;
  while (sent < reply.size()) {
    if (sent == gapAt && !gapDone) {
      gapDone = true;
      if (WaitStop(fault.gapMs)) return false;
    }
    const size_t upTo = sent < gapAt ? std::min(gapAt, reply.size()) : reply.size();
    const ssize_t k = ::write(m_masterFd, reply.data() + sent, upTo - sent);
    if (k > 0) {
      sent += static_cast<size_t>(k);
      continue;
    }
    // EAGAIN or a zero-byte write means the pseudo-terminal's buffer is full; poll then waits for
    // room or for Stop.
    if (k < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p[2] = {{m_masterFd, POLLOUT, 0}, {m_wakeFds[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) return false;
    if (p[1].revents) return false;
  }
  return true;
}
