#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

LoopbackHttpServer::LoopbackHttpServer(bool listening) {
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  // Port 0 makes the kernel pick a free port; if socket or bind fails, m_port stays 0 and no
  // thread starts.
  if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
  socklen_t len = sizeof addr;
  getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  if (listening) Listen();
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // Setting the flag first ends the thread's loops, so the join returns once the current wait runs
  // out.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  // Silent connections are closed only after the join, so m_held is never touched by two threads.
  for (int fd : m_held) close(fd);
  if (m_listenFd >= 0) close(m_listenFd);
}

std::string LoopbackHttpServer::HostSetting() const { return "127.0.0.1:" + std::to_string(m_port); }

void LoopbackHttpServer::Listen() {
  // A second Listen, or a failed listen, does nothing.
  if (m_thread.joinable() || listen(m_listenFd, 8) != 0) return;
  m_thread = std::thread([this] { Run(); });
}

void LoopbackHttpServer::Answer(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripts.push_back({bytes, false});
}

void LoopbackHttpServer::AnswerSilently() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripts.push_back({"", true});
}

void LoopbackHttpServer::AnswerSlowly(const std::string& bytes, size_t atOnce, uint32_t gapMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Script script;
  script.bytes = bytes;
  // Clamped so the first Send stays inside bytes: 10 bytes with atOnce 50 sends all 10 at once.
  script.atOnce = atOnce < bytes.size() ? atOnce : bytes.size();
  script.gapMs = gapMs;
  m_scripts.push_back(script);
}

void LoopbackHttpServer::AnswerEndlessly(const std::string& head, char fill, size_t total) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Script script;
  script.bytes = head;
  script.fill = fill;
  script.total = total;
  m_scripts.push_back(script);
}

void LoopbackHttpServer::KeepOpen(uint32_t holdMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_scripts.empty()) m_scripts.back().holdMs = holdMs;
}

std::string LoopbackHttpServer::Reply(int status, const std::string& body, bool withLength) {
  // Any status but 200 gets the reason " Other"; only 301 adds a Location.
  std::string r = "HTTP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Other") + "\r\n";
  if (status == 301) r += "Location: http://127.0.0.1/elsewhere\r\n";
  if (withLength) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "Content-Type: text/csv\r\n\r\n" + body;
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

void LoopbackHttpServer::Run() {
  while (!m_stop) {
    pollfd p{m_listenFd, POLLIN, 0};
    // Test code: the short poll lets the destructor stop the thread.
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++m_connections;
    Serve(fd);
  }
}

void LoopbackHttpServer::Serve(int fd) {
  std::string request;
  char buf[4096];
  // Stops at the header end, after 2 s of silence, on close, or on stop; whatever was read is
  // still recorded.
  while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  Script script;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    // Once the queue is empty, m_last repeats the last script; before any Answer it is a default
    // Script that sends nothing.
    if (!m_scripts.empty()) {
      m_last = m_scripts.front();
      m_scripts.pop_front();
    }
    script = m_last;
  }
  if (script.silent) {
    m_held.push_back(fd);
    return;
  }
  if (script.gapMs > 0) {
    // Clearing bytes skips the byte loop after a failed first chunk, but Hold and close still run.
    if (!Send(fd, script.bytes.data(), script.atOnce)) script.bytes.clear();
    for (size_t i = script.atOnce; i < script.bytes.size() && !m_stop; ++i) {
      if (!Send(fd, &script.bytes[i], 1)) break;
      // The pause ends early when the client closes.
      pollfd p{fd, POLLRDHUP, 0};
      if (poll(&p, 1, static_cast<int>(script.gapMs)) > 0) break;
    }
  } else if (Send(fd, script.bytes.data(), script.bytes.size()) && script.total > script.bytes.size()) {
    const std::string block(64 * 1024, script.fill);
    size_t left = script.total - script.bytes.size();
    while (left > 0 && !m_stop) {
      const size_t n = left < block.size() ? left : block.size();
      if (!Send(fd, block.data(), n)) break;
      left -= n;
    }
  }
  Hold(fd, script.holdMs);
  shutdown(fd, SHUT_WR);
  close(fd);
}

bool LoopbackHttpServer::Send(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    // A client that has gone away is an answer, never a SIGPIPE.
    const ssize_t n = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
    // A zero return or any other error means the client is gone.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    // Counts every byte accepted, across all connections.
    m_sent += static_cast<size_t>(n);
  }
  return true;
}

void LoopbackHttpServer::Hold(int fd, uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!m_stop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // Test code: short slices let the destructor stop the thread.
    pollfd p{fd, POLLRDHUP, 0};
    // A ready poll means the client closed or the socket failed; either ends the hold early.
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 20))) > 0) return;
  }
}
