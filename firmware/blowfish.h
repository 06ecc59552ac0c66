#pragma once
// The image cipher of the enciphered firmware container: 64-bit blocks,
// 16 rounds, an 18-word P-array and four 256-word S-boxes, keyed by
// enciphering the zero block, in electronic code book mode.
//
// The containers this system reads and writes use a byte order of their own
// at three points, which the core takes as compile-time switches:
//   - key packing: the first phrase byte of each key word is its least
//     significant byte (the published cipher makes it the most significant);
//   - round function: S0 is indexed by the least significant byte of the
//     word and S3 by the most significant (published: the reverse);
//   - block halves: each 4-byte half of a block is a little-endian word
//     (published: big-endian).
// `Blowfish` is the container's variant; `StandardBlowfish` is the
// published cipher, kept so that the core can be checked against the
// published vectors.
#include <cstddef>
#include <cstdint>

typedef uint32_t BF_Word;


template <bool KeyFirstByteLow, bool RoundS0FromLowByte, bool HalvesLittleEndian>
class BlowfishCore {
 public:
  BlowfishCore();
  ~BlowfishCore();
  BlowfishCore(const BlowfishCore&) = delete;
  BlowfishCore& operator=(const BlowfishCore&) = delete;

  // Restores the initial P-array and S-boxes (the digits of pi).
  void Reset();
  // Starts from the initial tables and keys them with the NUL-terminated
  // phrase; a null pointer changes nothing, an empty phrase leaves the
  // initial tables in force.
  void Set_Passwd(const char* phrase);
  // The key schedule over the current tables, for a NUL-terminated phrase
  // (an empty one changes nothing).
  void Gen_Subkeys(const char* phrase);
  // Reset, then the key schedule over `length` bytes (NUL bytes included).
  void SetKey(const unsigned char* key, size_t length);

  // Enciphers or deciphers every 8-byte block of the buffer in place. 0,
  // with the buffer untouched, when the length is not a multiple of 8;
  // else 1 (also for length 0).
  int Encrypt(unsigned char* buffer, size_t length);
  int Decrypt(unsigned char* buffer, size_t length);

  // One block given as its two halves, in place.
  void BF_En(BF_Word* left, BF_Word* right) const;
  void BF_De(BF_Word* left, BF_Word* right) const;

 private:
  int Blocks(unsigned char* buffer, size_t length, bool decipher);
  void KeySchedule(const unsigned char* key, size_t length);
  BF_Word F(BF_Word x) const;
  static BF_Word LoadHalf(const unsigned char* p);
  static void StoreHalf(BF_Word w, unsigned char* p);

  BF_Word m_p[18];
  BF_Word m_s[4][256];
};

extern template class BlowfishCore<true, true, true>;
extern template class BlowfishCore<false, false, false>;

// The container's cipher.
class Blowfish : public BlowfishCore<true, true, true> {};
// The published cipher.
class StandardBlowfish : public BlowfishCore<false, false, false> {};
