#pragma once
// Simulated loggers for Sondwell's window tests, each on its own
// pseudo-terminal in this process, and a recorder of what the window showed
// while a run waited. The loggers carry readings and recorded extremes, so a
// "Run Diagnostics" on them fills every label.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/weakref.h>

#include "ScopedPortList.h"
#include "SondwellWindowTest.h"
#include "UiSeams.h"
#include "apps/sondwell/DiagnosticMain.h"
#include "logger/Float24.h"
#include "logger/Logger.h"
#include "logger/models/newgen/MemoryMap.h"
#include "platform/Time.h"
#include "sim/CondRainLogger.h"
#include "sim/FirstGenImage.h"
#include "sim/FirstGenLevelLogger.h"
#include "sim/NGLogger.h"
#include "sim/SimEngine.h"

// Readings in engineering units as the loggers send them.
inline constexpr char kLevelReading[] = "+21.500\xB0" "C+12.3456m\r";
inline constexpr char kConductivityReading[] = "+21.500\xB0" "C+1.2345m+512.00\xB5S/cm\r";

// Recorded extremes and the counter where a logger family keeps them.
struct Extremes {
  float minTemperature, maxTemperature, maxPressure, maxConductivity;
  uint32_t counter;
};

inline std::vector<uint8_t> F24(float value) {
  std::vector<uint8_t> bytes(3);
  Float24_RealTo24(value, bytes.data());
  return bytes;
}

inline void PutExtremes(MemoryLogger& device, const uint32_t (&at)[5], const Extremes& e) {
  const float values[] = {e.minTemperature, e.maxTemperature, e.maxPressure, e.maxConductivity};
  for (int i = 0; i < 4; ++i) device.Poke(at[i], F24(values[i]));
  device.Poke(at[4], {uint8_t(e.counter >> 16), uint8_t(e.counter >> 8), uint8_t(e.counter)});
}

inline constexpr uint32_t kFirstGenDiag[5] = {Logger::kMinTempAddr, Logger::kMaxTempAddr,
                                       Logger::kMaxPressureAddr, Logger::kMaxCondAddr,
                                       Logger::kLifetimeCounterAddr};
inline constexpr uint32_t kNGDiag[5] = {ngmap::kDiagMinTemp, ngmap::kDiagMaxTemp, ngmap::kDiagMaxPressure,
                                 ngmap::kDiagMaxCond, ngmap::kDiagLogCount};
inline const Extremes kExtremes = {-2.5f, 31.25f, 14.5f, 1500.0f, 4321};

// One simulated logger on its own pseudo-terminal.
struct SimLogger {
  std::unique_ptr<MemoryLogger> device;
  std::unique_ptr<SimEngine> engine;

  explicit SimLogger(std::unique_ptr<MemoryLogger> d)
      : device(std::move(d)), engine(std::make_unique<SimEngine>(*device)) {
    EXPECT_TRUE(engine->Start());
  }
  ~SimLogger() { engine->Stop(); }
  const std::string& Path() const { return engine->SlavePath(); }

  // The self-test requests this logger received.
  std::vector<SimRequest> SelfTests() const {
    std::vector<SimRequest> out;
    for (const SimRequest& r : engine->Requests())
      if (r.Command() == 'Z') out.push_back(r);
    return out;
  }
};

// A QZRI (hardware 2); by default its model field is filled to its end.
inline std::unique_ptr<SimLogger> Qzri(float firmware, const char* model = "ZXXXXXXX",
                                       uint32_t serial = 0x123456) {
  auto device = std::make_unique<FirstGenLevelLogger>(
      FirstGenLevelLogger::Identity{'O', 2, 0, firmware, serial});
  FirstGenImage image;
  FgBlock block;
  block.model = model;
  block.serial = serial;
  image.PutSettings(block);
  device->LoadMemory(image.Memory());
  device->SetReading(kLevelReading);
  PutExtremes(*device, kFirstGenDiag, kExtremes);
  return std::make_unique<SimLogger>(std::move(device));
}

// A QZRII (hardware 3), which runs its self-test in one exchange.
inline std::unique_ptr<SimLogger> Qzrii(float firmware = 2.006f, uint32_t serial = 0x2468AC) {
  auto device = std::make_unique<NGLogger>(NGLogger::Identity{'O', 3, 0, firmware, serial});
  device->LoadLevelDemo();
  device->SetReading(kLevelReading);
  PutExtremes(*device, kNGDiag, kExtremes);
  return std::make_unique<SimLogger>(std::move(device));
}

// A conductivity logger (CXQP, hardware 2).
inline std::unique_ptr<SimLogger> Cxqp() {
  auto device = std::make_unique<CondRainLogger>(CondRainLogger::Conductivity());
  device->LoadDemo();
  device->SetReading(kConductivityReading);
  PutExtremes(*device, kFirstGenDiag, kExtremes);
  return std::make_unique<SimLogger>(std::move(device));
}

// What the window showed while the run waited: the enabled controls at the
// run's first wait (the port open of the attach) and at the first one-second
// step, and the gauge at each step. An action can run at a chosen step, or
// at the first wait.
class RunRecorder {
 public:
  explicit RunRecorder(DiagnosticMain* w) : m_window(w) {
    SetSleepHook([this](uint32_t ms) {
      m_waits.push_back(ms);
      if (m_waits.size() == 1 && m_window) {
        m_enabledAtAttach = EnabledControls();
        if (m_atAttach) m_atAttach();
      }
      if (ms != 1000 || !m_window || !m_window->Gauge->IsShown()) return;
      m_gauge.push_back(m_window->Gauge->GetValue());
      if (m_gauge.size() == 1) m_enabledDuringWait = EnabledControls();
      if (m_action && m_gauge.size() == m_actionStep) m_action();
    });
  }
  ~RunRecorder() { ClearSleepHook(); }
  void AtAttach(std::function<void()> action) { m_atAttach = std::move(action); }
  void At(size_t step, std::function<void()> action) {
    m_actionStep = step;
    m_action = std::move(action);
  }
  std::vector<int> EnabledControls() const {
    std::vector<int> ids;
    for (int id : {10002, 10004, 10005, 10006, 10008, 10013, 10018}) {
      wxWindow* c = wxWindow::FindWindowById(id, m_window.get());
      if (c != nullptr && c->IsEnabled()) ids.push_back(id);
    }
    return ids;
  }
  const std::vector<int>& Gauge() const { return m_gauge; }
  const std::vector<int>& EnabledDuringWait() const { return m_enabledDuringWait; }
  const std::vector<int>& EnabledAtAttach() const { return m_enabledAtAttach; }
  size_t Count(uint32_t ms) const { return std::count(m_waits.begin(), m_waits.end(), ms); }

 private:
  wxWeakRef<DiagnosticMain> m_window;
  std::vector<uint32_t> m_waits;
  std::vector<int> m_gauge;
  std::vector<int> m_enabledDuringWait;
  std::vector<int> m_enabledAtAttach;
  std::function<void()> m_atAttach;
  size_t m_actionStep = 0;
  std::function<void()> m_action;
};

// The window with the given ports in its list, and the codes of the boxes
// ShowErr showed.
class SimWindowTest : public SondwellWindowTest {
 protected:
  DiagnosticMain* Open(const std::vector<std::string>& ports) {
    m_ports.reset();  // the earlier list puts back what it found first
    m_ports = std::make_unique<ScopedPortList>(ports);
    return SondwellWindowTest::Open();
  }

  static std::vector<int> Codes(const ErrorBoxRecorder& boxes) {
    std::vector<int> codes;
    for (const ErrorBox& b : boxes.Boxes()) codes.push_back(b.code);
    return codes;
  }

  std::unique_ptr<ScopedPortList> m_ports;
};
