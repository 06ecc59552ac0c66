/*
 * Tests the hex image handler, which stores device memory behind an optional 32-byte header.
 * Images are written with CreatehexFile or CreateNewhexFile, SetHexHdr, WritehexHdr, WritehexData
 * and ClosehexFile. They are read with OpenhexFile, after which ReadAddrhexData maps each device
 * address to the bytes past the header, or straight to the file offset when the file does not
 * begin with the magic. Reads past the end give -420 and fill the rest of the buffer with 0xFF,
 * writes that cannot complete give -410, and paths that are not regular files give -430.
 */
#include "datafiles/hex_file_handler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// A memory pattern in which every address shows where it came from.
std::string Pattern(size_t n, unsigned seed = 7) {
  // Adding i >> 8 stops blocks 256 bytes apart from repeating: i * 31 alone changes by 7936, a
  // multiple of 256, between them. A read from the wrong block therefore shows.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31u + seed + (i >> 8)) & 0xFF);
  return s;
}

HexFileDesc Desc(uint8_t hw, uint8_t type, float fw, uint32_t serial) {
  HexFileDesc d;
  d.magic[0] = 'Q';
  d.magic[1] = 'H';
  d.magic[2] = 'E';
  d.magic[3] = 'X';
  d.hw_ver = hw;
  d.type_code = type;
  d.fw_ver = fw;
  d.serial_no = serial;
  return d;
}

// Writes an image the way a dump does: header, then the memory in 256-byte blocks.
int WriteImage(const std::string& path, const HexFileDesc& desc, const std::string& mem) {
  hex_file_handler h;
  int rc = h.CreatehexFile(path);
  if (rc != 0) return rc;
  h.SetHexHdr(&desc);
  rc = h.WritehexHdr();
  // The memory goes out in blocks of at most 256 bytes, with a shorter last block; 2000 bytes, for
  // example, give seven full blocks and one of 208.
  for (size_t off = 0; rc == 0 && off < mem.size(); off += 256) {
    const size_t n = std::min<size_t>(256, mem.size() - off);
    rc = h.WritehexData(reinterpret_cast<const uint8_t*>(mem.data() + off), static_cast<uint32_t>(n));
  }
  // The file is closed even after a failed write, and the first error wins over the close's
  // result.
  const int closeRc = h.ClosehexFile();
  return rc != 0 ? rc : closeRc;
}

class HexImage : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.File("image.hex");
};

TEST_F(HexImage, HeaderBytesFollowTheLayout) {
  struct Case {
    uint32_t serial;
    std::string serialBytes;
  } cases[] = {{0x123456, Bytes({0x12, 0x34, 0x56})}, {0x1234567, Bytes({0x23, 0x45, 0x67})}};
  for (const Case& c : cases) {
    ASSERT_EQ(0, WriteImage(path, Desc(3, 0, 3.002f, c.serial), ""));
    // Byte 0 to 3 hold the magic, 4 the hardware, 5 the type, and 6 and 7 the firmware's whole
    // part and thousandths. Next come the serial's low three bytes, most significant first, then
    // 21 zero bytes that fill the header to 32.
    const std::string expected =
        Bytes({0x51, 0x48, 0x45, 0x58, 0x03, 0x00, 0x03, 0x02}) + c.serialBytes + std::string(21, '\0');
    EXPECT_EQ(expected, ReadFileBytes(path)) << std::hex << c.serial;
  }
}

TEST_F(HexImage, FirmwareVersionRoundsToTheNearestThousandth) {
  struct Case {
    float fw;
    int major, minor;
    float readBack;
  } cases[] = {
      {3.002f, 0x03, 0x02, 3.002f}, {2.001f, 0x02, 0x01, 2.001f},  {1.005f, 0x01, 0x05, 1.005f},
      {1.004f, 0x01, 0x04, 1.004f}, {2.9996f, 0x03, 0x00, 3.000f}, {0.0f, 0x00, 0x00, 0.0f},
      // The thousandths byte keeps only its low 8 bits: the format's own limit.
      {1.500f, 0x01, 0xF4, 1.244f}, {3.300f, 0x03, 0x2C, 3.044f},
      // Versions the two bytes cannot hold are written as 0.
      {-1.0f, 0x00, 0x00, 0.0f},    {256.0f, 0x00, 0x00, 0.0f},    {NAN, 0x00, 0x00, 0.0f},
      {INFINITY, 0x00, 0x00, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fw);
    uint8_t hdr[hex_file_handler::kHeaderSize];
    // EncodeHeader fills a buffer without a file, so the two firmware bytes can be checked
    // directly. For example, 1.500 gives 500 thousandths, whose low 8 bits are 244.
    hex_file_handler::EncodeHeader(Desc(1, 0, c.fw, 0), hdr);
    EXPECT_EQ(c.major, hdr[6]);
    EXPECT_EQ(c.minor, hdr[7]);

    ASSERT_EQ(0, WriteImage(path, Desc(1, 0, c.fw, 0), "x"));
    hex_file_handler h;
    ASSERT_EQ(0, h.OpenhexFile(path));
    ASSERT_TRUE(h.HasHexHdr());
    // The version read back is the whole part plus the thousandths byte over 1000, e.g. 1 + 244 /
    // 1000 = 1.244.
    EXPECT_FLOAT_EQ(c.readBack, h.GetHexHdr()->fw_ver);
  }
}

TEST_F(HexImage, ImageWithHeaderReadsBackByDeviceAddress) {
  const std::string mem = Pattern(2000);
  ASSERT_EQ(0, WriteImage(path, Desc(2, 50, 1.004f, 16777215), mem));

  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(path));
  ASSERT_TRUE(h.HasHexHdr());
  const HexFileDesc* d = h.GetHexHdr();
  EXPECT_EQ(0, std::string(d->magic, 4).compare("QHEX"));
  EXPECT_EQ(2, d->hw_ver);
  EXPECT_EQ(50, d->type_code);
  EXPECT_FLOAT_EQ(1.004f, d->fw_ver);
  EXPECT_EQ(16777215u, d->serial_no);

  const std::string file = ReadFileBytes(path);
  std::vector<uint8_t> buf(480);
  // With a header, device address 0 is file offset 32.
  ASSERT_EQ(0, h.ReadAddrhexData(0, buf.data(), 480));
  EXPECT_EQ(file.substr(32, 480), std::string(buf.begin(), buf.end()));
  ASSERT_EQ(0, h.ReadAddrhexData(1500, buf.data(), 480));
  EXPECT_EQ(mem.substr(1500, 480), std::string(buf.begin(), buf.end()));
  // LastReadCount gives the number of bytes the last read delivered.
  EXPECT_EQ(480u, h.LastReadCount());
}

TEST_F(HexImage, HeaderlessImageTakesItsIdentityFromTheMemory) {
  std::string mem = Pattern(1000);
  // Byte 41 of a headerless image is taken as the type code.
  mem[41] = 30;
  ASSERT_TRUE(WriteFileBytes(path, mem));

  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(path));
  EXPECT_FALSE(h.HasHexHdr());
  // Without a header, the descriptor takes the first four bytes as its magic, with hardware 1,
  // firmware 0 and serial 0.
  const HexFileDesc* d = h.GetHexHdr();
  EXPECT_EQ(mem.substr(0, 4), std::string(d->magic, 4));
  EXPECT_EQ(1, d->hw_ver);
  EXPECT_EQ(30, d->type_code);
  EXPECT_EQ(0.0f, d->fw_ver);
  EXPECT_EQ(0u, d->serial_no);

  // Without a header, addresses map straight to file offsets.
  for (uint32_t a : {0u, 1u, 41u, 700u}) {
    std::vector<uint8_t> buf(300);
    ASSERT_EQ(0, h.ReadAddrhexData(a, buf.data(), 300)) << a;
    EXPECT_EQ(mem.substr(a, 300), std::string(buf.begin(), buf.end())) << a;
  }
}

TEST_F(HexImage, HeaderlessImageShorterThanTheTypeByteHasTypeZero) {
  // Six bytes end before byte 41, so the type code stays 0.
  ASSERT_TRUE(WriteFileBytes(path, Bytes({1, 2, 3, 4, 5, 6})));
  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(path));
  EXPECT_FALSE(h.HasHexHdr());
  EXPECT_EQ(0, h.GetHexHdr()->type_code);
  EXPECT_EQ(Bytes({1, 2, 3, 4}), std::string(h.GetHexHdr()->magic, 4));
}

TEST_F(HexImage, FileBeginningWithTheMagicAlwaysHasAHeader) {
  // Whatever follows the magic, the first 32 bytes are taken as the header.
  std::string file = "QHEX" + Pattern(100);
  ASSERT_TRUE(WriteFileBytes(path, file));
  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(path));
  EXPECT_TRUE(h.HasHexHdr());
  uint8_t b[4];
  ASSERT_EQ(0, h.ReadAddrhexData(0, b, 4));
  // Address 0 still lands at file offset 32.
  EXPECT_EQ(file.substr(32, 4), std::string(reinterpret_cast<char*>(b), 4));
}

TEST_F(HexImage, ReadRefreshesTheDescriptorFromTheFile) {
  ASSERT_EQ(0, WriteImage(path, Desc(2, 0, 2.5f, 77), Pattern(64)));
  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(path));
  const HexFileDesc other = Desc(9, 60, 9.0f, 1);
  // A descriptor set after opening does not last: the read below takes the hardware and serial
  // from the file's header again.
  h.SetHexHdr(&other);
  uint8_t b[8];
  ASSERT_EQ(0, h.ReadAddrhexData(0, b, 8));
  EXPECT_EQ(2, h.GetHexHdr()->hw_ver);
  EXPECT_EQ(77u, h.GetHexHdr()->serial_no);
}

TEST_F(HexImage, ShortReadFillsTheTailWithErasedBytes) {
  const std::string mem = Pattern(300);
  ASSERT_EQ(0, WriteImage(path, Desc(2, 0, 1.0f, 5), mem));
  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(path));

  struct Case {
    uint32_t addr, len, delivered;
  } cases[] = {{0, 300, 300}, {200, 256, 100}, {300, 16, 0}, {0xFFFFFFF0u, 32, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    // 0x5A fills the buffer first, so any byte the read failed to set would show.
    std::vector<uint8_t> buf(c.len, 0x5A);
    const int rc = h.ReadAddrhexData(c.addr, buf.data(), c.len);
    // A read that falls short returns -420.
    EXPECT_EQ(c.delivered == c.len ? 0 : -420, rc);
    EXPECT_EQ(c.delivered, h.LastReadCount());
    for (uint32_t i = 0; i < c.len; ++i) {
      const uint8_t want = i < c.delivered ? static_cast<uint8_t>(mem[c.addr + i]) : 0xFF;
      ASSERT_EQ(want, buf[i]) << i;
    }
  }
}

TEST_F(HexImage, SequentialReadsContinueAndReportTheTail) {
  ASSERT_TRUE(WriteFileBytes(path, Pattern(10)));
  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(path));
  uint8_t b[8];
  EXPECT_EQ(0, h.ReadhexData(b, 8));
  // The first read took eight of the ten bytes, so the second gets two and 0xFF in its other six.
  EXPECT_EQ(-420, h.ReadhexData(b, 8));
  EXPECT_EQ(2u, h.LastReadCount());
  EXPECT_EQ(0xFF, b[2]);
  EXPECT_EQ(0xFF, b[7]);
}

TEST_F(HexImage, OpenRefusesWhatIsNotARegularFile) {
  hex_file_handler h;
  EXPECT_EQ(-430, h.OpenhexFile(dir.File("missing.hex")));
  // A missing file, a folder and a FIFO are each refused with -430.
  EXPECT_EQ(-430, h.OpenhexFile(dir.Path()));
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(-430, h.OpenhexFile(fifo));  // returns at once: no writer is waited for
  EXPECT_EQ(-430, h.CreatehexFile(fifo));
  // A path inside a folder that does not exist cannot be created.
  EXPECT_EQ(-430, h.CreatehexFile(dir.File("no/such/folder.hex")));
  EXPECT_FALSE(h.IsOpen());
}

// A new image never goes over what a name already holds: a file keeps its
// bytes, a link that leads nowhere gets no file behind it, a FIFO is not
// waited on.
TEST_F(HexImage, CreateNewRefusesEveryNameThatIsTaken) {
  const std::string file = dir.File("kept.part");
  ASSERT_TRUE(WriteFileBytes(file, "earlier blocks"));
  const std::string link = dir.File("link.part");
  ASSERT_EQ(0, symlink(dir.File("nowhere").c_str(), link.c_str()));
  const std::string fifo = dir.File("pipe.part");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  hex_file_handler h;
  for (const std::string& taken : {file, link, fifo, dir.Path()}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(-430, h.CreateNewhexFile(taken));
    EXPECT_FALSE(h.IsOpen());
  }
  EXPECT_EQ("earlier blocks", ReadFileBytes(file));
  // The dangling link was not followed: nothing was created at its target.
  EXPECT_NE(0, access(dir.File("nowhere").c_str(), F_OK));

  const HexFileDesc desc = Desc(2, 0, 2.006f, 12345);
  ASSERT_EQ(0, h.CreateNewhexFile(path));
  h.SetHexHdr(&desc);
  EXPECT_EQ(0, h.WritehexHdr());
  EXPECT_EQ(0, h.ClosehexFile());
  // The new image holds just the header.
  EXPECT_EQ(hex_file_handler::kHeaderSize, ReadFileBytes(path).size());
}

TEST_F(HexImage, PathIsConvertedAsAFileName) {
  const wxString name = wxString::FromUTF8(dir.File("d\xc3\xa9p\xc3\xb4t.hex").c_str());
  // The test is skipped where the name cannot be converted to the platform's file-name encoding.
  if (name.fn_str().data() == nullptr) GTEST_SKIP() << "file names cannot hold this text here";
  hex_file_handler h;
  ASSERT_EQ(0, h.CreatehexFile(name));
  EXPECT_EQ(0, h.ClosehexFile());
  EXPECT_EQ(0, h.OpenhexFile(name));
}

TEST_F(HexImage, WriteBeyondTheFileSizeLimitFails) {
  // The limit stands for a full disk: the failing block must say so itself,
  // in a process that ignores SIGXFSZ and in one that starts as the
  // programs do (which keeps it from ending the process instead).
  for (const FileSizeSignal signal : {FileSizeSignal::Ignored, FileSizeSignal::ProgramStart}) {
    SCOPED_TRACE(FileSizeSignalName(signal));
    EXPECT_TRUE(WithFileSizeLimit(
        1000,
        [&] {
          hex_file_handler h;
          if (h.CreatehexFile(path) != 0) return false;
          const HexFileDesc desc = Desc(2, 0, 1.0f, 1);
          h.SetHexHdr(&desc);
          int rc = h.WritehexHdr();
          const std::string block = Pattern(256);
          uint32_t failedAt = 0;
          for (uint32_t i = 0; rc == 0 && i < 8; ++i) {
            rc = h.WritehexData(reinterpret_cast<const uint8_t*>(block.data()), 256);
            if (rc != 0) failedAt = i;
          }
          h.ClosehexFile();
          // 32 + 3 × 256 fit below 1000 bytes, the fourth block does not.
          return rc == -410 && failedAt == 3;
        },
        signal));
  }
}

TEST_F(HexImage, WritesOnAClosedHandlerFail) {
  hex_file_handler h;
  const uint8_t b = 1;
  EXPECT_EQ(-410, h.WritehexHdr());
  EXPECT_EQ(-410, h.WritehexData(&b, 1));
  uint8_t r = 0;
  // A closed handler reads nothing and still fills the buffer with 0xFF.
  EXPECT_EQ(-420, h.ReadAddrhexData(0, &r, 1));
  EXPECT_EQ(0xFF, r);
}

TEST_F(HexImage, ImageAssembledBySrecCatReadsBackByDeviceAddress) {
  const std::string srecCat = WQ_SREC_CAT;
  // An empty path, or one holding NOTFOUND, fails the test instead of running a tool that is not
  // there.
  ASSERT_FALSE(srecCat.empty() || srecCat.find("NOTFOUND") != std::string::npos) << "srec_cat missing";

  uint8_t hdr[hex_file_handler::kHeaderSize];
  hex_file_handler::EncodeHeader(Desc(2, 0, 3.002f, 0xABCDEF), hdr);
  const std::string hdrPath = dir.File("hdr.bin");
  const std::string lowPath = dir.File("low.bin");
  const std::string highPath = dir.File("high.bin");
  const std::string low = Pattern(0x1AE0, 3);
  const std::string high = Pattern(0x400, 9);
  ASSERT_TRUE(WriteFileBytes(hdrPath, std::string(reinterpret_cast<char*>(hdr), sizeof hdr)));
  ASSERT_TRUE(WriteFileBytes(lowPath, low));
  ASSERT_TRUE(WriteFileBytes(highPath, high));

  // Device memory: data headers at 0, a gap of erased memory, a block at 0x40000.
  const uint32_t highAt = 0x40000;
  // srec_cat places the header at offset 0, the low block at 32 and the high block at 32 +
  // 0x40000. It fills every gap from 32 to the image's end with 0xFF and writes one binary file.
  const std::string cmd = srecCat + " " + hdrPath + " -binary \\( " + lowPath + " -binary -offset 32 " + highPath +
                          " -binary -offset " + std::to_string(32 + highAt) + " \\) -fill 0xFF 32 " +
                          std::to_string(32 + highAt + high.size()) + " -o " + path + " -binary";
  ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;

  hex_file_handler h;
  ASSERT_EQ(0, h.OpenhexFile(path));
  ASSERT_TRUE(h.HasHexHdr());
  EXPECT_EQ(0xABCDEFu, h.GetHexHdr()->serial_no);
  EXPECT_FLOAT_EQ(3.002f, h.GetHexHdr()->fw_ver);

  std::vector<uint8_t> buf(256);
  ASSERT_EQ(0, h.ReadAddrhexData(0x1A00, buf.data(), 256));
  // The low block is 0x1AE0 bytes, so a 256-byte read at 0x1A00 gets 0xE0 bytes of it and 0x20
  // bytes of fill.
  EXPECT_EQ(low.substr(0x1A00, 0xE0), std::string(buf.begin(), buf.begin() + 0xE0));
  EXPECT_EQ(std::string(0x20, '\xFF'), std::string(buf.begin() + 0xE0, buf.end()));
  ASSERT_EQ(0, h.ReadAddrhexData(highAt + 0x100, buf.data(), 256));
  EXPECT_EQ(high.substr(0x100, 256), std::string(buf.begin(), buf.end()));
  buf.resize(257);
  // Only 0x100 bytes of the 0x400-byte high block remain after offset 0x300, so a 257-byte read
  // delivers 256 and returns -420.
  EXPECT_EQ(-420, h.ReadAddrhexData(highAt + 0x300, buf.data(), 257));
  EXPECT_EQ(256u, h.LastReadCount());
}

}  // namespace
