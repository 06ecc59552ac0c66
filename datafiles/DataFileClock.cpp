#include "datafiles/DataFileClock.h"

#include <utility>

namespace {
DataFileClock::Source& InstalledSource() {
  static DataFileClock::Source source;
  return source;
}
}  // namespace

std::time_t DataFileClock::Now() {
  const Source& source = InstalledSource();
  return source ? source() : std::time(nullptr);
}

std::tm DataFileClock::LocalNow() {
  const std::time_t now = Now();
  std::tm local{};
  // localtime_r keeps the result out of the C library's shared buffer.
  if (localtime_r(&now, &local) == nullptr) local = std::tm{};
  return local;
}

void DataFileClock::SetSource(Source source) { InstalledSource() = std::move(source); }
