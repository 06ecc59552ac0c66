/*
 * Builds LoggerSettings fixtures in code, compares two records field by field with gtest checks,
 * and runs shell commands whose output tests search line by line. SetText, SetParam, Param and
 * SetParams fill fixed-size char fields and channel parameters, and TwoChannelLevel builds a full
 * record from them. ExpectSameSettings reads every char field through Field, which stops at the
 * first NUL or at the size bound, so zero padding and missing terminators compare alike. RunTool,
 * ShellQuote and HasLine go together: quote a path, run the tool, then look for an expected line
 * in what it printed.
 */
#pragma once
// Shared by the XML file tests: records built in code, a field-by-field
// comparison, and the outside tools that check the written files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "logger/LoggerSettings.h"

// Zeroes the whole field, then copies at most size bytes, so a text as long as the field or longer
// leaves no terminating NUL (size 4 with "abcdef" stores "abcd"); readers must bound by size.
inline void SetText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, std::min(std::strlen(text), size));
}

// The whole parameter is zeroed first so padding and unused bytes are zero; the unit is copied
// with size - 1 so its last byte always stays NUL.
inline void SetParam(ChParam& p, const char* name, float value, const char* unit) {
  std::memset(&p, 0, sizeof p);
  SetText(p.Name, sizeof p.Name, name);
  p.Value = value;
  SetText(p.Unit, sizeof p.Unit - 1, unit);
}

// The loop writes params.size() entries by index, so SetNumParam must run first to give Params
// room for that many.
inline void SetParams(ChSettings& ch, std::initializer_list<ChParam> params) {
  ch.SetNumParam(static_cast<int>(params.size()));
  size_t i = 0;
  for (const ChParam& p : params) ch.Params[i++] = p;
}

inline ChParam Param(const char* name, float value, const char* unit) {
  ChParam p;
  SetParam(p, name, value, unit);
  return p;
}

// A two-channel level logger: "Level" in m with Offset, Altitude and
// Density, "Temperature" in degrees C without parameters.
inline LoggerSettings TwoChannelLevel() {
  LoggerSettings s;
  s.HW_ID = 0;
  s.HW_Version = 2.0f;
  // Channels 0 and 1 are indexed below, so the channel count has to be set before any channel
  // field.
  s.SetSettingsCh(2);
  SetText(s.ModelNum, sizeof s.ModelNum, "Z10xxxxx");
  // The project ID holds '<' and '>' and the location two spaces in a row, and ExpectSameSettings
  // compares both byte for byte after a round trip.
  SetText(s.ProjectID, sizeof s.ProjectID, "P<1>");
  SetText(s.Location, sizeof s.Location, "Site  A");
  s.SerialNum = 12345;
  s.BatteryLevel = 7;
  s.FW_Version = 3.002f;
  s.Latitude = 43.25f;
  s.Longitude = 79.0f;
  s.SampleRate = 6000;
  s.SampleMode = 2;
  s.EventCh = 1;
  s.EventThreshold = 0.5f;
  s.ScheduleCount = 2;
  s.Schedule[0] = {100, 60};
  s.Schedule[1] = {LoggerSettings::kPauseRate, 0};
  s.StartTime = 1342780215;
  // Stop time is 600 seconds after the start time.
  s.StopTime = 1342780815;
  s.NumLogs = 3;
  SetText(s.Channels[0].Name, sizeof s.Channels[0].Name, "Level");
  SetText(s.Channels[0].Unit, sizeof s.Channels[0].Unit - 1, "m");
  SetParams(s.Channels[0], {Param("Offset", 0.5f, "m"), Param("Altitude", 100.0f, "m"), Param("Density", 1.0f, "kg/L")});
  SetText(s.Channels[1].Name, sizeof s.Channels[1].Name, "Temperature");
  // The literal is split so the hex escape ends before 'C', which is itself a hex digit and would
  // otherwise be taken into the escape.
  SetText(s.Channels[1].Unit, sizeof s.Channels[1].Unit - 1, "\xB0" "C");
  return s;
}

// strnlen stops at the first NUL or at n, so "m" followed by zero padding in a 7-byte unit gives
// just "m".
inline std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

// Every field that a settings file or a data file carries, and the rest.
inline void ExpectSameSettings(const LoggerSettings& a, const LoggerSettings& b) {
  EXPECT_EQ(Field(a.Location, 32), Field(b.Location, 32));
  EXPECT_EQ(Field(a.ProjectID, 32), Field(b.ProjectID, 32));
  EXPECT_EQ(Field(a.ModelNum, 8), Field(b.ModelNum, 8));
  EXPECT_EQ(a.SerialNum, b.SerialNum);
  EXPECT_EQ(a.BatteryLevel, b.BatteryLevel);
  EXPECT_EQ(a.NumChannel, b.NumChannel);
  EXPECT_EQ(a.HW_ID, b.HW_ID);
  EXPECT_FLOAT_EQ(a.Latitude, b.Latitude);
  EXPECT_FLOAT_EQ(a.Longitude, b.Longitude);
  EXPECT_EQ(a.SampleRate, b.SampleRate);
  EXPECT_EQ(a.SampleMode, b.SampleMode);
  EXPECT_EQ(a.StartTime, b.StartTime);
  EXPECT_EQ(a.StopTime, b.StopTime);
  EXPECT_EQ(a.EventCh, b.EventCh);
  EXPECT_FLOAT_EQ(a.EventThreshold, b.EventThreshold);
  // ASSERT_EQ returns from this void function on a mismatch, so the loops never index past the
  // shorter side; kMaxSchedule also bounds the loop when the count is out of range.
  ASSERT_EQ(a.ScheduleCount, b.ScheduleCount);
  for (int i = 0; i < a.ScheduleCount && i < LoggerSettings::kMaxSchedule; ++i) {
    EXPECT_EQ(a.Schedule[i].Rate, b.Schedule[i].Rate) << "item " << i;
    EXPECT_EQ(a.Schedule[i].Duration, b.Schedule[i].Duration) << "item " << i;
  }
  EXPECT_EQ(a.NumLogs, b.NumLogs);
  EXPECT_FLOAT_EQ(a.FW_Version, b.FW_Version);
  EXPECT_FLOAT_EQ(a.HW_Version, b.HW_Version);
  ASSERT_EQ(a.Channels.size(), b.Channels.size());
  for (size_t c = 0; c < a.Channels.size(); ++c) {
    const ChSettings& x = a.Channels[c];
    const ChSettings& y = b.Channels[c];
    EXPECT_EQ(Field(x.Name, 32), Field(y.Name, 32)) << "channel " << c;
    EXPECT_EQ(Field(x.Unit, 7), Field(y.Unit, 7)) << "channel " << c;
    ASSERT_EQ(x.Params.size(), y.Params.size()) << "channel " << c;
    for (size_t p = 0; p < x.Params.size(); ++p) {
      EXPECT_EQ(Field(x.Params[p].Name, 64), Field(y.Params[p].Name, 64)) << "channel " << c << " param " << p;
      EXPECT_FLOAT_EQ(x.Params[p].Value, y.Params[p].Value) << "channel " << c << " param " << p;
      EXPECT_EQ(Field(x.Params[p].Unit, 8), Field(y.Params[p].Unit, 8)) << "channel " << c << " param " << p;
    }
  }
}

// Output and exit status of a shell command (the outside checks).
inline int RunTool(const std::string& command, std::string* output = nullptr) {
  // stderr is merged into the captured text; a popen failure gives -1 and no output.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose gives the termination status in waitpid form rather than the bare exit code; zero still
  // means success.
  const int status = pclose(p);
  if (output != nullptr) *output = out;
  return status;
}

// Single quotes for the shell.
inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Lines of a text, without their LF.
inline bool HasLine(const std::string& text, const std::string& line) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(start, end - start);
    const size_t first = l.find_first_not_of(' ');
    if (first != std::string::npos && l.substr(first) == line) return true;
    start = end + 1;
  }
  return false;
}
