#pragma once
// Shared fixture of the first-generation model tests: a builder image, a
// fake link serving it, and helpers that drive a model the way the manager
// and the diagnostic program do.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "logger/LoggerLog.h"
#include "logger/models/firstgen/TQ.h"
#include "support/FakeLink.h"
#include "sim/FirstGenImage.h"

struct FirstGenRig {
  FakeLink link;
  FirstGenImage img;
  uint8_t addr[1] = {0xFF};

  template <class Model = TQ>
  std::unique_ptr<Model> Make() {
    return std::make_unique<Model>(nullptr, &link, addr, 1);
  }
  // Puts the builder's memory on the fake device.
  void Sync() { std::copy(img.Memory().begin(), img.Memory().end(), link.Memory().begin()); }

  static int Download(TQ& m) {
    int rc = m.StartLoadDataLog();
    while (rc == 10) rc = m.ContinueLoadDataLog();
    return rc;
  }
  // Every record of the range, as the callers convert them.
  static std::vector<LoggerLog> Convert(TQ& m) {
    std::vector<LoggerLog> out;
    const int n = m.NumDL_Log();
    for (int i = 0; i < n; ++i) {
      LoggerLog s;
      EXPECT_EQ(0, i == 0 ? m.StartConv_log_item(s) : m.NextConv_log_item(s)) << i;
      out.push_back(s);
    }
    return out;
  }
  // Milliseconds after t of each sample's stamp.
  static std::vector<int64_t> Offsets(const std::vector<LoggerLog>& samples, uint32_t t) {
    std::vector<int64_t> out;
    for (const LoggerLog& s : samples) out.push_back((int64_t{s.TimeStamp} - t) * 1000 + s.ms);
    return out;
  }
  static void ExpectSamples(const std::vector<FgSample>& want, const std::vector<LoggerLog>& got, size_t first = 0) {
    ASSERT_EQ(want.size() - first, got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(2, got[i].NumChannel);
      ASSERT_NEAR(want[first + i].level, got[i].Value[0], 1e-4) << i;
      ASSERT_NEAR(want[first + i].temp, got[i].Value[1], 1e-4) << i;
    }
  }
};
