#pragma once
// A scripted HTTP server on 127.0.0.1 for the update checker's tests: each
// connection gets the next scripted answer (raw bytes, then the close) or,
// scripted silent, nothing until the server stops. It records every
// request. It can start bound but not listening, so a connection is refused
// until Listen().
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
  static std::string Reply(int status, const std::string& body, bool withLength = true);

  int Connections() const { return m_connections.load(); }
  std::vector<std::string> Requests() const;

 private:
  struct Script {
    std::string bytes;
    bool silent = false;
  };
  void Run();
  void Serve(int fd);

  int m_listenFd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::deque<Script> m_scripts;
  Script m_last;
  std::vector<std::string> m_requests;
  std::vector<int> m_held;  // silent connections, closed at the end
};
