#include "ui/DeviceFailure.h"

#include <cstring>

#include <wx/intl.h>

#include "communication/serial/SERIAL.h"
#include "ui/CQ_error_UI.h"

namespace {
// The box of a link that gives no answer.
constexpr int kErrNoReply = -200;
// Positive, yet results of the layers above the port: a step done, an empty
// calibration slot.
constexpr int kStepMore = 10;
constexpr int kEmptySlot = 20;

bool SystemError(int code) { return code > 0 && code != kStepMore && code != kEmptySlot; }
}  // namespace

void ShowDeviceFailure(int code) { ShowErr(SystemError(code) ? kErrNoReply : code); }

wxString DeviceFailureCause(int code) {
  if (!SystemError(code)) return wxString();
  // Two numbers are the serial port's own, not the system's: the system's
  // words for them would name other errors.
  switch (code) {
    case CSerial::kErrNotOpen:
      return _("the port is not open");
    case CSerial::kErrAlreadyOpen:
      return _("the port is already open");
    default:
      return wxString(std::strerror(code));
  }
}
