/*
 * Points the serial port walk at an empty temporary sysfs tree and puts the given paths in
 * LOGGER_EXTRA_PORTS. On destruction it puts back the variable's previous value, or its absence.
 */
#include "ScopedPortList.h"

#include <cstdlib>
#include <filesystem>

#include "communication/serial/SERIAL.h"

namespace {
const char kExtraPorts[] = "LOGGER_EXTRA_PORTS";
}  // namespace

ScopedPortList::ScopedPortList(const std::vector<std::string>& paths) {
  if (const char* previous = std::getenv(kExtraPorts)) {
    m_hadExtra = true;
    m_previousExtra = previous;
  }
  std::filesystem::create_directories(m_sysfs.Path() + "/class/tty");
  CSerial::SetSysfsRoot(m_sysfs.Path().c_str());
  std::string list;
  // Paths are joined with colons: {"/dev/pts/3", "/dev/pts/4"} gives "/dev/pts/3:/dev/pts/4". No
  // paths unsets the variable.
  for (const std::string& p : paths) list += (list.empty() ? "" : ":") + p;
  if (list.empty()) {
    unsetenv(kExtraPorts);
  } else {
    setenv(kExtraPorts, list.c_str(), 1);
  }
}

ScopedPortList::~ScopedPortList() {
  CSerial::SetSysfsRoot(nullptr);
  if (m_hadExtra) {
    setenv(kExtraPorts, m_previousExtra.c_str(), 1);
  } else {
    unsetenv(kExtraPorts);
  }
}
