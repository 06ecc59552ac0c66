// The two programs as shipped, each started as a user starts it: from its
// start on, a write past a file-size limit fails with the writer's error
// instead of ending the program, so SIGXFSZ, found at its default action,
// is ignored once the window is up.
#include <signal.h>

#include <gtest/gtest.h>

#include "ProgramWindowProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

TEST(ProgramStartTest, BothProgramsMakeAFileSizeLimitAnErrorFromTheirStart) {
  const struct {
    const char* program;
    const char* title;
  } cases[] = {
      {"sondwell", "Sondwell Version 1.2.0"},
      {"flashwright", "Flashwright"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    const std::string errors = dir.File("stderr.txt");
    ProgramWindowProcess program(c.program, errors);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForWindow(c.title, 60000)) << ReadFileBytes(errors);
    EXPECT_TRUE(program.IgnoresSignal(SIGXFSZ));
    program.RequestClose();
    EXPECT_EQ(program.WaitForExit(60000), 0);
    EXPECT_EQ(ReadFileBytes(errors), "");
  }
}

// Flashwright as a session's end, a shutdown, a kill, a hang-up or Ctrl-C
// ends it: the signal is caught, so the window can put away what it holds
// alone, and then the program ends by that very signal, so whoever sent it
// sees it honoured; with no record of its own it says nothing.
TEST(ProgramStartTest, FlashwrightEndsByTheSignalsThatEndASession) {
  TempDir config;
  ScopedEnv configHome("XDG_CONFIG_HOME", config.Path().c_str());
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string errors = config.File("stderr.txt");
    ProgramWindowProcess program("flashwright", errors);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForWindow("Flashwright", 60000)) << ReadFileBytes(errors);
    EXPECT_TRUE(program.CatchesSignal(signal));
    program.SendSignal(signal);
    int endedBy = 0;
    EXPECT_EQ(-1, program.WaitForEnd(60000, &endedBy));
    EXPECT_EQ(signal, endedBy);
    EXPECT_EQ(ReadFileBytes(errors), "");
  }
}

// Started with SIGHUP and SIGINT ignored, as nohup leaves the one and a
// script's background job the other, Flashwright leaves them ignored: a
// closed terminal or a Ctrl-C meant for another job must not cut a running
// upgrade. It runs on after each of them, and SIGTERM still ends it.
TEST(ProgramStartTest, FlashwrightLeavesTheSignalsItFindsIgnoredIgnored) {
  TempDir config;
  ScopedEnv configHome("XDG_CONFIG_HOME", config.Path().c_str());
  const std::string errors = config.File("stderr.txt");
  ProgramWindowProcess program("flashwright", errors, {SIGHUP, SIGINT});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForWindow("Flashwright", 60000)) << ReadFileBytes(errors);
  EXPECT_TRUE(program.CatchesSignal(SIGTERM));
  for (const int signal : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_TRUE(program.IgnoresSignal(signal));
    EXPECT_FALSE(program.CatchesSignal(signal));
    program.SendSignal(signal);
    EXPECT_TRUE(program.IgnoresSignal(signal));
  }
  // Still running: the window answers the display again, and it is SIGTERM
  // that ends it.
  EXPECT_TRUE(program.WindowAnswers(60000));
  program.SendSignal(SIGTERM);
  int endedBy = 0;
  EXPECT_EQ(-1, program.WaitForEnd(60000, &endedBy));
  EXPECT_EQ(SIGTERM, endedBy);
  EXPECT_EQ(ReadFileBytes(errors), "");
}

}  // namespace
