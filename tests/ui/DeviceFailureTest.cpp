#include <cerrno>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "UiSeams.h"
#include "ui/DeviceFailure.h"

namespace {

// A device procedure's end code: the box shown (none when empty) and the
// cause named beside it.
TEST(DeviceFailure, AnOperatingSystemErrorGetsTheCommunicationBoxAndItsWords) {
  const struct {
    int code;
    std::vector<int> boxes;
    wxString cause;
  } cases[] = {
      {EIO, {-200}, wxString(std::strerror(EIO))},
      {EBADF, {-200}, wxString(std::strerror(EBADF))},
      // The serial port's own numbers, which the system would word otherwise.
      {6, {-200}, "the port is not open"},
      {1247, {-200}, "the port is already open"},
      // Result codes keep ShowErr's boxes, and their words are the box's.
      {-200, {-200}, ""},
      {-210, {-210}, ""},
      {-220, {-220}, ""},
      {-505, {-505}, ""},
      {-440, {}, ""},
      // Success and the step codes are no failure.
      {0, {}, ""},
      {10, {}, ""},
      {20, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ErrorBoxRecorder boxes;
    ShowDeviceFailure(c.code);
    std::vector<int> shown;
    for (const ErrorBox& b : boxes.Boxes()) shown.push_back(b.code);
    EXPECT_EQ(shown, c.boxes);
    if (!boxes.Boxes().empty() && c.code > 0) {
      EXPECT_EQ(boxes.Boxes()[0].text, "Communication Error! Check Cable Connection");
    }
    EXPECT_EQ(DeviceFailureCause(c.code), c.cause);
  }
}

}  // namespace
