// Image readers and the container's in-memory decipher on a large image:
// 4 MiB of code as S3 records (about 10 MB of text), the same as Intel hex,
// and that S-record text enciphered. The images are made by srec_cat at
// start.
//
// Two kinds of case:
// - in process (`..._InProcess`, `BM_Container_...`): the readers' own work
//   inside this program, MB/s of input; no comparison;
// - whole process (`..._WholeProcess`): the readers' small program
//   (firmware_image_read, beside this one) and srec_cat on the same image
//   (srec_cat <image> [-Intel] -o /dev/null -binary), each started, run and
//   waited for as a process, taking turns in the same run, wall clock.
//   `reader_ms` and `srec_cat_ms` are the best of the run's turns, and
//   `vs_srec_cat` is srec_cat_ms / reader_ms: the only ratio reported, as
//   both sides then pay for start-up, loading and the reading of the file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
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
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"

extern char** environ;

namespace {
// Runs a program to its exit: true for status 0. `quiet` sends its standard
// error to /dev/null (srec_cat warns on every read that the images carry no
// start address).
bool Spawn(std::vector<std::string> argv, bool quiet = false) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(&a[0]);
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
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

// One run of a program to its exit, in ms of wall clock; 0 when it fails.
double ProcessMs(const std::vector<std::string>& argv) {
  const double start = NowMs();
  return Spawn(argv, true) ? NowMs() - start : 0;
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
void BM_OpenIdentitiesIterate(benchmark::State& state) {
  Images& im = Get();
  if (!im.ok) return state.SkipWithError("srec_cat failed");
  for (auto _ : state) {
    Reader r;
    (r.*Open)(im.*Path);
    ReadAll(r, state);
  }
  state.SetBytesProcessed(state.iterations() * FileSize(im.*Path));
}

// The readers' program and srec_cat in turns; each iteration's time is the
// readers' program.
void WholeProcess(benchmark::State& state, std::string Images::*path, const char* format) {
  Images& im = Get();
  if (!im.ok) return state.SkipWithError("srec_cat failed");
  std::vector<std::string> own = {ProgramFolder() + "/firmware_image_read", im.*path};
  std::vector<std::string> srec = {"srec_cat", im.*path};
  if (format[0] != '\0') {
    own.push_back(format);
    srec.push_back(format);
  }
  srec.insert(srec.end(), {"-o", "/dev/null", "-binary"});
  double ownBest = 0, srecBest = 0;
  for (auto _ : state) {
    const double ownMs = ProcessMs(own);
    const double srecMs = ProcessMs(srec);
    if (ownMs == 0 || srecMs == 0) return state.SkipWithError("a program failed");
    state.SetIterationTime(ownMs / 1000);
    if (ownBest == 0 || ownMs < ownBest) ownBest = ownMs;
    if (srecBest == 0 || srecMs < srecBest) srecBest = srecMs;
  }
  state.SetBytesProcessed(state.iterations() * FileSize(im.*path));
  state.counters["reader_ms"] = ownBest;
  state.counters["srec_cat_ms"] = srecBest;
  state.counters["vs_srec_cat"] = ownBest > 0 ? srecBest / ownBest : 0;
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
void BM_S19_InProcess(benchmark::State& state) {
  BM_OpenIdentitiesIterate<Corvane_s19_file_handler, &Corvane_s19_file_handler::OpenS19File, &Images::s19>(state);
}
void BM_Hex_InProcess(benchmark::State& state) {
  BM_OpenIdentitiesIterate<Corvane_FW_hex_file_handler, &Corvane_FW_hex_file_handler::OpenhexFile, &Images::hex>(
      state);
}
void BM_S19_WholeProcess(benchmark::State& state) { WholeProcess(state, &Images::s19, ""); }
void BM_Hex_WholeProcess(benchmark::State& state) { WholeProcess(state, &Images::hex, "-Intel"); }

}  // namespace

BENCHMARK(BM_S19_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Hex_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Container_DecipherInMemory)->Unit(benchmark::kMillisecond);
// Ten turns each: srec_cat's share of a turn is not timed by the framework.
BENCHMARK(BM_S19_WholeProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_Hex_WholeProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
