// Growable arrays.
//
// ObjArrayBase keeps fixed-size elements by value in one heap block; element
// types supply three hooks (construct a copy, assign, destroy). Elements are
// moved inside the block as raw bytes, so every element type must stay valid
// when moved bytewise (String, Ref, Var and plain records do).
// PtrArrayBase keeps object pointers and, when it owns them, disposes of the
// ones it drops.
//
// Both start with room for 4 elements and double. Index violations and use
// after Cleanup are programming errors and end the process through the
// assertion path.
//
// Invariants: 0 <= mNextIdx <= mBufSize; slots below mNextIdx hold constructed
// elements, slots above hold zero bytes or moved-out garbage never touched by
// the hooks.
#pragma once

#include <cstdint>
#include <new>

#include "core/DT_Ref.h"

class ObjArrayBase : public Object {
  DT_OBJECT(ObjArrayBase, Object)

public:
  explicit ObjArrayBase(int32_t elementSize);
  ~ObjArrayBase() override;

  // Makes room for the index: the capacity doubles until it exceeds it.
  void Grow(int32_t idx);
  // Address of an element; the index must lie in 0..count-1.
  void* GetAt(int32_t idx) const;
  // Index equal to the count appends a copy; a lower index assigns.
  void SetAt(int32_t idx, const void* element);
  // Moves the elements from the index on one place up and constructs a copy there.
  void InsertAt(int32_t idx, const void* element);
  // Destroys the element and closes the gap; an index outside the elements does nothing.
  void RemoveAt(int32_t idx);
  void RemoveAll();
  // Grows so that the capacity exceeds size; with setCount the count becomes
  // the whole capacity without constructing the new (zero-filled) elements.
  void SetSize(int32_t size, bool setCount);
  // RemoveAll, then frees the block; the array must not be used afterwards.
  void Cleanup();

  int32_t GetCount() const { return mNextIdx; }
  int32_t GetCapacity() const { return mBufSize; }
  int32_t GetElementSize() const { return mElemSize; }
  void* GetData() const { return mBuf; }

protected:
  // Element hooks. The base versions do nothing (elements that need neither
  // construction nor destruction).
  virtual void ConstructCopy(void* slot, const void* source) {}
  virtual void AssignElement(void* target, const void* source) {}
  virtual void DestroyElement(void* element) {}

  uint8_t* mBuf = nullptr;
  int32_t mBufSize = 0;
  int32_t mNextIdx = 0;
  int32_t mElemSize = 0;
};

// A typed array of T elements kept by value.
template <class T>
class ObjArray : public ObjArrayBase {
public:
  ObjArray() : ObjArrayBase(int32_t(sizeof(T))) {}
  ~ObjArray() override { RemoveAll(); }

  T& At(int32_t idx) const { return *static_cast<T*>(GetAt(idx)); }
  // Appends a default element first when the index equals the count.
  T& operator[](int32_t idx) {
    if (idx == GetCount()) {
      T element{};
      SetAt(idx, &element);
    }
    return At(idx);
  }
  void Add(const T& element) { SetAt(GetCount(), &element); }
  // Appends a default-constructed element and returns it.
  T& AddNew() {
    Grow(mNextIdx);
    T* slot = new (mBuf + size_t(mNextIdx) * size_t(mElemSize)) T();
    ++mNextIdx;
    return *slot;
  }
  void Set(int32_t idx, const T& element) { SetAt(idx, &element); }
  void Insert(int32_t idx, const T& element) { InsertAt(idx, &element); }

protected:
  void ConstructCopy(void* slot, const void* source) override { new (slot) T(*static_cast<const T*>(source)); }
  void AssignElement(void* target, const void* source) override {
    *static_cast<T*>(target) = *static_cast<const T*>(source);
  }
  void DestroyElement(void* element) override { static_cast<T*>(element)->~T(); }
};

class PtrArrayBase : public Object {
  DT_OBJECT(PtrArrayBase, Object)

public:
  explicit PtrArrayBase(bool owns);
  ~PtrArrayBase() override;

  // Makes room for the index: the new capacity is twice the index.
  void Grow(int32_t idx);
  // Address of a pointer slot; the index must lie below the count.
  void** GetAt(int32_t idx) const;
  // Index equal to the count appends; a lower index replaces (an owning array
  // disposes of the replaced pointer).
  void SetAt(int32_t idx, void* pointer);
  // Takes the pointer out and closes the gap; disposes of it when asked.
  void RemoveAt(int32_t idx, bool dispose);
  // An owning array disposes of every pointer, the last first.
  void RemoveAll();
  void Cleanup();

  int32_t GetCount() const { return mNextIdx; }
  int32_t GetCapacity() const { return mBufSize; }
  bool Owns() const { return mOwns; }

protected:
  virtual void Dispose(void* pointer) {}

  void** mBuf = nullptr;
  int32_t mBufSize = 0;
  int32_t mNextIdx = 0;
  bool mOwns = false;
};

// A typed pointer array; an owning one deletes what it drops.
template <class T>
class PtrArray : public PtrArrayBase {
public:
  explicit PtrArray(bool owns = false) : PtrArrayBase(owns) {}
  ~PtrArray() override { RemoveAll(); }
  T* At(int32_t idx) const { return static_cast<T*>(*GetAt(idx)); }
  void Add(T* p) { SetAt(GetCount(), p); }

protected:
  void Dispose(void* pointer) override { delete static_cast<T*>(pointer); }
};
