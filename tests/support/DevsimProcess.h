#pragma once
// devsim (beside the test executable) as a child process for the real-time
// tests: started with the given arguments, its slave path taken from its
// first line, its trace sent to /dev/null, stopped with SIGTERM on
// destruction.
#include <sys/types.h>

#include <string>
#include <vector>

class DevsimProcess {
 public:
  explicit DevsimProcess(std::vector<std::string> args);
  ~DevsimProcess();
  DevsimProcess(const DevsimProcess&) = delete;
  DevsimProcess& operator=(const DevsimProcess&) = delete;

  // Empty when devsim did not start or printed no path.
  const std::string& Slave() const { return m_slave; }

 private:
  pid_t m_pid = -1;
  std::string m_slave;
};
