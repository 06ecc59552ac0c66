/*
 * Simulates a first-generation level logger over MemoryLogger. SetIdentityOf sets the identity
 * text, access code, information block and started log state. LoadMemory and LoadDemo fill memory.
 * Answer checks Y's code and marks the log stopped on R before passing every command on.
 */
#include "sim/FirstGenLevelLogger.h"

#include <cmath>
#include <cstdio>

#include "platform/SettingsStore.h"
#include "sim/FirstGenImage.h"
#include "sim/MinimalResponder.h"
#include "sim/SimRequest.h"

namespace {
constexpr size_t kLogStateByte = 16;
constexpr uint8_t kStopped = 0;
constexpr uint8_t kStarted = 1;
}  // namespace

FirstGenLevelLogger::FirstGenLevelLogger() : FirstGenLevelLogger(Identity{}) {}

FirstGenLevelLogger::FirstGenLevelLogger(const Identity& id) { SetIdentityOf(id); }

std::string FirstGenLevelLogger::IdentityText(const Identity& id) {
  char text[128];
  std::snprintf(text, sizeof text, "+3.601V+0.125mAH+21.50Deg C+%.3fTQSW+2.10BL+%uHW%c\r",
                static_cast<double>(id.firmware), unsigned{id.hardware}, id.letter);
  return text;
}

void FirstGenLevelLogger::SetIdentityOf(const Identity& id) {
  m_id = id;
  SetIdentity(IdentityText(id));
  // Type code 50 uses the "tqp" key, any other the "tq" key.
  SetAccessCodeKey(id.typeCode == 50 ? "tqp" : "tq");
  // The code is part of the device: taken once, from the store as it is now.
  m_haveCode = SettingsStore::Instance().GetAccessCode(id.typeCode == 50 ? "tqp" : "tq", &m_code);
  // Firmware becomes two bytes, whole and thousandths: 2.105 gives 2105, so byte 16 is 2 and byte
  // 17 is 105.
  const long fw = std::lround(static_cast<double>(id.firmware) * 1000.0);
  std::vector<uint8_t> info(256, 0xFF);
  info[14] = id.hardware;
  info[15] = id.typeCode;
  info[16] = static_cast<uint8_t>(fw / 1000);
  info[17] = static_cast<uint8_t>(fw % 1000);
  info[18] = static_cast<uint8_t>(id.serial >> 16);
  info[19] = static_cast<uint8_t>(id.serial >> 8);
  info[20] = static_cast<uint8_t>(id.serial);
  Poke(kInfoBlock, info);
  SetLogState(kStarted);
}

void FirstGenLevelLogger::SetLogState(uint8_t state) {
  // The status is rebuilt from the default each time, so only byte 3 and the log-state byte differ
  // from it.
  std::vector<uint8_t> status = MinimalResponder::DefaultStatus();
  status[3] = '0';
  status[kLogStateByte] = state;
  SetStatus(status);
}

void FirstGenLevelLogger::LoadMemory(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> part(image.begin(), image.begin() + std::min<size_t>(image.size(), kImageSize));
  Poke(0, part);
}

void FirstGenLevelLogger::LoadDemo() {
  FirstGenImage img;
  FgBlock settings;
  settings.serial = m_id.serial;
  settings.hardwareId = m_id.typeCode;
  img.PutSettings(settings);
  FgLog fixed;
  fixed.slot = 0;
  fixed.header.rate = 6000;
  fixed.start = 0x1AE0;
  // 500 six-byte records fill 3000 bytes from 0x1AE0, which is where the event log starts.
  fixed.samples = FgLog::Ramp(500);
  img.PutLog(fixed);
  FgLog schedule;
  schedule.slot = 1;
  schedule.header.mode = 2;
  schedule.header.schedule = {{100, 60}, {0xFFFFFFFF, 600}, {6000, 3600}};
  schedule.header.flag = 1;
  // With 256 bytes before kDataEnd, the 300 records wrap after 42 whole records and split the
  // 43rd.
  schedule.start = 0x3FB00;
  schedule.samples = FgLog::Ramp(300);
  img.PutLog(schedule);
  FgLog events;
  events.slot = 2;
  events.header.mode = 1;
  events.header.rate = 100;
  events.start = 0x1AE0 + 3000;
  // Mode 1 makes these 10-byte event records, each with an interval count of 7.
  events.samples = FgLog::Ramp(100, 7);
  img.PutLog(events);
  LoadMemory(img.Memory());
}

std::optional<std::vector<uint8_t>> FirstGenLevelLogger::Answer(const SimRequest& request, SimEngine& engine) {
  switch (request.Command()) {
    case 'Y': {
      const std::vector<uint8_t>& p = request.params;
      // No stored code, a count other than four, or a different big-endian value gets no reply.
      if (!m_haveCode || p.size() != 4) return std::nullopt;
      const uint32_t sent = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      if (sent != m_code) return std::nullopt;
      return MemoryLogger::Answer(request, engine);
    }
    case 'R':
      // The stopped state is set before MemoryLogger answers R.
      SetLogState(kStopped);
      return MemoryLogger::Answer(request, engine);
    default:
      return MemoryLogger::Answer(request, engine);
  }
}
