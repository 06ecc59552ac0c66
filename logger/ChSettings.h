#pragma once
// One channel of a logger's settings, with its parameter items.
#include <cstdint>
#include <vector>

struct ChParam {
  char Name[64];
  float Value;
  char Unit[8];
  float Max;
  float Min;
  uint8_t Dp;
};

class ChSettings {
 public:
  ChSettings();
  ChSettings(const ChSettings& other);
  ChSettings& operator=(const ChSettings& other);
  ~ChSettings();

  // Empty name, unit "m", 0 decimal places, no parameters.
  void LoadDefSettings();
  // Replaces the parameters by n zero-filled items (none for n = 0).
  void SetNumParam(int n);

  char Name[32];
  // A device unit field is 6 characters; one more byte keeps it terminated.
  char Unit[7];
  uint8_t Dp;
  // Copied as it stands; Params governs every loop.
  uint8_t NumParam;
  std::vector<ChParam> Params;
};
