// Growable arrays: growth by doubling, raw-byte moves, fatal index checks.
#include "core/DT_Array.h"

#include <cstring>

#include "core/DT_Fatal.h"
#include "core/DT_Mem.h"

// Message must be a string literal: the empty u"" joins with it, and with the text of the
// condition, into UTF-16 literals.
#define ARRAY_ASSERT(cond, message) \
  do { \
    if (!(cond)) [[unlikely]] \
      AssertFailed(u"" message, u"" #cond, u"DT_Array", __LINE__); \
  } while (0)

namespace {
constexpr int32_t kInitialCapacity = 4;
}

// --- ObjArrayBase ------------------------------------------------------------

ObjArrayBase::ObjArrayBase(int32_t elementSize) : mBufSize(kInitialCapacity), mElemSize(elementSize) {
  ARRAY_ASSERT(elementSize > 0, "Element size of ObjArray must be positive");
  mBuf = static_cast<uint8_t*>(MemCalloc(size_t(kInitialCapacity), size_t(elementSize), __FILE__, __LINE__));
}

// Derived element types have been destroyed by now; the typed array's own
// destructor ran RemoveAll while its hooks still existed.
ObjArrayBase::~ObjArrayBase() { MemFree(mBuf); }

// Takes an index, not a count, and leaves the capacity strictly above it: from capacity 4, index 4
// gives 8 and index 20 gives 32.
void ObjArrayBase::Grow(int32_t idx) {
  if (idx < mBufSize)
    return;
  // Must come before the loop: doubling a capacity of 0 would never end.
  ARRAY_ASSERT(mBufSize > 0,
               "Buffer size of ObjArray incorrectly set to 0.  Did you call Cleanup() then try to use array?");
  int64_t capacity = mBufSize;
  while (capacity <= idx)
    capacity *= 2;
  ARRAY_ASSERT(capacity * mElemSize <= INT32_MAX, "ObjArray grown beyond its size limit");
  auto* block = static_cast<uint8_t*>(MemCalloc(size_t(capacity), size_t(mElemSize), __FILE__, __LINE__));
  // Elements move as raw bytes, with no copy constructor or destructor run, so an element must not
  // hold pointers into itself.
  memcpy(block, mBuf, size_t(mNextIdx) * size_t(mElemSize));
  MemFree(mBuf);
  mBuf = block;
  mBufSize = int32_t(capacity);
}

// The pointer leads into the block and goes stale once Grow replaces it.
void* ObjArrayBase::GetAt(int32_t idx) const {
  ARRAY_ASSERT(idx < mNextIdx && idx >= 0, "ObjArray index out of range");
  return mBuf + size_t(idx) * size_t(mElemSize);
}

void ObjArrayBase::SetAt(int32_t idx, const void* element) {
  ARRAY_ASSERT(idx <= mNextIdx, "ObjArray index out of range");
  ARRAY_ASSERT(idx >= 0, "ObjArray index out of range");
  if (idx == mNextIdx) {
    Grow(idx);
    // The slot past the end holds no live element, so it is constructed; assignment is for slots
    // below the count.
    ConstructCopy(mBuf + size_t(idx) * size_t(mElemSize), element);
    ++mNextIdx;
    return;
  }
  AssignElement(mBuf + size_t(idx) * size_t(mElemSize), element);
}

void ObjArrayBase::InsertAt(int32_t idx, const void* element) {
  ARRAY_ASSERT(idx <= mNextIdx, "ObjArray index out of range");
  ARRAY_ASSERT(idx >= 0, "ObjArray index out of range");
  // Room is needed at the end wherever the insertion falls: with 4 elements in capacity 4,
  // inserting at 1 grows to 8 and shifts elements 1 to 3 up.
  Grow(mNextIdx);
  uint8_t* slot = mBuf + size_t(idx) * size_t(mElemSize);
  memmove(slot + mElemSize, slot, size_t(mNextIdx - idx) * size_t(mElemSize));
  // The slot still has the bytes of the element that moved up; assigning here would act on what
  // that element now owns.
  ConstructCopy(slot, element);
  ++mNextIdx;
}

void ObjArrayBase::RemoveAt(int32_t idx) {
  if (idx < 0 || idx >= mNextIdx)
    return;
  uint8_t* slot = mBuf + size_t(idx) * size_t(mElemSize);
  DestroyElement(slot);
  memmove(slot, slot + mElemSize, size_t(mNextIdx - idx - 1) * size_t(mElemSize));
  --mNextIdx;
  // The shift leaves a second copy of the last element's bytes here.
  memset(mBuf + size_t(mNextIdx) * size_t(mElemSize), 0, size_t(mElemSize));
}

void ObjArrayBase::RemoveAll() {
  for (int32_t i = 0; i < mNextIdx; ++i)
    DestroyElement(mBuf + size_t(i) * size_t(mElemSize));
  // The block is null after Cleanup, and RemoveAll may run again then.
  if (mBuf)
    memset(mBuf, 0, size_t(mNextIdx) * size_t(mElemSize));
  mNextIdx = 0;
}

void ObjArrayBase::SetSize(int32_t size, bool setCount) {
  ARRAY_ASSERT(size >= 0, "ObjArray size must not be negative");
  // The size is passed as an index, so SetSize(4) at capacity 4 gives 8; with setCount the count
  // becomes that whole capacity.
  Grow(size);
  if (setCount)
    mNextIdx = mBufSize;
}

void ObjArrayBase::Cleanup() {
  RemoveAll();
  MemFree(mBuf);
  mBuf = nullptr;
  mBufSize = 0;
}

// --- PtrArrayBase ------------------------------------------------------------

PtrArrayBase::PtrArrayBase(bool owns) : mBufSize(kInitialCapacity), mOwns(owns) {
  mBuf = static_cast<void**>(MemCalloc(size_t(kInitialCapacity), sizeof(void*), __FILE__, __LINE__));
}

PtrArrayBase::~PtrArrayBase() { MemFree(mBuf); }

void PtrArrayBase::Grow(int32_t idx) {
  if (idx < mBufSize)
    return;
  ARRAY_ASSERT(mBufSize > 0, "Buffer size of PtrArray is 0.  Did you call Cleanup() then try to use array?");
  // Doubles the index asked for, not the old capacity: index 100 gives 200.
  int64_t capacity = int64_t(idx) * 2;
  ARRAY_ASSERT(capacity * int64_t(sizeof(void*)) <= INT32_MAX, "PtrArray grown beyond its size limit");
  auto* block = static_cast<void**>(MemCalloc(size_t(capacity), sizeof(void*), __FILE__, __LINE__));
  memcpy(block, mBuf, size_t(mBufSize) * sizeof(void*));
  MemFree(mBuf);
  mBuf = block;
  mBufSize = int32_t(capacity);
}

void** PtrArrayBase::GetAt(int32_t idx) const {
  ARRAY_ASSERT(idx < mNextIdx, "PtrArray index out of range");
  ARRAY_ASSERT(idx >= 0, "PtrArray index out of range");
  return &mBuf[idx];
}

void PtrArrayBase::SetAt(int32_t idx, void* pointer) {
  ARRAY_ASSERT(idx <= mNextIdx, "PtrArray index out of range");
  ARRAY_ASSERT(idx >= 0, "PtrArray index out of range");
  if (idx == mNextIdx) {
    Grow(idx);
    mBuf[idx] = pointer;
    ++mNextIdx;
    return;
  }
  // Storing the same pointer again must not dispose of the object the slot keeps.
  if (mOwns && mBuf[idx] != pointer)
    Dispose(mBuf[idx]);
  mBuf[idx] = pointer;
}

// The caller decides on disposal, whatever mOwns says; false leaves the object alive.
void PtrArrayBase::RemoveAt(int32_t idx, bool dispose) {
  ARRAY_ASSERT(idx < mNextIdx, "PtrArray index out of range");
  ARRAY_ASSERT(idx >= 0, "PtrArray index out of range");
  void* p = mBuf[idx];
  memmove(&mBuf[idx], &mBuf[idx + 1], size_t(mNextIdx - idx - 1) * sizeof(void*));
  --mNextIdx;
  mBuf[mNextIdx] = nullptr;
  // Comes last, so a Dispose that reaches this array finds the pointer already gone.
  if (dispose)
    Dispose(p);
}

void PtrArrayBase::RemoveAll() {
  if (mOwns) {
    // Count and slot are updated before each Dispose, and the count is read afresh each round.
    while (mNextIdx > 0) {
      --mNextIdx;
      void* p = mBuf[mNextIdx];
      mBuf[mNextIdx] = nullptr;
      Dispose(p);
    }
  }
  mNextIdx = 0;
}

void PtrArrayBase::Cleanup() {
  RemoveAll();
  MemFree(mBuf);
  mBuf = nullptr;
  // Capacity 0 marks the array as finished: the next Grow asserts.
  mBufSize = 0;
}
