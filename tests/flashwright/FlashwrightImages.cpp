/*
 * Builds firmware image files for the upgrade tests. A 0x20000-byte window is first set to 0xFF,
 * then filled with patterned code at the start of both program areas and of the boot loader; the
 * boot loader's version bytes and its sum are stamped in, and the program sum is computed and
 * written into an identity block placed at 0x1000. The identity block and each flash piece go to
 * their own binary part file, and srec_cat places them into S-record or Intel hex text. For the
 * container forms, that text is enciphered through CFW_file_handler and the plain text is deleted.
 * The layout functions give each model's offsets.
 */
#include "FlashwrightImages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "firmware/FirmwareFixtures.h"
#include "firmware/corvane_firmware.h"
#include "support/TempDir.h"

namespace {

// 0x20000 bytes, so the highest offset any layout names (SecondGenLayout's pgm2Last, 0x1FFFF) is
// the window's last index.
constexpr uint32_t kWindow = 0x20000;
constexpr uint32_t kInfo = 0x1000;
constexpr uint32_t kCodeBytes = 0x300;
constexpr uint32_t kCode2Bytes = 0x40;
constexpr uint32_t kBootBytes = 0x120;
constexpr char kModel[] = "SIM-ONLY";
constexpr char kBootMark[] = "BOOT-APP";

// Sums the bytes from first to last, both included, in an unsigned accumulator that wraps modulo
// 2^32; last must be below the vector's size.
uint32_t Sum(const std::vector<uint8_t>& flash, uint32_t first, uint32_t last) {
  return std::accumulate(flash.begin() + first, flash.begin() + last + 1, 0u);
}

// Big-endian: v = 0x01020304 puts 01, 02, 03, 04 at at..at+3.
void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The identity block in the layout the image's first code record selects.
std::vector<uint8_t> IdentityBlock(const ImageLayout& layout, const ImageSpec& spec, uint32_t sum) {
  if (!layout.compactIdentity) {
    const std::string full = FullInfoBlock(spec.hardware, spec.type, spec.major, spec.minor, kModel, 0x0ABCDE, sum);
    return std::vector<uint8_t>(full.begin(), full.end());
  }
  // The compact block is 256 bytes of 0xFF holding the sum (big-endian) at 0, the version at 4..5,
  // three fixed bytes at 64..66, the model at 68..75, and hardware and type at 76 and 77.
  std::vector<uint8_t> b(256, 0xFF);
  Put32(b, 0, sum);
  b[4] = spec.major;
  b[5] = spec.minor;
  b[64] = 0x0A;
  b[65] = 0xBC;
  b[66] = 0xDE;
  // Copies exactly 8 bytes, the length of "SIM-ONLY" without its terminator.
  std::memcpy(&b[68], kModel, 8);
  b[76] = spec.hardware;
  b[77] = spec.type;
  return b;
}

// One flash region, copied to its own part file and placed at the same offset.
struct Piece {
  uint32_t at;
  uint32_t length;
};

}  // namespace

// Fields in order: flashBase, pgmFirst, pgmLast, pgm2First, pgm2Last, blFirst, blLast, blBlock,
// compactIdentity.
ImageLayout FirstGenLayout() { return {0x50000, 0x8000, 0xEFFF, 0xF800, 0xFFFF, 0xF000, 0xF7FF, 0xF7FA, false}; }

ImageLayout CondRainLayout() { return {0x50000, 0x2500, 0xEFFF, 0xF800, 0xFFFF, 0xF000, 0xF7FF, 0xF7FA, false}; }

ImageLayout SecondGenLayout() { return {0x80000, 0x3100, 0xEBFF, 0xFE00, 0x1FFFF, 0xEC00, 0xFBFF, 0xFBFA, true}; }

// Both ends are included, so Slice(f, 0xF000, 0xF7FF) gives 0x800 bytes.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& flash, uint32_t first, uint32_t last) {
  return std::vector<uint8_t>(flash.begin() + first, flash.begin() + last + 1);
}

BuiltImage BuildImage(const std::string& dir, const std::string& name, const ImageLayout& layout,
                      const ImageSpec& spec, ImageForm form) {
  BuiltImage built;
  built.flash.assign(kWindow, 0xFF);
  std::vector<uint8_t>& f = built.flash;
  // The pattern truncates to a byte: with seed 1 it runs 1, 8, 15, ... Only the first 0x300 bytes
  // are written; the rest of the area stays 0xFF but is still summed below.
  for (uint32_t i = 0; i < kCodeBytes; ++i) f[layout.pgmFirst + i] = static_cast<uint8_t>(i * 7 + spec.seed);
  // Overwrites the first 8 code bytes with the mark, without its terminator.
  if (spec.bootApplication) std::memcpy(&f[layout.pgmFirst], kBootMark, sizeof kBootMark - 1);
  for (uint32_t i = 0; i < kCode2Bytes; ++i) f[layout.pgm2First + i] = static_cast<uint8_t>(i * 3 + spec.seed);
  for (uint32_t i = 0; i < kBootBytes; ++i) f[layout.blFirst + i] = static_cast<uint8_t>(i * 5 + spec.seed);
  f[layout.blBlock] = spec.blMajor;
  f[layout.blBlock + 1] = spec.blMinor;
  // Sums from blFirst through the two version bytes, so the 4-byte sum written next is not part of
  // its own total; for FirstGenLayout that is 0xF000..0xF7FB.
  built.bootLoaderSum = Sum(f, layout.blFirst, layout.blBlock + 1);
  Put32(f, layout.blBlock + 2, built.bootLoaderSum);
  // Covers the whole of both areas, 0xFF filler included; the identity block at 0x1000 lies
  // outside them, so writing the sum into it cannot change the sum.
  built.programSum = Sum(f, layout.pgmFirst, layout.pgmLast) + Sum(f, layout.pgm2First, layout.pgm2Last);
  const std::vector<uint8_t> identity = IdentityBlock(layout, spec, built.programSum);

  // One binary file per piece, each placed by srec_cat.
  const Piece pieces[] = {{layout.pgmFirst, kCodeBytes},
                          {layout.pgm2First, kCode2Bytes},
                          {layout.blFirst, kBootBytes},
                          {layout.blBlock, 6}};
  std::vector<std::string> argv = {"srec_cat"};
  const std::string base = dir + "/" + name;
  const std::string infoPath = base + ".part0";
  // part0 is the identity block; any write failure returns with path still empty.
  if (!WriteFileBytes(infoPath, std::string(identity.begin(), identity.end()))) return built;
  argv.insert(argv.end(), {infoPath, "-binary", "-offset", std::to_string(kInfo)});
  // Numbering starts at 1 after part0; after the loop n is 5, so the clean-up below removes part0
  // through part4.
  int n = 1;
  for (const Piece& p : pieces) {
    const std::string part = base + ".part" + std::to_string(n++);
    // The blBlock piece is 6 bytes: the two version bytes and the 4-byte boot-loader sum.
    if (!WriteFileBytes(part, std::string(f.begin() + p.at, f.begin() + p.at + p.length))) return built;
    argv.insert(argv.end(), {part, "-binary", "-offset", std::to_string(p.at)});
  }
  const bool plainHex = form == ImageForm::IntelHex;
  // Plain forms are written straight to base; container forms go to base.plain.s19 first, which is
  // enciphered into base and then removed.
  const std::string plain = form == ImageForm::SRecord || plainHex ? base : base + ".plain.s19";
  // S-records end with a termination record only when a start address is
  // given; Intel hex always ends with its end-of-file record.
  if (!plainHex) argv.insert(argv.end(), {"-execution-start-address", "0"});
  argv.insert(argv.end(), {"-o", plain});
  if (plainHex) argv.push_back("-Intel");
  const int tool = RunTool(argv);
  // The parts are removed whether srec_cat succeeded or not.
  for (int i = 0; i < n; ++i) std::remove((base + ".part" + std::to_string(i)).c_str());
  if (tool != 0) return built;
  if (spec.cut) {
    const std::string text = ReadFileBytes(plain);
    size_t at = 0;
    // Keeps the first half of the lines, rounded down: with 10 lines, `at` ends just past the
    // fifth '\n'. With fewer than 2 lines, `at` stays 0 and the build fails.
    for (size_t lines = std::count(text.begin(), text.end(), '\n') / 2; lines > 0; --lines) at = text.find('\n', at) + 1;
    if (at == 0 || !WriteFileBytes(plain, text.substr(0, at))) return built;
  }
  if (form == ImageForm::OemContainer || form == ImageForm::MakerContainer) {
    CFW_file_handler container;
    int rc = container.CreateCFWFile(base);
    // true picks the OEM encipherment, false the maker's.
    container.SetEncrypFormat(form == ImageForm::OemContainer);
    if (rc == 0) rc = container.EncryptFile(plain);
    // Closed even when creation failed, and the plain text is removed either way.
    container.CloseCFWFile();
    std::remove(plain.c_str());
    if (rc != 0) return built;
  }
  // The path is set only once every step has succeeded.
  built.path = base;
  return built;
}
