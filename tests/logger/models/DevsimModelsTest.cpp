// devsim runs the first-generation level, conductivity and rain personalities
// by name: each answers with its identity, holds the memory its demo lays
// out, and every log of the demo downloads through the model the managers
// pick for it and splits out of the dumped memory into the same samples.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "datafiles/hex_file_handler.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/firstgen/DQ.h"
#include "logger/models/firstgen/QZRI.h"
#include "logger/models/firstgen/TQ.h"
#include "logger/models/firstgen/TQP.h"
#include "sim/CondRainLogger.h"
#include "sim/FirstGenLevelLogger.h"
#include "support/ConvertedSample.h"
#include "support/DevsimProcess.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

namespace {

// Each model constructor is given this one-byte array of 0xFF and the length 1.
constexpr uint8_t kFF[1] = {0xFF};
// The dump must yield exactly this many bytes, 0x42000, which is 1056 blocks of 256.
constexpr uint32_t kDumpBytes = 0x42000;

using ModelFactory = std::function<std::unique_ptr<Logger>(CSerial*, Protocols*)>;
// A factory for each model type lets one case table hold different model classes.
template <class M>
ModelFactory Make() {
  return [](CSerial* port, Protocols* protocol) { return std::make_unique<M>(port, protocol, kFF, 1); };
}

struct PersonalityCase {
  const char* name;
  char letter;
  uint32_t hardware;
  float firmware;
  uint8_t typeCode;  // the settings block's hardware id
  size_t logs;       // slots of the demo that hold records
  ModelFactory model;
  // The same device built in this process, for its memory.
  std::function<std::vector<uint8_t>()> demoMemory;
};

// Builds the same device in this process, loads its demo and reads its whole memory back, for
// comparison with what the dump returns.
std::vector<uint8_t> LevelDemo(FirstGenLevelLogger::Identity id) {
  FirstGenLevelLogger device(id);
  device.LoadDemo();
  return device.Peek(0, kDumpBytes);
}

std::vector<uint8_t> CondRainDemo(CondRainLogger::Identity id) {
  CondRainLogger device(id);
  device.LoadDemo();
  return device.Peek(0, kDumpBytes);
}

// Makes gtest print a case by its personality name.
void PrintTo(const PersonalityCase& c, std::ostream* os) { *os << c.name; }

class DevsimPersonalities : public ::testing::TestWithParam<PersonalityCase> {
 protected:
  SleepRecorder sleeps;
  TempDir dir;
};

TEST_P(DevsimPersonalities, IdentityMemoryAndLogs) {
  const PersonalityCase& c = GetParam();
  // Starts devsim with the named personality; an empty Slave() means no port came up.
  DevsimProcess sim({"--personality", c.name});
  ASSERT_FALSE(sim.Slave().empty()) << c.name;
  CSerial port;
  ASSERT_EQ(port.Open(sim.Slave().c_str()), 0);
  WQII_Protocol protocol(512, 512);
  protocol.SetRetryCount(3);
  std::unique_ptr<Logger> model = c.model(&port, &protocol);

  struct_K_cmd_param info{};
  ASSERT_EQ(model->LoggerInfo(info), 0);
  EXPECT_EQ(info.ID, c.letter);
  EXPECT_EQ(info.HW_Version, c.hardware);
  EXPECT_NEAR(info.FW_Version, c.firmware, 1e-4);
  model->CurrentSettings.FW_Version = info.FW_Version;  // as the manager sets it
  ASSERT_EQ(model->LoadSettings(), 0);
  EXPECT_EQ(model->CurrentSettings.HW_ID, c.typeCode);

  // The whole memory through the dump, then as a memory-image file.
  std::vector<uint8_t> bytes;
  // StartMemDump and ContinueMemDump return 10 while blocks remain; each call fills 256 bytes, the
  // block that comes with the final 0 included.
  uint8_t block[256];
  int rc = model->StartMemDump(block);
  bytes.insert(bytes.end(), block, block + 256);
  while (rc == 10) {
    rc = model->ContinueMemDump(block);
    bytes.insert(bytes.end(), block, block + 256);
  }
  ASSERT_EQ(rc, 0);
  // The downloaded memory must equal the in-process device's memory byte for byte.
  ASSERT_EQ(bytes, c.demoMemory());
  const std::string path = dir.File("dump.bin");
  {
    hex_file_handler file;
    ASSERT_EQ(file.CreatehexFile(wxString::FromUTF8(path)), 0);
    ASSERT_EQ(file.WritehexData(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    ASSERT_EQ(file.ClosehexFile(), 0);
  }

  // The splitter has no port and no protocol and reads only the image file; it gets the same
  // firmware version as the downloading model.
  std::unique_ptr<Logger> splitter = c.model(nullptr, nullptr);
  splitter->CurrentSettings.FW_Version = info.FW_Version;
  hex_file_handler image;
  ASSERT_EQ(image.OpenhexFile(wxString::FromUTF8(path)), 0);
  size_t logs = 0;
  // Slots with no log report NumDL_Log() of 0 and are skipped; only slots with records are
  // downloaded and split.
  for (int slot = 0; slot < 16; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_EQ(model->LoadDataHeader(slot), 0);
    if (model->NumDL_Log() == 0) continue;
    ++logs;
    rc = model->StartLoadDataLog();
    while (rc == 10) rc = model->ContinueLoadDataLog();
    ASSERT_EQ(rc, 0);
    const std::vector<ConvertedSample> downloaded = ConvertedSample::All(*model);
    // GetHexLog answers 1 when it has split the slot's log out of the image.
    ASSERT_EQ(splitter->GetHexLog(slot, image), 1);
    EXPECT_EQ(ConvertedSample::All(*splitter), downloaded);
  }
  // The number of slots with records must match the demo's count for the personality.
  EXPECT_EQ(logs, c.logs);
  port.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Devsim, DevsimPersonalities,
    ::testing::Values(
        PersonalityCase{"tq", 'T', 2, 1.004f, 0, 3, Make<TQ>(),
                        [] { return LevelDemo({'T', 2, 0, 1.004f, 0x123456}); }},
        PersonalityCase{"tqp", 'J', 2, 1.004f, 50, 3, Make<TQP>(),
                        [] { return LevelDemo({'J', 2, 50, 1.004f, 0x123457}); }},
        PersonalityCase{"qzri", 'O', 2, 1.004f, 0, 3, Make<QZRI>(),
                        [] { return LevelDemo({'O', 2, 0, 1.004f, 0x123458}); }},
        PersonalityCase{"conductivity", 'E', 2, 1.1f, 60, 2, Make<CXQP>(),
                        [] { return CondRainDemo(CondRainLogger::Conductivity()); }},
        PersonalityCase{"rain15", 'R', 2, 1.5f, 30, 1, Make<DQ>(),
                        [] { return CondRainDemo(CondRainLogger::Rain(1.5f)); }},
        PersonalityCase{"rain20", 'R', 2, 2.0f, 30, 1, Make<DQ>(),
                        [] { return CondRainDemo(CondRainLogger::Rain(2.0f)); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
