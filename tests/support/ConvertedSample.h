#pragma once
// A converted sample reduced to what two roads to the same log must agree
// on (time and the values of its channels), and the conversion of a model's
// whole download range into them, as the callers run it.
//
//   EXPECT_EQ(ConvertedSample::All(splitter), ConvertedSample::All(model));
#include <cstdint>
#include <vector>

class Logger;

struct ConvertedSample {
  uint32_t sec;
  uint32_t ms;
  std::vector<float> values;
  bool operator==(const ConvertedSample& o) const { return sec == o.sec && ms == o.ms && values == o.values; }

  // Every record of the range; a conversion that does not answer 0 fails the test.
  static std::vector<ConvertedSample> All(Logger& model);
};
