#include <gtest/gtest.h>

#include "ui/DeviceText.h"
#include "ui/PortLabel.h"

namespace {

TEST(DeviceText, StopsAtNulOrWidth) {
  EXPECT_EQ(DeviceText("AB\0CD", 5), "AB");
  EXPECT_EQ(DeviceText("ABCDEFGH", 4), "ABCD");
  EXPECT_EQ(DeviceText("\xB5", 1), wxString::FromUTF8("\xC2\xB5"));
  EXPECT_EQ(DeviceText(nullptr, 4), "");
}

TEST(PortLabel, AttachCutsThePortNameOffTheLabel) {
  EXPECT_EQ(AttachPortLabel("USB Serial (ttyUSB0)", "ttyUSB0:"), "USB Serial");
  EXPECT_EQ(AttachPortLabel("ab (x)", "x:"), "ab");
  // Not longer than the name plus 2: kept.
  EXPECT_EQ(AttachPortLabel("1234567890", "ttyUSB0:"), "1234567890");
  // One character over the name plus 2 is cut; the name plus 2 is not.
  EXPECT_EQ(AttachPortLabel("abcde", "x:"), "a");
  EXPECT_EQ(AttachPortLabel("abcd", "x:"), "abcd");
  EXPECT_EQ(AttachPortLabel("", "ttyS0:"), "");
}

}  // namespace
