#include "platform/BulkAllocator.h"

#include <sys/mman.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BULK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define BULK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define BULK_POISON(p, n) ((void)(p), (void)(n))
#define BULK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {
// From this size on a buffer gets a mapping of its own.
constexpr size_t kBulkBytes = 1u << 20;
// A huge page: the mapping starts on such a boundary so that the kernel can
// back it with huge pages where it is allowed to.
constexpr size_t kHugePage = 2u << 20;

size_t MappedBytes(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

void* BulkAllocate(size_t bytes) {
  if (bytes < kBulkBytes) return ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
  const size_t size = MappedBytes(bytes);
  if (size < bytes || size + kHugePage < size) return nullptr;
  // Map a huge page more than needed, then give back what lies before the
  // first boundary and after the end.
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + size;
  const uintptr_t end = start + size + kHugePage;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  void* memory = reinterpret_cast<void*>(aligned);
  // Advice only: where huge pages are not allowed, ordinary pages serve.
  madvise(memory, size, MADV_HUGEPAGE);
  // Under the address sanitizer the rounding slack is out of bounds, as the
  // bytes behind a heap block are.
  BULK_POISON(static_cast<char*>(memory) + bytes, size - bytes);
  return memory;
}

void BulkRelease(void* memory, size_t bytes) {
  if (memory == nullptr) return;
  if (bytes < kBulkBytes) {
    ::operator delete(memory);
    return;
  }
  // The sanitizer's marks would outlive the mapping and stand on the next
  // one at this address.
  BULK_UNPOISON(memory, MappedBytes(bytes));
  munmap(memory, MappedBytes(bytes));
}
