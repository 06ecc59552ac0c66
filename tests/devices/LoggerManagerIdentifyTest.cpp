// Construction, the port cycle and the three identification roads of the
// logger manager, against a simulated logger on a pseudo-terminal.
#include <typeinfo>

#include "datafiles/HexFileDesc.h"
#include "devices/ManagerRig.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/firstgen/DQ.h"
#include "logger/models/newgen/DQ_NG.h"
#include "logger/models/firstgen/QZRI.h"
#include "logger/models/newgen/QZRII.h"
#include "logger/models/firstgen/TQ.h"
#include "logger/models/firstgen/TQP.h"
#include "logger/models/newgen/TQ_APEX_PT.h"
#include "logger/models/newgen/TQ_NG.h"

namespace {

using IdentifyTest = ManagerRig;

TEST_F(IdentifyTest, AFreshManagerHoldsAPlaceholderZeroRecordsAndTheConstructionLinkSettings) {
  // Before any identification, the model object is a TQ placeholder.
  EXPECT_EQ(typeid(TQ), typeid(*manager.LoggerObj));
  EXPECT_FALSE(manager.HighSpeed);
  EXPECT_EQ(9600u, manager.BaudRate);
  uint8_t retries = 0;
  uint32_t timeout = 0;
  // The construction link settings are 5 attempts and a 600 ms time-out, with a first delay of 300
  // ms.
  LinkSettings(&retries, &timeout);
  EXPECT_EQ(5, retries);
  EXPECT_EQ(600u, timeout);
  uint32_t first = 0;
  manager.Protocol->GetDelay(first, timeout);
  EXPECT_EQ(300u, first);
  // Checks every byte of the record's storage, padding included, so a record counts as zero only
  // if all of it was cleared.
  const auto zero = [](const auto& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
      if (bytes[i] != 0) return false;
    return true;
  };
  EXPECT_TRUE(zero(manager.KParam));
  EXPECT_TRUE(zero(manager.MParam));
  EXPECT_TRUE(zero(manager.InfoFlash));
  EXPECT_TRUE(zero(manager.BLParam));
  // The default port name is the simulated logger's pseudo-terminal.
  EXPECT_TRUE(manager.PortName == engine.SlavePath());
}

TEST_F(IdentifyTest, TheIdentityFrameGoesThroughThePlaceholderAndLeavesThreeAttemptsAt300) {
  // The simulated logger answers the identity request as letter E with hardware 2.
  device.SetIdentityOf('E', 2);
  ASSERT_EQ(0, manager.RefreshLoggerInfo());
  const std::vector<SimRequest> k = Sent('K');
  // Exactly one identity frame is sent, since it is answered at once.
  ASSERT_EQ(1u, k.size());
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x6B, 0xFF, 0x5F, 0x14, 0x70}), k[0].frame);
  uint8_t retries = 0;
  uint32_t timeout = 0;
  // After the identity exchange, the link settings are 3 attempts and a 300 ms time-out.
  LinkSettings(&retries, &timeout);
  EXPECT_EQ(3, retries);
  EXPECT_EQ(300u, timeout);
  EXPECT_TRUE(PortFree());
}

struct LinkRow {
  char letter;
  unsigned hardware;
  // The letter and hardware the simulated logger reports for a row.
  const std::type_info* model;  // nullptr: -240 and the old object stays
};

TEST_F(IdentifyTest, TheIdentityLetterAndHardwareChooseTheModel) {
  const LinkRow rows[] = {
      {'O', 3, &typeid(QZRII)},
      {'O', 2, &typeid(QZRI)},
      {'O', 4, &typeid(QZRI)},
      {'E', 2, &typeid(CXQP)},
      {'S', 3, nullptr},
  };
  for (const LinkRow& row : rows) {
    SCOPED_TRACE(std::string(1, row.letter) + std::to_string(row.hardware));
    // The pointer is kept so a failed match can be shown to leave the same object in place.
    const Logger* before = manager.LoggerObj.get();
    const int rc = Identify(row.letter, row.hardware);
    if (row.model != nullptr) {
      EXPECT_EQ(0, rc);
      EXPECT_EQ(*row.model, typeid(*manager.LoggerObj));
    } else {
      EXPECT_EQ(-240, rc);
      EXPECT_EQ(before, manager.LoggerObj.get());
    }
    // KParam takes the reported letter and hardware whether or not a model matched.
    EXPECT_EQ(row.letter, manager.KParam.ID);
    EXPECT_EQ(row.hardware, manager.KParam.HW_Version);
    // Without HighSpeed the rate stays at 9600.
    EXPECT_EQ(9600u, manager.BaudRate);
    EXPECT_TRUE(PortFree());
  }
}

TEST_F(IdentifyTest, ASilentLoggerAtLowSpeedGetsTwoFramesAndNoHighSpeedAttempt) {
  // With no reply at all, the identity frame is tried twice at 9600.
  engine.SetStandingFault(SimFault::Silence());
  const Logger* before = manager.LoggerObj.get();
  EXPECT_EQ(-200, manager.RefreshLoggerInfo());
  EXPECT_EQ(2u, Sent('K').size());
  EXPECT_EQ(before, manager.LoggerObj.get());
  EXPECT_EQ(9600u, manager.BaudRate);
  // B9600 is the termios speed constant the port line must be set to.
  EXPECT_EQ(B9600, LineSpeed());
  EXPECT_TRUE(PortFree());
  // The identity exchange leaves the later link settings even when it fails.
  uint8_t retries = 0;
  uint32_t timeout = 0;
  LinkSettings(&retries, &timeout);
  EXPECT_EQ(3, retries);
  EXPECT_EQ(300u, timeout);
}

TEST_F(IdentifyTest, WithHighSpeedOnALoggerDeafAt9600IsFoundAt38400) {
  manager.HighSpeed = true;
  device.SetIdentityOf('E', 2);
  // The logger answers only at 38400, so the two frames at 9600 go unanswered and a third frame at
  // 38400 finds it.
  device.OnlyAtBaud(B38400);
  EXPECT_EQ(0, manager.RefreshLoggerInfo());
  EXPECT_EQ(3u, Sent('K').size());
  EXPECT_EQ(38400u, manager.BaudRate);
  EXPECT_EQ(B38400, LineSpeed());
  EXPECT_EQ(typeid(CXQP), typeid(*manager.LoggerObj));
}

TEST_F(IdentifyTest, WithHighSpeedOnATotalSilenceLeavesTheRateAt38400) {
  manager.HighSpeed = true;
  engine.SetStandingFault(SimFault::Silence());
  EXPECT_EQ(-200, manager.RefreshLoggerInfo());
  // Four frames are sent, two at each rate, and the rate is left at the higher one.
  EXPECT_EQ(4u, Sent('K').size());
  EXPECT_EQ(38400u, manager.BaudRate);
  EXPECT_TRUE(PortFree());
}

TEST_F(IdentifyTest, AMissingPortGivesMinus220AndNoAttempt) {
  // A port path that does not exist fails the open with -220, before any frame.
  manager.PortName = dir.File("no-such-port");
  EXPECT_EQ(-220, manager.RefreshLoggerInfo());
  EXPECT_EQ(0u, engine.RequestCount());
}

struct ImageRow {
  // The image's type byte and hardware value passed to CreateLoggerObj.
  unsigned char type;
  unsigned char hardware;
  const std::type_info* model;  // nullptr: the object stays
};

TEST_F(IdentifyTest, AFirmwareImageTypeChoosesTheModelWithoutTheLink) {
  const ImageRow rows[] = {
      {0, 2, &typeid(QZRI)},
      {0, 1, &typeid(QZRI)},
      {0, 0, &typeid(QZRI)},  // unlike a memory image, where 0 is a later generation
      {0, 3, &typeid(QZRII)},
      {0, 4, &typeid(QZRII)},
      {60, 1, &typeid(CXQP)},
      {60, 7, &typeid(CXQP)},
      {30, 3, nullptr},
  };
  for (const ImageRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.hardware));
    // ID is set to Q first to show that choosing from an image leaves the identity letter alone.
    manager.KParam.ID = 'Q';
    const Logger* before = manager.LoggerObj.get();
    manager.CreateLoggerObj(row.type, row.hardware);
    if (row.model != nullptr)
      EXPECT_EQ(*row.model, typeid(*manager.LoggerObj));
    else
      EXPECT_EQ(before, manager.LoggerObj.get());
    // Unlike the memory-image road, this road records the hardware in KParam.
    EXPECT_EQ(row.hardware, manager.KParam.HW_Version);
    EXPECT_EQ('Q', manager.KParam.ID);
  }
  // No row sent a frame: choosing from an image never uses the link.
  EXPECT_EQ(0u, engine.RequestCount());
}

struct HeaderRow {
  uint8_t type;
  uint8_t hardware;
  int result;
  const std::type_info* model;  // nullptr: the object stays
};

TEST_F(IdentifyTest, AMemoryImageHeaderChoosesTheModelAndAlwaysWritesItsValues) {
  const HeaderRow rows[] = {
      {0, 0, 0, &typeid(TQ_NG)},   {0, 2, 0, &typeid(TQ)},          {0, 1, 0, &typeid(TQ)},
      {0, 3, 0, &typeid(TQ_NG)},   {50, 2, 0, &typeid(TQP)},        {60, 2, 0, &typeid(CXQP)},
      {30, 1, 0, &typeid(DQ)},     {30, 2, 0, &typeid(DQ)},         {30, 3, 0, &typeid(DQ_NG)},
      {30, 0, 0, &typeid(DQ_NG)},  {50, 3, 0, &typeid(TQ_APEX_PT)}, {50, 0, 0, &typeid(TQ_APEX_PT)},
      {60, 0, -240, nullptr},      {60, 3, -240, nullptr},          {99, 1, -240, nullptr},
  };
  for (const HeaderRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.hardware));
    // KParam is cleared each row so the check at the end belongs to this row.
    manager.KParam = {};
    const Logger* before = manager.LoggerObj.get();
    HexFileDesc header;
    header.type_code = row.type;
    header.hw_ver = row.hardware;
    // The firmware version is fixed so the check below can find it in both records.
    header.fw_ver = 2.345f;
    EXPECT_EQ(row.result, manager.RefreshLoggerInfoFromHexDump(&header));
    if (row.model != nullptr)
      EXPECT_EQ(*row.model, typeid(*manager.LoggerObj));
    else
      EXPECT_EQ(before, manager.LoggerObj.get());
    // Both the current settings and the data header take the header's type, hardware and firmware,
    // even on rows that give -240.
    for (const LoggerSettings* s : {&manager.LoggerObj->CurrentSettings, &manager.LoggerObj->DataHeader}) {
      EXPECT_EQ(row.type, s->HW_ID);
      EXPECT_FLOAT_EQ(row.hardware, s->HW_Version);
      EXPECT_FLOAT_EQ(2.345f, s->FW_Version);
    }
    // KParam's hardware stays 0 on this road.
    EXPECT_EQ(0u, manager.KParam.HW_Version);
  }
  EXPECT_EQ(0u, engine.RequestCount());
}

}  // namespace
