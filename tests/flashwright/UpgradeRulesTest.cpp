// The upgrade's decisions and line texts, without a device or a window.
#include <gtest/gtest.h>

#include <cstring>

#include "apps/flashwright/UpgradeRules.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/firstgen/QZRI.h"

namespace {

// Builds a zeroed record with only type, hardware revision and firmware version set, so the
// serial, model and every other field read zero unless a test sets them.
struct_Info_FLASH_param Info(uint8_t type, uint8_t hardware, uint8_t major = 1, uint8_t minor = 0) {
  struct_Info_FLASH_param info{};
  info.Type_Code = type;
  info.HW_Rev = hardware;
  info.FW_Major = major;
  info.FW_Minor = minor;
  return info;
}

// In these rows an image fits when its type matches the logger's, with two exceptions: a type 0
// image also fits a type 50 logger, and a type 0xFF image fits types 0 and 50. An erased (0xFF)
// logger takes a type 0 image in none of them. A hardware 1 logger takes a hardware 2 image, but
// hardware 2 does not take 1 and 3 does not take 2.
TEST(UpgradeRules, AnImageFitsByTypeAndHardware) {
  const struct {
    uint8_t loggerType, loggerHw, imageType, imageHw;
    bool fits;
  } rows[] = {
      {50, 2, 0, 2, true},     {0, 2, 50, 2, false},    {0, 1, 0, 2, true},  {0, 2, 0, 1, false},
      {0, 2, 0xFF, 2, true},   {50, 2, 0xFF, 2, true},  {60, 2, 60, 2, true},    {60, 2, 0, 2, false},
      {0xFF, 2, 0, 2, false},  {0, 3, 0, 3, true},      {0, 3, 0, 2, false},     {30, 1, 30, 2, true},
  };
  for (const auto& r : rows) {
    // The trace names the row, such as "50/2 takes 0/2", so a failed expectation shows which pair
    // broke.
    SCOPED_TRACE(testing::Message() << int(r.loggerType) << "/" << int(r.loggerHw) << " takes "
                                    << int(r.imageType) << "/" << int(r.imageHw));
    EXPECT_EQ(r.fits, ImageFitsLogger(Info(r.loggerType, r.loggerHw), Info(r.imageType, r.imageHw)));
  }
}

TEST(UpgradeRules, LifetimeValuesAreClearedOnlyAtTheVersionTheTypeNames) {
  const struct {
    uint8_t type, hardware, fromMajor, fromMinor, toMajor, toMinor;
    bool clears;
  } rows[] = {
      {0, 2, 1, 5, 2, 7, true},     {0, 2, 1, 9, 2, 7, false},  // minors compared on their own
      {50, 2, 1, 5, 2, 7, true},    {0xFF, 1, 1, 0, 2, 7, true},  {0, 2, 1, 5, 2, 8, false},
      {60, 2, 1, 1, 2, 3, true},    {60, 2, 1, 1, 2, 7, false},   {30, 2, 1, 4, 1, 5, true},
      {30, 2, 1, 4, 2, 7, false},   {0, 3, 1, 5, 2, 7, false},    {60, 3, 1, 1, 2, 3, false},
      {29, 2, 1, 0, 2, 7, false},   {0, 2, 3, 0, 2, 7, false},
  };
  // Traces each row as, for example, "0 hw 2 1.5 -> 2.7".
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.type) << " hw " << int(r.hardware) << " " << int(r.fromMajor) << "."
                                    << int(r.fromMinor) << " -> " << int(r.toMajor) << "." << int(r.toMinor));
    EXPECT_EQ(r.clears, LifetimeClearDue(Info(r.type, r.hardware, r.fromMajor, r.fromMinor),
                                         Info(r.type, r.hardware, r.toMajor, r.toMinor)));
  }
}

// The block read back after a failed identity update holds the kept record
// only with its hardware, type and (a logger's) serial number; an erased
// block never does, also where the kept record is one an erased unit was
// upgraded with as it stood. The rest of the block is not looked at: one
// erased but for those fields holds the record.
TEST(UpgradeRules, ABlockHoldsTheKeptRecordOnlyWithItsOwnIdentity) {
  const struct {
    const char* name;
    uint8_t type, hardware;
    uint32_t serial;
    bool restErased;
    bool holds;
  } loggers[] = {{"the same", 0, 2, 123456, false, true},
                 {"the same, the rest of the block erased", 0, 2, 123456, true, true},
                 {"another serial", 0, 2, 123457, false, false},
                 {"another type", 50, 2, 123456, false, false},
                 {"another hardware", 0, 1, 123456, false, false},
                 {"erased", 0xFF, 0xFF, 0xFFFFFF, true, false}};
  // The kept record is version 2.10 with serial 123456; the blocks below carry version 1.4, so a
  // match cannot come from the version.
  struct_Info_FLASH_param kept = Info(0, 2, 2, 10);
  kept.Serial = 123456;
  for (const auto& r : loggers) {
    SCOPED_TRACE(r.name);
    struct_Info_FLASH_param block = Info(r.type, r.hardware, 1, 4);  // the version need not match
    if (r.restErased) {
      // Fills the whole block with 0xFF, then restores type and hardware; the serial is written
      // after both branches, so only the identity fields hold real values.
      std::memset(&block, 0xFF, sizeof block);
      block.Type_Code = r.type;
      block.HW_Rev = r.hardware;
    }
    block.Serial = r.serial;
    EXPECT_EQ(r.holds, HoldsKeptIdentity(block, kept));
  }
  // These units have no serial, so only type and HW_Ver make up the identity.
  const struct {
    const char* name;
    uint8_t keptType, keptHardware, type, hardware;
    bool holds;
  } units[] = {{"the same", 29, 1, 29, 1, true},
               {"another hardware", 29, 1, 29, 2, false},
               {"erased", 29, 1, 0xFF, 0xFF, false},
               {"erased, kept from an erased unit", 0xFF, 0xFF, 0xFF, 0xFF, false}};
  for (const auto& r : units) {
    SCOPED_TRACE(r.name);
    WQDR_FlashInfo block{};
    block.Type_Code = r.type;
    block.HW_Ver = r.hardware;
    // The boot loader versions differ on purpose (256.515 against 1.300), yet the "the same" row
    // still holds, so this field is not compared.
    block.BL_Ver = 256.515f;
    WQDR_FlashInfo kept{};
    kept.Type_Code = r.keptType;
    kept.HW_Ver = r.keptHardware;
    kept.BL_Ver = 1.300f;
    EXPECT_EQ(r.holds, HoldsKeptIdentity(block, kept));
  }
}

// The first argument is the image's boot loader version and the second the device's. A new one is
// wanted only when the image's is higher: 1.003 over 1.002 yes, equal or lower no.
TEST(UpgradeRules, BootLoaderDecisions) {
  // Device bytes FF 00 read 255.0: an older image's boot loader goes in.
  EXPECT_TRUE(NeedsNewBootLoader(1.002f, 255.0f));
  EXPECT_TRUE(NeedsNewBootLoader(1.003f, 1.002f));
  EXPECT_FALSE(NeedsNewBootLoader(1.002f, 1.002f));
  EXPECT_FALSE(NeedsNewBootLoader(1.002f, 1.003f));
  // An unfilled image block reads -1.001 and never asks for one.
  EXPECT_FALSE(NeedsNewBootLoader(-1.001f, 1.0f));
  // Accepts versions from 1.0 through 255.0, both ends included; each check sits just inside or
  // just outside a bound.
  EXPECT_FALSE(VerifiesBootLoader(0.999f));
  EXPECT_TRUE(VerifiesBootLoader(1.0f));
  EXPECT_TRUE(VerifiesBootLoader(255.0f));
  EXPECT_FALSE(VerifiesBootLoader(255.001f));
}

// These names match the files the demo image maker writes into Boot/; types 50 and 30 have no boot
// image and get an empty name.
TEST(UpgradeRules, BootImageByTypeAndHardware) {
  const struct {
    uint8_t type, hardware;
    const char* name;
  } rows[] = {{0, 1, "Boot/QZR_BOOT.ixf"},    {0, 2, "Boot/QZR_BOOT.ixf"},    {0, 3, "Boot/APEX_Boot.ixf"},
              {60, 2, "Boot/CXQ_BOOT.ixf"},   {60, 3, "Boot/APEX_Boot.ixf"},  {0xFF, 2, "Boot/WQG_BOOT.cqf"},
              {0xFF, 3, "Boot/APEX_Boot.cqf"}, {50, 2, ""},                   {30, 3, ""}};
  for (const auto& r : rows) EXPECT_EQ(BootImageName(r.type, r.hardware), r.name) << int(r.type) << "/" << int(r.hardware);
}

// A model's map as the logger manager's classes hold it.
template <class Model>
Logger::FirmwareMap MapOf() {
  // The model is built with null pointers and a one-byte address only to read its firmware map.
  const uint8_t address[] = {0xFF};
  Model model(nullptr, nullptr, address, 1);
  return model.GetFirmwareMap();
}

TEST(UpgradeRules, TheReadBackTakesOneStepPerStartedBlockOfEachProgramArea) {
  EXPECT_EQ(120, ChecksumSteps(MapOf<QZRI>()));
  EXPECT_EQ(211, ChecksumSteps(MapOf<CXQP>()));
  Logger::FirmwareMap map = MapOf<QZRI>();
  // The end is inclusive, so pgmStart..pgmStart+256 spans 257 bytes and starts two blocks. The
  // other 8 steps come from the map's remaining areas, left as QZRI's.
  map.pgmEnd = map.pgmStart + 256;  // 257 bytes: two blocks
  EXPECT_EQ(2 + 8, ChecksumSteps(map));
}

TEST(UpgradeRules, InformationLines) {
  // Minor 7 prints as three digits, "2.007".
  struct_Info_FLASH_param image = Info(0, 2, 2, 7);
  // 0xB5 must come out as the UTF-8 micro sign C2 B5, and the eighth byte is read even without a
  // terminator.
  std::memcpy(image.Model, "LEVEL\xB5TR", 8);  // no NUL: all eight bytes, 0xB5 as micro
  const wxString model = wxString::FromUTF8("Model Number:LEVEL\xC2\xB5TR");
  EXPECT_EQ(FileInfoLines(image), (std::vector<wxString>{"Datalogger Type: IXA Q&ZR mini", model,
                                                          "Firmware Version: 2.007"}));
  // The file line and the logger line for a type can differ. Type 50 on hardware 3 names a logger
  // but no file, type 60 on hardware 3 the reverse, and type 30 names neither.
  const struct {
    uint8_t type, hardware;
    const char* file;
    const char* logger;
  } types[] = {
      {0, 3, "Datalogger Type: IXA Q&ZR mini", "Datalogger Type: IXA Q&ZR mini"},
      {50, 2, "Datalogger Type: IXA Q&ZR mini", "Datalogger Type: IXA Q&ZR mini"},
      {50, 3, "", "Datalogger Type: IXA Q&ZR mini"},
      {60, 2, "Datalogger Type: EC Conductivity", "Datalogger Type: EC Conductivity"},
      {60, 3, "Datalogger Type: EC Conductivity", ""},
      {30, 2, "", ""},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(testing::Message() << int(t.type) << "/" << int(t.hardware));
    struct_Info_FLASH_param info = Info(t.type, t.hardware, 1, 5);
    // 0x123456 is 1193046 in decimal, the number the serial line must show.
    info.Serial = 0x123456;
    EXPECT_EQ(FileInfoLines(info)[0], t.file);
    const std::vector<wxString> lines = LoggerInfoLines(info);
    // Four lines are expected; the third is not checked here.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(lines[0], t.logger);
    EXPECT_EQ(lines[1], "Serial Number: 1193046");
    EXPECT_EQ(lines[3], "Firmware Version: 1.005");
  }
  // A handheld image's minor byte: 0x35 is .305.
  EXPECT_EQ(FileInfoLines(Info(29, 1, 1, 0x35))[2], "Firmware Version: 1.305");
  EXPECT_EQ(FailureLine(-440), "Firmware Update Failed (code -440)");
}

}  // namespace
