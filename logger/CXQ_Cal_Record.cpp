/*
 * Decodes one 36-byte calibration block into the record. The fields sit big-endian at fixed
 * positions, and the three K values are taken as float bit patterns. A date of all ones or all
 * zeros marks an empty slot and leaves the record as it stands.
 */
#include "logger/CXQ_Cal_Record.h"

#include <cstring>

#include "logger/CQ_Utility.h"

namespace {

// Reads four big-endian bytes as the bit pattern of a float; memcpy keeps the reinterpretation
// defined.
float FloatBits(const uint8_t* bytes) {
  const uint32_t bits = ReadBigEndian(bytes, 4);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Block positions of the calibration record.
constexpr size_t kDatePos = 0;
constexpr size_t kKPos = 4;
constexpr size_t kRefPos = 16;
constexpr size_t kRef4Pos = 22;
constexpr size_t kReadingPos = 24;

}  // namespace

CXQ_Cal_Record::CXQ_Cal_Record() { Clear(); }

CXQ_Cal_Record::~CXQ_Cal_Record() { Clear(); }

void CXQ_Cal_Record::Clear() {
  m_CalDateTime = kEmptyDate;
  for (float& k : m_K) k = 0.0f;
  for (int16_t& r : m_Ref) r = 0;
  m_Ref4 = 0;
  for (uint32_t& r : m_Reading) r = 0;
}

int CXQ_Cal_Record::UpdateCalRecord(const uint8_t* block) {
  const uint32_t date = ReadBigEndian(block + kDatePos, 4);
  // An erased slot reads all ones, a cleared one all zeros.
  if (date == 0xFFFFFFFFu || date == 0) return 0;
  m_CalDateTime = date;
  for (int i = 0; i < 3; ++i) m_K[i] = FloatBits(block + kKPos + 4 * i);
  // The cast restores the sign of a 16-bit two's-complement field: bytes FF FE read 65534 and
  // become -2.
  for (int i = 0; i < 3; ++i) m_Ref[i] = static_cast<int16_t>(ReadBigEndian(block + kRefPos + 2 * i, 2));
  m_Ref4 = static_cast<uint16_t>(ReadBigEndian(block + kRef4Pos, 2));
  // Readings are 3-byte fields: 24 + 4 * 3 ends exactly at kBlockLen, 36.
  for (int i = 0; i < 4; ++i) m_Reading[i] = ReadBigEndian(block + kReadingPos + 3 * i, 3);
  return 1;
}
