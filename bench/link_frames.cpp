// The link's hot paths: CRC-16, building a frame, checking a reply.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "sim/SimCrc.h"

namespace {

// A port that swallows frames and serves one reply per read.
class MemoryPort : public CSerial {
 public:
  // Bytes served by every Read; the same bytes are served again on each call, so each exchange in
  // a loop sees an identical reply.
  std::vector<uint8_t> reply;
  // Reports the whole frame as written and keeps nothing, so a timed send costs only building the
  // frame.
  int Write(const void*, uint32_t size, uint32_t* written) override {
    *written = size;
    return 0;
  }
  int Read(void* data, uint32_t size, uint32_t* read) override {
    // Copies at most size bytes from the front of reply and never consumes them, so a second read
    // within one exchange starts from the first byte again.
    const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(reply.size()));
    std::memcpy(data, reply.data(), n);
    *read = n;
    // An empty reply makes every read fail with kNoData.
    return n ? 0 : kNoData;
  }
  int SetupReadTimeouts(uint32_t) override { return 0; }
};

void BM_Crc16(benchmark::State& state) {
  WQII_Protocol protocol(512, 512);
  // Argument 0 is the byte count; the fill i*31 truncated to a byte gives a varied pattern that is
  // the same on every run.
  std::vector<uint8_t> data(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
  for (auto _ : state) benchmark::DoNotOptimize(protocol.GenerateCRC16(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc16)->Arg(5)->Arg(265)->Arg(300);

// A memory write of 256 bytes: the longest frame the command set builds.
void BM_BuildMemoryWriteFrame(benchmark::State& state) {
  WQII_Protocol protocol(512, 512);
  MemoryPort port;
  // 260 parameter bytes of 0x5A, the first overwritten with 0xFF.
  std::vector<uint8_t> params(260, 0x5A);
  params[0] = 0xFF;
  const uint8_t address[] = {0xFF};
  const char d = 'd';
  for (auto _ : state)
    benchmark::DoNotOptimize(protocol.SendData(&port, &d, 1, address, 1, params.data(),
                                               static_cast<uint16_t>(params.size())));
}
BENCHMARK(BM_BuildMemoryWriteFrame);

// A 256-byte memory read: frame, sums, read and check of a 259-byte reply.
void BM_MemoryReadExchange(benchmark::State& state) {
  WQII_Protocol protocol(512, 512);
  MemoryPort port;
  const uint8_t address[] = {0xFF};
  const uint8_t params[] = {0xFF, 0x00, 0x10, 0x00};
  const char c = 'c';
  // Sent once outside the loop so the request frame can be read back and the reply built around
  // it.
  protocol.SendData(&port, &c, 1, address, 1, params, 4);
  uint8_t frame[16];
  const int n = protocol.ReadTxBuf(frame);
  // The reply is built from GenerateBCC over the sent frame and 256 bytes of 0xA5, so its
  // acknowledgement byte matches the sum the exchange checks.
  port.reply = SimReply(protocol.GenerateBCC(frame, static_cast<size_t>(n), 1),
                        std::vector<uint8_t>(256, 0xA5));
  // Room for the 256 data bytes and more; its size is passed as the capacity the exchange may
  // fill.
  uint8_t payload[268];
  uint16_t length = 0;
  for (auto _ : state) {
    const int r = protocol.RetrieveData(&port, &c, 1, address, 1, params, 4, payload, &length,
                                        sizeof payload);
    if (r != 0) state.SkipWithError("exchange failed");
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_MemoryReadExchange);

}  // namespace
