// devsim as a separate process: the slave path on its first line, the link,
// answers through the real serial layer, and a clean stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "platform/ProgramFolder.h"
#include "sim/MinimalResponder.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

// Runs devsim as a child with its standard output piped back, so a test can read the line it
// prints, signal it and read how it ended.
class Devsim {
 public:
  explicit Devsim(std::vector<std::string> args) {
    const std::string program = ProgramFolder() + "/devsim";
    // The program path becomes argv[0]; the pointers taken next point into args, which lives until
    // the constructor returns, past the posix_spawn call.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int out[2];
    // If no pipe can be made, pid stays -1 and stdoutFile null, so FirstLine answers an empty
    // string.
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent closed its write end just above, leaving the child the only writer, so fgets
    // meets end of file when devsim exits without a line instead of blocking; on a failed spawn
    // pid returns to -1 and the read end is closed too.
    if (r != 0) {
      pid = -1;
      ::close(out[0]);
      return;
    }
    stdoutFile = fdopen(out[0], "r");
  }
  ~Devsim() {
    if (pid > 0) Stop();
    if (stdoutFile) fclose(stdoutFile);
  }
  // Blocks until devsim writes a line or closes its output; answers at most 511 characters with
  // the newline stripped, or an empty string on end of file or with no stream.
  std::string FirstLine() {
    char line[512] = {0};
    if (!stdoutFile || !fgets(line, sizeof line, stdoutFile)) return "";
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Signals devsim, reaps it and returns the raw wait status for WIFEXITED and WEXITSTATUS; pid is
  // cleared so the destructor signals nothing more.
  int Stop(int signal = SIGTERM) {
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }

  pid_t pid = -1;
  FILE* stdoutFile = nullptr;
};

TEST(DevsimTest, AnswersThroughTheSerialLayerAndStopsCleanly) {
  SleepRecorder sleeps;
  TempDir dir;
  const std::string link = dir.File("logger");
  Devsim sim({"--link", link});
  ASSERT_GT(sim.pid, 0);
  const std::string slave = sim.FirstLine();
  ASSERT_EQ(0u, slave.rfind("/dev/pts/", 0)) << slave;
  char target[256] = {0};
  // readlink writes no terminating NUL; the zeroed buffer and the size less one leave one in
  // place.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(slave, target);

  CSerial port;
  // The link is opened in the trailing-colon form the port list uses; the other tests open the
  // bare slave path.
  ASSERT_EQ(0, port.Open((link + ":").c_str(), 2048, 2048));
  WQII_Protocol protocol(512, 512);
  uint8_t payload[512];
  uint16_t length = 0;
  const uint8_t address[] = {0xFF};
  const uint8_t identity[] = {0x5F};
  const uint8_t read[] = {0x03, 0x00, 0x00, 0x10};
  const char k = 'k', m = 'm', c = 'c';
  ASSERT_EQ(0, protocol.RetrieveData(&port, &k, 1, address, 1, identity, 1, payload, &length, 512));
  EXPECT_EQ(96, length);
  EXPECT_EQ(MinimalResponder::DefaultIdentity(),
            std::string(reinterpret_cast<char*>(payload), MinimalResponder::DefaultIdentity().size()));
  ASSERT_EQ(0, protocol.RetrieveData(&port, &m, 1, address, 1, nullptr, 0, payload, &length, 512));
  EXPECT_EQ(MinimalResponder::DefaultStatus(), std::vector<uint8_t>(payload, payload + length));
  // The 'c' parameters are a count less one, then a three-byte address: 03 and 000010 ask for four
  // bytes at 0x10, which the default device answers with kErasedByte.
  ASSERT_EQ(0, protocol.RetrieveData(&port, &c, 1, address, 1, read, 4, payload, &length, 512));
  EXPECT_EQ(std::vector<uint8_t>(4, MinimalResponder::kErasedByte),
            std::vector<uint8_t>(payload, payload + length));
  port.Close();

  const int status = sim.Stop();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  struct stat st;
  // After a clean stop the link is gone.
  EXPECT_NE(0, lstat(link.c_str(), &st));
}

TEST(DevsimTest, NeverReplacesAPathThatIsNotALink) {
  TempDir dir;
  const std::string file = dir.File("keep");
  ASSERT_TRUE(WriteFileBytes(file, "data"));
  Devsim sim({"--link", file});
  ASSERT_GT(sim.pid, 0);
  // devsim refuses the path and exits without a line, so the closed pipe gives end of file and an
  // empty string.
  EXPECT_EQ("", sim.FirstLine());
  int status = 0;
  waitpid(sim.pid, &status, 0);
  // Reaped here, so pid is cleared to keep the destructor from signalling it.
  sim.pid = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(0, WEXITSTATUS(status));
  EXPECT_EQ("data", ReadFileBytes(file));
}

TEST(DevsimTest, AnswersAtTheAddressGiven) {
  SleepRecorder sleeps;
  Devsim sim({"--address", "42"});
  const std::string slave = sim.FirstLine();
  ASSERT_FALSE(slave.empty());
  CSerial port;
  ASSERT_EQ(0, port.Open(slave.c_str()));
  WQII_Protocol protocol(512, 512);
  protocol.SetRetryCount(1);
  uint8_t payload[512];
  uint16_t length = 0;
  const char m = 'm';
  // The argument 42 is taken as address byte 0x42; FF is another device here.
  const uint8_t mine[] = {0x42}, other[] = {0xFF};
  EXPECT_EQ(0, protocol.RetrieveData(&port, &m, 1, mine, 1, nullptr, 0, payload, &length, 512));
  // One attempt with a 50 ms reply window keeps the expected silence short.
  protocol.SetDelay(300, 50);
  EXPECT_EQ(Protocols::kErrNoReply,
            protocol.RetrieveData(&port, &m, 1, other, 1, nullptr, 0, payload, &length, 512));
  port.Close();
  const int status = sim.Stop();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(DevsimTest, WithoutArgumentsAnswersAtFFAndStopsOnAnInterrupt) {
  SleepRecorder sleeps;
  Devsim sim({});
  const std::string slave = sim.FirstLine();
  ASSERT_FALSE(slave.empty());
  CSerial port;
  ASSERT_EQ(0, port.Open(slave.c_str()));
  WQII_Protocol protocol(512, 512);
  uint8_t payload[512];
  uint16_t length = 0;
  const char m = 'm';
  const uint8_t address[] = {0xFF};
  ASSERT_EQ(0, protocol.RetrieveData(&port, &m, 1, address, 1, nullptr, 0, payload, &length, 512));
  EXPECT_EQ(MinimalResponder::DefaultStatus(), std::vector<uint8_t>(payload, payload + length));
  port.Close();
  // SIGINT, like SIGTERM, ends devsim with exit status 0.
  const int status = sim.Stop(SIGINT);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
