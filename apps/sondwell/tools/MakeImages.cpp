// Draws the programs' own images into the folder named on the command line:
// for the diagnostic program Check.bmp and Cross.bmp (16 x 16, 24-bit, the
// panel colour behind the mark) and IXAIcon.ico (32 x 32, 32-bit with
// alpha); with --tools, the firmware program's tool bitmaps
// OpenFirmware.png, ApplySettings.png and SaveDefaultSettings.png (20 x 20,
// RGBA). Run by the build, so no image file is kept in the tree.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// Top-down pixels.
struct Image {
  int size;
  std::vector<Rgba> px;
  explicit Image(int n, Rgba fill) : size(n), px(static_cast<size_t>(n) * n, fill) {}
  Rgba& At(int x, int y) { return px[static_cast<size_t>(y) * size + x]; }
};

// The panel's background, so the marks sit on it without a frame.
constexpr Rgba kPanel{219, 242, 255, 255};
constexpr Rgba kGreen{0, 150, 40, 255};
constexpr Rgba kRed{210, 20, 20, 255};

// Paints every pixel whose centre lies within `half` of the segment.
void Stroke(Image& img, double x0, double y0, double x1, double y1, double half, Rgba c) {
  for (int y = 0; y < img.size; ++y) {
    for (int x = 0; x < img.size; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double dx = x1 - x0, dy = y1 - y0;
      double t = ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy);
      t = t < 0 ? 0 : (t > 1 ? 1 : t);
      const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
      if (ex * ex + ey * ey <= half * half) img.At(x, y) = c;
    }
  }
}

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutInfoHeader(std::string& out, int width, int height, int bits, uint32_t imageBytes) {
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, 0);  // no compression
  Put32(out, imageBytes);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
}

// A 24-bit Windows bitmap, rows bottom-up (16 pixels of 3 bytes need no
// padding).
std::string Bmp(Image& img) {
  const int rowBytes = (img.size * 3 + 3) & ~3;
  const uint32_t imageBytes = static_cast<uint32_t>(rowBytes * img.size);
  std::string out = "BM";
  Put32(out, 14 + 40 + imageBytes);
  Put32(out, 0);
  Put32(out, 14 + 40);
  PutInfoHeader(out, img.size, img.size, 24, imageBytes);
  for (int y = img.size - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < img.size; ++x) {
      const Rgba c = img.At(x, y);
      row.push_back(static_cast<char>(c.b));
      row.push_back(static_cast<char>(c.g));
      row.push_back(static_cast<char>(c.r));
    }
    row.resize(rowBytes, '\0');
    out += row;
  }
  return out;
}

// An icon file with one 32-bit image: BGRA rows bottom-up, then the 1-bit
// mask (set = transparent) for readers that ignore alpha.
std::string Ico(Image& img) {
  const int n = img.size;
  const int maskRow = ((n + 31) / 32) * 4;
  const uint32_t imageBytes = static_cast<uint32_t>(n * n * 4 + maskRow * n);
  std::string dib;
  PutInfoHeader(dib, n, 2 * n, 32, imageBytes);
  for (int y = n - 1; y >= 0; --y) {
    for (int x = 0; x < n; ++x) {
      const Rgba c = img.At(x, y);
      dib.push_back(static_cast<char>(c.b));
      dib.push_back(static_cast<char>(c.g));
      dib.push_back(static_cast<char>(c.r));
      dib.push_back(static_cast<char>(c.a));
    }
  }
  for (int y = n - 1; y >= 0; --y) {
    std::string row(maskRow, '\0');
    for (int x = 0; x < n; ++x) {
      if (img.At(x, y).a == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    }
    dib += row;
  }
  std::string out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, 1);  // one image
  out.push_back(static_cast<char>(n));
  out.push_back(static_cast<char>(n));
  out.push_back(0);  // no palette
  out.push_back(0);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, static_cast<uint32_t>(dib.size()));
  Put32(out, 6 + 16);
  return out + dib;
}

// The window icon: a deep blue water drop with a lighter highlight.
Image Icon() {
  const int n = 32;
  Image img(n, Rgba{0, 0, 0, 0});
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double cx = 16, cy = 20, r = 10;
      const bool inBody = (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
      // The tip: a triangle from the top of the circle up to a point.
      const double half = (py - 2) * (r / 14.0);
      const bool inTip = py >= 2 && py <= cy && std::fabs(px - cx) <= half;
      if (inBody || inTip) img.At(x, y) = Rgba{20, 80, 170, 255};
    }
  }
  Stroke(img, 11.5, 18, 12.5, 24, 1.3, Rgba{150, 200, 245, 255});
  return img;
}

void PutBe32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutChunk(std::string& out, const char* type, const std::string& body) {
  PutBe32(out, static_cast<uint32_t>(body.size()));
  const std::string typed = std::string(type) + body;
  out += typed;
  PutBe32(out, Crc32(typed));
}

// A PNG of 8-bit RGBA pixels. The image data is a zlib stream of stored
// (uncompressed) deflate blocks: a 20 x 20 bitmap fits one block, and no
// compressor is needed.
std::string Png(Image& img) {
  std::string raw;
  for (int y = 0; y < img.size; ++y) {
    raw.push_back('\0');  // no filter
    for (int x = 0; x < img.size; ++x) {
      const Rgba c = img.At(x, y);
      raw += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)};
    }
  }
  std::string z = "\x78\x01";
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(0xFFFF, raw.size() - at);
    z.push_back(at + n >= raw.size() ? 1 : 0);  // the last block says so
    Put16(z, static_cast<uint32_t>(n));
    Put16(z, static_cast<uint32_t>(~n & 0xFFFF));
    z.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);

  std::string header;
  PutBe32(header, static_cast<uint32_t>(img.size));
  PutBe32(header, static_cast<uint32_t>(img.size));
  header += {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", z);
  PutChunk(out, "IEND", "");
  return out;
}

void FillRect(Image& img, int x0, int y0, int x1, int y1, Rgba c) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) img.At(x, y) = c;
}

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kFolder{225, 180, 60, 255};
constexpr Rgba kChip{40, 40, 50, 255};
constexpr Rgba kDiskBlue{30, 70, 150, 255};
constexpr Rgba kLabel{235, 235, 235, 255};

// Open: a folder with a chip in front of it.
Image OpenFirmwareTool() {
  Image img(20, kClear);
  FillRect(img, 1, 4, 8, 6, kFolder);
  FillRect(img, 1, 6, 18, 17, kFolder);
  FillRect(img, 7, 9, 13, 15, kChip);
  for (int x = 8; x <= 12; x += 2) {
    img.At(x, 8) = kChip;
    img.At(x, 16) = kChip;
  }
  return img;
}

// Start: a green arrow pointing right.
Image ApplyTool() {
  Image img(20, kClear);
  FillRect(img, 2, 8, 10, 11, kGreen);
  for (int x = 10; x <= 17; ++x) {
    const int half = 17 - x;
    FillRect(img, x, 10 - half, x, 9 + half, kGreen);
  }
  return img;
}

// Settings: a disk with its label.
Image SaveSettingsTool() {
  Image img(20, kClear);
  FillRect(img, 2, 2, 17, 17, kDiskBlue);
  FillRect(img, 5, 2, 14, 7, kLabel);
  FillRect(img, 5, 11, 14, 17, kLabel);
  return img;
}

bool Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool tools = argc == 3 && std::string(argv[1]) == "--tools";
  if (argc != 2 && !tools) {
    std::fprintf(stderr, "usage: %s [--tools] <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[argc - 1];
  if (tools) {
    Image open = OpenFirmwareTool(), apply = ApplyTool(), save = SaveSettingsTool();
    const bool ok = Write(folder + "/OpenFirmware.png", Png(open)) &&
                    Write(folder + "/ApplySettings.png", Png(apply)) &&
                    Write(folder + "/SaveDefaultSettings.png", Png(save));
    if (!ok) std::fprintf(stderr, "%s: cannot write the tool bitmaps into %s\n", argv[0], folder.c_str());
    return ok ? 0 : 1;
  }

  Image check(16, kPanel);
  Stroke(check, 3, 8.5, 6.5, 12, 1.2, kGreen);
  Stroke(check, 6.5, 12, 13, 4, 1.2, kGreen);

  Image cross(16, kPanel);
  Stroke(cross, 3.5, 3.5, 12.5, 12.5, 1.2, kRed);
  Stroke(cross, 12.5, 3.5, 3.5, 12.5, 1.2, kRed);

  Image icon = Icon();
  const bool ok = Write(folder + "/Check.bmp", Bmp(check)) &&
                  Write(folder + "/Cross.bmp", Bmp(cross)) &&
                  Write(folder + "/IXAIcon.ico", Ico(icon));
  if (!ok) std::fprintf(stderr, "%s: cannot write the images into %s\n", argv[0], folder.c_str());
  return ok ? 0 : 1;
}
