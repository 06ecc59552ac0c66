#pragma once
// The machine's port list, replaced for a test: the sysfs walk reads an empty
// tree and LOGGER_EXTRA_PORTS names exactly the given paths (the slaves of
// simulated devices), so a window's port choice lists those and nothing
// else. The previous state comes back on destruction.
#include <string>
#include <vector>

#include "support/TempDir.h"

class ScopedPortList {
 public:
  explicit ScopedPortList(const std::vector<std::string>& paths = {});
  ~ScopedPortList();
  ScopedPortList(const ScopedPortList&) = delete;
  ScopedPortList& operator=(const ScopedPortList&) = delete;

 private:
  TempDir m_sysfs;
  bool m_hadExtra = false;
  std::string m_previousExtra;
};
