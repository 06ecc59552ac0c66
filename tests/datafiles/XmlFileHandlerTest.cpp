/*
 * Tests the data file handler, both as writer and as reader. The fixture sets TZ to UTC and fixes
 * the clock, then builds files in a set order: create, the current settings, the header settings,
 * then samples. Written files must match a golden file byte for byte and be accepted by xmllint
 * and Python's ElementTree. Reading goes open, then settings, then samples through GetLoggerData
 * or ReadXmlData. Updating an opened file needs UpdateXMLSettings before any append. The codes
 * seen here are -10 when there is no document to write into, -400 for an unusable file, -470 for a
 * missing compensation block and -500 when the serial numbers differ. Saves respect a size cap and
 * leave the old file whole when they fail.
 */
#include "datafiles/xml_file_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafiles/DataFileClock.h"
#include "datafiles/xml_common.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "tests/datafiles/XmlTestSupport.h"

namespace {
// 2012/07/20 10:30:15 UTC; the tests run with TZ=UTC.
constexpr std::time_t kNow = 1342780215;

// One WriteXmlData call: seconds, milliseconds, one value per channel and the number of decimals
// to write for each.
struct Sample {
  uint32_t time;
  unsigned ms;
  std::vector<float> values;
  std::vector<unsigned char> decimals;
};

// With 3, 1 and 0 decimals the first channel prints as "12.346", "10.1" and "7".
const std::vector<Sample> kThreeSamples = {
    {1342780215, 0, {12.3456f, 21.5f}, {3, 3}},
    {1342780221, 950, {10.12f, 21.25f}, {1, 1}},
    {1342780227, 40, {7.2f, 20.0f}, {0, 0}},
};

// Replaces only the first match. A missing match counts as a test failure and returns the text
// unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class XmlDataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // tzset makes the new TZ take effect, so Date and Time texts come out the same on every
    // machine.
    setenv("TZ", "UTC", 1);
    tzset();
    DataFileClock::SetSource([] { return kNow; });
    // Both start alike; tests change header to alter what the data header blocks hold.
    current = TwoChannelLevel();
    header = TwoChannelLevel();
  }
  void TearDown() override { DataFileClock::SetSource({}); }

  // Create, both settings blocks, the samples.
  void Build(xml_file_handler& h, const std::vector<Sample>& samples = kThreeSamples) {
    ASSERT_EQ(h.CreateXmlFile(), 0);
    ASSERT_EQ(h.WriteXmlSettings(&current, false), 0);
    ASSERT_EQ(h.WriteXmlSettings(&header, true), 0);
    Append(h, samples);
  }
  // Each sample passes its own value count, so samples of different widths can be mixed. A failing
  // ASSERT here returns only from this helper, not from the test.
  static void Append(xml_file_handler& h, const std::vector<Sample>& samples) {
    for (Sample s : samples)
      ASSERT_EQ(h.WriteXmlData(s.time, s.ms, static_cast<unsigned>(s.values.size()), s.values.data(), s.decimals.data()),
                0);
  }
  // Returns the printed document without touching the disk.
  std::string Written(const std::vector<Sample>& samples = kThreeSamples) {
    xml_file_handler h;
    Build(h, samples);
    return XmlPrint(h.Document());
  }
  // The path is returned even when the save fails, and the failure is recorded as a test failure.
  std::string Save(xml_file_handler& h, const char* name = "d.xtq") {
    const std::string path = dir.File(name);
    EXPECT_TRUE(h.SaveToFile(path.c_str()));
    return path;
  }
  // Runs the command with the quoted path appended, fails the test on a non-zero exit, and returns
  // the output.
  std::string Tool(const std::string& command, const std::string& path) {
    std::string out;
    EXPECT_EQ(RunTool(command + " " + ShellQuote(path), &out), 0) << command << ": " << out;
    return out;
  }

  LoggerSettings current;
  LoggerSettings header;
  TempDir dir;
};

// ---- Writer ----

TEST_F(XmlDataFile, GoldenFileAndOutsideParsers) {
  xml_file_handler h;
  Build(h);
  const std::string path = Save(h);
  // WQ_WRITE_GOLDEN=1 refreshes the golden file after a deliberate change of
  // the format.
  if (std::getenv("WQ_WRITE_GOLDEN") != nullptr) {
    ASSERT_TRUE(WriteFileBytes(WQ_XML_GOLDEN, ReadFileBytes(path)));
  }
  // Compared byte for byte, so any change in spacing, order or number format shows up here.
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(WQ_XML_GOLDEN));

  const std::string lint = WQ_XMLLINT;
  // With --noout, xmllint only checks that the file parses, and Tool turns a non-zero exit into a
  // failure.
  Tool(lint + " --noout", path);
  // Re-encoding to UTF-8 turns the Latin-1 degree byte into two bytes, which only happens if the
  // declared ISO-8859-1 matches the bytes.
  EXPECT_NE(Tool(lint + " --encode UTF-8", path).find("<Unit>\xC2\xB0" "C</Unit>"), std::string::npos);
  EXPECT_EQ(Tool(lint + " --xpath 'count(/Body_xtq/Data/Log)'", path), "3\n");
  // The concatenation "123" shows the three Log ids are 1, 2 and 3, in that order.
  EXPECT_EQ(Tool(lint + " --xpath 'concat(/Body_xtq/Data/Log[1]/@id, /Body_xtq/Data/Log[2]/@id, "
                        "/Body_xtq/Data/Log[3]/@id)'",
                 path),
            "123\n");
  // A second parser agrees: the Ch2 unit reads as the degree sign, Location keeps its double
  // blank, and there are three Log elements.
  EXPECT_EQ(Tool(std::string(WQ_PYTHON3) +
                     " -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                     "print(r.find(\"Ch2_data_header/Unit\").text == \"\\u00b0C\", "
                     "repr(r.find(\"Instrument_info_data_header/Location\").text), len(r.findall(\"Data/Log\")))'",
                 path),
            "True 'Site  A' 3\n");
}

// Each case changes header, builds a fresh file and looks for whole printed lines. The serial is
// padded to seven characters and the battery to two. Attribute numbers print without trailing
// zeros, names are made legal, and angles in data header texts become "_".
TEST_F(XmlDataFile, WriterEdges) {
  struct Case {
    const char* label;
    void (*change)(LoggerSettings& header);
    std::vector<const char*> lines;
  };
  // The "decimals" case needs no change: the lines it checks come from kThreeSamples and their
  // decimal counts.
  const Case cases[] = {
      {"schedule count 0", [](LoggerSettings& s) { s.ScheduleCount = 0; }, {"<Schedule />"}},
      {"serial and battery widths", [](LoggerSettings&) {},
       {"<Serial_number>  12345</Serial_number>", "<Battery_level> 7</Battery_level>", "<Sch_srate>-1</Sch_srate>"}},
      {"attribute numbers",
       [](LoggerSettings& s) {
         SetParams(s.Channels[1], {Param("Rain Cal. Constant", 1.5f, "mm"), Param("A", 100.0f, "m"),
                                   Param("B", 0.125f, "m")});
       },
       {"<Rain_Cal._Constant Val=\"1.5\" Unit=\"mm\" />", "<A Val=\"100\" Unit=\"m\" />",
        "<B Val=\"0.125\" Unit=\"m\" />"}},
      {"names that are no XML names",
       [](LoggerSettings& s) { SetParams(s.Channels[1], {Param("Temp(C)", 1, "C"), Param("1st", 2, "m"), Param("", 3, "m")}); },
       {"<Temp_C_ Val=\"1\" Unit=\"C\" />", "<_1st Val=\"2\" Unit=\"m\" />", "<_ Val=\"3\" Unit=\"m\" />"}},
      {"angles in the data header",
       [](LoggerSettings& s) {
         SetText(s.ProjectID, sizeof s.ProjectID, "a<b>c");
         SetText(s.Channels[0].Name, sizeof s.Channels[0].Name, "<L>");
         SetText(s.Channels[1].Name, sizeof s.Channels[1].Name, "T>");
       },
       {"<Project_ID>a_b_c</Project_ID>", "<Identification>_L_</Identification>", "<Identification>T_</Identification>"}},
      {"control byte", [](LoggerSettings& s) { SetText(s.Location, sizeof s.Location, "A\x01" "B"); },
       {"<Location>A_B</Location>"}},
      {"decimals", [](LoggerSettings&) {}, {"<ch1>12.346</ch1>", "<ch1>10.1</ch1>", "<ch1>7</ch1>", "<ms>950</ms>"}},
  };
  for (const Case& c : cases) {
    header = TwoChannelLevel();
    c.change(header);
    const std::string text = Written();
    for (const char* line : c.lines) EXPECT_TRUE(HasLine(text, line)) << c.label << ": " << line;
  }

  // With 0 passed to SetSettingsCh, the empty Data must follow the instrument header directly,
  // with no channel block in between.
  header.SetSettingsCh(0);
  const std::string none = Written({});
  EXPECT_NE(none.find("</Instrument_info_data_header>\n    <Data />\n</Body_xtq>"), std::string::npos) << none;
}

// Writes two manual references, a barometric block, a compensated channel block and a second
// barometric block. There is one Compensation_info, its first child is the barometric block, and
// it sits just before Data. The second barometric write leaves only one Baro_info, and reading it
// gives the last serial, 778. These blocks escape angles where the data header replaces them, and
// manual values print with six decimals.
TEST_F(XmlDataFile, CompensationBlocks) {
  LoggerSettings baro = TwoChannelLevel();
  SetText(baro.ProjectID, sizeof baro.ProjectID, "a<b>c");
  SetText(baro.Channels[0].Name, sizeof baro.Channels[0].Name, "<L>");
  SetText(baro.ModelNum, sizeof baro.ModelNum, "Z1.5baro");
  baro.SerialNum = 777;
  xml_file_handler h;
  Build(h, {});
  float refs[2][2] = {{1.5f, 2.0f}, {3.25f, 4.0f}};
  // The manual block first: the barometric block still joins the one
  // "Compensation_info", in front.
  ASSERT_EQ(h.WriteXmlManualDataAdjInfo(1342780215, 5, 2, refs[0]), 0);
  ASSERT_EQ(h.WriteXmlManualDataAdjInfo(1342780300, 6, 2, refs[1]), 0);
  ASSERT_EQ(h.WriteXmlBaroInfo(&baro), 0);
  ASSERT_EQ(h.WriteXmlChCompensatedInfo(&header), 0);
  baro.SerialNum = 778;
  ASSERT_EQ(h.WriteXmlBaroInfo(&baro), 0);
  const std::string path = Save(h);
  const std::string lint = WQ_XMLLINT;
  EXPECT_EQ(Tool(lint + " --xpath 'count(//Compensation_info)'", path), "1\n");
  EXPECT_EQ(Tool(lint + " --xpath 'count(//Baro_info)'", path), "1\n");
  EXPECT_EQ(Tool(lint + " --xpath 'name(/Body_xtq/Compensation_info/*[1])'", path), "Baro_info\n");
  EXPECT_EQ(Tool(lint + " --xpath 'name(/Body_xtq/Compensation_info/following-sibling::*[1])'", path), "Data\n");
  EXPECT_EQ(Tool(lint + " --xpath 'count(//Manual_data_adj/Manual_ref)'", path), "2\n");
  const std::string text = ReadFileBytes(path);
  EXPECT_TRUE(HasLine(text, "<Project_ID>a&lt;b&gt;c</Project_ID>"));
  EXPECT_TRUE(HasLine(text, "<Identification>&lt;L&gt;</Identification>"));
  EXPECT_TRUE(HasLine(text, "<ch1>3.250000</ch1>"));
  EXPECT_TRUE(HasLine(text, "<ch2_compensated>"));

  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(path.c_str()), 0);
  LoggerSettings back;
  ASSERT_EQ(r.ReadBaroSettings(&back), 0);
  EXPECT_EQ(back.SerialNum, 778);
  // Reading back the 32-byte field shows the escaped angles restored.
  EXPECT_EQ(Field(back.ProjectID, 32), "a<b>c");
  // The eight-byte model field keeps its dot.
  EXPECT_EQ(Field(back.ModelNum, 8), "Z1.5baro");
  LoggerSettings comp = TwoChannelLevel();
  ASSERT_EQ(r.ReadCompSettings(&comp), 0);
  EXPECT_EQ(Field(comp.Channels[0].Name, 32), "Level");
  std::vector<struct_manual_adj> manual;
  ASSERT_TRUE(r.ReadXmlManualAdj(manual));
  ASSERT_EQ(manual.size(), 2u);
  EXPECT_EQ(manual[1].time, 1342780300);
  EXPECT_EQ(manual[1].ms, 6u);
  EXPECT_FLOAT_EQ(manual[1].values[0], 3.25f);
  // Values past the channels a reference was written with read as 0.
  EXPECT_FLOAT_EQ(manual[1].values[2], 0.0f);
}

// Without CreateXmlFile even the settings writer returns -10. After only the current settings
// block, the data, barometric, manual and compensation writers also return -10 and leave the
// printed document unchanged.
TEST_F(XmlDataFile, WritersWithoutDataAddNothing) {
  xml_file_handler h;
  float v[2] = {1, 2};
  unsigned char dp[2] = {1, 1};
  EXPECT_EQ(h.WriteXmlSettings(&current, false), -10);
  ASSERT_EQ(h.CreateXmlFile(), 0);
  ASSERT_EQ(h.WriteXmlSettings(&current, false), 0);
  const std::string before = XmlPrint(h.Document());
  EXPECT_EQ(h.WriteXmlData(kNow, 0, 2, v, dp), -10);
  EXPECT_EQ(h.WriteXmlBaroInfo(&current), -10);
  EXPECT_EQ(h.WriteXmlManualDataAdjInfo(kNow, 0, 2, v), -10);
  EXPECT_EQ(h.WriteXmlChCompensatedInfo(&current), -10);
  EXPECT_EQ(XmlPrint(h.Document()), before);
}

// Failed saves to a missing directory, through both the char and wxString overloads, must not
// disturb the document: the next save still matches the golden file.
TEST_F(XmlDataFile, FailedSaveThenAGoodOne) {
  xml_file_handler h;
  Build(h);
  EXPECT_FALSE(h.SaveToFile(dir.File("missing/d.xtq").c_str()));
  EXPECT_FALSE(h.SaveToFile(wxString(dir.File("missing/d.xtq"))));
  const std::string path = dir.File("d.xtq");
  EXPECT_TRUE(h.SaveToFile(wxString(path)));
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(WQ_XML_GOLDEN));
}

// ---- Reader ----

TEST_F(XmlDataFile, RoundTrip) {
  // The unit is filled to one byte short of its field and holds a micro sign, checking that a high
  // byte fits and comes back intact.
  SetText(header.Channels[1].Unit, sizeof header.Channels[1].Unit - 1, "\xB5S/cm");
  SetParams(header.Channels[1], {Param("Rain Cal. Constant", 0.2f, "mm"), Param("K_x", 1.0f, "\xB0" "C")});
  xml_file_handler h;
  Build(h);
  const std::string path = Save(h);

  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(wxString(path)), 0);
  LoggerSettings back;
  ASSERT_EQ(r.ReadXMLSettings(&back), 0);
  LoggerData data(&back);
  r.GetLoggerData(&data);

  // HW_Version and HW_ID are set to the values the reader reports.
  LoggerSettings expected = header;
  expected.HW_Version = 1.0f;
  expected.HW_ID = 0;
  // The data header's texts lose their angles; parameter names their "_".
  SetText(expected.ProjectID, sizeof expected.ProjectID, "P_1_");
  // The reader turns "_" in parameter names back into spaces, so the stored "K_x" returns as "K
  // x".
  SetText(expected.Channels[1].Params[1].Name, sizeof expected.Channels[1].Params[1].Name, "K x");
  ExpectSameSettings(back, expected);
  EXPECT_EQ(Field(back.Location, 32), "Site  A");

  ASSERT_EQ(data.GetNumData(), kThreeSamples.size());
  for (size_t i = 0; i < kThreeSamples.size(); ++i) {
    const LoggerLog* log = data.GetData(static_cast<unsigned>(i));
    const Sample& s = kThreeSamples[i];
    EXPECT_EQ(log->TimeStamp, s.time);
    EXPECT_EQ(log->ms, s.ms);
    ASSERT_EQ(log->Value.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
      // The tolerance is half a unit in the last written place: 12.3456 with 3 decimals must read
      // within 0.0005.
      EXPECT_NEAR(log->Value[c], s.values[c], 0.5 * std::pow(10.0, -s.decimals[c])) << i << "/" << c;
      EXPECT_EQ(log->Dp[c], s.decimals[c]) << i << "/" << c;
    }
  }
  long t;
  unsigned ms;
  float v[6];
  unsigned char dp[6];
  // GetLoggerData has already taken every Log, so a further ReadXmlData finds none and returns 0.
  EXPECT_EQ(r.ReadXmlData(t, ms, v, dp), 0);
}

// A file body with the given "Data" content (and other blocks).
std::string DataFile(const std::string& data, const std::string& before = "", int channels = 1) {
  std::string s = "<?xml version=\"1.0\" ?>\n<Body_xtq><Instrument_info><Serial_number>  12345</Serial_number>"
                  "<Channel>" + std::to_string(channels) + "</Channel></Instrument_info>"
                  "<Instrument_info_data_header><Num_log>3</Num_log></Instrument_info_data_header>";
  for (int c = 1; c <= channels; ++c)
    s += "<Ch" + std::to_string(c) + "_data_header><Identification>c" + std::to_string(c) +
         "</Identification></Ch" + std::to_string(c) + "_data_header>";
  return s + before + "<Data>" + data + "</Data></Body_xtq>";
}

// Every Log carries the same Date and Time, which under UTC reads as kNow.
std::string Log(int id, const std::string& children) {
  return "<Log id=\"" + std::to_string(id) + "\"><Date>2012/07/20</Date><Time>10:30:15</Time>" + children + "</Log>";
}

TEST_F(XmlDataFile, ReaderEdges) {
  struct Case {
    const char* label;
    std::string file;
    int channels;
    std::vector<std::vector<float>> values;
    std::vector<std::vector<int>> decimals;
  };
  // A Log with ch7, or with ch10 and no ch1, ends the reading, so later Logs are not returned.
  // Decimals are counted from the text, and an empty value gives 0 with 0 decimals. A missing
  // channel repeats its previous value and decimals, channels past six read 0, and a comment in
  // Data is skipped.
  const Case cases[] = {
      {"ch7 ends the reading", DataFile(Log(1, "<ch1>1.5</ch1>") + Log(2, "<ch1>2</ch1><ch7>1</ch7>") + Log(3, "<ch1>3</ch1>")),
       1, {{1.5f}}, {{1}}},
      {"ch10 is no ch1", DataFile(Log(1, "<ch1>1.5</ch1>") + Log(2, "<ch10>9</ch10>")), 1, {{1.5f}}, {{1}}},
      {"decimals from the text", DataFile(Log(1, "<ch1>12.50</ch1>") + Log(2, "<ch1>12</ch1>") + Log(3, "<ch1></ch1>")),
       1, {{12.5f}, {12.0f}, {0.0f}}, {{2}, {0}, {0}}},
      {"a missing channel repeats the last value",
       DataFile(Log(1, "<ch1>1.25</ch1><ch2>2.5</ch2>") + Log(2, "<ch2>3.0</ch2>"), "", 2), 2,
       {{1.25f, 2.5f}, {1.25f, 3.0f}}, {{2, 1}, {2, 1}}},
      {"channels beyond six read 0", DataFile(Log(1, "<ch1>1.5</ch1><ch6>6.5</ch6>"), "", 8), 8,
       {{1.5f, 0, 0, 0, 0, 6.5f, 0, 0}}, {{1, 0, 0, 0, 0, 1, 0, 0}}},
      {"a comment first in Data", DataFile("<!-- c -->" + Log(1, "<ch1>1.5</ch1>")), 1, {{1.5f}}, {{1}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFileBytes(dir.File("e.xtq"), c.file));
    xml_file_handler r;
    ASSERT_EQ(r.OpenXmlFile(dir.File("e.xtq").c_str()), 0) << c.label;
    LoggerSettings s;
    ASSERT_EQ(r.ReadXMLSettings(&s), 0) << c.label;
    ASSERT_EQ(s.NumChannel, c.channels) << c.label;
    LoggerData data(&s);
    r.GetLoggerData(&data);
    ASSERT_EQ(data.GetNumData(), c.values.size()) << c.label;
    for (size_t i = 0; i < c.values.size(); ++i) {
      const LoggerLog* log = data.GetData(static_cast<unsigned>(i));
      ASSERT_EQ(log->Value.size(), static_cast<size_t>(c.channels)) << c.label;
      for (int k = 0; k < c.channels; ++k) {
        EXPECT_FLOAT_EQ(log->Value[k], c.values[i][k]) << c.label << " " << i << "/" << k;
        EXPECT_EQ(log->Dp[k], c.decimals[i][k]) << c.label << " " << i << "/" << k;
      }
    }
  }
}

// A ms of 1500 carries one second into the time, leaving 500. A negative ms reads as 0, and text
// after the time is ignored. A Log without id is still read, and after the third ReadXmlData
// returns 0.
TEST_F(XmlDataFile, SampleTimesAndMilliseconds) {
  ASSERT_TRUE(WriteFileBytes(dir.File("e.xtq"),
                             DataFile(Log(1, "<ms>1500</ms><ch1>1</ch1>") + Log(2, "<ms>-5</ms>") +
                                      "<Log><Date>2012/07/20</Date><Time>10:30:15 and more</Time></Log>")));
  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(dir.File("e.xtq").c_str()), 0);
  LoggerSettings s;
  ASSERT_EQ(r.ReadXMLSettings(&s), 0);
  long t = 0;
  unsigned ms = 0;
  float v[6] = {};
  unsigned char dp[6] = {};
  ASSERT_EQ(r.ReadXmlData(t, ms, v, dp), 1);
  EXPECT_EQ(t, 1342780216);
  EXPECT_EQ(ms, 500u);
  ASSERT_EQ(r.ReadXmlData(t, ms, v, dp), 1);
  EXPECT_EQ(t, 1342780215);
  EXPECT_EQ(ms, 0u);
  ASSERT_EQ(r.ReadXmlData(t, ms, v, dp), 1);
  EXPECT_EQ(t, 1342780215);
  EXPECT_EQ(r.ReadXmlData(t, ms, v, dp), 0);
}

TEST_F(XmlDataFile, SettingsBlocksOfHandMadeFiles) {
  // The empty second Sch ends the schedule, so the third is not counted and the count is 1.
  const std::string sch = "<Instrument_info_data_header><Schedule>"
                          "<Sch Sch=\"1\"><Sch_srate>5</Sch_srate><Sch_sdur>6</Sch_sdur></Sch><Sch Sch=\"2\"/>"
                          "<Sch Sch=\"3\"><Sch_srate>7</Sch_srate></Sch></Schedule>"
                          "<Location>" + std::string(40, 'L') + "</Location></Instrument_info_data_header>";
  // Lost has no Unit and is not taken, so two parameters remain; "Rain_Cal." reads back as "Rain
  // Cal.".
  const std::string params = "<Ch1_data_header><Identification>n</Identification><Parameters>"
                             "<Lost Val=\"1\"/><Offset Val=\"2\" Unit=\"m\"/><Rain_Cal. Val=\"3\" Unit=\"mm\"/>"
                             "</Parameters></Ch1_data_header>";
  const std::string file = "<Body_xtq><Instrument_info><Channel>1</Channel><Model_number>Z10xxxxxLONG</Model_number>"
                           "</Instrument_info>" + sch + params + "</Body_xtq>";
  ASSERT_TRUE(WriteFileBytes(dir.File("e.xtq"), file));
  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(dir.File("e.xtq").c_str()), 0);
  LoggerSettings s;
  ASSERT_EQ(r.ReadXMLSettings(&s), 0);
  EXPECT_EQ(s.ScheduleCount, 1);
  EXPECT_EQ(s.Schedule[0].Rate, 5u);
  // Forty L's are cut to the 32-byte field, and the model to its eight bytes.
  EXPECT_EQ(Field(s.Location, 32), std::string(32, 'L'));
  EXPECT_EQ(Field(s.ModelNum, 8), "Z10xxxxx");
  ASSERT_EQ(s.Channels[0].Params.size(), 2u);
  EXPECT_STREQ(s.Channels[0].Params[0].Name, "Offset");
  EXPECT_STREQ(s.Channels[0].Params[1].Name, "Rain Cal.");

  // A channel block missing from a two-channel file.
  ASSERT_TRUE(WriteFileBytes(dir.File("m.xtq"), "<Body_xtq><Instrument_info><Channel>2</Channel></Instrument_info>" +
                                                    params + "</Body_xtq>"));
  ASSERT_EQ(r.OpenXmlFile(dir.File("m.xtq").c_str()), 0);
  // A two-channel file without a Ch2 block is refused. With no compensation block the barometric
  // and compensation reads give -470, while the manual read succeeds with count 0.
  EXPECT_EQ(r.ReadXMLSettings(&s), -400);
  EXPECT_EQ(r.ReadBaroSettings(&s), -470);
  EXPECT_EQ(r.ReadCompSettings(&s), -470);
  unsigned count = 4;
  struct_manual_adj refs[4];
  EXPECT_TRUE(r.ReadXmlManualAdj(refs, count));
  EXPECT_EQ(count, 0u);

  // After an empty file fails to open, every read gives -400, the manual read returns false and
  // leaves count unchanged, and the update is refused. A null path or an empty wxString gives -10
  // instead.
  ASSERT_TRUE(WriteFileBytes(dir.File("empty.xtq"), ""));
  EXPECT_EQ(r.OpenXmlFile(dir.File("empty.xtq").c_str()), -400);
  EXPECT_EQ(r.ReadXMLSettings(&s), -400);
  EXPECT_EQ(r.ReadBaroSettings(&s), -400);
  EXPECT_EQ(r.ReadCompSettings(&s), -400);
  count = 4;
  EXPECT_FALSE(r.ReadXmlManualAdj(refs, count));
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(r.UpdateXMLSettings(&s), -400);
  EXPECT_EQ(r.OpenXmlFile(static_cast<const char*>(nullptr)), -10);
  EXPECT_EQ(r.OpenXmlFile(wxString()), -10);
}

// The compensation block is written for one channel, so reading it into two-channel settings gives
// -470, and one-channel settings read it.
TEST_F(XmlDataFile, CompensationChannelMissing) {
  xml_file_handler h;
  Build(h, {});
  LoggerSettings one = TwoChannelLevel();
  one.SetSettingsCh(1);
  ASSERT_EQ(h.WriteXmlChCompensatedInfo(&one), 0);
  const std::string path = Save(h);
  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(path.c_str()), 0);
  LoggerSettings two = TwoChannelLevel();
  EXPECT_EQ(r.ReadCompSettings(&two), -470);
  EXPECT_EQ(r.ReadBaroSettings(&two), -470);
  EXPECT_EQ(r.ReadCompSettings(&one), 0);
}

// The fifth reference is written with seven values, so it carries a ch7.
TEST_F(XmlDataFile, ManualReferencesStopAtTheCapacity) {
  xml_file_handler h;
  Build(h, {});
  for (int i = 0; i < 5; ++i) {
    float v[7] = {static_cast<float>(i), 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(h.WriteXmlManualDataAdjInfo(kNow + i, 0, i == 4 ? 7 : 1, v), 0);
  }
  const std::string path = Save(h);
  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(path.c_str()), 0);
  struct_manual_adj refs[3] = {};
  // The array form fills at most count entries, here 2, so refs[2] stays zero.
  unsigned count = 2;
  ASSERT_TRUE(r.ReadXmlManualAdj(refs, count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(refs[1].time, kNow + 1);
  EXPECT_EQ(refs[2].time, 0);
  // The fifth holds a ch7: the reading stops before it.
  std::vector<struct_manual_adj> all;
  ASSERT_TRUE(r.ReadXmlManualAdj(all));
  EXPECT_EQ(all.size(), 4u);
}

TEST_F(XmlDataFile, NextIds) {
  // NumLogs gives the last Log's id, skipping a trailing comment. When the last Log has no id it
  // falls back to the count of Logs, 3. The next sample written gets that number plus one.
  const std::pair<const char*, std::string> cases[] = {
      {"last id 17 with three samples", DataFile(Log(1, "") + Log(2, "") + Log(17, ""))},
      {"a comment after the last sample", DataFile(Log(1, "") + Log(2, "") + Log(17, "") + "<!-- end -->")},
      {"last sample without id", DataFile(Log(1, "") + Log(2, "") + "<Log><ms>0</ms></Log>")},
  };
  const int expected[] = {17, 17, 3};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(WriteFileBytes(dir.File("n.xtq"), cases[i].second));
    xml_file_handler r;
    ASSERT_EQ(r.OpenXmlFile(dir.File("n.xtq").c_str()), 0) << cases[i].first;
    EXPECT_EQ(r.NumLogs(), expected[i]) << cases[i].first;
    LoggerSettings s;
    s.SerialNum = 12345;
    // Appending needs a successful update first, and the serial matches the file's.
    ASSERT_EQ(r.UpdateXMLSettings(&s), 0) << cases[i].first;
    float v = 1;
    unsigned char dp = 0;
    ASSERT_EQ(r.WriteXmlData(kNow, 0, 1, &v, &dp), 0);
    // The Log just written is Data's last child.
    const TiXmlElement* last = r.Document().RootElement()->FirstChildElement("Data")->LastChild()->ToElement();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(last->Attribute("id")), std::to_string(expected[i] + 1)) << cases[i].first;
  }
}

TEST_F(XmlDataFile, UpdateChecksBeforeItChanges) {
  const std::string info = "<Instrument_info><Battery_level> 7</Battery_level><Serial_number>  12345</Serial_number>"
                           "</Instrument_info>";
  const std::string hdr = "<Instrument_info_data_header><Start_time>2012/07/20 10:30:15</Start_time>"
                          "<Num_log>3</Num_log></Instrument_info_data_header>";
  // Each case is refused before anything changes, even where the battery element comes before a
  // mismatched serial, and the printed document must stay identical. Once the update fails,
  // appending is refused with -10.
  struct Case {
    const char* label;
    std::string file;
    int32_t serial;
    int result;
  };
  const Case cases[] = {
      {"battery before another serial", "<Body_xtq>" + info + hdr + "<Data/></Body_xtq>", 999, -500},
      {"no Data", "<Body_xtq>" + info + hdr + "</Body_xtq>", 12345, -400},
      {"no Instrument_info", "<Body_xtq>" + hdr + "<Data/></Body_xtq>", 12345, -400},
      {"no Serial_number", "<Body_xtq><Instrument_info/>" + hdr + "<Data/></Body_xtq>", 12345, -400},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFileBytes(dir.File("u.xtq"), c.file));
    xml_file_handler r;
    ASSERT_EQ(r.OpenXmlFile(dir.File("u.xtq").c_str()), 0) << c.label;
    const std::string before = XmlPrint(r.Document());
    LoggerSettings s;
    s.SerialNum = c.serial;
    s.BatteryLevel = 6;
    s.NumLogs = 8;
    EXPECT_EQ(r.UpdateXMLSettings(&s), c.result) << c.label;
    EXPECT_EQ(XmlPrint(r.Document()), before) << c.label;
    float v = 1;
    unsigned char dp = 0;
    EXPECT_EQ(r.WriteXmlData(kNow, 0, 1, &v, &dp), -10) << c.label;
  }

  // An element without text gets one.
  ASSERT_TRUE(WriteFileBytes(dir.File("u.xtq"), "<Body_xtq>" + info +
                                                    "<Instrument_info_data_header><Num_log></Num_log>"
                                                    "</Instrument_info_data_header><Data/></Body_xtq>"));
  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(dir.File("u.xtq").c_str()), 0);
  LoggerSettings s;
  s.SerialNum = 12345;
  s.NumLogs = 8;
  ASSERT_EQ(r.UpdateXMLSettings(&s), 0);
  EXPECT_TRUE(HasLine(XmlPrint(r.Document()), "<Num_log>8</Num_log>"));
}

TEST_F(XmlDataFile, EncodingOfOldAndNewFiles) {
  // The undeclared file holds a raw Latin-1 byte, which is read as it stands. After an update and
  // append the save carries the ISO-8859-1 declaration and passes xmllint.
  const std::string oldFile = "<?xml version=\"1.0\" ?>\n<Body_xtq><Instrument_info><Serial_number>  12345"
                              "</Serial_number><Channel>0</Channel></Instrument_info><Instrument_info_data_header><Location>Caf\xE9"
                              "</Location></Instrument_info_data_header><Data /></Body_xtq>";
  ASSERT_TRUE(WriteFileBytes(dir.File("old.xtq"), oldFile));
  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(dir.File("old.xtq").c_str()), 0);
  LoggerSettings s;
  ASSERT_EQ(r.ReadXMLSettings(&s), 0);
  EXPECT_EQ(Field(s.Location, 32), "Caf\xE9");
  s.SerialNum = 12345;
  ASSERT_EQ(r.UpdateXMLSettings(&s), 0);
  float v = 1;
  unsigned char dp = 0;
  ASSERT_EQ(r.WriteXmlData(kNow, 0, 1, &v, &dp), 0);
  const std::string path = dir.File("old.xtq");
  ASSERT_TRUE(r.SaveToFile(path.c_str()));
  EXPECT_EQ(ReadFileBytes(path).rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n", 0), 0u);
  Tool(std::string(WQ_XMLLINT) + " --noout", path);

  const std::pair<std::string, std::string> cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", "\xC2\xB0" "C"},
      {"\xEF\xBB\xBF", "\xC2\xB0" "C"},
  };
  // The same handler reopens each file, and both the UTF-8 declaration and the byte-order mark map
  // the degree sign to its single byte.
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileBytes(dir.File("u.xtq"),
                               c.first + "<Body_xtq><Instrument_info><Channel>0</Channel></Instrument_info><Instrument_info_data_header><Location>" + c.second +
                                   "</Location></Instrument_info_data_header></Body_xtq>"));
    ASSERT_EQ(r.OpenXmlFile(dir.File("u.xtq").c_str()), 0);
    ASSERT_EQ(r.ReadXMLSettings(&s), 0);
    EXPECT_EQ(Field(s.Location, 32), "\xB0" "C");
  }
}

TEST_F(XmlDataFile, HostileFilesAreRefused) {
  std::string deep65 = DataFile("");
  std::string nest;
  for (int i = 0; i < 62; ++i) nest += "<a>";
  for (int i = 0; i < 62; ++i) nest += "</a>";
  // Body_xtq, Data and Log hold 63 more: 65 open at the deepest.
  deep65 = DataFile("<Log>" + nest + "</Log>");
  std::string deep100k;
  for (int i = 0; i < 100000; ++i) deep100k += "<a>";
  for (int i = 0; i < 100000; ++i) deep100k += "</a>";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string cut = "<Body_xtq><Instrument_info><Channel>0</Channel></Instrument_info>"
                          "<Instrument_info_data_header><Location>";
  // Too deep, not XML, UTF-16, UTF-8 cut inside a character, or Latin-1 bytes under a UTF-8
  // declaration: each open gives -400 and leaves no document.
  const std::pair<const char*, std::string> cases[] = {
      {"65 levels", deep65},
      {"100,000 levels", deep100k},
      {"garbage", "\x7F" "ELF\x02\x01\x01garbage"},
      {"UTF-16 mark", std::string("\xFF\xFE<\0x\0/\0>\0", 10)},
      {"UTF-8 mark, cut inside a three-byte character", "\xEF\xBB\xBF" + cut + "20 \xE2"},
      {"declared UTF-8, cut inside a four-byte character", utf8 + cut + "x\xF0\x9F"},
      {"declared UTF-8, Latin-1 bytes", utf8 + cut + "\xB0" "C</Location></Instrument_info_data_header></Body_xtq>"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteFileBytes(dir.File("h.xtq"), c.second));
    xml_file_handler r;
    EXPECT_EQ(r.OpenXmlFile(dir.File("h.xtq").c_str()), -400) << c.first;
    EXPECT_EQ(r.Document().FirstChild(), nullptr) << c.first;
  }
  // One level less loads.
  ASSERT_TRUE(WriteFileBytes(dir.File("h.xtq"), DataFile("<Log>" + nest.substr(3, nest.size() - 7) + "</Log>")));
  xml_file_handler ok;
  EXPECT_EQ(ok.OpenXmlFile(dir.File("h.xtq").c_str()), 0);

  // A sparse file one byte above the cap is refused by its size, before any
  // byte is read.
  const std::string big = dir.File("big.xtq");
  ASSERT_TRUE(WriteFileBytes(big, "<Body_xtq/>"));
  // truncate extends the file without writing data, so only its size goes over the cap.
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(xml_file_handler::kMaxFileBytes) + 1), 0);
  xml_file_handler r;
  EXPECT_EQ(r.OpenXmlFile(big.c_str()), -400);
}

TEST_F(XmlDataFile, NoFileIsSavedThatTheReaderWouldRefuse) {
  xml_file_handler h;
  Build(h);
  const std::string path = Save(h);
  const std::string before = ReadFileBytes(path);
  const std::vector<Sample> more = {{1342780233, 0, {1.5f, 2.5f}, {1, 1}}};
  // The size after the append, measured without a cap.
  size_t grown = 0;
  {
    xml_file_handler g;
    ASSERT_EQ(g.OpenXmlFile(path.c_str()), 0);
    ASSERT_EQ(g.UpdateXMLSettings(&header), 0);
    Append(g, more);
    grown = XmlPrint(g.Document()).size();
  }
  auto append = [&](size_t cap) {
    xml_file_handler a;
    a.SetMaxFileBytes(cap);
    if (a.OpenXmlFile(path.c_str()) != 0 || a.UpdateXMLSettings(&header) != 0) return false;
    Append(a, more);
    return a.SaveToFile(path.c_str());
  };
  auto samplesRead = [&](size_t cap) {
    xml_file_handler r;
    r.SetMaxFileBytes(cap);
    LoggerSettings s;
    if (r.OpenXmlFile(path.c_str()) != 0 || r.ReadXMLSettings(&s) != 0) return -1;
    LoggerData set(&s);
    r.GetLoggerData(&set);
    return static_cast<int>(set.GetNumData());
  };
  // With a cap one byte under the grown size the save is refused and the file keeps its old bytes.
  // The smaller old file still reads under that cap, giving 3 samples.
  EXPECT_FALSE(append(grown - 1));
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(samplesRead(grown - 1), 3);
  // At exactly the grown size the save succeeds and the reader with the same cap reads all 4
  // samples.
  EXPECT_TRUE(append(grown));
  EXPECT_EQ(ReadFileBytes(path).size(), grown);
  EXPECT_EQ(samplesRead(grown), 4);
}

TEST_F(XmlDataFile, AFailedOpenLeavesNothingToWriteInto) {
  xml_file_handler h;
  Build(h);
  const std::string good = Save(h);
  ASSERT_TRUE(WriteFileBytes(dir.File("bad.xtq"), "<Body_xtq><Data><Log id=\"1\">"));

  xml_file_handler r;
  ASSERT_EQ(r.OpenXmlFile(good.c_str()), 0);
  LoggerSettings s;
  ASSERT_EQ(r.ReadXMLSettings(&s), 0);
  s.SerialNum = 12345;
  ASSERT_EQ(r.UpdateXMLSettings(&s), 0);
  // The bad file is cut short, so the open fails and drops the earlier document and its update.
  // Writing then gives -10, reading gives 0 and the document is empty.
  EXPECT_EQ(r.OpenXmlFile(dir.File("bad.xtq").c_str()), -400);
  float v[2] = {1, 2};
  unsigned char dp[2] = {1, 1};
  long t;
  unsigned ms;
  EXPECT_EQ(r.WriteXmlData(kNow, 0, 2, v, dp), -10);
  EXPECT_EQ(r.ReadXmlData(t, ms, v, dp), 0);
  EXPECT_EQ(r.Document().FirstChild(), nullptr);

  // A new file after an open has one root.
  ASSERT_EQ(r.OpenXmlFile(good.c_str()), 0);
  ASSERT_EQ(r.CreateXmlFile(), 0);
  int roots = 0;
  for (const TiXmlElement* e = r.Document().FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) ++roots;
  EXPECT_EQ(roots, 1);
}

TEST_F(XmlDataFile, AppendChangesOnlyWhatItMust) {
  const std::vector<Sample> five = {kThreeSamples[0], kThreeSamples[1], kThreeSamples[2],
                                    {1342780233, 0, {1.0f, 2.0f}, {1, 1}}, {1342780239, 0, {1.0f, 2.0f}, {1, 1}}};
  const std::vector<Sample> three = {{1342780245, 100, {3.5f, 4.0f}, {1, 1}},
                                     {1342780251, 200, {3.5f, 4.0f}, {1, 1}},
                                     {1342780257, 300, {3.5f, 4.0f}, {1, 1}}};
  header.NumLogs = 5;
  xml_file_handler w;
  Build(w, five);
  const std::string written = XmlPrint(w.Document());
  // The three new samples as a fresh file prints them, ids 6 to 8.
  xml_file_handler n;
  Build(n, {five[0], five[1], five[2], five[3], five[4], three[0], three[1], three[2]});
  const std::string all = XmlPrint(n.Document());
  // newLogs is the text from the Log with id 6 up to the closing Data tag in the eight-sample
  // file, the form appended Logs must take.
  const std::string newLogs = all.substr(all.find("        <Log id=\"6\">"),
                                         all.find("    </Data>") - all.find("        <Log id=\"6\">"));

  // Runs once with the written declaration and once with a declaration that has no encoding.
  for (const bool oldForm : {false, true}) {
    std::string original = written;
    if (oldForm)
      original = Replace(original, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>", "<?xml version=\"1.0\" ?>");
    const std::string path = dir.File(oldForm ? "old.xtq" : "new.xtq");
    ASSERT_TRUE(WriteFileBytes(path, original));

    xml_file_handler r;
    ASSERT_EQ(r.OpenXmlFile(path.c_str()), 0);
    LoggerSettings update = header;
    update.StopTime = 1342780257;
    update.NumLogs = 8;
    update.BatteryLevel = 6;
    ASSERT_EQ(r.UpdateXMLSettings(&update), 0);
    Append(r, three);

    // A save that cannot complete leaves the file as it was.
    EXPECT_TRUE(WithFileSizeLimit(static_cast<long>(original.size()) / 2,
                                  [&] { return !r.SaveToFile(path.c_str()); }));
    EXPECT_EQ(ReadFileBytes(path), original);
    std::string listing;
    ASSERT_EQ(RunTool("ls -A " + ShellQuote(dir.Path()), &listing), 0);
    // In the old-form round, new.xtq from the first round is still present, and nothing else is.
    EXPECT_EQ(listing, oldForm ? "new.xtq\nold.xtq\n" : "new.xtq\n");

    ASSERT_TRUE(r.SaveToFile(path.c_str()));
    // Only these differences are allowed. Empty elements print in short form once reloaded, and
    // the battery, stop time and log count take their updated values. The new Logs go before the
    // closing Data tag. The old-form file gets the full declaration back.
    std::string expected = written;
    expected = Replace(expected, "<Company></Company>", "<Company />");
    expected = Replace(expected, "<LICENCE></LICENCE>", "<LICENCE />");
    expected = Replace(expected, "<FileName></FileName>", "<FileName />");
    expected = Replace(expected, "<Battery_level> 7</Battery_level>", "<Battery_level> 6</Battery_level>");
    expected = Replace(expected, "<Stop_time>2012/07/20 10:40:15</Stop_time>", "<Stop_time>2012/07/20 10:30:57</Stop_time>");
    expected = Replace(expected, "<Num_log>5</Num_log>", "<Num_log>8</Num_log>");
    expected = Replace(expected, "    </Data>", newLogs + "    </Data>");
    EXPECT_EQ(ReadFileBytes(path), expected) << (oldForm ? "old form" : "new form");

    xml_file_handler back;
    ASSERT_EQ(back.OpenXmlFile(path.c_str()), 0);
    LoggerSettings s;
    ASSERT_EQ(back.ReadXMLSettings(&s), 0);
    LoggerData data(&s);
    back.GetLoggerData(&data);
    EXPECT_EQ(data.GetNumData(), 8u);
    EXPECT_EQ(back.NumLogs(), 8);
    // The eighth sample is the last appended one, with its time and 300 ms.
    EXPECT_EQ(data.GetData(7)->TimeStamp, 1342780257u);
    EXPECT_EQ(data.GetData(7)->ms, 300u);
  }
}
}  // namespace
