/*
 * Builds the firmware test fixtures. RunTool spawns external programs such as srec_cat and
 * captures their standard output. FullInfoBlock and the binary pieces written by MakeSeedImages
 * and MakeLoggerImage are the inputs those tools turn into S-record and Intel-hex images. SLine,
 * HexOf, Bytes, SplitText and JoinCrLf build or take apart text independently of the readers under
 * test. TestPhraseStore points the process-wide SettingsStore at a temporary defaults file while
 * it lives and restores the default paths when it is destroyed.
 */
#include "firmware/FirmwareFixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/SettingsStore.h"

// environ hands the test process's own environment, including PATH, to each spawned tool.
extern char** environ;

int RunTool(const std::vector<std::string>& argv, std::string* out) {
  // The char pointers point into argv's strings, so argv must stay alive and unchanged until
  // posix_spawnp returns; the trailing null ends the list as exec expects.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child the pipe's write end becomes standard output and the read end is closed, so only
  // the parent reads.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its copy of the write end before reading, otherwise read would never see end
  // of file; when spawning failed this leaves no writer and the loop ends at once.
  close(fds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (rc != 0) return -1;
  int status = 0;
  // A tool ended by a signal counts as -1, like one that could not start; `out` is filled only
  // after a normal exit, whatever the status.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  if (out != nullptr) *out = text;
  return WEXITSTATUS(status);
}

std::string FullInfoBlock(uint8_t hardware, uint8_t type, uint8_t major, uint8_t minor, const char* model,
                          uint32_t serial, uint32_t checksum) {
  std::string b(256, '\xFF');
  // The checksum goes into bytes 0..3 most significant first: 0xCAFEF00D gives CA FE F0 0D.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(checksum >> (24 - 8 * i));
  b[4] = 0x12;
  b[5] = 0x34;
  // Exactly eight model bytes are copied with no terminator, so `model` must point to at least
  // eight readable chars.
  std::memcpy(&b[6], model, 8);
  b[14] = static_cast<char>(hardware);
  b[15] = static_cast<char>(type);
  b[16] = static_cast<char>(major);
  b[17] = static_cast<char>(minor);
  // Only the low 24 bits of the serial are stored, big-endian in bytes 18..20 (0x123456 gives 12
  // 34 56); byte 21 keeps 0xFF.
  for (int i = 0; i < 3; ++i) b[18 + i] = static_cast<char>(serial >> (16 - 8 * i));
  b[22] = 0x0A;
  b[23] = 0x0B;
  b[24] = 0x0C;
  b[25] = 0x0D;
  // Each byte from 26 on holds its own index, so every one has a distinct, predictable value: byte
  // 200 holds 0xC8.
  for (int i = 26; i < 256; ++i) b[i] = static_cast<char>(i);
  return b;
}

std::string SLine(int type, const std::string& address, const std::string& data) {
  // The count covers address, data and the checksum byte: address "1000" with data "AABB" gives
  // (4+4)/2+1 = 5.
  const unsigned count = static_cast<unsigned>((address.size() + data.size()) / 2 + 1);
  unsigned sum = count;
  const std::string body = address + data;
  for (size_t i = 0; i < body.size(); i += 2) sum += std::stoul(body.substr(i, 2), nullptr, 16);
  char head[8], tail[4];
  std::snprintf(head, sizeof head, "S%d%02X", type, count);
  // The checksum is the ones' complement of the low byte of count plus body bytes: for the
  // example, 5+0x10+0x00+0xAA+0xBB = 0x17A, giving 0x85, so S1 yields "S1051000AABB85".
  std::snprintf(tail, sizeof tail, "%02X", ~sum & 0xFF);
  return head + body + tail;
}

std::string HexOf(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

std::string Bytes(const std::string& hex) {
  std::string out;
  // A final unpaired digit is dropped: "ABC" gives the single byte 0xAB.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened yields an empty list, just like an empty folder; names come in
  // readdir order, not sorted.
  if (d == nullptr) return names;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  return names;
}

std::vector<std::string> SplitText(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) j = text.size();
    lines.push_back(text.substr(i, j - i));
    // A CR directly followed by LF is one break, and a final break adds no empty line, so
    // "A\r\nB\n" gives "A","B" while "A\n\nB" gives "A","","B".
    if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string s;
  // Every line, the last included, ends in CR LF, so JoinCrLf(SplitText(t)) returns t when t used
  // CR LF throughout and ended with one.
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

TestPhraseStore::TestPhraseStore(const std::string& withoutCode, const std::string& tqaPhrase) {
  // The pointer from tqaPhrase.c_str() is only used inside this constructor, while tqaPhrase is
  // alive.
  const char* entries[][2] = {{"QZR", "TestQZR1"},
                              {"QXP", "TestQXP22"},
                              {"TQA", tqaPhrase.c_str()},
                              {"ZQO", "TestZQO333"},
                              {"DQG", "TestDQG4444"}};
  std::string ini = "[phrases]\n";
  for (const auto& e : entries)
    if (withoutCode != e[0]) ini += std::string(e[0]) + "=" + e[1] + "\n";
  WriteFileBytes(m_dir.File("defaults.ini"), ini, 0600);
  SettingsStore::Instance().SetPaths(m_dir.File("defaults.ini"), "");
}

// The destructor body runs before m_dir's destructor, so the store is switched back to its default
// paths before the temporary folder goes away.
TestPhraseStore::~TestPhraseStore() { SettingsStore::Instance().UseDefaultPaths(); }

std::vector<SeedImage> MakeSeedImages(const std::string& dir) {
  auto f = [&](const std::string& name) { return dir + "/" + name; };
  WriteFileBytes(f("info-full.bin"), FullInfoBlock(3, 0, 2, 5));
  WriteFileBytes(f("info-hw2.bin"), FullInfoBlock(2, 0, 1, 7));
  std::string compact(128, '\xFF');
  compact.replace(0, 6, "\x01\x02\x03\x04\x03\x09", 6);
  compact.replace(64, 3, "\x00\x00\x2A", 3);
  compact.replace(68, 8, "COMPACT1");
  compact[76] = 3;
  compact[77] = 30;
  WriteFileBytes(f("info-compact.bin"), compact);
  std::string code(512, '\0');
  // Code bytes keep the low 8 bits of i*7+1: byte 37 gives 260, stored as 0x04.
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<char>(i * 7 + 1);
  WriteFileBytes(f("code.bin"), code);
  WriteFileBytes(f("bl.bin"), std::string("\x01\x2C\x12\x34\x56\x78", 6));
  std::string hh(32, '\xFF');
  hh.replace(0, 4, "\x11\x22\x33\x44", 4);
  hh[14] = 1;
  hh[15] = 29;
  hh[16] = 2;
  hh[17] = 0x35;
  hh[26] = 1;
  hh[27] = 0x30;
  WriteFileBytes(f("hh-info.bin"), hh);

  struct FixtureImage {
    const char* name;
    std::vector<std::string> args;
  };
  // Each entry is the srec_cat argument list without the program name: hw2 moves code to 0x8000
  // and bl.bin to 0xF7FA, compact has no bl.bin, handheld puts code at 0x1000000 and its info at
  // 0x11F0000, and upper.hex holds code alone at 0x81000.
  const std::vector<FixtureImage> images = {
      {"full.s19", {"info-full.bin", "-binary", "-offset", "0x1000", "code.bin", "-binary", "-offset", "0x2500",
                    "bl.bin", "-binary", "-offset", "0xFBFA", "-o", "full.s19", "-address-length=4",
                    "-execution-start-address=0"}},
      {"full.hex", {"info-full.bin", "-binary", "-offset", "0x1000", "code.bin", "-binary", "-offset", "0x2500",
                    "bl.bin", "-binary", "-offset", "0xFBFA", "-o", "full.hex", "-Intel"}},
      {"hw2.s19", {"info-hw2.bin", "-binary", "-offset", "0x1000", "code.bin", "-binary", "-offset", "0x8000",
                   "bl.bin", "-binary", "-offset", "0xF7FA", "-o", "hw2.s19", "-execution-start-address=0x8000"}},
      {"compact.s19", {"info-compact.bin", "-binary", "-offset", "0x1000", "code.bin", "-binary", "-offset",
                       "0x3100", "-o", "compact.s19", "-address-length=3",
                       "-execution-start-address=0x3100"}},
      {"compact.hex", {"info-compact.bin", "-binary", "-offset", "0x1000", "code.bin", "-binary", "-offset",
                       "0x3100", "-o", "compact.hex", "-Intel", "-obs=32"}},
      {"handheld.s19", {"code.bin", "-binary", "-offset", "0x1000000", "hh-info.bin", "-binary", "-offset",
                        "0x11F0000", "-o", "handheld.s19", "-address-length=4",
                        "-execution-start-address=0x01000000"}},
      {"upper.hex", {"code.bin", "-binary", "-offset", "0x81000", "-o", "upper.hex", "-Intel"}},
  };
  std::vector<SeedImage> out;
  const std::string cwd = dir;
  for (const FixtureImage& s : images) {
    std::vector<std::string> argv = {"srec_cat"};
    for (const std::string& a : s.args) {
      // An argument with a dot that does not start with '-' is taken as a file name and placed
      // under dir, so inputs and the -o output land there while offsets such as 0x1000 pass
      // unchanged.
      const bool isFile = a.find('.') != std::string::npos && a[0] != '-';
      argv.push_back(isFile ? f(a) : a);
    }
    // Only images that srec_cat made with exit status 0 are returned, so without srec_cat on PATH
    // the list is empty.
    if (RunTool(argv) == 0) out.push_back({s.name, f(s.name)});
  }
  return out;
}

std::string MakeLoggerImage(const std::string& dir, const std::string& name, uint8_t hardware, uint8_t type,
                            const std::vector<std::string>& outputArgs) {
  const std::string info = dir + "/" + name + ".info", code = dir + "/" + name + ".code";
  const std::string out = dir + "/" + name;
  std::string body(300, '\0');
  // Body byte i holds the low 8 bits of i ^ 0x5A: byte 256 gives 0x15A, stored as 0x5A.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i ^ 0x5A);
  if (!WriteFileBytes(info, FullInfoBlock(hardware, type, 3, 1)) || !WriteFileBytes(code, body)) return "";
  std::vector<std::string> argv = {"srec_cat", info, "-binary", "-offset", "0x1000", code, "-binary",
                                   "-offset", "0x2500", "-o", out};
  // Extra arguments follow "-o out", so they set the output's format.
  argv.insert(argv.end(), outputArgs.begin(), outputArgs.end());
  return RunTool(argv) == 0 ? out : "";
}
