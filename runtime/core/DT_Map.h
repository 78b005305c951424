// Map: an unbalanced binary search tree from keys to values.
//
// Invariants:
//  - For every node, all keys of its left subtree compare lower and all keys of
//    its right subtree compare higher; no two nodes hold equal keys.
//  - m_count is the number of nodes reachable from m_root.
//  - The shape follows the order of insertion: the tree is never rebalanced.
//
// The key order is a policy type with one static function
// `int Compare(const K& a, const K& b)` answering <0, 0 or >0. Text keys compare
// without regard to case, integer keys numerically, pointer keys by address.
// Key types with a Compare member (node identities) order by it; others bring
// their own policy.
#pragma once

#include <cstdint>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "core/DT_Util.h"

// Keys that order themselves: a member `int Compare(const K&) const`.
template <typename K>
struct MapKeyOrder {
  static int Compare(const K& a, const K& b) {
    int c = a.Compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
};

// Signed 32-bit integer keys: numeric order.
template <>
struct MapKeyOrder<int32_t> {
  static int Compare(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
};

// Pointer keys: by address (identity tables such as the shared-array registry).
template <typename T>
struct MapKeyOrder<T*> {
  static int Compare(const T* a, const T* b) {
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
};

// Zero-terminated UTF-16 text keys: without regard to case.
template <>
struct MapKeyOrder<const char16_t*> {
  static int Compare(const char16_t* a, const char16_t* b) { return WStrICompare(a, b); }
};

// String keys: without regard to case.
template <>
struct MapKeyOrder<String> {
  static int Compare(const String& a, const String& b) { return WStrICompare(a.GetWChars(), b.GetWChars()); }
};

template <typename K, typename V, typename Order = MapKeyOrder<K>>
class Map : public Object {
  DT_OBJECT(Map, Object)

public:
  struct Node {
    Node(const K& k, const V& v) : key(k), value(v) {}
    Node* left = nullptr;
    Node* right = nullptr;
    K key;
    V value;
  };

  // Walk orders.
  enum WalkOrder { InOrder = 0, PreOrder = 1, PostOrder = 2, ReverseInOrder = 3 };

  // callback(context, key, value, depth): false stops the whole walk.
  using WalkCallback = bool (*)(void* context, const K& key, V& value, int depth);

  Map() = default;
  ~Map() override { RemoveAll(); }
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  int32_t GetCount() const { return m_count; }
  Node* GetRoot() const { return m_root; }

  // Makes a node and links it; false (and nothing changed) when an equal key is present.
  bool Insert(const K& key, const V& value) {
    Node** link = FindLink(key);
    if (*link)
      return false;
    *link = new Node(key, value);
    ++m_count;
    return true;
  }

  // Builds a node for InsertNode; the caller deletes it with FreeNode when the
  // insertion is refused.
  static Node* NewNode(const K& key, const V& value) { return new Node(key, value); }
  static void FreeNode(Node* node) { delete node; }

  // Links a prepared node; false when an equal key is present (the node stays the caller's).
  bool InsertNode(Node* node) {
    node->left = node->right = nullptr;
    Node** link = FindLink(node->key);
    if (*link)
      return false;
    *link = node;
    ++m_count;
    return true;
  }

  Node* FindNode(const K& key) const {
    Node* n = m_root;
    while (n) {
      int c = Order::Compare(key, n->key);
      if (c == 0)
        return n;
      n = c < 0 ? n->left : n->right;
    }
    return nullptr;
  }

  // Value of a key, or null.
  V* Find(const K& key) const {
    Node* n = FindNode(key);
    return n ? &n->value : nullptr;
  }

  // Unlinks and frees the node of an equal key; false when absent.
  bool Remove(const K& key) {
    Node** link = FindLink(key);
    Node* n = *link;
    if (!n)
      return false;
    if (!n->left) {
      *link = n->right;
    } else if (!n->right) {
      *link = n->left;
    } else {
      // The left child takes the node's place; the node's right subtree becomes
      // its right subtree, and its former right subtree (all keys between the
      // left child and the node) hangs under the leftmost node of that subtree.
      Node* l = n->left;
      Node* r = n->right;
      Node* lr = l->right;
      *link = l;
      l->right = r;
      Node* leftmost = r;
      while (leftmost->left)
        leftmost = leftmost->left;
      leftmost->left = lr;
    }
    delete n;
    --m_count;
    return true;
  }

  // Calls callback for every node in the given order; any other order visits nothing.
  void Walk(WalkCallback callback, void* context, int order) {
    if (order < InOrder || order > ReverseInOrder)
      return;
    WalkNode(m_root, callback, context, order, 0);
  }

  // The same walk with any callable (key, value, depth) -> bool.
  template <typename F>
  void ForEach(int order, F&& f) {
    auto thunk = [](void* ctx, const K& k, V& v, int d) -> bool { return (*static_cast<F*>(ctx))(k, v, d); };
    Walk(thunk, &f, order);
  }

  // Frees a subtree, lowering the count for each node. Children go before
  // their parent; the walk rotates left subtrees up instead of recursing, so a
  // degenerate tree (keys inserted in order) cannot exhaust the stack.
  void DeleteSubtree(Node* node) {
    while (node) {
      if (node->left) {
        Node* l = node->left;
        node->left = l->right;
        l->right = node;
        node = l;
        continue;
      }
      Node* next = node->right;
      delete node;
      --m_count;
      node = next;
    }
  }

  void RemoveAll() {
    Node* root = m_root;
    m_root = nullptr;
    DeleteSubtree(root);
  }

private:
  Node** FindLink(const K& key) {
    Node** link = &m_root;
    while (*link) {
      int c = Order::Compare(key, (*link)->key);
      if (c == 0)
        break;
      link = c < 0 ? &(*link)->left : &(*link)->right;
    }
    return link;
  }

  // Returns false when the callback stopped the walk.
  static bool WalkNode(Node* n, WalkCallback cb, void* ctx, int order, int depth) {
    if (!n)
      return true;
    switch (order) {
      case InOrder:
        return WalkNode(n->left, cb, ctx, order, depth + 1) && cb(ctx, n->key, n->value, depth) &&
               WalkNode(n->right, cb, ctx, order, depth + 1);
      case PreOrder:
        return cb(ctx, n->key, n->value, depth) && WalkNode(n->left, cb, ctx, order, depth + 1) &&
               WalkNode(n->right, cb, ctx, order, depth + 1);
      case PostOrder:
        return WalkNode(n->left, cb, ctx, order, depth + 1) && WalkNode(n->right, cb, ctx, order, depth + 1) &&
               cb(ctx, n->key, n->value, depth);
      default:
        return WalkNode(n->right, cb, ctx, order, depth + 1) && cb(ctx, n->key, n->value, depth) &&
               WalkNode(n->left, cb, ctx, order, depth + 1);
    }
  }

  Node* m_root = nullptr;
  int32_t m_count = 0;
};
