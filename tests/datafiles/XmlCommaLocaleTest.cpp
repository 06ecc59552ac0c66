// The XML files under a locale whose decimal separator is a comma: numbers
// are still written and read with a point. Run with LOCPATH at the de_DE
// locale that the test fixture compiles.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "datafiles/DataFileClock.h"
#include "datafiles/dft_file_handler.h"
#include "datafiles/xml_common.h"
#include "datafiles/xml_file_handler.h"
#include "support/TempDir.h"
#include "tests/datafiles/XmlTestSupport.h"

namespace {
class XmlCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "LOCPATH=" << (getenv("LOCPATH") != nullptr ? getenv("LOCPATH") : "");
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    DataFileClock::SetSource([] { return std::time_t{1342780215}; });
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    DataFileClock::SetSource({});
  }
  TempDir dir;
};

TEST_F(XmlCommaLocale, SettingsFileNumbersKeepThePoint) {
  LoggerSettings s = TwoChannelLevel();
  dft_file_handler w;
  w.CreateDftFile();
  ASSERT_EQ(w.WriteDftSettings(&s), 0);
  const std::string path = dir.File("s.dft");
  ASSERT_TRUE(w.SaveToFile(path.c_str()));
  const std::string text = ReadFileBytes(path);
  EXPECT_TRUE(HasLine(text, "<Latitude>43.250</Latitude>"));
  EXPECT_TRUE(HasLine(text, "<Offset Val=\"0.5\" Unit=\"m\" />"));
  EXPECT_TRUE(HasLine(text, "<Event_threshold>0.500000</Event_threshold>"));

  LoggerSettings back = TwoChannelLevel();
  back.Latitude = 0;
  back.Channels[0].Params[0].Value = 0;
  dft_file_handler r;
  ASSERT_EQ(r.OpenDftFile(path.c_str()), 0);
  ASSERT_EQ(r.ReadDftSettings(&back), 0);
  EXPECT_FLOAT_EQ(back.Latitude, 43.25f);
  EXPECT_FLOAT_EQ(back.Channels[0].Params[0].Value, 0.5f);
}

TEST_F(XmlCommaLocale, DataFileValuesAndDecimals) {
  LoggerSettings s = TwoChannelLevel();
  xml_file_handler w;
  w.CreateXmlFile();
  w.WriteXmlSettings(&s, false);
  w.WriteXmlSettings(&s, true);
  float v[2] = {12.5f, 3.25f};
  unsigned char dp[2] = {2, 1};
  ASSERT_EQ(w.WriteXmlData(1342780215, 0, 2, v, dp), 0);
  const std::string path = dir.File("d.xtq");
  ASSERT_TRUE(w.SaveToFile(path.c_str()));
  const std::string text = ReadFileBytes(path);
  EXPECT_TRUE(HasLine(text, "<ch1>12.50</ch1>"));
  EXPECT_TRUE(HasLine(text, "<Firmware>3.002</Firmware>"));

  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(path.c_str()), 0);
  LoggerSettings back;
  ASSERT_EQ(r.ReadXMLSettings(&back), 0);
  EXPECT_FLOAT_EQ(back.FW_Version, 3.002f);
  long t = 0;
  unsigned ms = 0;
  float values[6] = {};
  unsigned char decimals[6] = {};
  ASSERT_EQ(r.ReadXmlData(t, ms, values, decimals), 1);
  EXPECT_FLOAT_EQ(values[0], 12.5f);
  EXPECT_EQ(decimals[0], 2);
  EXPECT_EQ(decimals[1], 1);
}
}  // namespace
