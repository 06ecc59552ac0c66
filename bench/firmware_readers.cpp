// Image readers and the container's in-memory decipher on a large image:
// 4 MiB of code as S3 records (about 10 MB of text), the same as Intel hex,
// and that S-record text enciphered. Each reports MB/s of input. The images
// are made by srec_cat at start, and srec_cat reads each image once more in
// the same run (srec_cat <image> -o /dev/null -binary): the reader cases
// report `vs_srec_cat`, how many times faster than that one pass they open,
// identify and iterate the same image, both timed by the wall clock.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "firmware/Corvane_FW_hex_file_handler.h"
#include "firmware/Corvane_s19_file_handler.h"
#include "firmware/ImageLines.h"
#include "firmware/corvane_firmware.h"
#include "platform/SettingsStore.h"

extern char** environ;

namespace {
bool Spawn(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(&a[0]);
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// The images, made once for every benchmark of the run.
struct Images {
  std::string dir, s19, hex, container;
  bool ok = false;

  Images() {
    char pattern[] = "/tmp/wqbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir = pattern;
    s19 = dir + "/big.s19";
    hex = dir + "/big.hex";
    container = dir + "/big.ixf";
    std::string info(256, '\xFF');
    info[14] = 3;
    info[15] = 0;
    std::string code(4u << 20, '\0');
    uint32_t x = 12345;
    for (char& c : code) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    if (!WriteBytes(dir + "/info.bin", info) || !WriteBytes(dir + "/code.bin", code)) return;
    const std::vector<std::string> inputs = {dir + "/info.bin", "-binary", "-offset", "0x1000",
                                             dir + "/code.bin", "-binary", "-offset", "0x8000"};
    std::vector<std::string> a = {"srec_cat"}, b = {"srec_cat"};
    a.insert(a.end(), inputs.begin(), inputs.end());
    b.insert(b.end(), inputs.begin(), inputs.end());
    a.insert(a.end(), {"-o", s19, "-address-length=4"});
    b.insert(b.end(), {"-o", hex, "-Intel"});
    if (!Spawn(a) || !Spawn(b)) return;
    // A bench phrase; the shipped ones stay where they are.
    if (!WriteBytes(dir + "/phrases.ini", "[phrases]\nTQA=BenchPhrase1\n")) return;
    SettingsStore::Instance().SetPaths(dir + "/phrases.ini", "");
    CFW_file_handler w;
    ok = w.CreateCFWFile(container) == 0 && w.EncryptFile(s19) == 0;
  }
  ~Images() {
    for (const char* f : {"/big.s19", "/big.hex", "/big.ixf", "/info.bin", "/code.bin", "/phrases.ini"})
      unlink((dir + f).c_str());
    rmdir(dir.c_str());
  }
};

Images& Get() {
  static Images images;
  return images;
}

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One pass of srec_cat over an image, the best of three; 0 when it fails.
double SrecCatMs(const std::string& image, const char* format) {
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> argv = {"srec_cat", image};
    if (format[0] != '\0') argv.push_back(format);
    argv.insert(argv.end(), {"-o", "/dev/null", "-binary"});
    const double start = NowMs();
    if (!Spawn(argv)) return 0;
    const double ms = NowMs() - start;
    if (best == 0 || ms < best) best = ms;
  }
  return best;
}

template <class Reader>
void ReadAll(Reader& r, benchmark::State& state) {
  struct_Info_FLASH_param info;
  struct_BL_param bl;
  if (r.GetLoggerInfo(&info) != 0 || r.GetBL_Info(&bl, &info) != 0) state.SkipWithError("no identity");
  unsigned address = 0, length = 0, records = 0;
  char data[255];
  for (int rc = r.GetFirstFW_Code(&address, data, &length); rc == 0 && length != 0;
       rc = r.GetNextFW_Code(&address, data, &length))
    ++records;
  benchmark::DoNotOptimize(records);
}

// Open, logger identity, boot-loader identity and the full iteration.
template <class Reader, int (Reader::*Open)(const wxString&), std::string Images::*Path>
void BM_OpenIdentitiesIterate(benchmark::State& state, const char* srecFormat) {
  Images& im = Get();
  if (!im.ok) return state.SkipWithError("srec_cat failed");
  const double srecMs = SrecCatMs(im.*Path, srecFormat);
  double ownMs = 0;
  for (auto _ : state) {
    const double start = NowMs();
    Reader r;
    (r.*Open)(im.*Path);
    ReadAll(r, state);
    ownMs += NowMs() - start;
  }
  state.SetBytesProcessed(state.iterations() * FileSize(im.*Path));
  const double perRun = ownMs / static_cast<double>(state.iterations());
  state.counters["srec_cat_ms"] = srecMs;
  state.counters["vs_srec_cat"] = perRun > 0 ? srecMs / perRun : 0;
}

void BM_Container_DecipherInMemory(benchmark::State& state) {
  Images& im = Get();
  if (!im.ok) return state.SkipWithError("srec_cat failed");
  for (auto _ : state) {
    CFW_file_handler c;
    ImageLines lines;
    if (c.OpenCFWFile(im.container) != 0 || c.ReadFileHeader() != 0 || c.DecryptLines(&lines) != 0)
      state.SkipWithError("decipher failed");
    benchmark::DoNotOptimize(lines.size());
  }
  state.SetBytesProcessed(state.iterations() * FileSize(im.container));
}
void BM_S19_OpenIdentitiesIterate(benchmark::State& state) {
  BM_OpenIdentitiesIterate<Corvane_s19_file_handler, &Corvane_s19_file_handler::OpenS19File, &Images::s19>(state, "");
}
void BM_Hex_OpenIdentitiesIterate(benchmark::State& state) {
  BM_OpenIdentitiesIterate<Corvane_FW_hex_file_handler, &Corvane_FW_hex_file_handler::OpenhexFile, &Images::hex>(
      state, "-Intel");
}

}  // namespace

BENCHMARK(BM_S19_OpenIdentitiesIterate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Hex_OpenIdentitiesIterate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Container_DecipherInMemory)->Unit(benchmark::kMillisecond);
