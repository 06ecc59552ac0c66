#include "platform/BulkAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using BulkText = std::basic_string<char, std::char_traits<char>, BulkAllocator<char>>;

// Sizes on either side of the point where a buffer gets a mapping of its
// own, and one that is no whole number of huge pages.
TEST(BulkAllocator, BuffersOfEverySizeHoldTheirBytesAndGrow) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, (size_t{1} << 20) - 1, size_t{1} << 20,
                      (size_t{5} << 20) + 123}) {
    SCOPED_TRACE(size);
    BulkText text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7);
    text.append("end");
    ASSERT_EQ(size + 3, text.size());
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(static_cast<char>(i * 7), text[i]);
    EXPECT_EQ("end", text.substr(size));
    BulkText moved(std::move(text));
    EXPECT_EQ(size + 3, moved.size());
  }
}

TEST(BulkAllocator, LargeBuffersStartOnAHugePageBoundary) {
  void* memory = BulkAllocate((size_t{3} << 20) + 1);
  ASSERT_NE(nullptr, memory);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(memory) % (size_t{2} << 20));
  static_cast<char*>(memory)[size_t{3} << 20] = 1;
  BulkRelease(memory, (size_t{3} << 20) + 1);
  std::vector<uint32_t, BulkAllocator<uint32_t>> table(size_t{1} << 20, 7u);
  EXPECT_EQ(7u, table.back());
}

#if defined(__SANITIZE_ADDRESS__)
// The rounding slack behind a mapped buffer counts as out of bounds, as the
// bytes behind a heap block do.
TEST(BulkAllocatorDeathTest, TheSlackBehindAMappedBufferIsOutOfBounds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const size_t size = (size_t{1} << 20) + 10;
  EXPECT_DEATH(
      {
        volatile char* memory = static_cast<volatile char*>(BulkAllocate(size));
        memory[size] = 1;
      },
      "use-after-poison|unknown-crash");
}
#endif

}  // namespace
