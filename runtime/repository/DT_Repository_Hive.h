// The hive store: one loaded hive as a read-only store of the repository.
// Lookups use the hive's own indexes; node handles, attribute sets and
// compiled data blocks read the image in place, without building any tree.
// Every handle and attribute set holds the HiveHeader, so the image stays
// loaded while any of them lives.
//
// Nothing in a hive can be changed: writing operations record
// DT_ERR_HIVE_READ_ONLY in the status and change nothing.
#pragma once

#include <memory>
#include <vector>

#include "repository/DT_HiveHeader.h"
#include "repository/DT_NodeId.h"

class StoreRoot_Hive final : public StoreRoot {
  DT_OBJECT(StoreRoot_Hive, StoreRoot)

public:
  explicit StoreRoot_Hive(HiveHeader* hive) : m_hive(hive) {}
  Ref<NodeId> FindById(const NodeGuid& id) override;
  // For each root in header order, a name search scoped to that root.
  Ref<NodeId> FindByName(const String& name, const String& type) override;
  Ref<NodeId> FindRoot(const String& type) override;
  HiveHeader* GetHive() const { return m_hive.Get(); }

private:
  Ref<HiveHeader> m_hive;
};

class NodeId_Hive final : public NodeId {
  DT_OBJECT(NodeId_Hive, NodeId)

public:
  // Null for a record of none.
  static Ref<NodeId> Create(HiveHeader* hive, uint32_t record);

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
  void SetDocumentPath(const String&) override {}
  void AddListener(EventListener*, const String&, bool) override {}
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
  bool IsWritable() override { return false; }
  void SetTrackChanges(bool) override {}

  uint32_t GetRecord() const { return m_record; }
  HiveHeader* GetHive() const { return m_hive.Get(); }

private:
  NodeId_Hive(HiveHeader* hive, uint32_t record);
  const HiveImage& Image() const { return m_hive->GetImage(); }
  void Collect(uint32_t record, const String& type, int32_t depth, NodeIdIterator& out);

  Ref<HiveHeader> m_hive;
  uint32_t m_record;
};

class Attribute_Hive final : public Attribute {
public:
  Attribute_Hive(const String& name, const Var& value) : m_name(name), m_value(value) {}
  String GetName() const override { return m_name; }
  void SetName(const String& name) override;
  Var GetValue() const override { return m_value; }
  void SetValue(const Var& value) override;
  String GetValueString() const override { return m_value.GetStringW(); }
  void SetValueString(const String& text) override;
  void SerializeOut(OutputStream& out) const override;
  void SerializeIn(InputStream& in) override;

private:
  String m_name;
  Var m_value;
};

class AttributeSet_Hive final : public AttributeSet {
  DT_OBJECT(AttributeSet_Hive, AttributeSet)

public:
  AttributeSet_Hive(HiveHeader* hive, uint32_t record) : m_hive(hive), m_record(record) {}

  void Copy(const AttributeSet& other) override;
  String GetString(const String& name, const String& defaultValue) const override;
  bool GetBool(const String& name, bool defaultValue) const override;
  int32_t GetInt32(const String& name, int32_t defaultValue) const override;
  void GetValue(const String& name, Var& out) const override;
  void SetString(const String& name, const String& value) override;
  int32_t GetCount() const override;
  void Remove(const String& name) override;
  void RemoveAll() override;
  bool Has(const String& name) const override;
  Attribute* FindByValue(const String& name, const Var& value) override;
  Attribute* Find(const String& name) override;
  Attribute* GetAt(int32_t index) override;
  void SerializeOut(OutputStream&) const override {}
  bool SerializeIn(InputStream& in) override;

private:
  const HiveImage& Image() const { return m_hive->GetImage(); }
  // The index of the first pair of that name (case ignored), or -1.
  int32_t FindPair(const String& name) const;
  Attribute* Keep(Attribute_Hive* attribute);

  Ref<HiveHeader> m_hive;
  uint32_t m_record;
  // Attributes handed out live as long as the set.
  std::vector<std::unique_ptr<Attribute_Hive>> m_handedOut;
};

class CompileDataStream_Hive final : public CompileDataStream {
  DT_OBJECT(CompileDataStream_Hive, CompileDataStream)

public:
  CompileDataStream_Hive(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
  const uint8_t* GetData() override { return m_data; }
  uint32_t GetSize() override { return m_size; }

private:
  const uint8_t* m_data;
  uint32_t m_size;
};

// Registers the runtime's built-in hive as "Hive_BoundDef" and, when given and
// accepted, the application's in-memory hive as "Hive_Def".
void RegisterHiveStores(const void* applicationImage, size_t applicationSize);
// Registers a hive file under its path text; a file that cannot be loaded
// registers nothing (its error stays in the status).
void LoadApplicationHiveFile(const String& path);

// Reads a string item as a value by its kind: 8-bit or UTF-16 text, a Blob
// for binary items; other kinds leave out unchanged.
void HiveItemValue(const HiveImage& image, uint32_t offset, Var& out);
