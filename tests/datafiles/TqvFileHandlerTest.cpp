/*
 * Tests the TQV text log handler in its three uses: writing a new file, reading its settings and
 * samples back, and appending samples to an existing file. Writing calls CreateTqvFile,
 * WriteTqvFileHeader, WriteTqvSettings for the current and then the header settings, WriteNumData,
 * WriteTqvData per sample, and WriteEOD, whose result reports failures of the whole write. Reading
 * opens a file, fills a LoggerSettings with ReadTqvSettings and hands samples to a LoggerData with
 * GetLoggerData. Appending rewrites the sample count through FileSeekNumData and then continues
 * after the last sample through FileSeekEndData. A golden file fixes every byte, and further tests
 * cover field widths, bounds, damaged input, size caps, line ends and a comma locale.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/DataFileClock.h"
#include "datafiles/LoggerData.h"
#include "datafiles/tqv_file_handler.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

constexpr time_t kClock = 1714571110;      // 2024-05-01 13:45:10 UTC
constexpr uint32_t kStart = 1342780215;    // 2012-07-20 10:30:15
constexpr char kEnd[] = "END OF DATA FILE OF DATALOGGER FOR WINDOWS";

// One sample: seconds, milliseconds, and one value and one decimal-place count per channel.
struct Sample {
  long ts;
  unsigned ms;
  std::vector<float> values;
  std::vector<uint8_t> dp;
};

// Zeroes the field, then copies at most size bytes, so a text as long as the field leaves no NUL.
void SetText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(std::strlen(text), size));
}

// A level logger of two channels: level with its three parameters, and
// temperature in degrees (the 8-bit degree sign).
LoggerSettings Logger() {
  LoggerSettings s;
  s.SerialNum = 123;
  s.BatteryLevel = 7;
  s.HW_Version = 2.0f;
  s.FW_Version = 1.234f;
  SetText(s.ProjectID, sizeof s.ProjectID, "P-1");
  SetText(s.Location, sizeof s.Location, "Site A");
  s.Channels[0].Params[0].Value = 0.5f;
  s.Channels[0].Params[1].Value = 1000.0f;
  SetText(s.Channels[1].Unit, sizeof s.Channels[1].Unit, "\xB0" "C");
  s.StartTime = kStart;
  s.StopTime = kStart + 3600;
  return s;
}

const std::vector<Sample> kSamples = {
    {kStart, 0, {12.3456f, 10.12f}, {3, 2}},
    {kStart + 10, 950, {12.0f, -1.5f}, {3, 2}},
    {kStart + 20, 500, {0.001f, 0.0f}, {3, 2}},
};

// The file of Logger() and kSamples, byte for byte.
const char kGolden[] =
    "Data file for DataLogger.\r\n"
    "==============================================================================\r\n"
    "COMPANY    : Your Company Name\r\n"
    "LICENSE    : \r\n"
    "DATE       : 05/01/24\r\n"
    "TIME       : 13:45:10\r\n"
    "FILENAME   :  \r\n"
    "CREATED BY : Q&ZR MINI version 2.0.0\r\n"
    "==========================    BEGINNING OF DATA     ==========================\r\n"
    "[Instrument info]\r\n"
    "  Instrument type         =Q&ZR Mini\r\n"
    "  Instrument state        =STOPPED      =2\r\n"
    "  Serial number           =.. 7-    123 2..\r\n"
    "  Instrument number       =P-1\r\n"
    "                          =-0.00000000000000E-0000\r\n"
    "  Location                =Site A\r\n"
    "  Sample Rate             =6000\r\n"
    "  Sample Mode             =0\r\n"
    "  Channel                 =2\r\n"
    "  FW                      =1.234\r\n"
    "[Channel 1]\r\n"
    "  Identification          =Level\r\n"
    "  Reference               =0.50      m     \r\n"
    "  Altitude                =1000      m     \r\n"
    "[Channel 2]\r\n"
    "  Identification          =Temperature\r\n"
    "[Instrument info from data header]\r\n"
    "  Serial number           =.. 7-    123 2..\r\n"
    "  Instrument number       =P-1\r\n"
    "                          =-0.00000000000000E-0000\r\n"
    "  Location                =Site A\r\n"
    "  Sample Rate             =6000\r\n"
    "  Sample Mode             =0\r\n"
    "  Start Time              =20/07/2012 10:30:15\r\n"
    "  Stop Time               =20/07/2012 11:30:15\r\n"
    "[CHANNEL 1 from data header]\r\n"
    "  Identification          =Level\r\n"
    "  Unit                    =m\r\n"
    "  Reference               =0.50      m     \r\n"
    "  Altitude                =1000      m     \r\n"
    "[CHANNEL 2 from data header]\r\n"
    "  Identification          =Temperature\r\n"
    "  Unit                    =\xB0" "C\r\n"
    "[Data]\r\n"
    "    3\r\n"
    "2012/07/20 10:30:15.0      12.346       10.12\r\n"
    "2012/07/20 10:30:25.9      12.000       -1.50\r\n"
    "2012/07/20 10:30:35.5       0.001        0.00\r\n"
    "END OF DATA FILE OF DATALOGGER FOR WINDOWS\r\n";

class TqvTest : public ::testing::Test {
 protected:
  // The clock source fixes the DATE and TIME lines at kClock.
  TqvTest() { DataFileClock::SetSource([] { return kClock; }); }
  ~TqvTest() override { DataFileClock::SetSource(nullptr); }

  // The calling order of the diagnostic program's split.
  int Write(const std::string& path, LoggerSettings current, LoggerSettings header,
            const std::vector<Sample>& samples) {
    // A failed create returns at once. Otherwise the result is WriteEOD's, because a size limit
    // shows up there, while the earlier calls are only expected to succeed.
    tqv_file_handler w;
    if (int rc = w.CreateTqvFile(path.c_str())) return rc;
    EXPECT_EQ(0, w.WriteTqvFileHeader());
    EXPECT_EQ(0, w.WriteTqvSettings(&current, false));
    EXPECT_EQ(0, w.WriteTqvSettings(&header, true));
    EXPECT_EQ(0, w.WriteNumData(static_cast<unsigned>(samples.size())));
    for (const Sample& s : samples)
      EXPECT_EQ(0, w.WriteTqvData(s.ts, s.ms, static_cast<unsigned>(s.values.size()), s.values.data(), s.dp.data()));
    const int rc = w.WriteEOD();
    // The file is closed even after a failed end line.
    w.CloseTqvFile();
    return rc;
  }
  std::string Written(const LoggerSettings& s, const std::vector<Sample>& samples = kSamples) {
    const std::string path = m_dir.File("out.ixa");
    EXPECT_EQ(0, Write(path, s, s, samples));
    return ReadFileBytes(path);
  }
  static std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t begin = 0;
    // Splits at each CR LF; a lone CR or LF stays inside its line.
    for (size_t at; (at = bytes.find("\r\n", begin)) != std::string::npos; begin = at + 2)
      lines.push_back(bytes.substr(begin, at - begin));
    // A file must end in CR LF, so no bytes may follow the last split.
    EXPECT_EQ(begin, bytes.size()) << "text after the last CR LF";
    return lines;
  }
  static bool HasLine(const std::string& bytes, const std::string& line) {
    for (const std::string& l : Lines(bytes))
      if (l == line) return true;
    return false;
  }

  // TZ is UTC for every test, so the written times are the stored UTC seconds.
  ScopedEnv m_tz{"TZ", "UTC"};
  TempDir m_dir;
};

TEST_F(TqvTest, GoldenFileByteForByte) { EXPECT_EQ(Written(Logger()), kGolden); }

TEST_F(TqvTest, InstrumentTypeByTypeCodeAndHardware) {
  struct Case {
    uint8_t type;
    float hardware;
    const char* text;
  };
  // Type 0 is named MKII at hardware 3.0; type 50 at 2.0 also writes Q&ZR Mini; type 60 is IXA
  // Cond.
  const Case cases[] = {
      {0, 2.0f, "Q&ZR Mini"}, {0, 3.0f, "Q&ZR Mini MKII"}, {50, 2.0f, "Q&ZR Mini"}, {60, 3.0f, "IXA Cond"}};
  for (const Case& c : cases) {
    LoggerSettings s = Logger();
    s.HW_ID = c.type;
    s.HW_Version = c.hardware;
    EXPECT_TRUE(HasLine(Written(s), std::string("  Instrument type         =") + c.text)) << c.text;
  }
}

TEST_F(TqvTest, SettingsLines) {
  struct Case {
    const char* what;
    void (*change)(LoggerSettings&);
    std::string line;
  };
  // A settings line is two blanks, the key padded to 24, the equals sign, the value left-aligned
  // in 10 and the unit in 6: 2 + 24 + 1 + 10 + 6 = 43, as the Reference line counts. A longer key
  // pushes the value right and is not cut.
  const Case cases[] = {
      {"serial right-aligned", [](LoggerSettings&) {}, "  Serial number           =.. 7-    123 2.."},
      {"key longer than 24 not cut",
       [](LoggerSettings& s) { SetText(s.Channels[1].Name, sizeof s.Channels[1].Name, "x"); s.Channels[1].SetNumParam(1);
         SetText(s.Channels[1].Params[0].Name, 64, "A parameter name of 30 chars!!"); s.Channels[1].Params[0].Value = 1.0f;
         SetText(s.Channels[1].Params[0].Unit, 8, "u"); },
       "  A parameter name of 30 chars!!=1.00      u     "},
      {"offset as reference, 43 characters", [](LoggerSettings&) {}, "  Reference               =0.50      m     "},
      {"altitude without decimals", [](LoggerSettings&) {}, "  Altitude                =1000      m     "},
      {"rain constant, six decimals, no unit",
       [](LoggerSettings& s) { SetText(s.Channels[0].Params[1].Name, 64, "Rain Cal. Constant"); s.Channels[0].Params[1].Value = 0.2f; },
       "  Rainfall Cal Constant   =0.200000  "},
      {"other parameter", [](LoggerSettings& s) { SetText(s.Channels[0].Params[1].Name, 64, "Temp. Coefficient");
         // Other parameters keep two decimals, so -0.125 is written as -0.12.
         s.Channels[0].Params[1].Value = -0.125f; SetText(s.Channels[0].Params[1].Unit, 8, "%/C"); },
       "  Temp. Coefficient       =-0.12     %/C   "},
      {"unit cut at 6", [](LoggerSettings& s) { SetText(s.Channels[0].Params[0].Unit, 8, "abcdefg"); },
       "  Reference               =0.50      abcdef"},
      {"start time day first", [](LoggerSettings& s) { s.StartTime = 1797244215; }, "  Start Time              =14/12/2026 10:30:15"},
      {"pause rate", [](LoggerSettings& s) { s.SampleRate = 0xFFFFFFFFu; }, "  Sample Rate             =-1"},
  };
  for (const Case& c : cases) {
    LoggerSettings s = Logger();
    c.change(s);
    EXPECT_TRUE(HasLine(Written(s), c.line)) << c.what;
  }
  // The Offset parameter is written as Reference and Rain Cal. Constant as Rainfall Cal Constant,
  // which has six decimals, no unit and 37 characters. The plain logger writes no Density line.
  const std::string plain = Written(Logger());
  EXPECT_EQ(plain.find("Density"), std::string::npos);
  EXPECT_EQ(std::string("  Reference               =0.50      m     ").size(), 43u);
  EXPECT_EQ(std::string("  Rainfall Cal Constant   =0.200000  ").size(), 37u);
}

TEST_F(TqvTest, DataLines) {
  struct Case {
    const char* what;
    Sample sample;
    std::string line;
  };
  // A data line is the date and time with one digit of tenths, cut and not rounded, then each
  // value right-aligned in a 12-character field with its own decimal places; a longer value only
  // widens its field.
  const Case cases[] = {
      {"tenths never rounded", {1797244215, 950, {12.3456f, 10.12f}, {3, 2}}, "2026/12/14 10:30:15.9      12.346       10.12"},
      {"a wide value widens its field", {1797244215, 0, {123456789012.0f, 1.0f}, {1, 0}},
       "2026/12/14 10:30:15.0123456790528.0           1"},
      {"no channels", {1797244215, 100, {}, {}}, "2026/12/14 10:30:15.1"},
      {"milliseconds carry into the seconds", {1797244215, 1950, {1.0f}, {1}}, "2026/12/14 10:30:16.9         1.0"},
  };
  // 1950 ms adds one second, so 10:30:15 becomes 10:30:16 with .9.
  for (const Case& c : cases) {
    tqv_file_handler w;
    const std::string path = m_dir.File("d.ixa");
    ASSERT_EQ(0, w.CreateTqvFile(path.c_str()));
    ASSERT_EQ(0, w.WriteTqvFileHeader());
    const Sample& s = c.sample;
    ASSERT_EQ(0, w.WriteTqvData(s.ts, s.ms, static_cast<unsigned>(s.values.size()), s.values.data(), s.dp.data()));
    ASSERT_EQ(0, w.WriteEOD());
    const std::vector<std::string> lines = Lines(ReadFileBytes(path));
    // Nine header lines, the data line and the end line make 11.
    ASSERT_EQ(lines.size(), 11u) << c.what;
    EXPECT_EQ(lines[9], c.line) << c.what;
  }
}

TEST_F(TqvTest, LogWithoutSamplesEndsAfterTheCount) {
  // With no samples, the file closes with [Data], the count 0 and the end line.
  const std::vector<std::string> lines = Lines(Written(Logger(), {}));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "[Data]");
  EXPECT_EQ(lines[lines.size() - 2], "    0");
  EXPECT_EQ(lines.back(), kEnd);
}

TEST_F(TqvTest, WriterResults) {
  ASSERT_TRUE(WriteFileBytes(m_dir.File("plain"), "x"));
  tqv_file_handler w;
  // Creating in a missing folder or under a plain file fails with -430; a null path gives -430
  // here too, not the -10 the reader gives.
  EXPECT_EQ(-430, w.CreateTqvFile(m_dir.File("missing/a.ixa").c_str()));
  EXPECT_EQ(-430, w.CreateTqvFile(m_dir.File("plain/a.ixa").c_str()));
  EXPECT_EQ(-430, w.CreateTqvFile(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(w.IsOpen());
  // Each write on a handler that is not open gives -410.
  EXPECT_EQ(-410, w.WriteTqvFileHeader());
  EXPECT_EQ(-410, w.WriteNumData(1));
  EXPECT_EQ(-410, w.WriteEOD());
  // The wide form and a second end line from a second WriteEOD.
  const std::string path = m_dir.File("twice.ixa");
  ASSERT_EQ(0, w.CreateTqvFile(wxString::FromUTF8(path.c_str())));
  ASSERT_EQ(0, w.WriteTqvFileHeader());
  ASSERT_EQ(0, w.WriteEOD());
  // WriteEOD may run twice, adding an end line each time.
  ASSERT_EQ(0, w.WriteEOD());
  const std::vector<std::string> lines = Lines(ReadFileBytes(path));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[9], kEnd);
  EXPECT_EQ(lines[10], kEnd);
  w.CloseTqvFile();
  // After CloseTqvFile, writes fail again.
  EXPECT_EQ(-410, w.WriteEOD());
}

TEST_F(TqvTest, FailedWriteLeavesNoNewFileAndTheAppendedFileAsItWas) {
  const std::string old = m_dir.File("old.ixa");
  ASSERT_EQ(0, Write(old, Logger(), Logger(), kSamples));
  const std::string before = ReadFileBytes(old);
  // The whole-file write makes the limit an error itself, so even a process
  // that keeps the signal's default action is not ended in the middle of it.
  for (const FileSizeSignal signal :
       {FileSizeSignal::Ignored, FileSizeSignal::Default, FileSizeSignal::ProgramStart}) {
    SCOPED_TRACE(FileSizeSignalName(signal));
    const std::string fresh = m_dir.File("new.ixa");
    // A 512-byte limit stops the new file; the failure reaches WriteEOD, and no file is left under
    // the name.
    EXPECT_TRUE(WithFileSizeLimit(512, [&] { return Write(fresh, Logger(), Logger(), kSamples) == -410; }, signal));
    EXPECT_NE(0, access(fresh.c_str(), F_OK));

    // With the limit at the file's present size, appending a line fails and the file keeps its
    // earlier bytes.
    EXPECT_TRUE(WithFileSizeLimit(
        static_cast<long>(before.size()),
        [&] {
          tqv_file_handler a;
          // FileSeekNumData sets the count to 4, and FileSeekEndData places writing after the last
          // sample.
          if (a.OpenTqvFile(old.c_str()) != 0 || a.FileSeekNumData(4) != 0 || a.FileSeekEndData() != 0) return false;
          const float v[2] = {1.0f, 2.0f};
          const uint8_t dp[2] = {3, 2};
          a.WriteTqvData(kStart + 30, 0, 2, v, dp);
          return a.WriteEOD() == -410;
        },
        signal));
    EXPECT_EQ(ReadFileBytes(old), before);
  }
}

TEST_F(TqvTest, FieldsAndLoopsStopAtWhatTheRecordHolds) {
  LoggerSettings s = Logger();
  // The texts fill their fields without a NUL, and the counts claim more channels and parameters
  // than the vectors hold.
  std::memset(s.Location, 'L', sizeof s.Location);   // no NUL
  std::memset(s.ProjectID, 'P', sizeof s.ProjectID);  // no NUL
  std::memset(s.Channels[0].Name, 'N', sizeof s.Channels[0].Name);
  std::memset(s.Channels[0].Params[1].Name, 'A', sizeof s.Channels[0].Params[1].Name);
  s.Channels[0].NumParam = 9;  // three held
  s.NumChannel = 5;            // two held
  s.Channels[1].Dp = 255;
  const std::string bytes = Written(s, {{kStart, 0, {3e38f, 1.0f}, {255, 2}}});
  // Fixed fields print no more than their size: 32 for texts, 64 for a parameter name.
  EXPECT_TRUE(HasLine(bytes, "  Location                =" + std::string(32, 'L')));
  EXPECT_TRUE(HasLine(bytes, "  Instrument number       =" + std::string(32, 'P')));
  EXPECT_TRUE(HasLine(bytes, "  Identification          =" + std::string(32, 'N')));
  EXPECT_TRUE(HasLine(bytes, "  " + std::string(64, 'A') + "=1000.00   m     "));
  // The serial line shows the claimed 5 channels, while sections are written only for the two
  // held.
  EXPECT_TRUE(HasLine(bytes, "  Serial number           =.. 7-    123 5.."));
  EXPECT_EQ(bytes.find("[Channel 3]"), std::string::npos);
  EXPECT_NE(bytes.find("[Channel 2]"), std::string::npos);
  // 3e38 with 255 places: the field widens, nothing is cut.
  const std::vector<std::string> lines = Lines(bytes);
  const std::string& data = lines[lines.size() - 2];
  // 3e38 printed with 255 places gives 39 integer digits, the point and 255 decimals after the
  // 21-character time; the second value keeps its 12-character field.
  EXPECT_EQ(data.size(), 21u + 39u + 1u + 255u + 12u);
  EXPECT_EQ(data.substr(data.size() - 12), "        1.00");
}

TEST_F(TqvTest, NoFileIsWrittenThatTheReaderWouldRefuse) {
  const std::string path = m_dir.File("cap.ixa");
  ASSERT_EQ(0, Write(path, Logger(), Logger(), kSamples));
  const std::string before = ReadFileBytes(path);
  // One more data line of two fields and its CR LF; the count keeps its
  // width.
  const size_t grown = before.size() + 47;
  auto append = [&](size_t cap) {
    tqv_file_handler a;
    a.SetMaxFileBytes(cap);
    if (a.OpenTqvFile(path.c_str()) != 0 || a.FileSeekNumData(4) != 0 || a.FileSeekEndData() != 0) return 1;
    const float v[2] = {1.0f, 2.0f};
    const uint8_t dp[2] = {3, 2};
    a.WriteTqvData(kStart + 30, 0, 2, v, dp);
    return a.WriteEOD();
  };
  auto samplesRead = [&](size_t cap) {
    tqv_file_handler r;
    r.SetMaxFileBytes(cap);
    LoggerSettings s;
    if (r.OpenTqvFile(path.c_str()) != 0 || r.ReadTqvSettings(&s) != 0) return -1;
    LoggerData set(&s);
    r.GetLoggerData(&set);
    return static_cast<int>(set.GetNumData());
  };
  // One byte under the cap, the append is refused and the file is unchanged, and a reader with
  // that cap still reads the 3 samples.
  EXPECT_EQ(-410, append(grown - 1));
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(samplesRead(grown - 1), 3);
  // At exactly the grown size, both the append and the reader accept the file.
  EXPECT_EQ(0, append(grown));
  EXPECT_EQ(ReadFileBytes(path).size(), grown);
  EXPECT_EQ(samplesRead(grown), 4);

  // A new file past the cap is refused and leaves no file behind.
  const std::string fresh = m_dir.File("fresh.ixa");
  tqv_file_handler w;
  // The cap is one byte below the complete file; WriteEOD reports -410, and no file remains.
  w.SetMaxFileBytes(before.size() - 1);
  ASSERT_EQ(0, w.CreateTqvFile(fresh.c_str()));
  ASSERT_EQ(0, w.WriteTqvFileHeader());
  LoggerSettings s = Logger();
  w.WriteTqvSettings(&s, false);
  w.WriteTqvSettings(&s, true);
  w.WriteNumData(static_cast<unsigned>(kSamples.size()));
  for (const Sample& x : kSamples) w.WriteTqvData(x.ts, x.ms, 2, x.values.data(), x.dp.data());
  EXPECT_EQ(-410, w.WriteEOD());
  EXPECT_NE(0, access(fresh.c_str(), F_OK));
}

// --- Reading ---------------------------------------------------------------

void ExpectLikeLogger(const LoggerSettings& r) {
  // A file written from Logger() reads back hardware 1.0 for the Mini rather than the 2.0 written,
  // and its count line as NumLogs.
  EXPECT_EQ(r.HW_ID, 0);
  EXPECT_EQ(r.HW_Version, 1.0f);
  EXPECT_EQ(r.SerialNum, 123);
  EXPECT_EQ(r.NumChannel, 2);
  EXPECT_STREQ(r.ProjectID, "P-1");
  EXPECT_STREQ(r.Location, "Site A");
  EXPECT_EQ(r.SampleRate, 6000u);
  EXPECT_EQ(r.SampleMode, 0);
  EXPECT_EQ(r.StartTime, kStart);
  EXPECT_EQ(r.StopTime, kStart + 3600);
  EXPECT_EQ(r.NumLogs, 3u);
  ASSERT_EQ(r.Channels.size(), 2u);
  EXPECT_STREQ(r.Channels[0].Name, "Level");
  EXPECT_STREQ(r.Channels[0].Unit, "m");
  // Channel 1 gets one row per written parameter line, Reference and Altitude.
  ASSERT_EQ(r.Channels[0].Params.size(), 2u);
  EXPECT_STREQ(r.Channels[0].Params[0].Name, "Reference");
  EXPECT_EQ(r.Channels[0].Params[0].Value, 0.5f);
  EXPECT_STREQ(r.Channels[0].Params[0].Unit, "m");
  EXPECT_STREQ(r.Channels[0].Params[1].Name, "Altitude");
  EXPECT_EQ(r.Channels[0].Params[1].Value, 1000.0f);
  EXPECT_STREQ(r.Channels[1].Name, "Temperature");
  EXPECT_STREQ(r.Channels[1].Unit, "\xB0" "C");
  EXPECT_TRUE(r.Channels[1].Params.empty());
}

void ExpectSamples(const LoggerData& set) {
  ASSERT_EQ(set.GetNumData(), 3u);
  // The tenths digit returns as hundreds of milliseconds: 950 was written as .9 and reads as 900.
  const uint32_t ms[] = {0, 900, 500};
  for (unsigned i = 0; i < 3; ++i) {
    const LoggerLog* log = set.GetData(i);
    EXPECT_EQ(log->TimeStamp, kSamples[i].ts) << i;
    EXPECT_EQ(log->ms, ms[i]) << i;
    ASSERT_EQ(log->NumChannel, 2);
    // Decimal places come from the digits after the point in each field: 12.346 gives 3, and 10.12
    // gives 2.
    EXPECT_EQ(log->Dp[0], 3);
    EXPECT_EQ(log->Dp[1], 2);
  }
  EXPECT_FLOAT_EQ(set.GetData(0)->Value[0], 12.346f);
  EXPECT_FLOAT_EQ(set.GetData(0)->Value[1], 10.12f);
  EXPECT_FLOAT_EQ(set.GetData(1)->Value[1], -1.5f);
  EXPECT_FLOAT_EQ(set.GetData(2)->Value[0], 0.001f);
}

TEST_F(TqvTest, RoundTripOfATwoChannelLogger) {
  const std::string path = m_dir.File("rt.ixa");
  ASSERT_EQ(0, Write(path, Logger(), Logger(), kSamples));
  tqv_file_handler r;
  ASSERT_EQ(0, r.OpenTqvFile(path.c_str()));
  LoggerSettings s;
  // Starting from SetSettingsCh(0), the read must build both channels itself.
  s.SetSettingsCh(0);
  ASSERT_EQ(0, r.ReadTqvSettings(&s));
  ExpectLikeLogger(s);
  LoggerData set(&s);
  r.GetLoggerData(&set);
  ExpectSamples(set);
}

TEST_F(TqvTest, LineBreaksInTextsAreWrittenAsBlanks) {
  LoggerSettings s = Logger();
  // These texts carry line breaks and section-like text that must not become lines the reader
  // would take as structure.
  SetText(s.Location, sizeof s.Location, "Site\r\n[Data]\r\n    7\r\nEND");
  SetText(s.ProjectID, sizeof s.ProjectID, "P\n[Instrument info]");
  SetText(s.Channels[0].Name, sizeof s.Channels[0].Name, "Level\r[Data]");
  SetText(s.Channels[0].Params[1].Name, sizeof s.Channels[0].Params[1].Name, "Altitude\n[Data]");
  SetText(s.Channels[1].Unit, sizeof s.Channels[1].Unit, "\r\n0\r\n");
  const std::string path = m_dir.File("breaks.ixa");
  ASSERT_EQ(0, Write(path, s, s, kSamples));
  const std::string bytes = ReadFileBytes(path);
  const size_t lines = Lines(bytes).size();
  // CR and LF appear only as line ends, because every break inside a text was written as one blank
  // per character.
  EXPECT_EQ(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\r')), lines);
  EXPECT_EQ(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')), lines);
  // Each CR LF inside Location became two blanks.
  EXPECT_TRUE(HasLine(bytes, "  Location                =Site  [Data]      7  END"));

  tqv_file_handler r;
  ASSERT_EQ(0, r.OpenTqvFile(path.c_str()));
  LoggerSettings back;
  ASSERT_EQ(0, r.ReadTqvSettings(&back));
  EXPECT_STREQ(back.Location, "Site  [Data]      7  END");
  EXPECT_STREQ(back.ProjectID, "P [Instrument info]");
  ASSERT_EQ(back.Channels.size(), 2u);
  EXPECT_STREQ(back.Channels[0].Name, "Level [Data]");
  ASSERT_EQ(back.Channels[0].Params.size(), 2u);
  EXPECT_STREQ(back.Channels[0].Params[1].Name, "Altitude [Data]");
  // The unit, written as blanks around 0, reads back trimmed.
  EXPECT_STREQ(back.Channels[1].Unit, "0");
  EXPECT_EQ(back.NumLogs, 3u);
  LoggerData set(&back);
  r.GetLoggerData(&set);
  ExpectSamples(set);
}

TEST_F(TqvTest, InstrumentTypeReadsBack) {
  struct Case {
    uint8_t type;
    float hardware;
    uint8_t typeBack;
    float hardwareBack;
  };
  // Only the MKII keeps its hardware 3.0; the Mini and IXA Cond read back 1.0, and type 60
  // survives.
  const Case cases[] = {{0, 2.0f, 0, 1.0f}, {0, 3.0f, 0, 3.0f}, {60, 3.0f, 60, 1.0f}};
  for (const Case& c : cases) {
    LoggerSettings w = Logger();
    w.HW_ID = c.type;
    w.HW_Version = c.hardware;
    const std::string path = m_dir.File("t.ixa");
    ASSERT_EQ(0, Write(path, w, w, kSamples));
    tqv_file_handler r;
    ASSERT_EQ(0, r.OpenTqvFile(path.c_str()));
    LoggerSettings s;
    ASSERT_EQ(0, r.ReadTqvSettings(&s));
    EXPECT_EQ(s.HW_ID, c.typeBack);
    EXPECT_EQ(s.HW_Version, c.hardwareBack);
  }
}

TEST_F(TqvTest, EveryLineEndReadsTheSame) {
  const std::string crlf = Written(Logger());
  std::string lf, cr;
  // The LF-only and CR-only copies are built by replacing each CR LF pair.
  for (size_t i = 0; i < crlf.size(); ++i) {
    if (crlf.compare(i, 2, "\r\n") == 0) {
      lf += '\n';
      cr += '\r';
      ++i;
    } else {
      lf += crlf[i];
      cr += crlf[i];
    }
  }
  for (const std::string* bytes : {&crlf, static_cast<const std::string*>(&lf), static_cast<const std::string*>(&cr)}) {
    const std::string path = m_dir.File("ends.ixa");
    ASSERT_TRUE(WriteFileBytes(path, *bytes));
    tqv_file_handler r;
    ASSERT_EQ(0, r.OpenTqvFile(wxString::FromUTF8(path.c_str())));
    LoggerSettings s;
    ASSERT_EQ(0, r.ReadTqvSettings(&s));
    ExpectLikeLogger(s);
    LoggerData set(&s);
    r.GetLoggerData(&set);
    ExpectSamples(set);
  }
}

// A file of the given data lines after a one-channel header.
std::string DataFile(const std::vector<std::string>& data) {
  std::string text = "[Instrument info]\r\n  Channel =1\r\n[Data]\r\n    9\r\n";
  for (const std::string& l : data) text += l + "\r\n";
  return text;
}

TEST_F(TqvTest, ReadTqvDataFormsAndTheirEnd) {
  const std::string line = "2012/07/20 10:30:15.9      12.346       10.12";
  const std::string path = m_dir.File("d.ixa");
  // The fourth line carries eight blank 12-character fields after its two values, ten in all.
  ASSERT_TRUE(WriteFileBytes(path, DataFile({line, line, line, line + std::string(8 * 12, ' '), line})));
  tqv_file_handler r;
  ASSERT_EQ(0, r.OpenTqvFile(path.c_str()));
  LoggerSettings s;
  ASSERT_EQ(0, r.ReadTqvSettings(&s));

  long ts = 0;
  uint32_t ms = 0, n = 0;
  float values[tqv_file_handler::kMaxFields] = {};
  // Each read returns 1 for a sample; the count form fills the values and n.
  ASSERT_EQ(1, r.ReadTqvData(ts, ms, n, values));
  EXPECT_EQ(ts, 1342780215);
  EXPECT_EQ(ms, 900u);
  ASSERT_EQ(n, 2u);
  EXPECT_FLOAT_EQ(values[0], 12.346f);
  EXPECT_FLOAT_EQ(values[1], 10.12f);

  std::vector<float> v;
  // The vector form sizes the vector to the fields on the line.
  ASSERT_EQ(1, r.ReadTqvData(ts, ms, v));
  EXPECT_EQ(v.size(), 2u);

  wxString strings[tqv_file_handler::kMaxFields];
  strings[2] = "kept";
  // The string form sets only as many entries as the line has fields, so index 2 keeps its text.
  ASSERT_EQ(1, r.ReadTqvData(ts, ms, strings));
  EXPECT_EQ(strings[0], "12.346");
  EXPECT_EQ(strings[1], "10.12");
  EXPECT_EQ(strings[2], "kept");
  // Ten fields end the reading as the end line does.
  EXPECT_EQ(0, r.ReadTqvData(ts, ms, n, values));

  const std::string shortLine = m_dir.File("short.ixa");
  ASSERT_TRUE(WriteFileBytes(shortLine, DataFile({"2012/07/20 10:30:15.", line})));
  ASSERT_EQ(0, r.OpenTqvFile(shortLine.c_str()));
  ASSERT_EQ(0, r.ReadTqvSettings(&s));
  // A line cut right after the point ends the reading at once, before the full line that follows.
  EXPECT_EQ(0, r.ReadTqvData(ts, ms, n, values));
}

TEST(TqvParseLine, SplitsSectionKeyAndValue) {
  struct Case {
    std::string line, section, key, value;
  };
  // The value is everything after the first equals sign, so a second one stays in it. Key and
  // value are trimmed, a line without an equals sign is all value, and a bracketed line is a
  // section.
  const Case cases[] = {
      {"  Instrument state        =STOPPED      =2", "", "Instrument state", "STOPPED      =2"},
      {"[Data]", "Data", "", ""},
      {"  [CHANNEL 1 from data header]  ", "CHANNEL 1 from data header", "", ""},
      {"2012/07/20 10:30:15.9      12.346", "", "", "2012/07/20 10:30:15.9      12.346"},
      {"    3", "", "", "3"},
      {"  Rainfall Cal Constant   =0.200000  ", "", "Rainfall Cal Constant", "0.200000"},
      {"ab[cd]", "cd]", "", ""},  // from after "[", as many as the "]" position less one
      {"x[", "", "", "x["},
      {"]a[bc", "bc", "", ""},
      {"", "", "", ""},
      {" = ", "", "", ""},
  };
  // Each call overwrites all three outputs, even those the line leaves empty.
  for (const Case& c : cases) {
    std::string s = "old", k = "old", v = "old";
    // For ]a[bc the rule given above yields bc, the rest of the line.
    tqv_file_handler::ParseLine(c.line, s, k, v);
    EXPECT_EQ(s, c.section) << c.line;
    EXPECT_EQ(k, c.key) << c.line;
    EXPECT_EQ(v, c.value) << c.line;
  }
  tqv_file_handler h;
  wxString s, k, v;
  // The wide-string form keeps 8-bit characters: the degree byte stays in both key and value.
  h.ParseLine(wxString::From8BitData("  Unit \xB0=\xB0" "C"), s, k, v);
  EXPECT_EQ(std::string(k.To8BitData().data()), "Unit \xB0");
  EXPECT_EQ(std::string(v.To8BitData().data()), "\xB0" "C");
}

// A header block of `channels` channels and the given data-header lines.
std::string SettingsFile(int channels, const std::string& header, const std::string& count = "    1") {
  // The count line defaults to 1, but no data lines follow it.
  return "[Instrument info]\r\n  Channel                 =" + std::to_string(channels) +
         "\r\n[Instrument info from data header]\r\n" + header + "[Data]\r\n" + count + "\r\n" + kEnd + "\r\n";
}

class TqvReaderTest : public TqvTest {
 protected:
  // Read uses the fixture's own reader, so later calls on m_reader continue in the same file.
  int Read(const std::string& text, LoggerSettings* s) {
    const std::string path = m_dir.File("r.ixa");
    EXPECT_TRUE(WriteFileBytes(path, text));
    EXPECT_EQ(0, m_reader.OpenTqvFile(path.c_str()));
    return m_reader.ReadTqvSettings(s);
  }
  tqv_file_handler m_reader;
};

TEST_F(TqvReaderTest, ParameterRows) {
  std::string section = "[CHANNEL 1 from data header]\r\n  Rainfall Cal Constant   =0.200000  \r\n  " +
                        std::string(70, 'K') + "=1.5       abcdefgh\r\n  Temp\xB0" "C=2\r\n";
  // Eleven rows follow the first three, fourteen in all, but the channel holds ten, so P6 is the
  // last row kept.
  for (int i = 0; i < 11; ++i) section += "  P" + std::to_string(i) + "=1\r\n";
  LoggerSettings s;
  ASSERT_EQ(0, Read(SettingsFile(2, section), &s));
  const std::vector<ChParam>& p = s.Channels[0].Params;
  ASSERT_EQ(p.size(), 10u);
  EXPECT_STREQ(p[0].Name, "Rainfall Cal Constant");
  EXPECT_FLOAT_EQ(p[0].Value, 0.2f);
  EXPECT_STREQ(p[0].Unit, "");
  // Names are cut to 63 characters and units to 6.
  EXPECT_EQ(std::string(p[1].Name), std::string(63, 'K'));
  EXPECT_FLOAT_EQ(p[1].Value, 1.5f);
  EXPECT_STREQ(p[1].Unit, "abcdef");
  // The degree byte in a key becomes an underscore.
  EXPECT_STREQ(p[2].Name, "Temp_C");
  EXPECT_STREQ(p[9].Name, "P6");
}

TEST_F(TqvReaderTest, ChannelSectionNumber) {
  const std::string twelve = "[CHANNEL 12 from data header]\r\n  Identification          =Twelfth\r\n"
                             "  Unit                    =mm\r\n  Gain=2.5\r\n";
  LoggerSettings two;
  // A section numbered past the channel count is skipped.
  ASSERT_EQ(0, Read(SettingsFile(2, twelve), &two));
  EXPECT_STREQ(two.Channels[0].Name, "");
  EXPECT_TRUE(two.Channels[0].Params.empty());
  LoggerSettings many;
  ASSERT_EQ(0, Read(SettingsFile(12, twelve), &many));
  ASSERT_EQ(many.Channels.size(), 12u);
  EXPECT_STREQ(many.Channels[11].Name, "Twelfth");
  EXPECT_STREQ(many.Channels[11].Unit, "mm");
  // Identification and Unit fill the channel's own fields; only Gain becomes a parameter row.
  ASSERT_EQ(many.Channels[11].Params.size(), 1u);
  EXPECT_STREQ(many.Channels[0].Name, "");
  LoggerSettings none;
  // A section without a number is skipped.
  ASSERT_EQ(0, Read(SettingsFile(2, "[CHANNEL from data header]\r\n  Identification =Nobody\r\n"), &none));
  EXPECT_STREQ(none.Channels[0].Name, "");
}

TEST_F(TqvReaderTest, SerialNumbersReadBackAsWritten) {
  // Eight digits widen the serial's field, three the count's.
  for (int32_t serial : {0, 123, 9999999, 10000000, 16777215}) {
    for (int channels : {1, 10, 100, 255}) {
      LoggerSettings w = Logger();
      w.SetSettingsCh(channels);
      w.SerialNum = serial;
      const std::string path = m_dir.File("s.ixa");
      ASSERT_EQ(0, Write(path, w, w, {}));
      tqv_file_handler r;
      ASSERT_EQ(0, r.OpenTqvFile(path.c_str()));
      LoggerSettings s;
      ASSERT_EQ(0, r.ReadTqvSettings(&s));
      EXPECT_EQ(s.SerialNum, serial) << channels << " channels";
      EXPECT_EQ(s.NumChannel, channels);
    }
  }
}

TEST_F(TqvReaderTest, OtherSerialFieldsTakeTheSevenCharactersAfterTheDash) {
  struct Case {
    std::string lines;
    int32_t serial;
  };
  const Case cases[] = {
      {"  Serial number =1234567\r\n", 42},  // no "-": unchanged
      {"  Serial number =x-7654321\r\n", 7654321},
      {"  Serial number =..  7-10000000 2..\r\n", 1000000},  // no "Channel" line
      {"  Channel =100\r\n  Serial number =..  7-10000000100..\r\n", 10000000},
      {"  Serial number =..  7-10000000 2..\r\n  Channel =3\r\n", 1000000},
      {"  Serial number =..  7-12345678901 2..\r\n  Channel =2\r\n", 1234567},
      {"  Serial number =..  7-99999999999999999999 2..\r\n  Channel =2\r\n", 9999999},
      {"  Serial number =..  7-  12ab34 2..\r\n  Channel =2\r\n", 12},
      {"  Serial number =..  7-\r\n", 0},
  };
  // Without a dash the serial is left as it was. Otherwise the seven characters after the dash are
  // read as a number that stops at the first non-digit. A Channel line read earlier lets the
  // serial run longer, ending where that count's digits begin, as 10000000 before 100 shows.
  for (const Case& c : cases) {
    LoggerSettings s;
    s.SerialNum = 42;
    ASSERT_EQ(0, Read("[Instrument info]\r\n" + c.lines + "[Data]\r\n 0\r\n", &s));
    EXPECT_EQ(s.SerialNum, c.serial) << c.lines;
  }
}

TEST_F(TqvReaderTest, DamagedFilesGiveCodes) {
  LoggerSettings s;
  // A file without [Data] gives -400, yet the Location read before that point stays in the record.
  EXPECT_EQ(-400, Read("Data file for DataLogger.\r\n[Instrument info from data header]\r\n  Location =Here\r\n", &s));
  EXPECT_STREQ(s.Location, "Here");
  // [Data] without a count line also gives -400.
  EXPECT_EQ(-400, Read("[Data]\r\n", &s));
  EXPECT_EQ(-10, m_reader.ReadTqvSettings(nullptr));
  // A count of 4294967295 and a channel count the 8-bit field cannot hold.
  LoggerSettings big;
  // A channel count of 300 does not fit the 8-bit field, so NumChannel is 2 afterwards, while the
  // count 4294967295 is stored as read.
  ASSERT_EQ(0, Read("[Instrument info]\r\n  Channel =300\r\n[Data]\r\n4294967295\r\n", &big));
  EXPECT_EQ(big.NumLogs, 4294967295u);
  EXPECT_EQ(big.NumChannel, 2);
  LoggerData set(&big);
  m_reader.GetLoggerData(&set);
  // No data lines follow, so the huge count yields no samples.
  EXPECT_EQ(set.GetNumData(), 0u);

  tqv_file_handler closed;
  // An unopened reader gives -420 for reading and for seeking.
  EXPECT_EQ(-420, closed.ReadTqvSettings(&s));
  EXPECT_EQ(-420, closed.FileSeekNumData(1));
  EXPECT_EQ(-420, closed.FileSeekEndData());
  // Null and empty paths give -10; a missing file, a folder and a file one byte over kMaxFileBytes
  // give -400 and leave the reader closed.
  EXPECT_EQ(-10, closed.OpenTqvFile(static_cast<const char*>(nullptr)));
  EXPECT_EQ(-10, closed.OpenTqvFile(wxString()));
  EXPECT_EQ(-400, closed.OpenTqvFile(m_dir.File("missing.ixa").c_str()));
  EXPECT_EQ(-400, closed.OpenTqvFile(m_dir.Path().c_str()));
  const std::string huge = m_dir.File("huge.ixa");
  ASSERT_TRUE(WriteFileBytes(huge, ""));
  ASSERT_EQ(0, truncate(huge.c_str(), static_cast<off_t>(tqv_file_handler::kMaxFileBytes) + 1));
  EXPECT_EQ(-400, closed.OpenTqvFile(huge.c_str()));
  EXPECT_FALSE(closed.IsOpen());
}

TEST_F(TqvReaderTest, TwelveChannelsReadNoFurtherThanNineFields) {
  std::string line = "2012/07/20 10:30:15.5";
  // Nine values of three decimals each, for a logger of twelve channels.
  for (int i = 0; i < 9; ++i) line += "       " + std::to_string(i) + ".250";
  LoggerSettings s;
  ASSERT_EQ(0, Read("[Instrument info]\r\n  Channel =12\r\n[Data]\r\n    1\r\n" + line + "\r\n", &s));
  LoggerData set(&s);
  m_reader.GetLoggerData(&set);
  ASSERT_EQ(set.GetNumData(), 1u);
  const LoggerLog* log = set.GetData(0);
  ASSERT_EQ(log->NumChannel, 12);
  for (int c = 0; c < 9; ++c) {
    EXPECT_FLOAT_EQ(log->Value[c], c + 0.25f) << c;
    EXPECT_EQ(log->Dp[c], 3) << c;
  }
  // Channels past the ninth field read 0 with the default 3 places.
  for (int c = 9; c < 12; ++c) {
    EXPECT_EQ(log->Value[c], 0.0f) << c;
    EXPECT_EQ(log->Dp[c], 3) << c;
  }
  LoggerData empty;
  // A set filled after the data is used up stays empty, and a null set is accepted.
  m_reader.GetLoggerData(&empty);
  m_reader.GetLoggerData(nullptr);
  EXPECT_EQ(empty.GetNumData(), 0u);
}

TEST_F(TqvReaderTest, AShortLineRepeatsTheEarlierTextOfItsMissingChannels) {
  auto line = [](std::initializer_list<const char*> fields) {
    std::string l = "2012/07/20 10:30:15.0";
    // Each field is right-aligned in 12 columns after the 21-character time.
    for (const char* f : fields) l += std::string(12 - std::strlen(f), ' ') + f;
    return l + "\r\n";
  };
  const std::string data = line({"1.5"}) + line({"2.25", "3.125", "4.0"}) + line({"5.5"}) + line({"6", "7.75"});
  struct Expected {
    float value;
    uint8_t dp;
  };
  // Before any line has a field for it a channel reads 0 with 3 places; a
  // field without "." keeps 3 places.
  const Expected expected[4][3] = {
      {{1.5f, 1}, {0.0f, 3}, {0.0f, 3}},
      {{2.25f, 2}, {3.125f, 3}, {4.0f, 1}},
      {{5.5f, 1}, {3.125f, 3}, {4.0f, 1}},
      {{6.0f, 3}, {7.75f, 2}, {4.0f, 1}},
  };
  LoggerSettings s;
  ASSERT_EQ(0, Read("[Instrument info]\r\n  Channel =3\r\n[Data]\r\n    4\r\n" + data + kEnd + "\r\n", &s));
  LoggerData set(&s);
  m_reader.GetLoggerData(&set);
  ASSERT_EQ(set.GetNumData(), 4u);
  for (unsigned i = 0; i < 4; ++i) {
    const LoggerLog* log = set.GetData(i);
    ASSERT_EQ(log->NumChannel, 3);
    for (int c = 0; c < 3; ++c) {
      EXPECT_FLOAT_EQ(log->Value[c], expected[i][c].value) << "sample " << i << " channel " << c;
      EXPECT_EQ(log->Dp[c], expected[i][c].dp) << "sample " << i << " channel " << c;
    }
  }
}

// --- Append ----------------------------------------------------------------

TEST_F(TqvTest, AppendKeepsEveryUntouchedLine) {
  struct Case {
    const char* what;
    std::string (*damage)(const std::string&);
  };
  // The append must cope with a file whose end line is missing or is followed by blank lines.
  const Case cases[] = {
      {"complete file", [](const std::string& b) { return b; }},
      {"cut before its end line", [](const std::string& b) { return b.substr(0, b.rfind(kEnd)); }},
      {"blank lines after the end", [](const std::string& b) { return b + "\r\n  \r\n\r\n"; }},
  };
  const std::vector<Sample> more = {{kStart + 30, 100, {5.5f, 6.25f}, {1, 2}}, {kStart + 40, 0, {7.0f, 8.0f}, {3, 2}}};
  for (const Case& c : cases) {
    const std::string path = m_dir.File("append.ixa");
    ASSERT_EQ(0, Write(path, Logger(), Logger(), kSamples));
    const std::string original = ReadFileBytes(path);
    ASSERT_TRUE(WriteFileBytes(path, c.damage(original)));
    {
      tqv_file_handler a;
      ASSERT_EQ(0, a.OpenTqvFile(path.c_str()));
      // FileSeekNumData(5) sets the count to the three old samples plus the two added.
      ASSERT_EQ(0, a.FileSeekNumData(5));
      ASSERT_EQ(0, a.FileSeekEndData());
      for (const Sample& s : more) ASSERT_EQ(0, a.WriteTqvData(s.ts, s.ms, 2, s.values.data(), s.dp.data()));
      ASSERT_EQ(0, a.WriteEOD());
    }
    const std::string after = ReadFileBytes(path);
    // count is the offset of the count line, whose 7 bytes (four blanks, a digit and CR LF) are
    // the only old bytes that change.
    const size_t count = original.find("\r\n    3\r\n") + 2;
    EXPECT_EQ(after.substr(0, count), original.substr(0, count)) << c.what;
    const size_t rest = count + 7;
    // samples spans the old data lines up to the end line, which the appended lines replace.
    const size_t samples = original.rfind(kEnd) - rest;
    EXPECT_EQ(after.substr(count, 7), "    5\r\n") << c.what;
    EXPECT_EQ(after.substr(rest, samples), original.substr(rest, samples)) << c.what;
    // In the added lines, 100 ms appears as .1, and 7.0 with three places as 7.000.
    EXPECT_EQ(after.substr(rest + samples),
              "2012/07/20 10:30:45.1         5.5        6.25\r\n"
              "2012/07/20 10:30:55.0       7.000        8.00\r\n" + std::string(kEnd) + "\r\n")
        << c.what;

    tqv_file_handler r;
    ASSERT_EQ(0, r.OpenTqvFile(path.c_str()));
    LoggerSettings s;
    ASSERT_EQ(0, r.ReadTqvSettings(&s));
    EXPECT_EQ(s.NumLogs, 5u);
    LoggerData set(&s);
    r.GetLoggerData(&set);
    EXPECT_EQ(set.GetNumData(), 5u) << c.what;
  }
  tqv_file_handler noCount;
  const std::string path = m_dir.File("nocount.ixa");
  // [Data] followed by another section and no count makes the seek fail with -400.
  ASSERT_TRUE(WriteFileBytes(path, "[Data]\r\n[x]\r\n"));
  ASSERT_EQ(0, noCount.OpenTqvFile(path.c_str()));
  EXPECT_EQ(-400, noCount.FileSeekNumData(1));
}

// The process's locale as the toolkit sets it from the user's at start-up:
// de_DE writes "1,234" wherever printf follows it. Run with LOCPATH at the
// de_DE locale that the test fixture compiles.
class TqvCommaLocale : public TqvTest {
 protected:
  void SetUp() override {
    // The de_DE.UTF-8 locale must be found under LOCPATH, which the failure message prints.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "LOCPATH=" << (getenv("LOCPATH") != nullptr ? getenv("LOCPATH") : "");
    // The locale uses a comma as its decimal point, which printf follows.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  // Restores the C locale so that no later test writes commas.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(TqvCommaLocale, WritesAndReadsPoints) {
  const std::string path = m_dir.File("de.ixa");
  ASSERT_EQ(0, Write(path, Logger(), Logger(), kSamples));
  // The file matches the golden file, points and all, despite the comma locale.
  EXPECT_EQ(ReadFileBytes(path), kGolden);
  {
    tqv_file_handler a;
    ASSERT_EQ(0, a.OpenTqvFile(path.c_str()));
    ASSERT_EQ(0, a.FileSeekNumData(4));
    ASSERT_EQ(0, a.FileSeekEndData());
    const float v[2] = {5.5f, 6.25f};
    const uint8_t dp[2] = {1, 2};
    ASSERT_EQ(0, a.WriteTqvData(kStart + 30, 100, 2, v, dp));
    ASSERT_EQ(0, a.WriteEOD());
  }
  // A line appended under the comma locale uses points too.
  EXPECT_TRUE(HasLine(ReadFileBytes(path), "2012/07/20 10:30:45.1         5.5        6.25"));

  tqv_file_handler r;
  ASSERT_EQ(0, r.OpenTqvFile(path.c_str()));
  LoggerSettings s;
  ASSERT_EQ(0, r.ReadTqvSettings(&s));
  // Reading parses the point even though the locale expects a comma.
  EXPECT_EQ(s.Channels[0].Params[0].Value, 0.5f);
  LoggerData set(&s);
  r.GetLoggerData(&set);
  ASSERT_EQ(set.GetNumData(), 4u);
  EXPECT_FLOAT_EQ(set.GetData(0)->Value[0], 12.346f);
  EXPECT_EQ(set.GetData(0)->Dp[0], 3);
  EXPECT_FLOAT_EQ(set.GetData(1)->Value[1], -1.5f);
  EXPECT_FLOAT_EQ(set.GetData(3)->Value[1], 6.25f);
  EXPECT_EQ(set.GetData(3)->Dp[1], 2);
}

}  // namespace
