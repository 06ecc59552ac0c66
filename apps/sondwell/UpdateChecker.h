#pragma once
// Sondwell's check for newer program and firmware versions. The main window
// holds one for its whole life; the check itself and the two update links it
// shows come with their own work, so for now the checker holds nothing and
// does nothing.
class UpdateChecker {
 public:
  UpdateChecker() = default;
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;
};
