// The terminal flags behind each line setting. A pseudo-terminal keeps
// 8 bits without parity whatever it is asked, so the flags are checked here
// and the pty tests see only the read-back refusal.
#include <gtest/gtest.h>

#include <termios.h>

#include <cerrno>

#include "platform/TtyPort.h"

namespace {

TEST(TtyLineTest, EachSettingHasItsFlags) {
  struct Case {
    int dataBits, parity, stopBits;
    int result;
    uint32_t control, input;
  } cases[] = {
      {8, 0, 0, 0, CS8, 0},
      {8, 1, 0, 0, CS8 | PARENB | PARODD, INPCK},           // odd
      {8, 2, 0, 0, CS8 | PARENB, INPCK},                    // even
      {8, 3, 0, 0, CS8 | PARENB | CMSPAR | PARODD, INPCK},  // mark
      {8, 4, 0, 0, CS8 | PARENB | CMSPAR, INPCK},           // space
      {8, 0, 2, 0, CS8 | CSTOPB, 0},
      {7, 2, 2, 0, CS7 | PARENB | CSTOPB, INPCK},
      {6, 0, 0, 0, CS6, 0},
      {5, 0, 0, 0, CS5, 0},
      {8, 0, 1, EINVAL, 0, 0},  // one and a half stop bits
      {8, 5, 0, EINVAL, 0, 0},
      {8, -1, 0, EINVAL, 0, 0},
      {9, 0, 0, EINVAL, 0, 0},
      {4, 0, 0, EINVAL, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dataBits << " " << c.parity << " " << c.stopBits);
    TtyPort::Line line;
    line.baud = 9600;
    line.dataBits = c.dataBits;
    line.parity = c.parity;
    line.stopBits = c.stopBits;
    uint32_t control = 0xDEAD, input = 0xBEEF;
    ASSERT_EQ(c.result, TtyPort::LineFlags(line, &control, &input));
    if (c.result != 0) continue;
    EXPECT_EQ(c.control, control);
    EXPECT_EQ(c.input, input);
    // And back again.
    const TtyPort::Line back = TtyPort::FlagsLine(control, input);
    EXPECT_EQ(c.dataBits, back.dataBits);
    EXPECT_EQ(c.parity, back.parity);
    EXPECT_EQ(c.stopBits, back.stopBits);
  }
}

TEST(TtyLineTest, UncheckedParityReadsAsNone) {
  for (uint32_t parity : {PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD, PARENB | CMSPAR}) {
    EXPECT_EQ(0, TtyPort::FlagsLine(CS8 | parity, 0).parity) << parity;
    EXPECT_NE(0, TtyPort::FlagsLine(CS8 | parity, INPCK).parity) << parity;
  }
  // Checking without a parity bit on the line is still no parity.
  EXPECT_EQ(0, TtyPort::FlagsLine(CS8, INPCK).parity);
}

}  // namespace
