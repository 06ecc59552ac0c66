#pragma once
// "Now" for the data files and reports that print today's date and time.
// One clock serves them all so that tests can fix the moment; the programs
// use the system clock, read as local time.
#include <ctime>
#include <functional>

class DataFileClock {
 public:
  // Seconds since 1970-01-01 UTC.
  using Source = std::function<std::time_t()>;

  // The current moment from the installed source (the system clock unless a
  // test installed another).
  static std::time_t Now();
  // Now() broken down in the local time zone (TZ); seconds, minutes, ...
  // as localtime gives them.
  static std::tm LocalNow();

  // Installs a source for every later call; an empty source restores the
  // system clock. Not for use while another thread reads the clock.
  static void SetSource(Source source);
};
