/*
 * Tests for csv_file_handler, which writes logger settings, a column header and data rows to a CSV
 * file. Each test creates or opens the file, writes in the order settings, header, rows, then
 * closes it. The tests check the exact bytes, or read them back with Python's csv module to prove
 * that quoted fields parse as one field. Further tests cover the error codes, a file size limit
 * hit part way through, and the separator and decimal comma under a German locale.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

#include "XmlTestSupport.h"
#include "datafiles/csv_file_handler.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kStart = 1342780215;  // 2012/07/20 10:30:15

// Two-channel settings with a serial number, project and site; Params[1] of channel 0 is the value
// printed as "Altitude: 1000.000000 m".
LoggerSettings Logger() {
  LoggerSettings s = TwoChannelLevel();
  s.SerialNum = 123;
  SetText(s.ProjectID, sizeof s.ProjectID, "P-1");
  SetText(s.Location, sizeof s.Location, "Site A");
  s.Channels[0].Params[1].Value = 1000.0f;
  return s;
}

// Paths are built as UTF-8 std::string and turned into wxString for the handler.
wxString Wide(const std::string& path) { return wxString::FromUTF8(path.c_str()); }

class CsvTest : public ::testing::Test {
 protected:
  std::string Path() const { return m_dir.File("log.csv"); }
  // Python's csv module reads the file back: one JSON list per row.
  static std::string PythonRows(const std::string& path) {
    const std::string script =
        "import csv, json, sys\n"
        "with open(sys.argv[1], encoding='latin-1', newline='') as f:\n"
        "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n";
    std::string out;
    // The delimiter is always a comma, so this check suits only files written under a comma
    // locale.
    EXPECT_EQ(0, RunTool(std::string(WQ_PYTHON3) + " -c " + ShellQuote(script) + " " + ShellQuote(path) + " ,", &out));
    return out;
  }
  TempDir m_dir;
};

TEST_F(CsvTest, ExactBytes) {
  csv_file_handler csv;
  ASSERT_EQ(0, csv.CreateCsvFile(Wide(Path())));
  LoggerSettings s = Logger();
  // With no parameters, Temperature gets only its name and UNIT lines.
  s.Channels[1].SetNumParam(0);
  ASSERT_EQ(0, csv.WriteCsvSettings(&s));
  ASSERT_EQ(0, csv.WriteCsvHdr(&s, true));
  const float v1[] = {12.3456f, 10.12f};
  const uint8_t dp1[] = {3, 2};
  // Each value is rounded to its own decimal places: 12.3456 at 3 gives "12.346", and 10.12 at 2
  // gives "10.12".
  ASSERT_EQ(0, csv.WriteCsvData(kStart, 950, 2, v1, dp1));
  const float v2[] = {1.0f, -0.5f};
  const uint8_t dp2[] = {0, 1};
  // A row earlier than the one before is still written as given, with no order check; 1.0 at 0
  // places prints "1".
  ASSERT_EQ(0, csv.WriteCsvData(1342775107, 40, 2, v2, dp2));  // 09:05:07.040
  EXPECT_NE(0, csv.SaveToFile("ignored"));
  // The bytes are read before any close, and every row is already there.
  EXPECT_EQ(ReadFileBytes(Path()),
            "Serial_number:\n123\nProject ID:\nP-1\nLocation:\nSite A\n"
            "Level\nUNIT: m\nOffset: 0.500000 m\nAltitude: 1000.000000 m\nDensity: 1.000000 kg/L\n"
            "Temperature\nUNIT: \xB0" "C\n"
            "Date,Time,ms,Level,Temperature\n"
            "2012/07/20,10:30:15,950,12.346,10.12\n"
            "2012/07/20,09:05:07,40,1,-0.5\n");
}

TEST_F(CsvTest, ChannelWithoutUnitOrParameters) {
  csv_file_handler csv;
  ASSERT_EQ(0, csv.CreateCsvFile(Wide(Path())));
  LoggerSettings s = Logger();
  // After SetSettingsCh(1) the expected tail shows no parameter lines for the one channel, even
  // though Logger set a parameter value.
  s.SetSettingsCh(1);
  SetText(s.Channels[0].Name, sizeof s.Channels[0].Name, "Rain");
  SetText(s.Channels[0].Unit, sizeof s.Channels[0].Unit, "");
  ASSERT_EQ(0, csv.WriteCsvSettings(&s));
  // A successful close returns nonzero here; after a failed write it returns 0.
  ASSERT_NE(0, csv.CloseCsvFile());
  const std::string bytes = ReadFileBytes(Path());
  // An empty unit still writes its "UNIT: " line.
  EXPECT_EQ(bytes.substr(bytes.find("Site A\n") + 7), "Rain\nUNIT: \n");
}

TEST_F(CsvTest, TextsThatHoldSeparatorsOrQuotesAreOneField) {
  LoggerSettings s = Logger();
  SetText(s.Channels[0].Name, sizeof s.Channels[0].Name, "Level, m");
  SetText(s.Channels[1].Name, sizeof s.Channels[1].Name, "a\"b");
  SetText(s.ProjectID, sizeof s.ProjectID, "North, upper");
  SetText(s.Location, sizeof s.Location, "Line\nbreak");
  csv_file_handler csv;
  ASSERT_EQ(0, csv.CreateCsvFile(Wide(Path())));
  ASSERT_EQ(0, csv.WriteCsvSettings(&s));
  ASSERT_EQ(0, csv.WriteCsvHdr(&s, true));
  const float v[] = {1.5f, 2.25f};
  const uint8_t dp[] = {1, 2};
  ASSERT_EQ(0, csv.WriteCsvData(kStart, 0, 2, v, dp));
  ASSERT_NE(0, csv.CloseCsvFile());
  // Comma, quote and line break each stay inside one field, so the writer must quote these texts.
  EXPECT_EQ(PythonRows(Path()),
            "[[\"Serial_number:\"], [\"123\"], [\"Project ID:\"], [\"North, upper\"], [\"Location:\"], "
            "[\"Line\\nbreak\"], [\"Level, m\"], [\"UNIT: m\"], [\"Offset: 0.500000 m\"], "
            "[\"Altitude: 1000.000000 m\"], [\"Density: 1.000000 kg/L\"], [\"a\\\"b\"], [\"UNIT: \\u00b0C\"], "
            "[\"Date\", \"Time\", \"ms\", \"Level, m\", \"a\\\"b\"], "
            "[\"2012/07/20\", \"10:30:15\", \"0\", \"1.5\", \"2.25\"]]\n");
}

TEST_F(CsvTest, HeaderWithoutMillisecondsLeavesThemOutOfTheRows) {
  LoggerSettings s = Logger();
  csv_file_handler csv;
  ASSERT_EQ(0, csv.CreateCsvFile(Wide(Path())));
  ASSERT_EQ(0, csv.WriteCsvHdr(&s, false));
  const float v[] = {1.5f, 2.25f};
  const uint8_t dp[] = {1, 2};
  // The 500 ms is dropped because the header was written without the ms column.
  ASSERT_EQ(0, csv.WriteCsvData(kStart, 500, 2, v, dp));
  ASSERT_NE(0, csv.CloseCsvFile());
  EXPECT_EQ(ReadFileBytes(Path()), "Date,Time,Level,Temperature\n2012/07/20,10:30:15,1.5,2.25\n");
  EXPECT_EQ(PythonRows(Path()),
            "[[\"Date\", \"Time\", \"Level\", \"Temperature\"], [\"2012/07/20\", \"10:30:15\", \"1.5\", \"2.25\"]]\n");
}

TEST_F(CsvTest, OpenAppendsAfterTheOldBytesAndCreatesNothing) {
  ASSERT_TRUE(WriteFileBytes(Path(), "Date,Time,ms,Level\n2012/07/20,10:30:15,0,1.0\n"));
  csv_file_handler csv;
  ASSERT_EQ(0, csv.OpenCsvFile(Wide(Path())));
  const float v[] = {2.0f};
  const uint8_t dp[] = {1};
  ASSERT_EQ(0, csv.WriteCsvData(kStart + 1, 0, 1, v, dp));
  ASSERT_NE(0, csv.CloseCsvFile());
  EXPECT_EQ(ReadFileBytes(Path()), "Date,Time,ms,Level\n2012/07/20,10:30:15,0,1.0\n2012/07/20,10:30:16,0,2.0\n");
  const std::string missing = m_dir.File("missing.csv");
  // Opening a missing file fails with -430 and does not create it.
  EXPECT_EQ(-430, csv.OpenCsvFile(Wide(missing)));
  EXPECT_NE(0, access(missing.c_str(), F_OK));
  // A directory path and a create under a missing directory both fail with the same code.
  EXPECT_EQ(-430, csv.OpenCsvFile(Wide(m_dir.Path())));
  EXPECT_EQ(-430, csv.CreateCsvFile(Wide(m_dir.File("no/such.csv"))));
}

TEST_F(CsvTest, TextLineForm) {
  csv_file_handler csv;
  ASSERT_EQ(0, csv.CreateCsvFile(Wide(Path())));
  ASSERT_EQ(0, csv.WriteCsvData(wxString::FromUTF8("Caf\xC3\xA9 \xE2\x98\xBA")));
  ASSERT_NE(0, csv.CloseCsvFile());
  // é comes out as one Latin-1 byte, and a character Latin-1 lacks becomes "_".
  EXPECT_EQ(ReadFileBytes(Path()), "Caf\xE9 _");
}

TEST_F(CsvTest, WritesWithoutAFileFail) {
  LoggerSettings s = Logger();
  const float v[] = {1.0f};
  const uint8_t dp[] = {1};
  csv_file_handler never;
  // Every write on a handler that never opened a file returns -410.
  EXPECT_EQ(-410, never.WriteCsvSettings(&s));
  EXPECT_EQ(-410, never.WriteCsvHdr(&s, true));
  EXPECT_EQ(-410, never.WriteCsvData(kStart, 0, 1, v, dp));
  EXPECT_EQ(-410, never.WriteCsvData(wxString("x")));
  csv_file_handler closed;
  ASSERT_EQ(0, closed.CreateCsvFile(Wide(Path())));
  ASSERT_NE(0, closed.CloseCsvFile());
  EXPECT_EQ(-410, closed.WriteCsvHdr(&s, true));
  EXPECT_EQ(-410, closed.WriteCsvData(kStart, 0, 1, v, dp));
  // Creating and closing with nothing written leaves an empty file.
  EXPECT_EQ(ReadFileBytes(Path()), "");
}

TEST_F(CsvTest, FailedWriteLeavesNothingHalfWritten) {
  // Enough rows to pass the stdio buffer and the limit.
  auto fill = [](csv_file_handler& csv, int* firstFailure) {
    const float v[] = {1.0f, 2.0f};
    const uint8_t dp[] = {3, 3};
    // Each row here is 34 bytes, so 1000 bytes are passed within the 30th row. The failure may
    // show up later because the stdio buffer holds the rows.
    for (int i = 0; i < 2000; ++i) {
      if (csv.WriteCsvData(kStart + i, 0, 2, v, dp) == -410) {
        *firstFailure = i;
        break;
      }
    }
    const float w[] = {3.0f};
    // Once a write has failed, later writes also fail, while close and SaveToFile(nullptr) still
    // return 0.
    return *firstFailure >= 0 && csv.WriteCsvData(kStart, 0, 1, w, dp) == -410 && csv.CloseCsvFile() == 0 &&
           csv.SaveToFile(nullptr) == 0;
  };
  // The rows go straight to the file's own name: a limit's signal at its
  // default action would end the program with part of them there.
  for (const FileSizeSignal signal : {FileSizeSignal::Ignored, FileSizeSignal::ProgramStart}) {
    SCOPED_TRACE(FileSizeSignalName(signal));
    // A new file (create) or the old one's rows appended to (open).
    const auto limited = [&](bool create) {
      return WithFileSizeLimit(
          1000,
          [&] {
            csv_file_handler csv;
            int failed = -1;
            const int opened = create ? csv.CreateCsvFile(Wide(Path())) : csv.OpenCsvFile(Wide(Path()));
            return opened == 0 && fill(csv, &failed);
          },
          signal);
    };
    EXPECT_TRUE(limited(true));
    // A created file whose writes failed does not exist afterwards.
    EXPECT_NE(0, access(Path().c_str(), F_OK));

    const std::string old = "Date,Time,ms,Level\n";
    ASSERT_TRUE(WriteFileBytes(Path(), old));
    EXPECT_TRUE(limited(false));
    // An opened file whose appended rows failed keeps exactly its old bytes.
    EXPECT_EQ(ReadFileBytes(Path()), old);
    ASSERT_EQ(0, unlink(Path().c_str()));
  }
}

// Run with LOCPATH at the de_DE locale that the test fixture compiles.
TEST(CsvCommaLocale, SemicolonSeparatesAndTheDecimalsUseTheComma) {
  const std::string old = std::setlocale(LC_ALL, nullptr);
  // The streamed LOCPATH shows in the failure message when the locale can't be set.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "LOCPATH=" << (getenv("LOCPATH") ? getenv("LOCPATH") : "");
  TempDir dir;
  const std::string path = dir.File("de.csv");
  {
    csv_file_handler csv;
    ASSERT_EQ(0, csv.CreateCsvFile(Wide(path)));
    LoggerSettings s = Logger();
    SetText(s.Channels[0].Name, sizeof s.Channels[0].Name, "Level; m");
    s.SetSettingsCh(1);
    SetText(s.Channels[0].Name, sizeof s.Channels[0].Name, "Level; m");
    s.Channels[0].SetNumParam(1);
    SetParam(s.Channels[0].Params[0], "Offset", 0.5f, "m");
    ASSERT_EQ(0, csv.WriteCsvSettings(&s));
    ASSERT_EQ(0, csv.WriteCsvHdr(&s, true));
    const float v[] = {12.5f};
    const uint8_t dp[] = {1};
    ASSERT_EQ(0, csv.WriteCsvData(kStart, 0, 1, v, dp));
    ASSERT_NE(0, csv.CloseCsvFile());
  }
  // The old locale is restored before the bytes are checked.
  std::setlocale(LC_ALL, old.c_str());
  const std::string bytes = ReadFileBytes(path);
  EXPECT_NE(bytes.find("\nOffset: 0,500000 m\n"), std::string::npos);
  // Under this locale the separator is ';', so a name holding ';' is quoted and 12.5 prints as
  // "12,5".
  EXPECT_EQ(bytes.substr(bytes.find("Date")), "Date;Time;ms;\"Level; m\"\n2012/07/20;10:30:15;0;12,5\n");
}

}  // namespace
