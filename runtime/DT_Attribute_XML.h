// Attribute_XML and AttributeSet_XML: the attributes of an XML element.
//
// The set is an array of attributes in insertion order; lookups take the first
// match by name without regard to case. An attribute reports its changes to
// its owner set (OnAttributeChanged) only while it has one: attributes added
// through SetString or copied with Copy have an owner, those made by the parser
// and by the binary reader do not, so parsing a document records no changes.
//
// An attribute named "name" through SetName is marked as the node's Name: when
// its value changes, the XML store's name index follows it.
#pragma once

#include <vector>

#include "DT_Attribute.h"

class AttributeSet_XML;

class Attribute_XML final : public Attribute {
public:
  Attribute_XML() = default;

  String GetName() const override { return m_name; }
  void SetName(const String& name) override;
  Var GetValue() const override { return m_value; }
  void SetValue(const Var& value) override;
  String GetValueString() const override;
  void SetValueString(const String& text) override;
  void SerializeOut(OutputStream& out) const override;
  void SerializeIn(InputStream& in) override;
  // As SerializeIn, answering false (Status set) on bad input.
  bool Read(InputStream& in);

  const String& Name() const { return m_name; }
  const Var& Value() const { return m_value; }
  int32_t NamespaceIndex() const { return m_namespace; }
  void SetNamespaceIndex(int32_t index) { m_namespace = index; }
  bool IsNameAttribute() const { return m_isName; }
  // Stores a text value as the parser reads it: no owner is told, no old
  // value is kept.
  void SetParsedValue(const String& text);
  void SetParsedValue(String&& text);

private:
  friend class AttributeSet_XML;

  void Assign(const Var& value, const String* asText);

  bool m_isName = false;
  AttributeSet_XML* m_owner = nullptr;  // not counted; null: changes are not reported
  String m_name;
  Var m_value;
  int32_t m_namespace = -1;
};

class AttributeSet_XML : public AttributeSet {
public:
  DT_OBJECT(AttributeSet_XML, AttributeSet)

public:

  void Copy(const AttributeSet& other) override;
  String GetString(const String& name, const String& defaultValue) const override;
  bool GetBool(const String& name, bool defaultValue) const override;
  int32_t GetInt32(const String& name, int32_t defaultValue) const override;
  void GetValue(const String& name, Var& out) const override;
  void SetString(const String& name, const String& value) override;
  int32_t GetCount() const override { return int32_t(m_attributes.size()); }
  void Remove(const String& name) override;
  void RemoveAll() override;
  bool Has(const String& name) const override { return FindIndex(name) >= 0; }
  Attribute* FindByValue(const String& name, const Var& value) override;
  Attribute* Find(const String& name) override;
  Attribute* GetAt(int32_t index) override;
  void SerializeOut(OutputStream& out) const override;
  bool SerializeIn(InputStream& in) override;

  // The first attribute of that name, appended (no owner, not marked as the
  // Name, no namespace) when missing. The parser fills attributes through it.
  Attribute_XML& FindOrAdd(const String& name);
  void ReserveAttributes(size_t count) { m_attributes.reserve(m_attributes.size() + count); }

  // Read-only access for the writer and the store.
  const Attribute_XML* FindXml(const String& name) const;
  const std::vector<Attribute_XML>& Attributes() const { return m_attributes; }

protected:
  int32_t FindIndex(const String& name) const;

private:
  std::vector<Attribute_XML> m_attributes;
  bool m_flag = false;  // copied by Copy, cleared by SerializeIn
};

// Maximum number of attributes the binary reader accepts on one element.
constexpr int32_t MaxSerializedAttributes = 1 << 20;
