// The reading parsers of every model store no more items than the caller's
// array holds, however many tokens the reply carries.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "FirstGenRig.h"
#include "logger/WQ_func.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/firstgen/DQ.h"
#include "logger/models/newgen/DQ_NG.h"
#include "logger/models/newgen/TQ_NG.h"

namespace {

TEST(ReadingCapacity, ALongReplyFillsNoMoreThanTheCallersItems) {
  FirstGenRig rig;
  const struct {
    const char* name;
    std::unique_ptr<Logger> model;
  } models[] = {{"TQ", rig.Make<TQ>()},
                {"TQ_NG", rig.Make<TQ_NG>()},
                {"CXQP", rig.Make<CXQP>()},
                {"DQ", rig.Make<DQ>()},
                {"DQ_NG", rig.Make<DQ_NG>()}};
  const char twelve[] = "+1.0a+2.0b+3.0c+4.0d+5.0e+6.0f+7.0g+8.0h+9.0i+10.0j+11.0k+12.0l+";
  for (const auto& m : models) {
    for (int capacity : {3, 4}) {
      for (bool raw : {false, true}) {
        // Exactly capacity items on the heap: one more store is an overflow
        // the address sanitizer reports.
        std::vector<struct_CQ_Data> items(static_cast<size_t>(capacity));
        const int n = raw ? m.model->ParseRT_RawReadings(twelve, items.data(), capacity)
                          : m.model->ParseRTReadings(twelve, items.data(), capacity);
        EXPECT_EQ(capacity, n) << m.name << " raw " << raw;
      }
    }
    struct_CQ_Data none[1] = {};
    EXPECT_EQ(0, m.model->ParseRTReadings(twelve, none, 0)) << m.name;
  }
}

}  // namespace
