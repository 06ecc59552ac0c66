/*
 * Converts every record in a model's download range into ConvertedSample values so two paths to
 * the same log can be compared.
 */
#include "support/ConvertedSample.h"

#include <gtest/gtest.h>

#include "logger/Logger.h"
#include "logger/LoggerLog.h"

std::vector<ConvertedSample> ConvertedSample::All(Logger& model) {
  std::vector<ConvertedSample> out;
  LoggerLog item;
  const int n = model.NumDL_Log();
  for (int k = 0; k < n; ++k) {
    // The first record comes from StartConv_log_item, every later one from NextConv_log_item; a
    // nonzero answer fails the test, but the item is still appended.
    const int rc = k == 0 ? model.StartConv_log_item(item) : model.NextConv_log_item(item);
    EXPECT_EQ(rc, 0) << k;
    // Only the first NumChannel entries of Value are kept, so unused slots never affect
    // comparisons.
    out.push_back({item.TimeStamp, item.ms,
                   std::vector<float>(item.Value.begin(), item.Value.begin() + item.NumChannel)});
  }
  return out;
}
