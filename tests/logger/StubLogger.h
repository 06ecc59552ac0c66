/*
 * Subclasses Logger with fixed-answer overrides so a test can build a concrete object and drive
 * the base class's own operations through it. It also exposes a few base members read-only so a
 * test can check the state those operations leave behind. Almost every override returns 0 and
 * touches nothing.
 */
#pragma once
// The smallest concrete model: every pure slot answers 0, so tests reach the
// root's own operations through a Logger object.
#include <string>
#include <vector>

#include "logger/Logger.h"

// The inherited constructors let a test build this with the same arguments as any model.
class StubLogger : public Logger {
 public:
  using Logger::Logger;

  int FreeMemPercent() override { return 0; }
  int FreeMem() override { return 0; }
  int UsedMemInBytes() override { return 0; }
  // Sets count to 0 and returns that same 0, leaving the list as the caller passed it.
  int GetChUnitList(std::vector<std::string>&, int& count, int) override { return count = 0; }
  int LoadSettings() override { return 0; }
  int WriteSettings() override { return 0; }
  int LoadDataHeader(int) override { return 0; }
  int WriteDefaultSettings() override { return 0; }
  int StartLoadDataLog() override { return 0; }
  int ContinueLoadDataLog() override { return 0; }
  int StartMemDump(uint8_t*) override { return 0; }
  int ContinueMemDump(uint8_t*) override { return 0; }
  int StartConv_log_item(LoggerLog&) override { return 0; }
  int NextConv_log_item(LoggerLog&) override { return 0; }
  float BatteryPercent(float) override { return 0; }
  int SetupDLParam(int, int) override { return 0; }
  // The one override that answers -1 rather than 0.
  int LogIDFromTS(uint32_t, uint16_t) override { return -1; }
  int ParseRTReadings(const char*, struct_CQ_Data*, int) override { return 0; }
  int ParseRT_RawReadings(const char*, struct_CQ_Data*, int) override { return 0; }
  int NumDL_Log() override { return 0; }
  int SetChParam(int, int, float) override { return 0; }
  int ChUnitConversion(int, const char*) override { return 0; }
  int SetChDp(LoggerSettings&) override { return 0; }
  int GetWQDRLog(MMF_Handler&, uint32_t) override { return 0; }
  int GetWQDRSettings(MMF_Handler&) override { return 0; }
  int GetWQDRDataHeader(MMF_Handler&) override { return 0; }
  int GetWQDRData(MMF_Handler&, uint32_t) override { return 0; }
  int GetHexLog(int, hex_file_handler&) override { return 0; }
  int GetHexSettings(hex_file_handler&) override { return 0; }
  int GetHexDataHeader(int, hex_file_handler&) override { return 0; }
  int GetHexData(hex_file_handler&, uint32_t) override { return 0; }

  // The root's internals that tests look at.
  uint32_t PendingAddr() const { return m_pendingAddr; }
  // Reads m_paramLength, so the name here and the member's name differ.
  uint32_t PendingCount() const { return m_paramLength; }
  uint32_t NextOffset() const { return m_nextOffset; }
  uint32_t ChecksumCursor() const { return m_chkCursor; }
  const uint8_t* ParamBuf() const { return m_paramBuf; }
};
