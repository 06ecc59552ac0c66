// Sondwell's split of a memory image: a full first-generation image holding
// one 30000-sample log, read, converted and written as its text data file,
// end to end as "HexTo_xtq" runs it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "apps/sondwell/HexDumpSplit.h"
#include "datafiles/hex_file_handler.h"
#include "devices/LoggerManager.h"
#include "logger/models/common/ModelVariant.h"
#include "sim/FirstGenImage.h"

namespace {

constexpr uint32_t kSamples = 30000;

// A private folder with the image in it; removed at exit with what the
// split wrote.
class SplitFolder {
 public:
  SplitFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/splitbenchXXXXXX";
    m_dir = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    FirstGenImage img;
    img.PutSettings(FgBlock{});
    FgLog log;
    log.start = 0x1AE0;
    log.samples = FgLog::Ramp(kSamples);
    img.PutLog(log);
    HexFileDesc d;
    d.magic[0] = 'Q', d.magic[1] = 'H', d.magic[2] = 'E', d.magic[3] = 'X';
    d.hw_ver = 2;
    hex_file_handler h;
    h.CreatehexFile(Image());
    h.SetHexHdr(&d);
    h.WritehexHdr();
    h.WritehexData(img.Memory().data(), FirstGenImage::kMemorySize);
    h.ClosehexFile();
  }
  ~SplitFolder() {
    unlink((m_dir + "/TQ_1log0.ixa").c_str());
    unlink(Image().c_str());
    rmdir(m_dir.c_str());
  }
  std::string Image() const { return m_dir + "/TQ_1.hex"; }

 private:
  std::string m_dir;
};

void BM_SplitFullFirstGenImage(benchmark::State& state) {
  static const SplitFolder folder;
  ModelVariant::SetDiagnostic(true);
  LoggerManager manager;
  for (auto _ : state) {
    const SplitOutcome split = SplitHexDump(manager, wxString(folder.Image()));
    if (split.written.size() != 1) state.SkipWithError("the log was not written");
    benchmark::DoNotOptimize(split.result);
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_SplitFullFirstGenImage)->Unit(benchmark::kMillisecond);

}  // namespace
