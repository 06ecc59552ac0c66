// Draws the diagnostic program's own images into the folder named on the
// command line: Check.bmp and Cross.bmp (16 x 16, 24-bit, the panel colour
// behind the mark) and IXAIcon.ico (32 x 32, 32-bit with alpha). Run by the
// build, so no image file is kept in the tree.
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

bool Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];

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
