/*
 * Blowfish cipher core for the three byte-order switches. The tables start from their initial
 * values. The key schedule XORs the cycled key into the P-array, then refills the P-array and all
 * four S-boxes by enciphering a running block. Encrypt and Decrypt pass each 8-byte block through
 * LoadHalf, BF_En or BF_De, and StoreHalf. Until a core is keyed, it enciphers with the unkeyed
 * tables.
 */
#include "firmware/blowfish.h"

#include <cstring>

namespace {
#include "firmware/blowfish_tables.inc"
}  // namespace

template <bool K, bool R, bool H>
BlowfishCore<K, R, H>::BlowfishCore() {
  Reset();
}

template <bool K, bool R, bool H>
BlowfishCore<K, R, H>::~BlowfishCore() {
  Reset();
  // Keep the compiler from dropping the stores into an object that is
  // about to die: the keyed tables must not linger in freed memory.
  __asm__ __volatile__("" : : "r"(m_p), "r"(m_s) : "memory");
}

template <bool K, bool R, bool H>
void BlowfishCore<K, R, H>::Reset() {
  std::memcpy(m_p, kInitP, sizeof m_p);
  std::memcpy(m_s, kInitS, sizeof m_s);
}

template <bool K, bool R, bool H>
void BlowfishCore<K, R, H>::Set_Passwd(const char* phrase) {
  if (phrase == nullptr) return;
  Reset();
  // Gen_Subkeys keys over whatever tables are current; the reset makes the result depend on this
  // phrase alone.
  Gen_Subkeys(phrase);
}

template <bool K, bool R, bool H>
void BlowfishCore<K, R, H>::Gen_Subkeys(const char* phrase) {
  if (phrase == nullptr) return;
  KeySchedule(reinterpret_cast<const unsigned char*>(phrase), std::strlen(phrase));
}

template <bool K, bool R, bool H>
void BlowfishCore<K, R, H>::SetKey(const unsigned char* key, size_t length) {
  Reset();
  if (key != nullptr) KeySchedule(key, length);
}

template <bool K, bool R, bool H>
void BlowfishCore<K, R, H>::KeySchedule(const unsigned char* key, size_t length) {
  // An empty key would make the modulo below divide by zero, so the tables are left as they are.
  if (length == 0) return;
  size_t j = 0;
  for (int i = 0; i < 18; ++i) {
    BF_Word word = 0;
    for (int b = 0; b < 4; ++b) {
      const BF_Word k = key[j];
      // The key cycles: a 3-byte key "abc" fills the 72 bytes as abcabc..., and with K set the
      // first word is 'a' | 'b'<<8 | 'c'<<16 | 'a'<<24.
      j = (j + 1) % length;
      if (K)
        word |= k << (8 * b);
      else
        word = (word << 8) | k;
    }
    m_p[i] ^= word;
  }
  // Starting from the zero block, each output pair overwrites the next two table words and is also
  // the input of the next encipherment. So 9 calls rekey P and 512 rekey the S-boxes, each using
  // the tables as updated so far.
  BF_Word l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    BF_En(&l, &r);
    m_p[i] = l;
    m_p[i + 1] = r;
  }
  for (auto& box : m_s) {
    for (int k = 0; k < 256; k += 2) {
      BF_En(&l, &r);
      box[k] = l;
      box[k + 1] = r;
    }
  }
  // The last block is key material; the barrier below keeps its zeroing from being dropped.
  l = r = 0;
  __asm__ __volatile__("" : : "r"(&l), "r"(&r) : "memory");
}

template <bool K, bool R, bool H>
BF_Word BlowfishCore<K, R, H>::F(BF_Word x) const {
  const unsigned b0 = x & 0xFF, b1 = (x >> 8) & 0xFF, b2 = (x >> 16) & 0xFF, b3 = x >> 24;
  // With R set, S0 takes the low byte; otherwise S0 takes the high byte.
  if (R) return ((m_s[0][b0] + m_s[1][b1]) ^ m_s[2][b2]) + m_s[3][b3];
  return ((m_s[0][b3] + m_s[1][b2]) ^ m_s[2][b1]) + m_s[3][b0];
}

template <bool K, bool R, bool H>
void BlowfishCore<K, R, H>::BF_En(BF_Word* left, BF_Word* right) const {
  BF_Word l = *left, r = *right;
  // Each pass is two rounds, so eight passes make sixteen, using P[0] to P[15]; P[16] and P[17]
  // are applied after.
  for (int i = 0; i < 16; i += 2) {
    l ^= m_p[i];
    r ^= F(l);
    r ^= m_p[i + 1];
    l ^= F(r);
  }
  l ^= m_p[16];
  r ^= m_p[17];
  // The final swap of the published structure: L and R trade places.
  *left = r;
  *right = l;
}

template <bool K, bool R, bool H>
void BlowfishCore<K, R, H>::BF_De(BF_Word* left, BF_Word* right) const {
  BF_Word l = *left, r = *right;
  // Each step XORs one half with F of the other, which repeating the step undoes. Running the
  // steps with P from 17 down to 0 therefore inverts BF_En.
  for (int i = 17; i > 1; i -= 2) {
    l ^= m_p[i];
    r ^= F(l);
    r ^= m_p[i - 1];
    l ^= F(r);
  }
  l ^= m_p[1];
  r ^= m_p[0];
  *left = r;
  *right = l;
}

template <bool K, bool R, bool H>
BF_Word BlowfishCore<K, R, H>::LoadHalf(const unsigned char* p) {
  // With H set, the bytes 01 02 03 04 load as 0x04030201, otherwise as 0x01020304. StoreHalf
  // writes them back in the same order.
  if (H)
    return static_cast<BF_Word>(p[0]) | static_cast<BF_Word>(p[1]) << 8 |
           static_cast<BF_Word>(p[2]) << 16 | static_cast<BF_Word>(p[3]) << 24;
  return static_cast<BF_Word>(p[0]) << 24 | static_cast<BF_Word>(p[1]) << 16 |
         static_cast<BF_Word>(p[2]) << 8 | static_cast<BF_Word>(p[3]);
}

template <bool K, bool R, bool H>
void BlowfishCore<K, R, H>::StoreHalf(BF_Word w, unsigned char* p) {
  for (int i = 0; i < 4; ++i) {
    const int shift = H ? 8 * i : 8 * (3 - i);
    p[i] = static_cast<unsigned char>(w >> shift);
  }
}

template <bool K, bool R, bool H>
int BlowfishCore<K, R, H>::Blocks(unsigned char* buffer, size_t length, bool decipher) {
  // Checked before the loop, so a bad length leaves the buffer untouched; a null buffer passes
  // only with length 0.
  if (length % 8 != 0) return 0;
  if (length != 0 && buffer == nullptr) return 0;
  for (size_t i = 0; i < length; i += 8) {
    BF_Word l = LoadHalf(buffer + i), r = LoadHalf(buffer + i + 4);
    if (decipher)
      BF_De(&l, &r);
    else
      BF_En(&l, &r);
    StoreHalf(l, buffer + i);
    StoreHalf(r, buffer + i + 4);
  }
  return 1;
}

template <bool K, bool R, bool H>
int BlowfishCore<K, R, H>::Encrypt(unsigned char* buffer, size_t length) {
  return Blocks(buffer, length, false);
}

template <bool K, bool R, bool H>
int BlowfishCore<K, R, H>::Decrypt(unsigned char* buffer, size_t length) {
  return Blocks(buffer, length, true);
}

template class BlowfishCore<true, true, true>;
template class BlowfishCore<false, false, false>;
