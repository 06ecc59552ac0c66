#pragma once
// A simulated device on a pseudo-terminal of its own, served by a thread.
//
// The engine keeps its slave descriptor open for its whole life, so the port
// can be opened and closed by the code under test as often as it likes, and
// sets the slave raw. It frames requests as the loggers do: resynchronise on
// the lead byte 00, take the letter, the address (one byte for a lower-case
// letter, '[' and ']'; the device's whole address for an upper-case letter),
// the parameters by the letter's request shape and the CRC-16. A bad CRC or
// another address gets no reply. A reply is ack + payload + CRC-16, the ack
// formed from the request frame by the chosen ack form.
//
// Fault switches are scripted per exchange: QueueFaults gives the faults of
// the next answered requests in order; the standing fault serves after them.
// A request is carried out by the personality whatever its reply suffers,
// unless its fault leaves it undone.
//
//   MinimalResponder device;
//   SimEngine engine(device);
//   engine.Start();
//   engine.QueueFaults({SimFault::Silence(), SimFault::None()});
//   port.Open(engine.SlavePath().c_str());
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/RequestShape.h"
#include "sim/SimFault.h"
#include "sim/SimPersonality.h"
#include "sim/SimRequest.h"

// How the device forms its ack byte from the request frame.
enum class SimAckForm {
  Complement,  // sum of 0xFF - b over the frame (the default)
  Plain,       // sum of the bytes
  Plus7,       // plain sum + 7 (wrapped to 8 bits on the wire)
  Plus56,      // plain sum + 56
};

class SimEngine {
 public:
  // The personality is not owned and must outlive the engine.
  explicit SimEngine(SimPersonality& personality, std::vector<uint8_t> address = {0xFF});
  ~SimEngine();
  SimEngine(const SimEngine&) = delete;
  SimEngine& operator=(const SimEngine&) = delete;

  // Opens the pseudo-terminal and starts the thread; false (errno set) when
  // no pseudo-terminal can be had.
  bool Start();
  // Stops the thread and closes both sides.
  void Stop();

  // The slave path the code under test opens ("/dev/pts/N").
  const std::string& SlavePath() const { return m_slavePath; }
  // The engine's own slave descriptor (tests read its tty flags).
  int SlaveFd() const { return m_slaveFd; }
  // True once a hang-up fault closed the master.
  bool HungUp() const { return m_hungUp.load(); }

  // 1 to 3 address bytes; lower-case letters match the first.
  void SetAddress(std::vector<uint8_t> address);
  std::vector<uint8_t> Address() const;
  void SetAckForm(SimAckForm form);
  // Replaces the request shape of a letter (either case).
  void SetRequestShape(char letter, RequestShape shape);

  // Faults of the next answered requests, one each, in order.
  void QueueFaults(std::vector<SimFault> faults);
  // The fault of every request once the queue is empty.
  void SetStandingFault(SimFault fault);
  // The fault of every request of one letter (either case) once the queue
  // is empty, in place of the standing fault.
  void SetLetterFault(char letter, SimFault fault);
  // Empties the queue and clears the standing and letter faults.
  void ClearFaults();

  // Every request framed with a good CRC (for this device or another), in
  // order of arrival; recorded before its reply goes out.
  std::vector<SimRequest> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  // Waits (real time, at most timeoutMs) until n requests are recorded.
  bool WaitForRequests(size_t n, uint32_t timeoutMs) const;

  // Every byte the device received, framed or not, in order (a test jig's
  // raw writes show here).
  std::vector<uint8_t> RawInput() const;
  void ClearRawInput();
  // When set, the next bytes that arrive close the master at once, before
  // any framing: the writer's next write meets a hung-up line.
  void SetHangUpOnInput(bool on);

  // Receives one line per request and reply when set (devsim prints them).
  void SetTrace(std::function<void(const std::string&)> trace);

 private:
  enum class Parse { NeedMore, Bad, Frame };

  void Run();
  Parse ParseFrame(const uint8_t* data, size_t n, size_t* used, SimRequest* request);
  void Serve(SimRequest& request);
  bool SendReply(const std::vector<uint8_t>& reply, const SimFault& fault);
  bool WaitStop(uint32_t ms);
  SimFault NextFault(char command);
  RequestShape ShapeOf(char letter) const;
  void Trace(const std::string& line);

  SimPersonality& m_personality;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<uint8_t> m_address;
  SimAckForm m_ackForm = SimAckForm::Complement;
  std::map<char, RequestShape> m_shapes;
  std::deque<SimFault> m_faults;
  SimFault m_standing;
  std::map<char, SimFault> m_letterFaults;
  std::vector<SimRequest> m_requests;
  std::function<void(const std::string&)> m_trace;

  int m_masterFd = -1;
  int m_slaveFd = -1;
  int m_wakeFds[2] = {-1, -1};
  std::string m_slavePath;
  std::thread m_thread;
  std::atomic<bool> m_hungUp{false};
  std::vector<uint8_t> m_input;
  std::vector<uint8_t> m_rawInput;
  bool m_hangUpOnInput = false;
};
