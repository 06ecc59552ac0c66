#pragma once
// Fixture pieces shared by the second-generation model tests: a model on the
// recording link with the sleep recorder, the memory it reads, and helpers to
// pick the commands of a run apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "logger/LoggerLog.h"
#include "support/NGImageBuilder.h"
#include "support/RecordingProtocol.h"
#include "support/SleepRecorder.h"

struct MemCall {
  char letter;
  uint32_t address;
  uint32_t count;
};

// The memory commands of the recorded calls (c and d), other letters with
// address 0.
inline std::vector<MemCall> MemCalls(const RecordingProtocol& link) {
  std::vector<MemCall> out;
  for (const RecordedCall& c : link.calls) {
    if ((c.letter == 'c' || c.letter == 'd') && c.params.size() >= 4) {
      const uint32_t a = (uint32_t(c.params[1]) << 16) | (uint32_t(c.params[2]) << 8) | c.params[3];
      out.push_back({c.letter, a, uint32_t(c.params[0]) + 1});
    } else {
      out.push_back({c.letter, 0, 0});
    }
  }
  return out;
}

inline std::vector<uint32_t> ReadAddresses(const RecordingProtocol& link) {
  std::vector<uint32_t> out;
  for (const MemCall& c : MemCalls(link))
    if (c.letter == 'c') out.push_back(c.address);
  return out;
}

// Device memory 0-0x3FFFF of the recording link, for image files.
inline std::string MemoryImage(const RecordingProtocol& link) {
  return std::string(link.memory.begin(), link.memory.begin() + ngimage::kMemorySize);
}

template <class Model>
class NGModelTest : public ::testing::Test {
 protected:
  RecordingProtocol link;
  SleepRecorder sleeps;
  uint8_t address = 0xFF;
  Model logger{nullptr, &link, &address, 1};

  void Slot(int slot, const NGBlock& b) { ngimage::PutBlock(link.memory, slot, b); }
  void Start() {
    link.Clear();
    sleeps.Clear();
  }
};

// Every sample of the range, converted.
template <class Model>
std::vector<LoggerLog> ConvertAll(Model& logger) {
  std::vector<LoggerLog> out;
  const int n = logger.NumDL_Log();
  for (int i = 0; i < n; ++i) {
    LoggerLog item;
    const int rc = i == 0 ? logger.StartConv_log_item(item) : logger.NextConv_log_item(item);
    EXPECT_EQ(rc, 0) << "sample " << i;
    out.push_back(item);
  }
  return out;
}

// Runs a device transfer to its end; the result of the last step.
template <class Model>
int Download(Model& logger, int* steps = nullptr) {
  int rc = logger.StartLoadDataLog();
  int n = 1;
  while (rc == 10) {
    rc = logger.ContinueLoadDataLog();
    ++n;
  }
  if (steps) *steps = n;
  return rc;
}

// What a transfer of a loaded header did: the start step's result, the
// device reads of the whole transfer and the records the range then holds.
struct TransferOutcome {
  int startRc;
  uint32_t reads;
  int records;
};

template <class Model>
TransferOutcome RunTransfer(Model& logger, RecordingProtocol& link) {
  link.Clear();
  TransferOutcome out{logger.StartLoadDataLog(), 0, 0};
  int rc = out.startRc;
  while (rc == 10) rc = logger.ContinueLoadDataLog();
  out.reads = uint32_t(ReadAddresses(link).size());
  out.records = logger.NumDL_Log();
  return out;
}
