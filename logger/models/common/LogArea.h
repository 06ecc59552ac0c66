#pragma once
// The circular data area that all logs of a logger share. A log runs from
// its start address to its end address inclusive and wraps from the area's
// last byte back to its first.
//
//   constexpr LogArea kArea{0x1AE0, 0x3FC00};   // [first, end)
//   kArea.Wrap(start + 6 * a);                  // address of record a
//   kArea.Span(S, E);                           // bytes of a log, S == E: whole area + 1
//   kArea.ChunkLength(A, remaining, 256);       // next transfer length, never past the end
#include <cstdint>

class LogArea {
 public:
  constexpr LogArea(uint32_t first, uint32_t end) : m_first(first), m_end(end) {}

  constexpr uint32_t First() const { return m_first; }
  constexpr uint32_t End() const { return m_end; }  // one past the last byte
  constexpr uint32_t Last() const { return m_end - 1; }
  constexpr uint32_t Size() const { return m_end - m_first; }

  constexpr bool Contains(uint64_t addr) const { return addr >= m_first && addr < m_end; }

  // An address counted on past the end, brought back into the area. Addresses
  // below the area are returned unchanged.
  constexpr uint32_t Wrap(uint64_t addr) const {
    if (addr < m_end) return static_cast<uint32_t>(addr);
    return static_cast<uint32_t>(m_first + (addr - m_first) % Size());
  }

  // Bytes from s to e inclusive, across the wrap when e lies before s. A log
  // whose start and end coincide is taken as the whole area plus one byte,
  // as the loggers' own split does.
  constexpr uint64_t Span(uint32_t s, uint32_t e) const {
    return s < e ? uint64_t{e} - s + 1 : uint64_t{e} + Size() + 1 - s;
  }

  // Length of the next piece at addr: at most max, at most what remains, and
  // never past the area's last byte (the next piece starts at First()).
  constexpr uint32_t ChunkLength(uint32_t addr, uint64_t remaining, uint32_t max) const {
    uint64_t n = remaining < max ? remaining : max;
    if (addr < m_end && addr + n > m_end) n = m_end - addr;
    return static_cast<uint32_t>(n);
  }

 private:
  uint32_t m_first;
  uint32_t m_end;
};
