#pragma once
// The port list: the terminal devices under <root>/class/tty that have a
// device behind them (the placeholder 8250 ports, whose type reads 0, left
// out), in natural name order, at most kMaxPorts; then the simulated ports
// named in LOGGER_EXTRA_PORTS (':'-separated absolute paths).
#include <cstddef>
#include <string>
#include <vector>

class SysfsPortWalk {
 public:
  static constexpr size_t kMaxPorts = 256;
  static const char* const kExtraPortsVariable;

  struct Entry {
    std::string port;   // "ttyUSB0:" or "/tmp/logger:"
    std::string label;  // "<product> (ttyUSB0)", always ending in " (" + port without ':' + ")"
    bool highSpeed = false;
  };

  // The sysfs root: "/sys", or LOGGER_SYSFS_ROOT when that holds an absolute
  // path, unless a test sets another; empty restores it.
  static void SetRoot(const std::string& root);
  static std::string Root();

  // Reads the tty class folder; false when it cannot be read (no walk).
  bool Begin();
  // The entry at index (sysfs ports first, then the extra ports), reading
  // each sysfs entry as it goes; false past the end. index moves past the
  // entry given, and past entries that cannot be read.
  bool Next(size_t& index, Entry* entry);

  // The extra ports alone, as entries.
  static std::vector<Entry> ExtraPorts();

  // "ttyS2" before "ttyS10".
  static bool NaturalLess(const std::string& a, const std::string& b);

 private:
  bool ReadEntry(const std::string& name, Entry* entry) const;

  std::string m_classDir;
  std::vector<std::string> m_names;
  std::vector<Entry> m_extra;
  size_t m_listed = 0;
};
