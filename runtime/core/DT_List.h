// List: a doubly linked list of values of one element type; Queue: a List used
// first in, first out between threads.
//
// A synchronised list carries its own recursive mutex and a manual-reset
// non-empty event: every append sets the event, a removal that empties the
// list resets it, so a consumer can sleep on the event and then take the head
// under the lock.
//
// Invariants:
//  - m_count is the number of nodes between m_first and m_last; both are null
//    exactly when the list is empty.
//  - While the clearing flag is set (RemoveAll, destruction) appending,
//    removing and moving do nothing, so an element destructor that tries to
//    remove itself from the list does no harm.
//
// Callers walk from GetHead with GetNext, holding Lock themselves when other
// threads may change the list.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "core/DT_Mem.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"

namespace plat {
class Event;
}

// The lock and the non-empty event of a synchronised list, kept out of the
// template so that the kernel's types stay in one source.
class ListSync {
public:
  ListSync();
  ~ListSync();
  ListSync(const ListSync&) = delete;
  ListSync& operator=(const ListSync&) = delete;
  void Lock();
  void Unlock();
  void SetNonEmpty();
  void ResetNonEmpty();
  plat::Event* NonEmptyEvent() const;

private:
  struct Impl;
  Impl* m_impl;
};

template <class T>
class List : public Object {
  DT_OBJECT(List, Object)

public:
  struct Node {
    T value;
    Node* next;
    Node* prev;
  };

  explicit List(bool synchronised = false) {
    if (synchronised) {
      m_sync = new ListSync();
      m_flags |= FlagSynchronised;
    }
  }

  ~List() override {
    RemoveAll();
    delete m_sync;
  }

  bool IsSynchronised() const { return (m_flags & FlagSynchronised) != 0; }
  // The manual-reset event that is signalled while the list holds elements;
  // null for an unsynchronised list.
  plat::Event* GetNonEmptyEvent() const { return m_sync ? m_sync->NonEmptyEvent() : nullptr; }

  void Lock() {
    if (m_sync)
      m_sync->Lock();
  }
  void Unlock() {
    if (m_sync)
      m_sync->Unlock();
  }

  int32_t GetCount() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  Node* GetHead() const { return m_first; }
  Node* GetTail() const { return m_last; }
  static Node* GetNext(Node* pos) { return pos ? pos->next : nullptr; }
  static Node* GetPrev(Node* pos) { return pos ? pos->prev : nullptr; }

  // Appends a copy of the value; nothing while the list is clearing.
  Node* AddTail(const T& value) {
    Guard g(*this);
    if (Clearing())
      return nullptr;
    Node* n = static_cast<Node*>(MemAlloc(sizeof(Node), __FILE__, __LINE__));
    new (&n->value) T(value);
    Link(n);
    return n;
  }

  // Appends a default (empty) element for the caller to fill.
  Node* AddTailEmpty() { return AddTail(T()); }

  // Removes the node and moves the position to the next node, or to the
  // previous one when the removed node was the last.
  void RemoveAt(Node*& pos) {
    Guard g(*this);
    if (Clearing() || !pos)
      return;
    Node* n = pos;
    pos = n->next ? n->next : n->prev;
    Unlink(n);
  }

  // Removes the node without moving any position.
  void RemoveNode(Node* n) {
    Guard g(*this);
    if (Clearing() || !n)
      return;
    Unlink(n);
  }

  void MoveToFront(Node* n) {
    Guard g(*this);
    if (Clearing() || !n || n == m_first)
      return;
    n->prev->next = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      m_last = n->prev;
    n->prev = nullptr;
    n->next = m_first;
    m_first->prev = n;
    m_first = n;
  }

  // Frees every node, the first first. The count ends at 0; the non-empty
  // event is left as it is.
  void RemoveAll() {
    Guard g(*this);
    if (Clearing())
      return;
    m_flags |= FlagClearing;
    Node* n = m_first;
    while (n) {
      Node* next = n->next;
      n->value.~T();
      MemFree(n);
      n = next;
    }
    m_first = m_last = nullptr;
    m_count = 0;
    m_flags &= ~FlagClearing;
  }

  // True when an element equals the value (the same object for Ref elements);
  // false while the list is clearing.
  bool Contains(const T& value) {
    Guard g(*this);
    if (Clearing())
      return false;
    for (Node* n = m_first; n; n = n->next) {
      if (n->value == value)
        return true;
    }
    return false;
  }

  // --- Lists of String -------------------------------------------------------

  bool ContainsNoCase(const String& text) {
    static_assert(std::is_same_v<T, String>, "ContainsNoCase needs a list of String");
    Guard g(*this);
    if (Clearing())
      return false;
    for (Node* n = m_first; n; n = n->next) {
      if (n->value.EqualsNoCase(text))
        return true;
    }
    return false;
  }

  // Same count and equal texts (ignoring case) position by position.
  bool Equals(List& other) {
    static_assert(std::is_same_v<T, String>, "Equals needs a list of String");
    if (m_count != other.m_count)
      return false;
    for (Node *a = m_first, *b = other.m_first; a && b; a = a->next, b = b->next) {
      if (!a->value.EqualsNoCase(b->value))
        return false;
    }
    return true;
  }

  // All elements in order; the separator goes before an element unless the
  // text joined so far is still empty.
  String Join(const String& separator) {
    static_assert(std::is_same_v<T, String>, "Join needs a list of String");
    Guard g(*this);
    String out;
    for (Node* n = m_first; n; n = n->next) {
      if (!out.IsEmpty())
        out += separator;
      out += n->value;
    }
    return out;
  }

private:
  enum : uint32_t { FlagClearing = 1, FlagSynchronised = 2 };

  struct Guard {
    explicit Guard(List& l) : list(l) { list.Lock(); }
    ~Guard() { list.Unlock(); }
    List& list;
  };

  bool Clearing() const { return (m_flags & FlagClearing) != 0; }

  void Link(Node* n) {
    n->next = nullptr;
    n->prev = m_last;
    if (m_last)
      m_last->next = n;
    else
      m_first = n;
    m_last = n;
    ++m_count;
    if (m_sync)
      m_sync->SetNonEmpty();
  }

  void Unlink(Node* n) {
    if (n->prev)
      n->prev->next = n->next;
    else
      m_first = n->next;
    if (n->next)
      n->next->prev = n->prev;
    else
      m_last = n->prev;
    --m_count;
    if (m_count == 0 && m_sync)
      m_sync->ResetNonEmpty();
    n->value.~T();
    MemFree(n);
  }

  ListSync* m_sync = nullptr;
  Node* m_first = nullptr;
  Node* m_last = nullptr;
  uint32_t m_flags = 0;
  int32_t m_count = 0;
};

// A List used first in, first out by producer and consumer threads.
template <class T>
class Queue : public List<T> {
  DT_OBJECT(Queue, List<T>)

public:
  explicit Queue(bool synchronised = true) : List<T>(synchronised) {}
};
