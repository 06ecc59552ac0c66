/*
 * Exercises the DFT settings handler, which writes a LoggerSettings record as ISO-8859-1 XML
 * through CreateDftFile, WriteDftSettings and SaveToFile, then reads it back into another record
 * with OpenDftFile and ReadDftSettings. The fixture pins the clock and TZ so the date and time
 * lines are fixed. Each read goes into a target record whose placeholder values show which fields
 * the read overwrote. The tests cover exact output lines checked by outside XML parsers, -500
 * refusals for a file of another instrument, -400 for malformed or oversized input, bounds on
 * fields and tables, and failed saves that harm neither the document nor the old file.
 */
#include "datafiles/dft_file_handler.h"

#include <gtest/gtest.h>

#include <string>

#include "datafiles/DataFileClock.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "tests/datafiles/XmlTestSupport.h"

namespace {
// 2012/07/20 10:30:15 UTC; the tests run with TZ=UTC.
constexpr std::time_t kNow = 1342780215;

class DftFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // TZ is set and tzset called before any time is formatted, so the written date and time come
    // out in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    DataFileClock::SetSource([] { return kNow; });
    settings = TwoChannelLevel();
    // The project text carries '&', '<' and '>' so that the output shows their XML escapes.
    SetText(settings.ProjectID, sizeof settings.ProjectID, "Q&ZR <p>");
    // The second value has seven significant digits, one more than the written form keeps.
    SetParams(settings.Channels[1], {Param("Rain Cal. Constant", 0.2f, "mm"), Param("Val", 1234567.0f, "x"),
                                     Param("Temp. Coefficient", 0.125f, "")});
  }
  // An empty source restores the system clock for later tests.
  void TearDown() override { DataFileClock::SetSource({}); }

  std::string Write(const LoggerSettings& s, const char* name = "s.dft") {
    dft_file_handler h;
    EXPECT_EQ(h.CreateDftFile(), 0);
    // WriteDftSettings takes a non-const pointer, so it gets a copy and the fixture's record stays
    // as set.
    LoggerSettings copy = s;
    EXPECT_EQ(h.WriteDftSettings(&copy), 0);
    const std::string path = dir.File(name);
    EXPECT_TRUE(h.SaveToFile(path.c_str()));
    return path;
  }

  // The record that a file is read into: another record of the same logger.
  static LoggerSettings Target() {
    LoggerSettings t;
    t.HW_ID = 0;
    t.HW_Version = 2.0f;
    t.SetSettingsCh(2);
    // Every placeholder is 9.0 with its own unit text, so any value or unit the file supplies
    // shows up as a change.
    SetParams(t.Channels[0], {Param("Offset", 9.0f, "ft"), Param("Altitude", 9.0f, "ft"), Param("Density", 9.0f, "")});
    SetParams(t.Channels[1], {Param("Rain Cal. Constant", 9.0f, ""), Param("Val", 9.0f, ""),
                              Param("Temp. Coefficient", 9.0f, "")});
    return t;
  }

  int ReadInto(const std::string& path, LoggerSettings& s) {
    dft_file_handler h;
    const int rc = h.OpenDftFile(path.c_str());
    // A failed open returns its own code, and no read is attempted.
    if (rc != 0) return rc;
    return h.ReadDftSettings(&s);
  }

  int ReadText(const std::string& xml, LoggerSettings& s) {
    const std::string path = dir.File("in.dft");
    EXPECT_TRUE(WriteFileBytes(path, xml));
    return ReadInto(path, s);
  }

  LoggerSettings settings;
  TempDir dir;
};

TEST_F(DftFile, WritesAndReadsBackIntoAnEqualRecord) {
  const std::string path = Write(settings);
  LoggerSettings back = Target();
  ASSERT_EQ(ReadInto(path, back), 0);

  // The file does not carry the model, serial, battery, times or versions;
  // the record keeps its own.
  LoggerSettings expected = settings;
  SetText(expected.ModelNum, sizeof expected.ModelNum, Field(back.ModelNum, 8).c_str());
  expected.SerialNum = back.SerialNum;
  expected.BatteryLevel = back.BatteryLevel;
  expected.StartTime = back.StartTime;
  expected.StopTime = back.StopTime;
  expected.NumLogs = back.NumLogs;
  expected.FW_Version = back.FW_Version;
  // "%g" keeps six digits.
  expected.Channels[1].Params[1].Value = 1234570.0f;
  ExpectSameSettings(back, expected);
  EXPECT_EQ(back.Schedule[1].Rate, 0xFFFFFFFFu);
}

TEST_F(DftFile, ExactLinesAndOutsideParsers) {
  // A whole number is written without decimals, as the Altitude line shows.
  settings.Channels[0].Params[1].Value = 100.0f;
  const std::string path = Write(settings);
  const std::string text = ReadFileBytes(path);
  // The declaration and the root must begin the file, which rfind with position 0 checks.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<Body_DFT>\n", 0), 0u);
  const char* lines[] = {
      "<Date>2012/07/20</Date>",
      "<Time>10:30:15</Time>",
      "<Instrument_type>Q&amp;ZR Mini</Instrument_type>",
      "<Channel>2</Channel>",
      "<Project_ID>Q&amp;ZR &lt;p&gt;</Project_ID>",
      "<Location>Site  A</Location>",
      "<Latitude>43.250</Latitude>",
      "<Longtitude>79.000</Longtitude>",
      "<Sample_rate>6000</Sample_rate>",
      "<Event_threshold>0.500000</Event_threshold>",
      "<Sch Sch=\"1\">",
      "<Sch_srate>-1</Sch_srate>",
      "<Offset Val=\"0.5\" Unit=\"m\" />",
      "<Altitude Val=\"100\" Unit=\"m\" />",
      "<Unit>\xB0" "C</Unit>",
      "<Rain_Cal._Constant Val=\"0.2\" Unit=\"mm\" />",
      "<Val Val=\"1.23457e+06\" Unit=\"x\" />",
      "<Temp._Coefficient Val=\"0.125\" Unit=\"\" />",
  };
  for (const char* line : lines) EXPECT_TRUE(HasLine(text, line)) << line;
  // Lines end in LF alone.
  EXPECT_EQ(text.find('\r'), std::string::npos);

  std::string out;
  // xmllint accepts the file as well-formed, and the XPath count finds two Sch elements.
  EXPECT_EQ(RunTool(std::string(WQ_XMLLINT) + " --noout " + ShellQuote(path), &out), 0) << out;
  EXPECT_EQ(RunTool(std::string(WQ_XMLLINT) + " --xpath 'count(//Sch)' " + ShellQuote(path), &out), 0);
  EXPECT_EQ(out, "2\n");
  // Python's parser decodes the Latin-1 degree byte under the ISO-8859-1 declaration to U+00B0, so
  // the declared encoding matches the bytes.
  EXPECT_EQ(RunTool(std::string(WQ_PYTHON3) + " -c 'import sys, xml.etree.ElementTree as E; "
                                              "print(E.parse(sys.argv[1]).getroot().find(\"Ch2_data_header/Unit\").text "
                                              "== \"\\u00b0C\")' " +
                        ShellQuote(path),
                    &out),
            0);
  EXPECT_EQ(out, "True\n");

  // With no schedule entries the element is still written, as an empty tag.
  settings.ScheduleCount = 0;
  EXPECT_TRUE(HasLine(ReadFileBytes(Write(settings, "empty.dft")), "<Schedule />"));
}

TEST_F(DftFile, RefusedFilesChangeNothing) {
  // A three-channel record of type 60, into which the two-channel level file must not load.
  LoggerSettings cond = Target();
  cond.HW_ID = 60;
  cond.SetSettingsCh(3);
  const std::string level = Write(settings);
  struct Case {
    const char* label;
    LoggerSettings target;
    std::string xml;  // empty: the written level file
  };
  LoggerSettings type0 = Target();
  LoggerSettings type10v3 = Target();
  type10v3.HW_ID = 10;
  type10v3.HW_Version = 3.0f;
  const std::string info = "<Body_DFT><Instrument_info_settings>";
  const Case cases[] = {
      {"level file into a 3-channel conductivity record", cond, ""},
      {"channel count after the texts", type0,
       info + "<Project_ID>changed</Project_ID><Location>changed</Location><Channel>3</Channel>"
              "</Instrument_info_settings></Body_DFT>"},
      {"conductivity file into a level record", type0,
       info + "<Location>changed</Location><Instrument_type>IXA Cond</Instrument_type><Channel>2</Channel>"
              "</Instrument_info_settings></Body_DFT>"},
      {"level file into type 10 at hardware 3.0", type10v3, ""},
  };
  for (const Case& c : cases) {
    LoggerSettings record = c.target;
    // Each refusal returns -500 and leaves every field as it was, even the Project_ID and Location
    // that the second case lists before its mismatching channel count.
    EXPECT_EQ(c.xml.empty() ? ReadInto(level, record) : ReadText(c.xml, record), -500) << c.label;
    ExpectSameSettings(record, c.target);
  }

  LoggerSettings type10v2 = Target();
  type10v2.HW_ID = 10;
  // The same file loads into type 10 at hardware 2.0, unlike at 3.0.
  EXPECT_EQ(ReadInto(level, type10v2), 0);
  EXPECT_EQ(Field(type10v2.Location, 32), "Site  A");
}

TEST_F(DftFile, BadInputGives400AndTheRecordUnchanged) {
  const std::string sets = "<Body_DFT><Instrument_info_settings><Channel>2</Channel>";
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::pair<const char*, std::string> cases[] = {
      {"a data file", "<?xml version=\"1.0\" ?><Body_xtq><Instrument_info_data_header><Location>x</Location>"
                      "</Instrument_info_data_header><Ch1_data_header><Identification>Lost</Identification>"
                      "</Ch1_data_header></Body_xtq>"},
      {"<x/>", "<x/>"},
      {"empty", ""},
      {"garbage", "\x89PNG\r\n\x1A\n\0\0garbage"},
      {"UTF-16 mark", std::string("\xFF\xFE<\0x\0/\0>\0", 10)},
      {"65 levels", sets + std::string(64 * 3, ' ') + [] {
         // Body_DFT and Instrument_info_settings plus 63 nested a elements make 65 levels, one
         // more than the 64 that still load.
         std::string s;
         for (int i = 0; i < 63; ++i) s += "<a>";
         for (int i = 0; i < 63; ++i) s += "</a>";
         return s;
       }() + "</Instrument_info_settings></Body_DFT>"},
      {"100,000 levels", [] {
         std::string s;
         for (int i = 0; i < 100000; ++i) s += "<a>";
         for (int i = 0; i < 100000; ++i) s += "</a>";
         return s;
       }()},
      {"1 MiB + 1", sets + "</Instrument_info_settings></Body_DFT>" +
                        std::string(dft_file_handler::kMaxFileBytes + 1 - sets.size() - 38, ' ')},
      {"a name that is no XML name", sets + "<Temp(C) Val=\"1\" Unit=\"C\"/></Instrument_info_settings></Body_DFT>"},
      {"UTF-8 mark, cut inside a three-byte character", "\xEF\xBB\xBF" + sets + "<Location>20 \xE2"},
      {"declared UTF-8, cut inside a four-byte character", utf8 + sets + "<Location>x\xF0\x9F"},
      {"declared UTF-8, Latin-1 bytes",
       utf8 + sets + "<Location>\xB0" "C</Location></Instrument_info_settings></Body_DFT>"},
  };
  // The size case pads to exactly kMaxFileBytes + 1 bytes; the 38 subtracted is the length of the
  // two closing tags. Every case gives -400 and leaves the Target record untouched.
  for (const auto& c : cases) {
    LoggerSettings record = Target();
    EXPECT_EQ(ReadText(c.second, record), -400) << c.first;
    ExpectSameSettings(record, Target());
  }
  // 64 levels still load.
  std::string ok = "<Body_DFT><Instrument_info_settings>";
  // The two outer elements and 62 nested ones give the 64 levels.
  for (int i = 0; i < 62; ++i) ok += "<a>";
  for (int i = 0; i < 62; ++i) ok += "</a>";
  ok += "</Instrument_info_settings></Body_DFT>";
  LoggerSettings record = Target();
  EXPECT_EQ(ReadText(ok, record), 0);

  dft_file_handler h;
  // Null and empty paths give -10.
  EXPECT_EQ(h.OpenDftFile(static_cast<const char*>(nullptr)), -10);
  EXPECT_EQ(h.OpenDftFile(wxString()), -10);
  // After the failed opens there is no document to read, which gives -400; a null record gives -10
  // even so.
  EXPECT_EQ(h.ReadDftSettings(&record), -400);
  EXPECT_EQ(h.ReadDftSettings(nullptr), -10);
  // Writing needs a document from CreateDftFile; without one the result is -10.
  EXPECT_EQ(h.WriteDftSettings(&record), -10);
}

TEST_F(DftFile, TheFieldsAndTablesStayWithinBounds) {
  // Every field and table here is longer than the record holds: 40-character texts against 32, 31
  // schedule entries against 30, 11 parameters against 10 rows.
  std::string xml = "<Body_DFT><Instrument_info_settings><Location>" + std::string(40, 'L') +
                    "</Location><Sample_rate>-1</Sample_rate><Schedule>";
  for (int i = 0; i < 31; ++i) xml += "<Sch><Sch_srate>" + std::to_string(i) + "</Sch_srate><Sch_sdur>1</Sch_sdur></Sch>";
  xml += "</Schedule></Instrument_info_settings><Ch1_data_header><Identification>" + std::string(40, 'N') +
         "</Identification><Unit>meters</Unit><Parameters>";
  for (int i = 0; i < 11; ++i) xml += "<P" + std::to_string(i) + " Val=\"" + std::to_string(i) + "\" Unit=\"u\"/>";
  xml += "</Parameters></Ch1_data_header><Ch2_data_header><Parameters>"
         "<Rain_Cal._Constant Val=\"abc\" Unit=\"mm\"/><Water_level Val=\"5\" Unit=\"m\"/>"
         "<Temp._Coefficient Val=\"7\"/><Val Val=\"8\" Unit=\"q\"/>"
         "</Parameters></Ch2_data_header></Body_DFT>";

  LoggerSettings record = Target();
  // Channel 1 gets ten rows, P0 to P9, each at -1, so any file value with the same name shows.
  SetParams(record.Channels[0], {});
  record.Channels[0].SetNumParam(10);
  for (int i = 0; i < 10; ++i) SetParam(record.Channels[0].Params[i], ("P" + std::to_string(i)).c_str(), -1.0f, "");
  SetParams(record.Channels[1], {Param("Rain Cal. Constant", 9.0f, ""), Param("Water_level", 9.0f, ""),
                                 Param("Val", 9.0f, "")});
  ASSERT_EQ(ReadText(xml, record), 0);

  EXPECT_EQ(Field(record.Location, 32), std::string(32, 'L'));
  // A rate of -1 is stored as all ones.
  EXPECT_EQ(record.SampleRate, 0xFFFFFFFFu);
  // Entries past 30 are dropped; entry 29 holds the rate 29 that the 30th Sch element carried.
  EXPECT_EQ(record.ScheduleCount, 30);
  EXPECT_EQ(record.Schedule[29].Rate, 29u);
  EXPECT_EQ(Field(record.Channels[0].Name, 32), std::string(32, 'N'));
  EXPECT_STREQ(record.Channels[0].Unit, "meters");
  ASSERT_EQ(record.Channels[0].Params.size(), 10u);
  // The row count stays 10 and P9 takes its file value; the eleventh parameter, P10, has no row.
  EXPECT_FLOAT_EQ(record.Channels[0].Params[9].Value, 9.0f);
  // "abc" is no number: the value stays, the unit is taken.
  EXPECT_FLOAT_EQ(record.Channels[1].Params[0].Value, 9.0f);
  EXPECT_STREQ(record.Channels[1].Params[0].Unit, "mm");
  // "Water_level" reads as "Water level" and no longer matches.
  EXPECT_FLOAT_EQ(record.Channels[1].Params[1].Value, 9.0f);
  // A parameter without "Unit" takes no row: "Val" takes its place.
  EXPECT_FLOAT_EQ(record.Channels[1].Params[2].Value, 8.0f);
  EXPECT_STREQ(record.Channels[1].Params[2].Unit, "q");
}

TEST_F(DftFile, SaveFailuresKeepTheDocumentAndTheOldFile) {
  dft_file_handler h;
  ASSERT_EQ(h.CreateDftFile(), 0);
  ASSERT_EQ(h.WriteDftSettings(&settings), 0);
  // A folder that does not exist makes the save fail with both path forms.
  EXPECT_FALSE(h.SaveToFile(dir.File("missing/s.dft").c_str()));
  EXPECT_FALSE(h.SaveToFile(wxString(dir.File("missing/s.dft"))));
  const std::string path = dir.File("s.dft");
  ASSERT_TRUE(h.SaveToFile(wxString(path)));
  const std::string good = ReadFileBytes(path);
  ASSERT_TRUE(WriteFileBytes(path, "old"));
  // Under a 100-byte file size limit the save fails, and the old file keeps its bytes.
  EXPECT_TRUE(WithFileSizeLimit(100, [&] { return !h.SaveToFile(path.c_str()); }));
  EXPECT_EQ(ReadFileBytes(path), "old");
  std::string listing;
  // The listing shows no leftover file beside s.dft after the failed save.
  ASSERT_EQ(RunTool("ls -A " + ShellQuote(dir.Path()), &listing), 0);
  EXPECT_EQ(listing, "s.dft\n");
  // The same handler saves again and writes the earlier bytes, so the failure left the document
  // intact.
  ASSERT_TRUE(h.SaveToFile(path.c_str()));
  EXPECT_EQ(ReadFileBytes(path), good);

  // A second file from the same handler has one root.
  ASSERT_EQ(h.CreateDftFile(), 0);
  ASSERT_TRUE(h.SaveToFile(path.c_str()));
  std::string out;
  EXPECT_EQ(RunTool(std::string(WQ_XMLLINT) + " --noout " + ShellQuote(path), &out), 0) << out;
}
}  // namespace
