// Free log memory of every first-generation model at the edges of its
// capacity, a header claiming more records than the memory holds included.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "logger/Logger.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/firstgen/DQ.h"
#include "logger/models/firstgen/QZRI.h"
#include "logger/models/firstgen/TQ.h"
#include "logger/models/firstgen/TQP.h"
#include "support/FakeLink.h"

namespace {

// Returns every model as a Logger, so one factory type can build them all in the table below.
template <class Model>
std::unique_ptr<Logger> Make(FakeLink& link) {
  const uint8_t addr = 0xFF;
  return std::make_unique<Model>(nullptr, &link, &addr, 1);
}

TEST(FirstGenFreeMemory, NothingIsFreeOnceTheHeaderClaimsTheCapacityOrMore) {
  struct Model {
    const char* name;
    std::function<std::unique_ptr<Logger>(FakeLink&)> make;
    // SampleMode 1 is the event mode, which gets the smaller capacity for TQ.
    uint8_t mode;
    uint32_t capacity;
  } models[] = {
      {"TQ", Make<TQ>, 0, 30000},     {"TQ event", Make<TQ>, 1, 25000}, {"TQP", Make<TQP>, 0, 32000},
      {"QZRI", Make<QZRI>, 0, 30000}, {"CXQP", Make<CXQP>, 0, 14000},   {"DQ", Make<DQ>, 0, 40000},
  };
  for (const Model& m : models) {
    FakeLink link;
    std::unique_ptr<Logger> model = m.make(link);
    struct Case {
      uint32_t n;
      int freeMem, freePercent;
    } cases[] = {{0, int(m.capacity), 100},
                 {m.capacity - 1, 1, 0},
                 {m.capacity / 4, int(m.capacity - m.capacity / 4), 75},
                 {m.capacity, 0, 0},
                 {m.capacity + 1, 0, 0},
                 {0xFFFFFF, 0, 0}};
    // Counts at or over the capacity, up to 0xFFFFFF, must give zero free and zero percent, never
    // a negative figure.
    for (const Case& c : cases) {
      model->DataHeader.SampleMode = m.mode;
      model->DataHeader.NumLogs = c.n;
      EXPECT_EQ(c.freeMem, model->FreeMem()) << m.name << " n=" << c.n;
      EXPECT_EQ(c.freePercent, model->FreeMemPercent()) << m.name << " n=" << c.n;
    }
  }
}

}  // namespace
