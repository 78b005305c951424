// The XML store: application documents held as XML trees, indexed by
// identity and by Name, and the node handles that forward to them.
//
// The store works on copies: whatever is added is duplicated first, so the
// caller's document never changes and the identities the store creates exist
// only in its own trees. Loading gives every node an identity (its GUID
// attribute), settles clashes with identities any store already holds, and
// can check each node's type against the type information.
//
// Invariants:
//  - Every listed root is held by the roots list (with its owner document,
//    which keeps the nodes' document pointer valid).
//  - The identity index maps each identity to one node; a later registration
//    of an identity replaces the earlier one.
//  - The name index lists, per Name (case ignored), the registered nodes in
//    registration order, once the nodes an add queued for it are entered
//    (QueueNames). An emptied list may stay.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/DT_FlatIndex.h"
#include "repository/DT_LargeArray.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_StoreList.h"

class Attribute_XML;
class Document;
class OutputStream;

// Add flags.
enum : uint32_t {
  AddCreate = 0x1,          // a root whose identity no store holds may be added
  AddModify = 0x4,          // missing or clashing identities get new ones
  AddIndexOnly = 0x8,       // index the tree without listing it as a root
  AddLog = 0x20,            // write a line for each created identity and corrected type
  AddResolveTypes = 0x40,   // check every node's type against the type information
  AddSkipDuplicates = 0x80  // leave out what is already held
};

// Result flags.
enum : uint32_t { AddResultAdded = 0x1, AddResultChanged = 0x2 };

// The seam through which the type information checks node types. Filled in
// by the type-information layer at its start; while it is empty, resolving
// types checks nothing.
struct NodeTypeResolver {
  // Answers false when no interface is known for the type, else its
  // qualified name ("namespace-Type").
  bool (*lookup)(void* context, const String& type, String& qualifiedName) = nullptr;
  // Runs the interface's value hooks on the node; true when they changed it.
  bool (*runValueHooks)(void* context, const String& qualifiedName, NodeId* node, OutputStream* log) = nullptr;
  void* context = nullptr;
};

class StoreRoot_XML final : public StoreRoot {
public:
  DT_OBJECT(StoreRoot_XML, StoreRoot)

public:

  static Ref<StoreRoot_XML> CreateStore();
  // The store registered as "XML", or null.
  static StoreRoot_XML* Get();
  static void SetTypeResolver(const NodeTypeResolver& resolver);
  static const NodeTypeResolver& GetTypeResolver();

  Ref<NodeId> FindById(const NodeGuid& id) override;
  Ref<NodeId> FindByName(const String& name, const String& type) override;
  Ref<NodeId> FindRoot(const String& type) override;

  Node* FindNodeById(const NodeGuid& id) const;
  Ref<NodeId> FindByNameInScope(const String& name, const String& type, Node* scope);

  Ref<NodeId> AddRoot(Node* root, Object* owner, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
  Ref<NodeId> AddNode(Node* node, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
  Ref<NodeId> AddDocument(Document* document, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
  // AddDocument for a document the caller gives up: its tree is taken
  // instead of copied (Document::TakeAsCopy), which the caller can tell
  // from a copy only by the document being left empty. A document that is
  // held elsewhere too is copied.
  Ref<NodeId> TakeDocument(Ref<Document> document, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
  // Reads the file (as Document::Load does) or the bytes (as ParseBytes
  // does) into a new document and takes it as TakeDocument does. The parser
  // lists every element for the store as it makes it, while the element's
  // attributes are at hand, and no other code sees the tree before the store
  // takes it. Null with the status set when the text cannot be read or
  // parsed; nothing is added then.
  Ref<NodeId> LoadDocument(const String& path, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
  Ref<NodeId> LoadBytes(const void* bytes, size_t count, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
  void RemoveNode(Node* node);
  void RenameNode(const String& oldName, const String& newName, Node* node);

  void EnsureGuid(Node* node, uint32_t flags, uint32_t& result, OutputStream* log);
  void RegisterNode(Node* node, uint32_t flags, uint32_t& result, OutputStream* log);
  // Takes the subtree out of both indexes. settle: its owed identities are
  // made first (a subtree that leaves a tree still held keeps the identities
  // it would have had).
  void UnregisterNode(Node* node, bool settle = true);
  // Checks the types of the subtree; true when it changed anything. A node of
  // unknown type is removed when the log is enabled, else the add fails with
  // DT_ERR_UNKNOWN_TYPE.
  bool ResolveNodeTypes(Node* node, OutputStream* log);

  int32_t GetRootCount() const { return int32_t(m_roots.size()); }

  // Whether any store holds named nodes not yet entered in its name index,
  // and entering them all: done before any attribute changes, so that each
  // is entered under the Name it was registered with.
  static bool AnyNamesQueued() { return s_storesWithQueuedNames.load(std::memory_order_acquire) != 0; }
  static void EnterEveryQueuedName();

private:
  StoreRoot_XML() = default;
  ~StoreRoot_XML() override;
  // The identity hook (AttributeSet_XML::OweIdentity): enters an identity made
  // on demand for a node of a tree this store holds.
  static void OnIdentityMade(AttributeSet_XML& set, const NodeGuid& id);

  struct RootEntry {
    Ref<Object> owner;
    Ref<Node> root;
  };
  // EnsureGuid; with a list, every node visited is appended to it.
  void EnsureGuidInto(Node* node, uint32_t flags, uint32_t& result, OutputStream* log, StoreList* out,
                      uint32_t depth = 0);
  static void ListTree(Node* node, StoreList& out, uint32_t depth);
  // RegisterNode over a listed tree.
  void RegisterListed(StoreList& list, uint32_t flags, uint32_t& result, OutputStream* log);
  // EnsureGuid over a listed tree.
  void EnsureGuidListed(StoreList& list, uint32_t flags, uint32_t& result, OutputStream* log);
  void ReserveFor(StoreList& list);
  void ReserveAhead(StoreList& list, uint32_t flags);
  // AddRoot once the tree has its identities and is listed.
  Ref<NodeId> AddListed(Node* root, Object* owner, StoreList& list, uint32_t result, uint32_t flags,
                        uint32_t* resultFlags, OutputStream* log);
  // Takes a document the parser listed for the store (LoadDocument).
  template <class Parse>
  Ref<NodeId> ParseAndTake(Parse&& parse, uint32_t flags, uint32_t* resultFlags, OutputStream* log);
  class CopyLister;
  using GuidHash = NodeGuidHash;
  struct NameEqual {
    bool operator()(const String& a, const String& b) const { return a.EqualsNoCase(b); }
  };

  // The nodes registered under one Name, in registration order. Most names
  // belong to one node, which is kept without a heap block of its own.
  // Invariant: when the first entry is empty, so is the rest.
  class NamedNodes {
  public:
    size_t Count() const { return m_first ? 1 + m_more.size() : 0; }
    Node* At(size_t i) const { return i == 0 ? m_first.Get() : m_more[i - 1].Get(); }
    void Append(Ref<Node>&& node);
    // Removes every entry that refers to the node; the others keep their order.
    void Remove(const Node* node);
    // Whether an empty first entry has an empty rest (its invariant).
    bool IsConsistent() const { return m_first || m_more.empty(); }

  private:
    Ref<Node> m_first;
    std::vector<Ref<Node>> m_more;
  };

  // The named nodes an add registered, in registration order, wait for the
  // first reader or writer of the name index (any thread: under a lock).
  void QueueNames(std::vector<Ref<Node>>&& nodes);
  void EnterQueuedNames();
  void EnterQueuedNamesLocked();

  // The invariants at the head of this file and of the two indexes: null
  // when they hold, else what broke. Walks both indexes.
  const char* CheckIndexes() const;

  std::vector<RootEntry> m_roots;
  struct GuidEqual {
    bool operator()(const NodeGuid& a, const NodeGuid& b) const { return a == b; }
  };
  // Both indexes keep their arrays as large arrays (DT_LargeArray.h) once
  // they grow past a megabyte.
  using IdIndex = FlatIndex<NodeGuid, Ref<Node>, GuidHash, GuidEqual, LargeArrayAllocator>;
  IdIndex m_byId;
  using NameIndex = FlatIndex<String, NamedNodes, StoreNameHash, NameEqual, LargeArrayAllocator>;
  NameIndex m_byName;
  // Identities made on demand: any thread may make one, so they are kept
  // apart from the identity index, under the lock of owed identities
  // (DT_Repository_XML.cpp); the count is read without it.
  std::unordered_map<NodeGuid, Ref<Node>, GuidHash, GuidEqual> m_made;
  std::atomic<size_t> m_madeCount{0};
  // Named nodes not yet in the name index, and whether there are any; the
  // count of stores that have some. Guarded by the names lock
  // (DT_Repository_XML.cpp); the flags are read without it.
  std::vector<Ref<Node>> m_queuedNames;
  std::atomic<bool> m_namesQueued{false};
  static std::atomic<uint32_t> s_storesWithQueuedNames;
};

// The handle of one XML node.
class NodeId_XML final : public NodeId {
public:
  DT_OBJECT(NodeId_XML, NodeId)

public:

  // Null for a null node; the identity comes from the node's GUID attribute.
  static Ref<NodeId_XML> Create(Node* node);
  Node* GetNode() const { return m_node.Get(); }

  Ref<AttributeSet> GetAttributes() override;
  void SetType(const String& type) override;
  String GetType() override;
  String GetText() override;
  void SetText(const String& text) override;
  int32_t FindText(const String& what, int32_t start, uint32_t flags) override;
  int32_t GetTextLength() override;
  Ref<NodeId> GetParent() override;
  Ref<NodeId> GetFirstChild() override;
  Ref<NodeId> FindRoot(const String& type) override;
  Ref<NodeId> GetPrevSibling() override;
  Ref<NodeId> GetNextSibling() override;
  bool IsFirst() override;
  bool IsLast() override;
  String GetDocumentPath() override;
  void SetDocumentPath(const String& path) override;
  void AddListener(EventListener* listener, const String& eventName, bool immediate) override;
  Ref<NodeIdIterator> GetChildren(const String& type, int32_t depth) override;
  Ref<NodeId> FindById(const NodeGuid& id) override;
  Ref<NodeId> FindByName(const String& name, const String& type) override;
  void Remove() override;
  void SerializeOut(OutputStream& out) override;
  void WriteXml(OutputStream& out) override;
  Ref<Node> Duplicate(bool deep) override;
  String GetAttribute(const String& name, const String& defaultValue) override;
  void GetAttributeValue(const String& name, Var& out) override;
  Ref<CompileDataStream> GetCompileData() override;
  bool IsWritable() override { return true; }
  void SetTrackChanges(bool on) override;

private:
  explicit NodeId_XML(Node* node);
  Ref<Node> m_node;
};
