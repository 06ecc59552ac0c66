/*
 * Checks two ciphers from the blowfish header. StandardBlowfish is tested against fixed key, plain
 * and cipher triples in both directions and against chosen entries of its initial tables. Blowfish
 * is keyed by a phrase through Set_Passwd and tested against fixed vectors and properties. Hex and
 * ToHex convert between text and bytes. EncipherBlock enciphers in place and expects Encrypt to
 * report success. The tables are included inside the anonymous namespace, so their names stay
 * local to this test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/blowfish.h"

namespace {
#include "firmware/blowfish_tables.inc"

std::vector<unsigned char> Hex(const std::string& text) {
  std::vector<unsigned char> out;
  // Reads whole digit pairs only: an odd trailing digit is dropped, and std::stoul throws on a
  // non-hex pair.
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    // High nibble first, in upper case, so the result compares directly with the upper-case
    // expectations.
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

template <class Cipher>
std::string EncipherBlock(Cipher& c, const std::string& blockHex) {
  std::vector<unsigned char> b = Hex(blockHex);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void.
  EXPECT_EQ(c.Encrypt(b.data(), b.size()), 1);
  return ToHex(b.data(), b.size());
}
}  // namespace

struct StandardVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

TEST(StandardBlowfish, PublishedVectors) {
  const StandardVector cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
  };
  for (const auto& v : cases) {
    SCOPED_TRACE(v.key);
    StandardBlowfish c;
    const std::vector<unsigned char> key = Hex(v.key);
    c.SetKey(key.data(), key.size());
    // The same object deciphers afterwards, so one key schedule serves both directions.
    EXPECT_EQ(EncipherBlock(c, v.plain), v.cipher);
    std::vector<unsigned char> b = Hex(v.cipher);
    ASSERT_EQ(c.Decrypt(b.data(), b.size()), 1);
    EXPECT_EQ(ToHex(b.data(), b.size()), v.plain);
  }
}

TEST(StandardBlowfish, InitialTablesAreThePiDigits) {
  EXPECT_EQ(kInitP[0], 0x243F6A88u);
  EXPECT_EQ(kInitP[17], 0x8979FB1Bu);
  EXPECT_EQ(kInitS[0][0], 0xD1310BA6u);
  EXPECT_EQ(kInitS[3][255], 0x3AC372E6u);
}

struct VariantVector {
  std::string phrase;
  const char* plain;
  const char* cipher;
};

TEST(Blowfish, VariantVectorsPinTheThreeByteOrders) {
  const VariantVector cases[] = {
      {"", "0000000000000000", "01F5D2A3C523D4B7"},
      {"abc", "0000000000000000", "685ED99FEBC1E601"},
      {"Pass1234", "0102030405060708", "4035F9E661B61C38"},
      {"Pass1234", "0000000000000000", "1C02074A8A268610"},
      {std::string(8, '\xFF'), "FFFFFFFFFFFFFFFF", "BB2BC6FA2C8DC890"},
  };
  for (const auto& v : cases) {
    // The cipher text names the case, since the phrase may be empty or unprintable.
    SCOPED_TRACE(v.cipher);
    Blowfish c;
    c.Set_Passwd(v.phrase.c_str());
    EXPECT_EQ(EncipherBlock(c, v.plain), v.cipher);
  }
}

TEST(Blowfish, Properties) {
  const unsigned char sample[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
  Blowfish keyed;
  keyed.Set_Passwd("Pass1234");

  {  // lengths
    unsigned char b[16];
    std::memcpy(b, sample, 16);
    // Seven bytes is not a whole number of 8-byte blocks: both calls return 0, and the memcmp
    // shows no byte changed.
    EXPECT_EQ(keyed.Encrypt(b, 7), 0);
    EXPECT_EQ(keyed.Decrypt(b, 7), 0);
    EXPECT_EQ(std::memcmp(b, sample, 16), 0);
    // A zero length counts as success and touches nothing.
    EXPECT_EQ(keyed.Encrypt(b, 0), 1);
    EXPECT_EQ(std::memcmp(b, sample, 16), 0);
  }
  {  // electronic code book: equal blocks give equal output
    unsigned char b[16];
    std::memcpy(b, sample, 16);
    ASSERT_EQ(keyed.Encrypt(b, 16), 1);
    // The sample's two halves are equal, so equal cipher halves show each 8-byte block is
    // enciphered on its own.
    EXPECT_EQ(std::memcmp(b, b + 8, 8), 0);
    EXPECT_NE(std::memcmp(b, sample, 8), 0);
  }
  const std::string zero = "0000000000000000";
  {  // null, empty, twice
    Blowfish fresh, empty, nul, twice;
    empty.Set_Passwd("");
    nul.Set_Passwd("Pass1234");
    // A null phrase after keying keeps the earlier key, an empty phrase matches an unkeyed object,
    // and keying twice with one phrase matches keying once.
    nul.Set_Passwd(nullptr);
    twice.Set_Passwd("Pass1234");
    twice.Set_Passwd("Pass1234");
    EXPECT_EQ(EncipherBlock(empty, zero), EncipherBlock(fresh, zero));
    EXPECT_EQ(EncipherBlock(nul, zero), EncipherBlock(keyed, zero));
    EXPECT_EQ(EncipherBlock(twice, zero), EncipherBlock(keyed, zero));
  }
  {  // deciphering restores; another phrase does not
    unsigned char b[16];
    std::memcpy(b, sample, 16);
    ASSERT_EQ(keyed.Encrypt(b, 16), 1);
    unsigned char c[16];
    std::memcpy(c, b, 16);
    Blowfish other;
    other.Set_Passwd("Pass1235");
    ASSERT_EQ(other.Decrypt(c, 16), 1);
    // A phrase differing in its last character does not restore the plain text.
    EXPECT_NE(std::memcmp(c, sample, 16), 0);
    ASSERT_EQ(keyed.Decrypt(b, 16), 1);
    EXPECT_EQ(std::memcmp(b, sample, 16), 0);
  }
  {  // bytes beyond the 72nd take no part
    std::string phrase;
    // An 80-byte phrase cycling A to Z; cutting it at 72 changes nothing, while cutting at 71
    // does, so byte 72 is the last that counts.
    for (int i = 0; i < 80; ++i) phrase += static_cast<char>('A' + i % 26);
    Blowfish full, cut;
    full.Set_Passwd(phrase.c_str());
    cut.Set_Passwd(phrase.substr(0, 72).c_str());
    EXPECT_EQ(EncipherBlock(full, zero), EncipherBlock(cut, zero));
    Blowfish shorter;
    shorter.Set_Passwd(phrase.substr(0, 71).c_str());
    EXPECT_NE(EncipherBlock(shorter, zero), EncipherBlock(full, zero));
  }
}
