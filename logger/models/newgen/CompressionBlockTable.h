#pragma once
// The compression block table of a second-generation compressed level log:
// where each block of 256 records lies in the circular data area and how many
// bytes it takes. It lets a download read only the blocks that hold the
// records asked for.
#include <cstdint>
#include <functional>
#include <vector>

struct CompBlock {
  uint32_t start;   // device address of the block's first byte
  uint32_t length;  // bytes of compressed data
};

class CompressionBlockTable {
 public:
  // Reads count bytes of device memory at address into out; 0 or an error.
  using ReadFn = std::function<int(uint32_t address, uint32_t count, uint8_t* out)>;

  // Reads the table for the log of numLogs records from logStart to logEnd
  // (its last byte), pausing pauseMs before every read. The logger keeps one
  // table, that of the compressed log it wrote last, and lists a block once
  // its 256 records are written, so the table is kept only when it is this
  // log's: every block holds 2 to 10 bytes for each of its records, and the
  // table lists either every block, the lengths adding up to the log's bytes
  // from logStart to logEnd across the wrap, or the full blocks alone,
  // leaving 2 to 10 bytes for each record behind them. A read that fails
  // part-way leaves no table and returns the read's result; otherwise 0,
  // with or without a table.
  int Load(const ReadFn& read, uint32_t pauseMs, uint32_t logStart, uint32_t logEnd,
           uint32_t numLogs);

  void Clear() { m_blocks.clear(); }
  bool Empty() const { return m_blocks.empty(); }
  uint32_t Count() const { return static_cast<uint32_t>(m_blocks.size()); }
  const CompBlock& Block(uint32_t i) const { return m_blocks[i]; }
  // Address of the byte behind block i, wrapped into the data area.
  uint32_t BlockEnd(uint32_t i) const;

  // Replaces the table (tests and image readers that build one).
  void Assign(std::vector<CompBlock> blocks) { m_blocks = std::move(blocks); }

 private:
  std::vector<CompBlock> m_blocks;
};
