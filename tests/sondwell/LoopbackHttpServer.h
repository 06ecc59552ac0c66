#pragma once
// A scripted HTTP server on 127.0.0.1 for the update checker's tests: each
// connection gets the next scripted answer (raw bytes, then the close) or,
// scripted silent, nothing until the server stops. The hostile answers send
// their bytes one at a time with a pause between, or go on sending until the
// client closes; each ends by itself. An answer can keep its connection open
// for a while after its bytes. It records every request and counts
// the bytes sent. It can start bound but not listening, so a connection is
// refused until Listen().
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
 public:
  explicit LoopbackHttpServer(bool listening = true);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  uint16_t Port() const { return m_port; }
  // "127.0.0.1:<port>", the form the update_host setting takes.
  std::string HostSetting() const;
  // Starts accepting (for a server made not listening).
  void Listen();

  // The answers, one per connection in order; once they run out, every
  // further connection gets the last one.
  void Answer(const std::string& bytes);
  void AnswerSilently();
  // The first `atOnce` bytes of `bytes` at once, then one byte every gapMs.
  void AnswerSlowly(const std::string& bytes, size_t atOnce, uint32_t gapMs);
  // `head`, then `fill` repeated until `total` bytes in all have gone out or
  // the client has closed.
  void AnswerEndlessly(const std::string& head, char fill, size_t total);
  // The answer scripted last keeps its connection open for holdMs after its
  // bytes, or until the client closes.
  void KeepOpen(uint32_t holdMs);
  static std::string Reply(int status, const std::string& body, bool withLength = true);

  int Connections() const { return m_connections.load(); }
  size_t BytesSent() const { return m_sent.load(); }
  std::vector<std::string> Requests() const;

 private:
  struct Script {
    std::string bytes;
    bool silent = false;
    size_t atOnce = 0;  // with gapMs: the bytes sent before the first pause
    uint32_t gapMs = 0;
    char fill = 0;
    size_t total = 0;  // with fill: the whole answer's length
    uint32_t holdMs = 0;
  };
  void Run();
  void Serve(int fd);
  // Sends bytes; false once the client is gone.
  bool Send(int fd, const char* bytes, size_t size);
  // Waits up to ms for the client to close.
  void Hold(int fd, uint32_t ms);

  int m_listenFd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::atomic<size_t> m_sent{0};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::deque<Script> m_scripts;
  Script m_last;
  std::vector<std::string> m_requests;
  std::vector<int> m_held;  // silent connections, closed at the end
};
