/*
 * Simulates the conductivity and first-generation rain loggers on top of MemoryLogger. The
 * constructor fixes the firmware map, identity text, status and a cached access code, and
 * LoadMemory or LoadDemo fill memory. Answer handles O and Y itself and passes everything else to
 * MemoryLogger. m_newestCal is written and read only under m_mutex.
 */
#include "sim/CondRainLogger.h"

#include <cstdio>

#include "platform/SettingsStore.h"
#include "sim/SimRequest.h"
#include "sim/CondRainImage.h"

namespace {
// Reads four bytes big-endian from at; the caller keeps at + 3 inside b.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}
}  // namespace

CondRainLogger::CondRainLogger(const Identity& id) : m_id(id) {
  m_haveCode = SettingsStore::Instance().GetAccessCode("tq", &m_code);
  // The firmware map of both families: a program area from 0x52500.
  SetEraseRange(10, 111, 0x52500, 0x5EFFF);
  SetProgramAreaStart(0x52500);
  SetIdentity(IdentityText(id));
  std::vector<uint8_t> status(25, 0);
  status[3] = '0';
  SetStatus(status);
}

std::string CondRainLogger::IdentityText(const Identity& id) {
  char text[128];
  // With Conductivity() this gives "+3.60V+1200.0mAH+18.5Deg C+1.100CQSW+2.10BL+2HWE\r"; hardware
  // is printed in hex, and only 'E' selects "CQ".
  std::snprintf(text, sizeof text, "+3.60V+1200.0mAH+18.5Deg C+%.3f%sSW+2.10BL+%XHW%c\r", id.firmware,
                id.letter == 'E' ? "CQ" : "DQ", id.hardware, id.letter);
  return text;
}

void CondRainLogger::LoadMemory(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> bytes(image.begin(), image.begin() + std::min<size_t>(image.size(), kImageSize));
  Poke(0, bytes);
  uint32_t newest = 0;
  uint32_t latest = 0;
  // The ring is scanned only if the image reaches its end (0x3FC00 + 64 × 16 = 0x40000). Dates of
  // 0 or 0xFFFFFFFF are skipped, and an equal date also replaces the latest, so ties go to the
  // higher slot.
  if (m_id.calibrationRing && bytes.size() >= kCalRing + kCalSlot * kCalSlots) {
    for (uint32_t k = 0; k < kCalSlots; ++k) {
      const uint32_t date = Big32(bytes, kCalRing + kCalSlot * k);
      if (date == 0 || date == 0xFFFFFFFFu || date < latest) continue;
      latest = date;
      newest = kCalRing + kCalSlot * k;
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_newestCal = newest;
}

void CondRainLogger::SetNewestCalAddress(uint32_t address) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_newestCal = address;
}

void CondRainLogger::LoadDemo() {
  if (m_id.calibrationRing) {
    CondRainImage img(CondRainImage::kConductivity);
    img.PutCxSettings(CxBlock{});
    CxLog fixed;
    fixed.slot = 0;
    fixed.samples = CxLog::Ramp(500);
    img.PutCxLog(fixed);
    CxLog sched;
    sched.slot = 1;
    sched.header.mode = 2;
    sched.header.schedule = {{100, 60}, {0xFFFFFFFFu, 600}, {6000, 86400}};
    sched.start = 0x3FC00 - 9 * 20 - 5;
    sched.samples = CxLog::Ramp(300);
    img.PutCxLog(sched);
    // Twelve calibrations; the newest sits in slot 3, the ring has wrapped.
    for (unsigned k = 0; k < 16; ++k) img.EraseCalSlot(k);
    // Index i goes to slot (8 + i) % 16, so i = 0..7 fill slots 8..15 and i = 8..11 put the four
    // latest dates in slots 0..3.
    for (unsigned i = 0; i < 12; ++i) img.PutCalRecord((8 + i) % 16, 1690000000u + 86400u * i, 1.0f + 0.01f * i);
    LoadMemory(img.Memory());
    return;
  }
  // Comparing with 1.9995 keeps a firmware of 2.000f on the tip-time side despite float rounding.
  const bool tips = m_id.firmware > 1.9995f;
  CondRainImage img(CondRainImage::kRain);
  img.PutRainSettings(RainBlock{});
  RainLog log;
  log.tipTimes = tips;
  log.samples = RainLog::Ramp(400, tips);
  img.PutRainLog(log);
  LoadMemory(img.Memory());
}

std::optional<std::vector<uint8_t>> CondRainLogger::Answer(const SimRequest& request, SimEngine& engine) {
  const std::vector<uint8_t>& p = request.params;
  // Only this exact form returns the newest calibration address: nine parameters, the first 1 and
  // the other eight zero.
  if (m_id.calibrationRing && request.Command() == 'O' && p.size() == 9 && p[0] == 1) {
    bool zero = true;
    for (size_t i = 1; i < 9; ++i) zero = zero && p[i] == 0;
    if (zero) {
      std::lock_guard<std::mutex> lock(m_mutex);
      const uint32_t a = m_newestCal;
      // Sent most significant byte first, so 0x3FCC0 becomes 00 03 FC C0.
      return std::vector<uint8_t>{static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16),
                                  static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
    }
  }
  if (request.Command() == 'Y') {
    // Y gets no reply if there is no stored code, the parameter count is not four, or the
    // big-endian value differs.
    const bool right = m_haveCode && p.size() == 4 && Big32(p, 0) == m_code;
    if (!right) return std::nullopt;
  }
  return MemoryLogger::Answer(request, engine);
}
