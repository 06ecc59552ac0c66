/*
 * Runs code in a forked child under an RLIMIT_FSIZE limit with a chosen SIGXFSZ disposition, so
 * writes can be made to fail without relying on file permissions. The parent learns only whether
 * the child exited with 0.
 */
#include "support/FileSizeLimit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/RegularFile.h"

void SetFileSizeSignal(FileSizeSignal signal) {
  switch (signal) {
    case FileSizeSignal::Ignored:
      std::signal(SIGXFSZ, SIG_IGN);
      break;
    case FileSizeSignal::Default:
      std::signal(SIGXFSZ, SIG_DFL);
      break;
    case FileSizeSignal::ProgramStart:
      // The default action is set first, then MakeFileSizeLimitAnError runs, the same start-up
      // call the programs make.
      std::signal(SIGXFSZ, SIG_DFL);
      MakeFileSizeLimitAnError();
      break;
    case FileSizeSignal::Inherited:
      break;
  }
}

const char* FileSizeSignalName(FileSizeSignal signal) {
  switch (signal) {
    case FileSizeSignal::Ignored:
      return "SIGXFSZ ignored";
    case FileSizeSignal::Default:
      return "SIGXFSZ at its default";
    case FileSizeSignal::ProgramStart:
      return "SIGXFSZ at its default, then the programs' start";
    case FileSizeSignal::Inherited:
      return "SIGXFSZ as this process has it";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

bool WithFileSizeLimit(long limit, const std::function<bool()>& body, FileSizeSignal signal) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    SetFileSizeSignal(signal);
    // Both the soft and hard limits are set to limit, counted in bytes.
    struct rlimit r = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &r);
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent; the body's answer becomes exit code 0 or 1.
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  // A child ended by SIGXFSZ or any other signal is not WIFEXITED, so it counts as false, as does
  // a failed fork.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
