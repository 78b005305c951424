// NodeId, StoreRoot, CompileDataStream and NodeIdIterator: how the runtime
// reads nodes, whichever store holds them.
//
// A NodeId is a handle of one node, made on demand: every operation that
// answers a node makes a new handle, so two handles of one node are distinct
// objects with equal identities. Compare nodes by GetGuid(), never by handle
// address. A handle keeps its store's data alive, not the store.
//
// Writing operations (SetType, SetText, AddListener, Remove, attribute
// setters) are for nodes whose IsWritable() is true.
#pragma once

#include <cstdint>
#include <vector>

#include "repository/DT_Attribute.h"
#include "repository/DT_NodeGuid.h"

class Node;
class NodeIdIterator;
class CompileDataStream;
class EventListener;

class NodeId : public Object {
public:
  DT_OBJECT(NodeId, Object)

public:

  virtual Ref<AttributeSet> GetAttributes() = 0;
  virtual void SetType(const String& type) = 0;
  virtual String GetType() = 0;
  virtual String GetText() = 0;
  virtual void SetText(const String& text) = 0;
  // Index of the first match at or after start, or -1; flag 1: case counts.
  virtual int32_t FindText(const String& what, int32_t start, uint32_t flags) = 0;
  virtual int32_t GetTextLength() = 0;
  virtual Ref<NodeId> GetParent() = 0;
  virtual Ref<NodeId> GetFirstChild() = 0;
  // This node when its type matches (case ignored), else the nearest ancestor
  // of that type, else null.
  virtual Ref<NodeId> FindRoot(const String& type) = 0;
  virtual Ref<NodeId> GetPrevSibling() = 0;
  virtual Ref<NodeId> GetNextSibling() = 0;
  virtual bool IsFirst() = 0;
  virtual bool IsLast() = 0;
  virtual String GetDocumentPath() = 0;
  virtual void SetDocumentPath(const String& path) = 0;
  virtual void AddListener(EventListener* listener, const String& eventName, bool immediate) = 0;
  // The descendants of that type (empty: every type), depth-first; depth 0
  // lists the direct children, -1 the whole subtree.
  virtual Ref<NodeIdIterator> GetChildren(const String& type, int32_t depth) = 0;
  virtual Ref<NodeId> FindById(const NodeGuid& id) = 0;
  // A node of this node's subtree whose Name is name and type is type (empty:
  // any), in this store.
  virtual Ref<NodeId> FindByName(const String& name, const String& type) = 0;
  virtual void Remove() = 0;
  virtual void SerializeOut(OutputStream& out) = 0;
  virtual void WriteXml(OutputStream& out) = 0;
  // A new free XML node copied from this node (with its subtree when deep).
  virtual Ref<Node> Duplicate(bool deep) = 0;
  virtual String GetAttribute(const String& name, const String& defaultValue) = 0;
  virtual void GetAttributeValue(const String& name, Var& out) = 0;
  virtual Ref<CompileDataStream> GetCompileData() = 0;
  virtual bool IsWritable() = 0;
  virtual void SetTrackChanges(bool on) = 0;
  // Parses the text into this handle's identity.
  virtual void SetGuid(const String& text);

  Ref<NodeId> FindNamed(const String& name) { return FindByName(name, String()); }
  const NodeGuid& GetGuid() const { return m_guid; }

protected:
  NodeGuid m_guid;
};

// One node store of the repository.
class StoreRoot : public Object {
public:
  DT_OBJECT(StoreRoot, Object)

public:

  virtual Ref<NodeId> FindById(const NodeGuid& id) = 0;
  // Over the whole store; an empty type matches every type.
  virtual Ref<NodeId> FindByName(const String& name, const String& type) = 0;
  // A root of that element name (case ignored), or null.
  virtual Ref<NodeId> FindRoot(const String& type) = 0;
};

// A read-only view of a node's compiled data; this class itself is the empty
// block.
class CompileDataStream : public Object {
public:
  DT_OBJECT(CompileDataStream, Object)

public:

  static Ref<CompileDataStream> Create();
  virtual const uint8_t* GetData() { return nullptr; }
  virtual void ReleaseData() {}
  virtual uint32_t GetSize() { return 0; }
};

// An ordered list of node handles with a cursor.
class NodeIdIterator : public Object {
public:
  DT_OBJECT(NodeIdIterator, Object)

public:

  static Ref<NodeIdIterator> Create();

  void Append(NodeId* node);
  // The handle at the cursor, null when the cursor is past the end.
  Ref<NodeId> GetCurrent() const;
  void MoveNext();
  void Reset();
  int32_t GetCount() const { return int32_t(m_entries.size()); }

private:
  std::vector<Ref<NodeId>> m_entries;
  int32_t m_cursor = -1;
};

// The handle that stands for no node.
class EmptyNodeId final : public NodeId {
public:
  DT_OBJECT(EmptyNodeId, NodeId)

public:

  Ref<AttributeSet> GetAttributes() override;
  void SetType(const String&) override {}
  String GetType() override { return String(); }
  String GetText() override { return String(); }
  void SetText(const String&) override {}
  int32_t FindText(const String&, int32_t, uint32_t) override { return -1; }
  int32_t GetTextLength() override { return 0; }
  Ref<NodeId> GetParent() override { return nullptr; }
  Ref<NodeId> GetFirstChild() override { return nullptr; }
  Ref<NodeId> FindRoot(const String&) override { return nullptr; }
  Ref<NodeId> GetPrevSibling() override { return nullptr; }
  Ref<NodeId> GetNextSibling() override { return nullptr; }
  bool IsFirst() override { return false; }
  bool IsLast() override { return false; }
  String GetDocumentPath() override { return String(); }
  void SetDocumentPath(const String&) override {}
  void AddListener(EventListener*, const String&, bool) override {}
  Ref<NodeIdIterator> GetChildren(const String&, int32_t) override { return NodeIdIterator::Create(); }
  Ref<NodeId> FindById(const NodeGuid&) override { return nullptr; }
  Ref<NodeId> FindByName(const String&, const String&) override { return nullptr; }
  void Remove() override {}
  void SerializeOut(OutputStream&) override {}
  void WriteXml(OutputStream&) override {}
  Ref<Node> Duplicate(bool) override;
  String GetAttribute(const String&, const String&) override { return String(); }
  void GetAttributeValue(const String&, Var& out) override { out.Clear(); }
  Ref<CompileDataStream> GetCompileData() override { return CompileDataStream::Create(); }
  bool IsWritable() override { return false; }
  void SetTrackChanges(bool) override {}
  void SetGuid(const String&) override {}
};
