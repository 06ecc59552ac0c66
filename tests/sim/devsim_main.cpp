// devsim: a simulated logger on a pseudo-terminal, for running the programs
// by hand without hardware.
//
//   devsim [--link PATH] [--address HEX] [--personality NAME]
//          [--reply-delay LETTER:MS]
//
// NAME chooses the device: "minimal" (the default: identity, status and
// memory reads), "memory" (a first-generation logger with a whole memory
// that takes writes, erases, unlock and the service commands), "tq", "tqp"
// or "qzri" (a first-generation level logger holding three demo logs),
// "handheld" (the handheld data-transfer unit, empty, with its access and
// lock codes from the settings store), "conductivity" (a conductivity logger with logs and a calibration
// history), "rain15" or "rain20" (a first-generation rain logger with
// firmware 1.5 or 2.0 and a log in its format). The logger personalities
// answer a real-time reading and a passing self-test. --reply-delay holds
// back every reply to LETTER by MS milliseconds (a self-test that takes its
// time: --reply-delay Z:2000).
//
// The first line on stdout is the slave path (then stdout is flushed, since it
// is often a pipe). --link makes PATH a symbolic link to the slave for the
// run; an existing PATH that is not a symbolic link is never replaced. The
// requests and replies are printed on stderr. SIGTERM or SIGINT end it with
// status 0.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/CondRainLogger.h"
#include "sim/FirstGenLevelLogger.h"
#include "sim/HandheldImage.h"
#include "sim/HandheldUnit.h"
#include "sim/MemoryLogger.h"
#include "sim/MinimalResponder.h"
#include "sim/NGLogger.h"
#include "sim/SimEngine.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: devsim [--link PATH] [--address HEX] "
               "[--personality minimal|memory|handheld|tq|tqp|qzri|conductivity|rain15|rain20|tqng|tqapexpt|qzrii|dqng] "
               "[--reply-delay LETTER:MS]\n");
}

// Real-time readings in engineering units, one token per channel.
constexpr char kLevelReading[] = "+21.500\xB0" "C+12.3456m\r";
constexpr char kConductivityReading[] = "+21.500\xB0" "C+1.2345m+512.00\xB5S/cm\r";
constexpr char kRainReading[] = "+0.25mm\r";

std::unique_ptr<SimPersonality> MakePersonality(const std::string& name) {
  if (name == "minimal") return std::make_unique<MinimalResponder>();
  if (name == "memory") return std::make_unique<MemoryLogger>();
  if (name == "handheld") {
    // The handheld data-transfer unit, holding no stored logs.
    auto unit = std::make_unique<HandheldUnit>();
    HandheldImage::PutEmpty(*unit);
    return unit;
  }
  // First-generation level loggers with a demo memory of three logs.
  const struct {
    const char* name;
    FirstGenLevelLogger::Identity id;
  } firstGen[] = {{"tq", {'T', 2, 0, 1.004f, 0x123456}},
                  {"tqp", {'J', 2, 50, 1.004f, 0x123457}},
                  {"qzri", {'O', 2, 0, 1.004f, 0x123458}}};
  for (const auto& f : firstGen) {
    if (name == f.name) {
      auto device = std::make_unique<FirstGenLevelLogger>(f.id);
      device->LoadDemo();
      device->SetReading(kLevelReading);
      return device;
    }
  }
  if (name == "conductivity" || name == "rain15" || name == "rain20") {
    auto device = std::make_unique<CondRainLogger>(
        name == "conductivity" ? CondRainLogger::Conductivity()
                               : CondRainLogger::Rain(name == "rain15" ? 1.5f : 2.0f));
    device->LoadDemo();
    device->SetReading(name == "conductivity" ? kConductivityReading : kRainReading);
    return device;
  }
  // Second-generation loggers with a demo memory.
  const struct {
    const char* name;
    NGLogger::Identity id;
  } nextGen[] = {{"tqng", {'T', 3, 0, 2.006f, 0x223456}},
                 {"tqapexpt", {'J', 3, 50, 2.006f, 0x223457}},
                 {"qzrii", {'O', 3, 0, 2.006f, 0x223458}},
                 {"dqng", {'R', 3, 30, 1.005f, 0x223459}}};
  for (const auto& n : nextGen) {
    if (name == n.name) {
      auto device = std::make_unique<NGLogger>(n.id);
      if (n.id.typeCode == 30) {
        device->LoadRainDemo();
        device->SetReading(kRainReading);
      } else {
        device->LoadLevelDemo();
        device->SetReading(kLevelReading);
      }
      return device;
    }
  }
  return nullptr;
}

bool ParseAddress(const std::string& text, std::vector<uint8_t>* address) {
  if (text.empty() || text.size() % 2 != 0 || text.size() > 6) return false;
  address->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned byte = 0;
    char extra = 0;
    if (std::sscanf(text.substr(i, 2).c_str(), "%2x%c", &byte, &extra) != 1) return false;
    address->push_back(static_cast<uint8_t>(byte));
  }
  return true;
}

// "Z:2000": the letter and the delay in milliseconds.
bool ParseReplyDelay(const std::string& text, char* letter, uint32_t* ms) {
  unsigned long value = 0;
  char extra = 0;
  if (text.size() < 3 || text[1] != ':') return false;
  if (std::sscanf(text.c_str() + 2, "%lu%c", &value, &extra) != 1 || value > 600000) return false;
  *letter = text[0];
  *ms = static_cast<uint32_t>(value);
  return true;
}

bool IsSymlink(const std::string& path, bool* exists) {
  struct stat st;
  *exists = lstat(path.c_str(), &st) == 0;
  return *exists && S_ISLNK(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  std::string link;
  std::vector<uint8_t> address = {0xFF};
  std::string personality = "minimal";
  char delayedLetter = 0;
  uint32_t replyDelayMs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--link" && i + 1 < argc) {
      link = argv[++i];
    } else if (arg == "--address" && i + 1 < argc) {
      if (!ParseAddress(argv[++i], &address)) {
        std::fprintf(stderr, "devsim: address must be 1 to 3 bytes of hex\n");
        return 2;
      }
    } else if (arg == "--personality" && i + 1 < argc) {
      personality = argv[++i];
    } else if (arg == "--reply-delay" && i + 1 < argc) {
      if (!ParseReplyDelay(argv[++i], &delayedLetter, &replyDelayMs)) {
        std::fprintf(stderr, "devsim: reply delay must be LETTER:MS\n");
        return 2;
      }
    } else {
      Usage();
      return 2;
    }
  }

  // Block the stop signals before the engine's thread starts, so it inherits
  // the mask and only sigwait below takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const std::unique_ptr<SimPersonality> device = MakePersonality(personality);
  if (!device) {
    Usage();
    return 2;
  }
  // By hand, a simulated logger enters its boot loader and leaves it again
  // when told to, so an upgrade can be run against it.
  if (auto* logger = dynamic_cast<MemoryLogger*>(device.get())) logger->SetFollowModeCommands(true);
  SimEngine engine(*device, address);
  if (delayedLetter != 0) engine.SetLetterFault(delayedLetter, SimFault::Delay(replyDelayMs));
  engine.SetTrace([](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  });
  if (!engine.Start()) {
    std::fprintf(stderr, "devsim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }

  bool linked = false;
  if (!link.empty()) {
    bool exists = false;
    if (IsSymlink(link, &exists)) {
      unlink(link.c_str());
    } else if (exists) {
      std::fprintf(stderr, "devsim: %s exists and is not a symbolic link\n", link.c_str());
      return 1;
    }
    if (symlink(engine.SlavePath().c_str(), link.c_str()) != 0) {
      std::fprintf(stderr, "devsim: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
      return 1;
    }
    linked = true;
  }

  std::printf("%s\n", engine.SlavePath().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);

  engine.Stop();
  if (linked) {
    // Remove the link only while it still points at our slave.
    char target[256];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) {
      target[n] = '\0';
      if (engine.SlavePath() == target) unlink(link.c_str());
    }
  }
  return 0;
}
