#pragma once
// Builds the device memory of a first-generation level logger (0 to 0x41FFF)
// for model and simulator tests: the settings block, data headers with their
// backup headers, and logs in the circular data area, wrapping as the logger
// writes them. Its offsets are its own, taken from the logger's documented
// memory map, so a test built on it checks the model's layout rather than
// repeating it.
//
//   FirstGenImage img;
//   FgBlock s; s.serial = 0x123456; img.PutSettings(s);
//   FgLog log; log.slot = 2; log.start = 0x3FB80; log.samples = FgLog::Ramp(100);
//   img.PutLog(log);
//   link.Memory() = img.Memory();
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FgBlock {
  std::string location = "Well 7";
  uint32_t serial = 0x123456;
  uint8_t battery = 90;
  uint8_t hardwareId = 0;
  std::string model = "Z10";          // up to 8 characters, NUL padded
  std::string project = "Survey";
  std::string tempName = "Temperature";
  std::string tempUnit = "Deg C";     // blank padded to 6
  uint8_t tempDp = 3;
  std::string levelName = "Level";
  float offset = 0.0f;                // metres
  std::string levelUnit = "m";
  uint8_t levelDp = 4;
  float altitude = 0.0f;              // metres
  float density = 1.0f;
  uint32_t rate = 6000;
  uint8_t mode = 0;
  uint8_t modeByte2 = 7;
  uint32_t startTime = 1700000000;
  uint32_t stopTime = 0;
  uint8_t flag = 0;
  uint8_t eventChannelByte = 0;       // stored inverted: 0 is channel 1
  float threshold = 0.0f;
  std::vector<std::pair<uint32_t, uint32_t>> schedule;  // {rate, duration}
  int countByte = -1;                 // schedule count byte; -1: the schedule's size
};

struct FgSample {
  float level = 0.0f;
  float temp = 0.0f;
  uint32_t intervals = 0;  // event records only
};

struct FgLog {
  unsigned slot = 0;
  FgBlock header;                 // the data header's block; mode, rate and schedule live here
  uint32_t start = 0x1AE0;        // first data byte
  std::vector<FgSample> samples;
  int64_t numLogs = -1;           // backup header's record count; -1: samples' size
  int64_t endAddress = -1;        // -1: computed from the samples
  uint32_t startTime = 1700000000;
  uint32_t stopTime = 1700100000;

  // Distinct values per record: level 1.000 + i / 1000, temperature 10 + (i % 200) / 10.
  static std::vector<FgSample> Ramp(uint32_t n, uint32_t intervals = 1);
  uint32_t RecordLength() const { return header.mode == 1 ? 10 : 6; }
};

class FirstGenImage {
 public:
  static constexpr uint32_t kMemorySize = 0x42000;
  static constexpr uint32_t kSettingsAddr = 0x40000;
  static constexpr uint32_t kBlockSize = 430;
  static constexpr uint32_t kBackupBase = 0x401AE;
  static constexpr uint32_t kBackupSize = 28;
  static constexpr uint32_t kDataFirst = 0x1AE0;
  static constexpr uint32_t kDataEnd = 0x3FC00;
  static constexpr uint32_t kModeByte3Addr = 0x41FFD;

  FirstGenImage();

  std::vector<uint8_t>& Memory() { return m_mem; }
  const std::vector<uint8_t>& Memory() const { return m_mem; }

  void PutSettings(const FgBlock& b);
  void PutLog(const FgLog& log);
  // The 430-byte block as the logger stores it.
  static std::vector<uint8_t> EncodeBlock(const FgBlock& b);
  static std::vector<uint8_t> EncodeBackup(uint32_t startTime, uint32_t stopTime, uint32_t startAddr,
                                           uint32_t endAddr, uint32_t numLogs);
  static std::vector<uint8_t> EncodeRecord(const FgSample& s, bool event);
  // A log as the handheld unit stores it: settings, backup header, data
  // header, then the data unwrapped.
  std::vector<uint8_t> HandheldStore(const FgLog& log) const;

  void Put(uint32_t addr, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> Get(uint32_t addr, uint32_t n) const;

  // Decimal three-byte number: mantissa scaled by 10^-exp, exponent chosen so
  // six digits carry the value. Values in tests are small and exact.
  static std::array<uint8_t, 3> F24(float v);

 private:
  std::vector<uint8_t> m_mem;
};
