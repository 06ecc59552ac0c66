/*
 * Checks FirmwareImageText. SplitLines must split on LF, CR or CR LF, keep blank lines, drop a
 * UTF-8 mark, read UTF-16 LE text that starts with FF FE, keep other 8-bit bytes and give no lines
 * for empty input. ReadLines must fail with -400 on a missing file or one over kMaxTextBytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/FirmwareImageText.h"
#include "firmware/FirmwareFixtures.h"

struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(FirmwareImageText, LinesAndEncodings) {
  const SplitCase cases[] = {
      {"LF", "S1\nS9\n", {"S1", "S9"}},
      {"CR LF", "S1\r\nS9\r\n", {"S1", "S9"}},
      {"CR", "S1\rS9", {"S1", "S9"}},
      {"mixed, blank line kept", "A\r\n\nB\rC", {"A", "", "B", "C"}},
      {"UTF-8 mark dropped", "\xEF\xBB\xBFS0\n", {"S0"}},
      {"UTF-16 LE", std::string("\xFF\xFE" "S\0" "0\0" "\n\0" ":\0", 10), {"S0", ":"}},
      {"8-bit bytes kept", "\xB0\xB5\n", {"\xB0\xB5"}},
      {"empty", "", {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    ASSERT_EQ(FirmwareImageText::SplitLines(c.bytes, &lines), 0);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(FirmwareImageText, FileLimits) {
  TempDir dir;
  std::vector<std::string> lines;
  EXPECT_EQ(FirmwareImageText::ReadLines(dir.File("missing"), &lines), -400);
  const std::string big(FirmwareImageText::kMaxTextBytes + 1, 'A');
  ASSERT_TRUE(WriteFileBytes(dir.File("big"), big));
  EXPECT_EQ(FirmwareImageText::ReadLines(dir.File("big"), &lines), -400);
  // A read refused for size leaves the output empty.
  EXPECT_TRUE(lines.empty());
  // Dropping one byte makes the file exactly kMaxTextBytes long with no line break, so it reads as
  // one line of full length.
  ASSERT_TRUE(WriteFileBytes(dir.File("limit"), big.substr(1)));
  EXPECT_EQ(FirmwareImageText::ReadLines(dir.File("limit"), &lines), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), FirmwareImageText::kMaxTextBytes);
}
