// The XML files under a locale whose decimal separator is a comma: numbers
// are still written with a point, and read with a point or a comma. Run
// with LOCPATH at the de_DE locale that the test fixture compiles.
#include <gtest/gtest.h>

#include <cctype>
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
// A file as one made under a comma locale holds it: every "." between two
// digits, after the declaration, turned into ",".
std::string WithCommas(const std::string& text) {
  std::string out = text;
  for (size_t i = out.find("?>") + 2; i + 1 < out.size(); ++i)
    if (out[i] == '.' && std::isdigit(static_cast<unsigned char>(out[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(out[i + 1])))
      out[i] = ',';
  return out;
}

// The decimals both formats carry, with fractions that a reader stopping at
// the comma would lose.
LoggerSettings Decimals() {
  LoggerSettings s = TwoChannelLevel();
  s.Latitude = 45.125f;
  s.Longitude = -79.375f;
  s.EventThreshold = 0.75f;
  s.FW_Version = 2.005f;
  s.Channels[0].Params[0].Value = 0.125f;  // Offset
  return s;
}

TEST_F(XmlCommaLocale, PointAndCommaDecimalsReadAlikeInEveryLocale) {
  const LoggerSettings s = Decimals();
  const std::string dftPath = dir.File("point.dft");
  {
    dft_file_handler w;
    w.CreateDftFile();
    LoggerSettings copy = s;
    ASSERT_EQ(w.WriteDftSettings(&copy), 0);
    ASSERT_TRUE(w.SaveToFile(dftPath.c_str()));
  }
  const std::string xtqPath = dir.File("point.xtq");
  {
    xml_file_handler w;
    w.CreateXmlFile();
    LoggerSettings copy = s;
    w.WriteXmlSettings(&copy, false);
    w.WriteXmlSettings(&copy, true);
    float v[2] = {12.5f, 3.25f};
    unsigned char dp[2] = {2, 1};
    ASSERT_EQ(w.WriteXmlData(1342780215, 0, 2, v, dp), 0);
    ASSERT_TRUE(w.SaveToFile(xtqPath.c_str()));
  }
  const std::string dftPoint = ReadFileBytes(dftPath);
  const std::string xtqPoint = ReadFileBytes(xtqPath);
  ASSERT_TRUE(HasLine(dftPoint, "<Latitude>45.125</Latitude>"));
  ASSERT_TRUE(HasLine(WithCommas(xtqPoint), "<Firmware>2,005</Firmware>"));
  ASSERT_TRUE(HasLine(WithCommas(dftPoint), "<Offset Val=\"0,125\" Unit=\"m\" />"));

  struct Case {
    const char* what;
    bool dataFile;
    std::string bytes;
  };
  const Case cases[] = {
      {"settings file, points", false, dftPoint},
      {"settings file, commas", false, WithCommas(dftPoint)},
      {"data file, points", true, xtqPoint},
      {"data file, commas", true, WithCommas(xtqPoint)},
  };
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + " in " + locale;
      const std::string path = dir.File("in.xml");
      ASSERT_TRUE(WriteFileBytes(path, c.bytes));
      LoggerSettings back = TwoChannelLevel();
      back.Latitude = back.Longitude = back.EventThreshold = back.FW_Version = 9.0f;
      back.Channels[0].Params[0].Value = 9.0f;
      if (c.dataFile) {
        xml_file_handler r;
        ASSERT_EQ(r.OpenXmlFile(path.c_str()), 0) << what;
        ASSERT_EQ(r.ReadXMLSettings(&back), 0) << what;
        EXPECT_FLOAT_EQ(back.FW_Version, 2.005f) << what;
        long t = 0;
        unsigned ms = 0;
        float values[6] = {};
        unsigned char decimals[6] = {};
        ASSERT_EQ(r.ReadXmlData(t, ms, values, decimals), 1) << what;
        EXPECT_FLOAT_EQ(values[0], 12.5f) << what;
        EXPECT_EQ(decimals[0], 2) << what;
      } else {
        dft_file_handler r;
        ASSERT_EQ(r.OpenDftFile(path.c_str()), 0) << what;
        ASSERT_EQ(r.ReadDftSettings(&back), 0) << what;
      }
      EXPECT_FLOAT_EQ(back.Latitude, 45.125f) << what;
      EXPECT_FLOAT_EQ(back.Longitude, -79.375f) << what;
      EXPECT_FLOAT_EQ(back.EventThreshold, 0.75f) << what;
      EXPECT_FLOAT_EQ(back.Channels[0].Params[0].Value, 0.125f) << what;
    }
  }
}
}  // namespace
