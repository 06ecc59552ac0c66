/*
 * Checks the recipient, finds the mail command on PATH and starts it through posix_spawnp with
 * each part of the message as an argument of its own, with descriptors 3 and up closed in the
 * child. The command's name and wait limit sit in one function-local static that
 * MailClientAvailable, SendMailThroughClient and SetMailClientCommand share. The child is then
 * waited for up to the limit; one still running counts as handed over and is reaped by a detached
 * thread.
 */
#include "platform/MailClient.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

constexpr char kDefaultCommand[] = "xdg-email";
constexpr uint32_t kDefaultWaitLimitMs = 10000;
// Descriptors from this one up are closed in the child: only stdin, stdout
// and stderr reach the mail command.
constexpr int kFirstClosedDescriptor = 3;

struct MailCommand {
  std::string name = kDefaultCommand;
  uint32_t waitLimitMs = kDefaultWaitLimitMs;
};

// Function-local static: the settings exist from the first call on, whatever order other statics
// are built in.
MailCommand& Command() {
  static MailCommand command;
  return command;
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

bool FindOnPath(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return Executable(name);
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string dirs(path);
  size_t start = 0;
  // The <= also tries the entry after a trailing ':'. An empty entry stands for the current
  // folder, so PATH "/usr/bin:" tries /usr/bin/name and then ./name.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
    if (Executable(dir + "/" + name)) return true;
    start = end + 1;
  }
  return false;
}

bool LocalChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool DomainChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '-';
}

// Waits for the child at most `limitMs`: true with *status when it ended.
// A pidfd gives the wait without a polling loop.
bool WaitBounded(pid_t pid, uint32_t limitMs, int* status) {
  // The pidfd turns readable when the child ends. Without one (fd < 0) the poll is skipped and the
  // waitpid below blocks until the child ends.
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
      ready = poll(&p, 1, static_cast<int>(limitMs));
    } while (ready < 0 && errno == EINTR);
    close(fd);
    // A poll result of 0 is the time-out, with the child still running; a poll error falls through
    // to waitpid.
    if (ready == 0) return false;
  }
  pid_t done;
  do {
    // With a pidfd the child has ended by now, so WNOHANG is enough; without one the call blocks.
    done = waitpid(pid, status, fd >= 0 ? WNOHANG : 0);
  } while (done < 0 && errno == EINTR);
  return done == pid;
}

}  // namespace

bool IsPlainMailAddress(const std::string& address) {
  const size_t at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= address.size()) return false;
  // A leading '-' could be read as an option.
  if (address[0] == '-' || address[0] == '.') return false;
  for (size_t i = 0; i < at; ++i)
    if (!LocalChar(address[i])) return false;
  for (size_t i = at + 1; i < address.size(); ++i)
    if (!DomainChar(address[i])) return false;
  return true;
}

bool MailClientAvailable() { return FindOnPath(Command().name); }

MailHandOver SendMailThroughClient(const MailMessage& message) {
  if (!IsPlainMailAddress(message.recipient)) return MailHandOver::kRefused;
  // A copy: the name and limit stay fixed for this call even if SetMailClientCommand runs
  // meanwhile.
  const MailCommand command = Command();
  if (!FindOnPath(command.name)) return MailHandOver::kNoClient;

  std::vector<std::string> args = {command.name, "--utf8"};
  if (!message.subject.empty()) args.insert(args.end(), {"--subject", message.subject});
  if (!message.body.empty()) args.insert(args.end(), {"--body", message.body});
  for (const std::string& file : message.attachments) args.insert(args.end(), {"--attach", file});
  args.push_back(message.recipient);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // argv points into args, which must outlive the spawn; data() of a non-const string gives the
  // char* that exec takes.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, kFirstClosedDescriptor);
  pid_t pid = 0;
  // posix_spawnp returns its error number instead of setting errno, hence strerror(spawned).
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "mail: %s could not start: %s\n", command.name.c_str(),
                 std::strerror(spawned));
    return MailHandOver::kFailed;
  }

  int status = 0;
  if (!WaitBounded(pid, command.waitLimitMs, &status)) {
    // The client it started keeps it running; the mail is in the user's
    // hands now, and the command is reaped whenever it ends.
    std::thread([pid] {
      int ignored;
      while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return MailHandOver::kHandedOver;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return MailHandOver::kHandedOver;
  if (WIFEXITED(status))
    std::fprintf(stderr, "mail: %s ended with status %d\n", command.name.c_str(),
                 WEXITSTATUS(status));
  else
    std::fprintf(stderr, "mail: %s ended without a status\n", command.name.c_str());
  return MailHandOver::kFailed;
}

void SetMailClientCommand(const std::string& command, uint32_t waitLimitMs) {
  if (command.empty()) {
    // Restores both defaults; waitLimitMs is ignored here.
    Command() = MailCommand();
    return;
  }
  Command().name = command;
  Command().waitLimitMs = waitLimitMs;
}
