#pragma once
// Memory for buffers of megabytes that are filled once and read through,
// such as a firmware image's text. Such a buffer taken page by page costs one
// page fault per 4 KiB at its first touch, which is most of the time spent
// reading a 10 MB image; taken as one mapping advised to use huge pages, it
// costs a handful. Smaller requests go to the ordinary heap.
#include <cstddef>
#include <new>

// Memory for `bytes` bytes, or nullptr when the system has none. Give it
// back with BulkRelease and the same size.
void* BulkAllocate(size_t bytes);
void BulkRelease(void* memory, size_t bytes);

// The standard allocator interface on top, for containers of such buffers.
template <class T>
struct BulkAllocator {
  using value_type = T;
  BulkAllocator() = default;
  template <class U>
  BulkAllocator(const BulkAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = BulkAllocate(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { BulkRelease(p, n * sizeof(T)); }
};

template <class T, class U>
bool operator==(const BulkAllocator<T>&, const BulkAllocator<U>&) {
  return true;
}
template <class T, class U>
bool operator!=(const BulkAllocator<T>&, const BulkAllocator<U>&) {
  return false;
}
