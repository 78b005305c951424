// The list the XML store indexes a tree from: every node in pre-order with
// its identity and depth, and the Name of each node that has one.
//
// Reading a tree's identities and names once, into this list, spares the
// store's indexing pass a second read of every element's attributes. The
// list is made while the attributes are at hand: by the parser as it makes
// each element, when the store loads a document itself
// (StoreRoot_XML::LoadDocument); else while the store copies or takes a
// tree; else by a walk over it.
//
// Invariants:
//  - Nodes are listed in pre-order. The first entry has depth 0 and every
//    other entry is one deeper than its parent, so the subtree of an entry
//    is the run of deeper entries after it (SubtreeEnd).
//  - An entry holds a reference to its node, and a name entry one more,
//    until the store's indexes take them: entering a node in an index then
//    costs no read of the node.
//  - Named nodes are listed in the order of their nodes; `at` is the entry
//    of the node. The Name itself is read when the store's name index takes
//    the node (StoreRoot_XML::QueueNames).
//
// Most elements of a large application have no Name, so names are listed
// apart and a node entry is 32 bytes: the list is as long as the tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DT_String.h"
#include "repository/DT_LargeArray.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"

// The hash of the store's name index: over the lower-cased units, four at
// a time, matching its comparison without regard to case.
struct StoreNameHash {
  size_t operator()(const String& s) const;
};

class StoreList {
public:
  struct Entry {
    Ref<Node> node;
    NodeGuid id;     // from its GUID attribute; zero when it has none
    uint32_t depth : 30;  // below the first entry
    uint32_t made : 1;    // the identity was made for the add (random: no other store holds it)
    uint32_t owed : 1;    // the identity is given when first asked for (AttributeSet_XML::OweIdentity)
  };
  // A node that has a Name attribute.
  struct Name {
    Ref<Node> node;
    uint32_t at;     // the node's entry
  };

  StoreList() = default;
  StoreList(const StoreList&) = delete;
  StoreList& operator=(const StoreList&) = delete;

  // Lists the node, reading its identity and Name from its attributes.
  void Append(Node& node, uint32_t depth) { Append(Ref<Node>(&node), depth); }
  // The same, keeping the reference given.
  void Append(Ref<Node>&& node, uint32_t depth);
  // The same for a node that no other thread can reach (the store's own
  // document while it is parsed): the references are raised at once by a
  // plain store, not one interlocked change each.
  void AppendUnshared(Node& node, uint32_t depth);

  size_t size() const { return m_nodes.size(); }
  Entry& operator[](size_t i) { return m_nodes[i]; }
  size_t NameCount() const { return m_names.size(); }
  Name& NameAt(size_t i) { return m_names[i]; }
  // The entry after the subtree of entry i.
  size_t SubtreeEnd(size_t i);
  // The entries marked owed, which the identity index does not take.
  size_t OwedCount() const { return m_owed; }
  void MarkOwed(Entry& e) {
    e.owed = 1;
    ++m_owed;
  }

private:
  // The name entry and the node's entry, each keeping the reference given.
  void ListName(Ref<Node>&& held);
  void ListNode(const NodeGuid& id, uint32_t depth, Ref<Node>&& held);

  ChunkedList<Entry> m_nodes;
  ChunkedList<Name> m_names;
  size_t m_owed = 0;
};
static_assert(sizeof(StoreList::Entry) <= 32, "a store list entry outgrew 32 bytes");
