#pragma once
// Builds the device memory (0 to 0x41FFF) of the conductivity logger and of
// the first-generation rain logger for model and simulator tests: settings
// block, data headers with their backup headers, logs in the circular data
// area wrapping as the logger writes them, and the conductivity logger's
// calibration ring. Its offsets are its own, taken from the loggers'
// documented layouts, so a test built on it checks the model's layout.
//
//   CondRainImage img(CondRainImage::kConductivity);
//   CxBlock b; b.serial = 0x123456; img.PutCxSettings(b);
//   CxLog log; log.slot = 1; log.start = 0x3FBF0; log.samples = CxLog::Ramp(40);
//   img.PutCxLog(log);
//   img.PutCalRecord(3, 1700000000);
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Schedule = std::vector<std::pair<uint32_t, uint32_t>>;  // {rate, duration}

// The conductivity logger's 472-byte block.
struct CxBlock {
  std::string location = "River 3";
  uint32_t serial = 0x123456;
  uint8_t battery = 88;
  uint8_t hardwareId = 60;
  std::string model = "CXQP";
  std::string project = "Salinity";
  std::string tempName = "Temperature";
  std::string tempUnit = "Deg C";
  std::string levelName = "Level";
  float offset = 0.0f;  // metres
  std::string levelUnit = "m";
  float altitude = 120.0f;
  float density = 1.0f;
  std::string condName = "Conductivity";
  std::string condUnit = "mS/cm";
  float coefficient = 2.0f;
  uint32_t rate = 6000;
  uint8_t mode = 0;
  uint8_t modeByte2 = 7;
  uint32_t startTime = 1700000000;
  uint32_t stopTime = 0;
  uint8_t eventChannelByte = 0;
  std::array<uint8_t, 3> threshold{0, 0, 0};
  Schedule schedule;
  int countByte = -1;  // -1: the schedule's size
};

struct CxSample {
  float level = 0, temp = 0, cond = 0;
};

struct CxLog {
  unsigned slot = 0;
  CxBlock header;
  uint32_t start = 0x1D80;
  std::vector<CxSample> samples;
  int64_t numLogs = -1;     // -1: samples' size
  int64_t endAddress = -1;  // -1: from the samples
  uint32_t startTime = 1700000000;
  uint32_t stopTime = 1700100000;
  static std::vector<CxSample> Ramp(uint32_t n);
};

// The first-generation rain logger's 430-byte block.
struct RainBlock {
  std::string location = "Gauge 1";
  uint32_t serial = 0x0A0B0C;
  uint8_t battery = 77;
  uint8_t hardwareId = 30;
  std::string model = "DQ";
  std::string project = "Storms";
  std::string rainName = "Rainfall";
  std::string rainUnit = "mm";
  std::string rateName = "Max Rainfall Rate";
  std::string rateUnit = "mm/hr";
  float calConstant = 0.254f;
  uint32_t rate = 6000;
  uint8_t mode = 0;
  uint8_t modeByte2 = 7;
  uint32_t startTime = 1352663040;
  uint32_t stopTime = 0;
  uint8_t byte184 = 0x5A;
  uint8_t eventChannelByte = 1;
  std::array<uint8_t, 3> threshold{0, 0, 0};
  Schedule schedule;
  int countByte = -1;
  uint8_t byte429 = 0x42;
};

struct RainSample {
  float rain = 0, maxRate = 0;  // two-value records
  uint32_t tipTime = 0;         // tip-time records
};

struct RainLog {
  unsigned slot = 0;
  RainBlock header;
  bool tipTimes = false;  // 4-byte records (firmware 2.000 on)
  uint32_t start = 0x1AE0;
  std::vector<RainSample> samples;
  int64_t numLogs = -1;
  int64_t endAddress = -1;
  uint32_t startTime = 1352663040;
  uint32_t stopTime = 1352700000;
  static std::vector<RainSample> Ramp(uint32_t n, bool tipTimes);
};

class CondRainImage {
 public:
  enum Family { kConductivity, kRain };
  static constexpr uint32_t kMemorySize = 0x42000;
  static constexpr uint32_t kSettingsAddr = 0x40000;
  static constexpr uint32_t kCalRing = 0x3FC00;

  explicit CondRainImage(Family family);

  std::vector<uint8_t>& Memory() { return m_mem; }
  const std::vector<uint8_t>& Memory() const { return m_mem; }

  static std::vector<uint8_t> EncodeCx(const CxBlock& b);
  static std::vector<uint8_t> EncodeRain(const RainBlock& b);
  static std::vector<uint8_t> CxRecord(const CxSample& s);
  static std::vector<uint8_t> RainRecord(const RainSample& s, bool tipTimes);
  // The loggers' three-byte decimal number, exact for the small values tests use.
  static std::array<uint8_t, 3> F24(float v);
  // A 36-byte calibration block: date, K1-K3, Ref1-Ref4, Reading1-Reading4.
  static std::vector<uint8_t> CalBlock(uint32_t date, float k1);

  void PutCxSettings(const CxBlock& b);
  void PutCxLog(const CxLog& log);
  void PutRainSettings(const RainBlock& b);
  void PutRainLog(const RainLog& log);
  // Slot k of the calibration ring: a record, or an erased slot.
  void PutCalRecord(unsigned k, uint32_t date, float k1 = 1.5f);
  void EraseCalSlot(unsigned k);

  // The log as the handheld unit stores it: settings, backup header, data
  // header, then the data unwrapped.
  std::vector<uint8_t> CxStore(const CxLog& log) const;
  std::vector<uint8_t> RainStore(const RainLog& log) const;

  uint32_t BlockSize() const { return m_blockSize; }
  uint32_t BackupBase() const { return m_backupBase; }

  void Put(uint32_t addr, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> Get(uint32_t addr, uint32_t n) const;

 private:
  void PutData(uint32_t start, const std::vector<std::vector<uint8_t>>& records, uint32_t* last);
  void PutHeader(unsigned slot, const std::vector<uint8_t>& block, uint32_t startTime, uint32_t stopTime,
                 uint32_t start, uint32_t end, uint32_t n);
  std::vector<uint8_t> Store(unsigned slot, const std::vector<std::vector<uint8_t>>& records) const;

  std::vector<uint8_t> m_mem;
  uint32_t m_blockSize;
  uint32_t m_backupBase;
  uint32_t m_dataFirst;
};
