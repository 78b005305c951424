// Memory for the store's arrays that grow with the document: the identity
// and name indexes of a large application, the list of nodes being added.
//
// An array of at least kLargeArrayBytes comes straight from the system as a
// region in huge pages where the system offers them (see
// platform/kernel/Pages.h), backed by the page filler's thread while it is
// used (BlockSlab::Filler); a fresh page of a heap block would cost a fault
// of its own, on the thread that touches it. Smaller arrays come from the C++ heap as before. The array's
// byte count decides both ways, so the allocator keeps no state.
#pragma once

#include <cstddef>
#include <new>

constexpr size_t kLargeArrayBytes = size_t(1) << 20;

// Never null: out of memory is fatal.
void* LargeArrayAlloc(size_t bytes);
// LargeArrayAlloc with every byte zero: a fresh region is zero already, and
// is not written.
void* LargeArrayAllocZeroed(size_t bytes);
// The same byte count as the allocation.
void LargeArrayFree(void* p, size_t bytes);

template <class T>
struct LargeArrayAllocator {
  using value_type = T;
  LargeArrayAllocator() = default;
  template <class U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(LargeArrayAlloc(n * sizeof(T))); }
  // For arrays whose empty entries are all zero bytes (FlatIndex's slots).
  T* allocate_zeroed(size_t n) { return static_cast<T*>(LargeArrayAllocZeroed(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { LargeArrayFree(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeArrayAllocator<U>&) const { return true; }
};

// Bytes of large arrays held now (for benchmarks that weigh what a load holds).
size_t LargeArrayBytesInUse();

// A list that grows at its end without moving its entries: they live in
// chunks, two small ones on the heap and then large arrays of about
// kLargeChunkBytes each, so a list of a million entries is neither copied
// as it grows nor faulted in page by page.
template <class T>
class ChunkedList {
public:
  static constexpr size_t kLargeChunkBytes = size_t(2) << 20;
  ChunkedList() = default;
  ChunkedList(const ChunkedList&) = delete;
  ChunkedList& operator=(const ChunkedList&) = delete;
  ~ChunkedList() {
    for (size_t c = 0; c < m_chunkCount; ++c) {
      size_t n = c + 1 == m_chunkCount ? m_size - Start(c) : Capacity(c);
      for (size_t i = 0; i < n; ++i) m_chunks[c][i].~T();
      LargeArrayFree(m_chunks[c], Capacity(c) * sizeof(T));
    }
    delete[] m_chunks;
  }

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  T& emplace_back() {
    if (m_size == Start(m_chunkCount)) Grow();
    size_t c = m_chunkCount - 1;
    T* slot = new (m_chunks[c] + (m_size - Start(c))) T();
    ++m_size;
    return *slot;
  }

  T& operator[](size_t i) {
    if (i < kFirst) return m_chunks[0][i];
    if (i < kFirst + kSecond) return m_chunks[1][i - kFirst];
    size_t j = i - kFirst - kSecond;
    return m_chunks[2 + j / kPerLarge][j % kPerLarge];
  }
  T& front() { return (*this)[0]; }

  // Calls f(entry) for every entry in order.
  template <class F>
  void ForEach(F&& f) {
    for (size_t c = 0; c < m_chunkCount; ++c) {
      size_t n = c + 1 == m_chunkCount ? m_size - Start(c) : Capacity(c);
      for (size_t i = 0; i < n; ++i) f(m_chunks[c][i]);
    }
  }

private:
  static constexpr size_t kFirst = 64;
  static constexpr size_t kSecond = 1024;
  static constexpr size_t kPerLarge = kLargeChunkBytes / sizeof(T) ? kLargeChunkBytes / sizeof(T) : 1;

  static size_t Capacity(size_t c) { return c == 0 ? kFirst : c == 1 ? kSecond : kPerLarge; }
  // The index of chunk c's first entry.
  static size_t Start(size_t c) {
    if (c == 0) return 0;
    if (c == 1) return kFirst;
    return kFirst + kSecond + (c - 2) * kPerLarge;
  }

  void Grow() {
    if (m_chunkCount == m_chunkRoom) {
      size_t room = m_chunkRoom ? m_chunkRoom * 2 : 8;
      T** chunks = new T*[room];
      for (size_t c = 0; c < m_chunkCount; ++c) chunks[c] = m_chunks[c];
      delete[] m_chunks;
      m_chunks = chunks;
      m_chunkRoom = room;
    }
    m_chunks[m_chunkCount] = static_cast<T*>(LargeArrayAlloc(Capacity(m_chunkCount) * sizeof(T)));
    ++m_chunkCount;
  }

  T** m_chunks = nullptr;
  size_t m_chunkCount = 0;
  size_t m_chunkRoom = 0;
  size_t m_size = 0;
};
