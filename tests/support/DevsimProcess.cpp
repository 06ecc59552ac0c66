/*
 * Starts devsim with its stdout on a pipe and stderr on /dev/null, then reads the slave path from
 * its first output line; on destruction it sends SIGTERM and reaps the child.
 */
#include "support/DevsimProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/ProgramFolder.h"

extern char** environ;

DevsimProcess::DevsimProcess(std::vector<std::string> args) {
  const std::string program = ProgramFolder() + "/devsim";
  // argv[0] is the program path; the char pointers taken below point into args, which stays alive
  // through posix_spawn.
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int out[2];
  // If the pipe cannot be made, m_pid stays -1 and the slave path empty, so the destructor does
  // nothing.
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  FILE* in = fdopen(out[0], "r");
  if (in == nullptr) {
    ::close(out[0]);
    return;
  }
  char line[512] = {};
  // Only the first line is read, with its newline cut off; a longer line is truncated to 511 bytes
  // by the buffer size.
  if (m_pid > 0 && std::fgets(line, sizeof line, in) != nullptr) m_slave.assign(line, std::strcspn(line, "\n"));
  std::fclose(in);
}

DevsimProcess::~DevsimProcess() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  // waitpid reaps the child so it does not linger after the test.
  waitpid(m_pid, &status, 0);
}
