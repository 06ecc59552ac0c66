#pragma once
// One calibration record of the conductivity logger.
#include <cstddef>
#include <cstdint>

class CXQ_Cal_Record {
 public:
  static constexpr size_t kBlockLen = 36;
  static constexpr uint32_t kEmptyDate = 0xFFFFFFFFu;

  CXQ_Cal_Record();
  ~CXQ_Cal_Record();

  // Date all ones, every other field 0.
  void Clear();
  // Decodes a kBlockLen-byte block: 1, or 0 and the record unchanged when
  // the slot holds no record (block starting FF FF FF FF or 00 00 00 00).
  int UpdateCalRecord(const uint8_t* block);

  uint32_t GetCalDateTime() const { return m_CalDateTime; }
  float GetK1() const { return m_K[0]; }
  float GetK2() const { return m_K[1]; }
  float GetK3() const { return m_K[2]; }
  int16_t GetRef1() const { return m_Ref[0]; }
  int16_t GetRef2() const { return m_Ref[1]; }
  int16_t GetRef3() const { return m_Ref[2]; }
  uint16_t GetRef4() const { return m_Ref4; }
  uint32_t GetReading1() const { return m_Reading[0]; }
  uint32_t GetReading2() const { return m_Reading[1]; }
  uint32_t GetReading3() const { return m_Reading[2]; }
  uint32_t GetReading4() const { return m_Reading[3]; }

 private:
  uint32_t m_CalDateTime;
  float m_K[3];
  int16_t m_Ref[3];
  uint16_t m_Ref4;
  uint32_t m_Reading[4];
};
