#pragma once
// Firmware images for the upgrade tests, built from a model's flash layout:
// an identity block, code at the start of each program area, a boot loader
// with its identity block, laid out by srec_cat, and, for the enciphered
// forms, put in a container. Every byte no record supplies is 0xFF, so the
// whole flash window of `Flash` is what a logger holds after programming
// the image into erased areas.
#include <cstdint>
#include <string>
#include <vector>

// A model's flash as images address it (offsets from the flash base).
struct ImageLayout {
  uint32_t flashBase;
  uint32_t pgmFirst, pgmLast, pgm2First, pgm2Last;
  uint32_t blFirst, blLast;
  uint32_t blBlock;  // the boot-loader identity: version bytes, then the sum
  bool compactIdentity;
};
ImageLayout FirstGenLayout();   // QZRI, TQ, TQP
ImageLayout CondRainLayout();   // CXQP, DQ: the program area from 0x2500
ImageLayout SecondGenLayout();  // QZRII and the other level loggers

struct ImageSpec {
  uint8_t hardware;
  uint8_t type;
  uint8_t major;
  uint8_t minor;
  uint8_t blMajor = 1;
  uint8_t blMinor = 0;
  bool bootApplication = false;  // the program area begins with "BOOT-APP"
  uint8_t seed = 1;
  bool cut = false;  // the text ends after half its lines, before it is enciphered
};

struct BuiltImage {
  std::string path;
  std::vector<uint8_t> flash;  // the flash window, offsets from the base
  uint32_t programSum;         // both program areas, as the logger sums them
  uint32_t bootLoaderSum;
};

enum class ImageForm { SRecord, IntelHex, OemContainer, MakerContainer };

// Writes `name` into `dir`; an empty path when a tool failed.
BuiltImage BuildImage(const std::string& dir, const std::string& name, const ImageLayout& layout,
                      const ImageSpec& spec, ImageForm form);

// Bytes of `flash` from `first` to `last` (offsets).
std::vector<uint8_t> Slice(const std::vector<uint8_t>& flash, uint32_t first, uint32_t last);
