// Attribute_XML and AttributeSet_XML: typed reads, writes with change
// notification, and the name rules of XML element attributes.
#include "DT_Attribute_XML.h"

#include "DT_Document.h"
#include "DT_Fatal.h"
#include "DT_Repository_XML.h"

// --- Attribute_XML -------------------------------------------------------------

void Attribute_XML::SetName(const String& name) {
  m_name = name;
  // Recomputed on each call, so "NAME" sets the mark and a later rename to "id" takes it away.
  // Assign tests the mark, not the name.
  m_isName = name.EqualsNoCase(u"name");
}

String Attribute_XML::GetValueString() const { return m_value.GetString(); }

// Tells the name index about a new Name, keeps the old value, assigns, then
// reports the change to the owner.
void Attribute_XML::Assign(const Var& value, const String* asText) {
  // The index is told before m_value changes, because the old name is read from m_value. Changing
  // "a" to "b" calls RenameNode("a", "b", element) first, then reports new "b" and old "a" to the
  // owner. An attribute without an owner, or an element outside a document, leaves the index
  // alone.
  if (m_isName && m_owner) {
    Node* element = m_owner->AsNode();
    if (element && element->HasDocument()) {
      if (StoreRoot_XML* store = StoreRoot_XML::Get())
        store->RenameNode(m_value.GetString(), asText ? *asText : value.GetString(), element);
    }
  }
  // A copy, since the next line overwrites the value that the owner must still be given as the old
  // one.
  Var old = m_value;
  m_value = value;
  if (m_owner) m_owner->OnAttributeChanged(m_name, m_value, old);
}

void Attribute_XML::SetValue(const Var& value) { Assign(value, nullptr); }

void Attribute_XML::SetParsedValue(const String& text) {
  // This path bypasses Assign, so an owner or the name index would never hear of the value; hence
  // neither may be involved yet.
  DT_ASSERT_MSG(!m_owner && !m_isName, "only fresh parsed attributes take a parsed value");
  m_value.SetStringW(text);
}

void Attribute_XML::SetParsedValue(String&& text) {
  DT_ASSERT_MSG(!m_owner && !m_isName, "only fresh parsed attributes take a parsed value");
  m_value.SetStringW(std::move(text));
}

void Attribute_XML::SetValueString(const String& text) {
  // The raw text goes along with the converted value so that the name index receives exactly what
  // the caller wrote.
  Var v = Var::VarFromString(text);
  Assign(v, &text);
}

// --- AttributeSet_XML ------------------------------------------------------------

int32_t AttributeSet_XML::FindIndex(const String& name) const {
  // With "ID" at 0 and "id" at 2, either spelling gives 0; the later one is out of reach here.
  for (size_t i = 0; i < m_attributes.size(); ++i)
    if (m_attributes[i].m_name.EqualsNoCase(name)) return int32_t(i);
  return -1;
}

const Attribute_XML* AttributeSet_XML::FindXml(const String& name) const {
  int32_t i = FindIndex(name);
  return i < 0 ? nullptr : &m_attributes[size_t(i)];
}

void AttributeSet_XML::Copy(const AttributeSet& other) {
  DT_ASSERT_MSG(other.IsKindOf(u"AttributeSet_XML"), "Copy needs another XML attribute set");
  const auto& src = static_cast<const AttributeSet_XML&>(other);
  if (&src == this) return;
  m_attributes = src.m_attributes;
  // The copied elements still carry the source's owner pointer, or null for parsed ones. Without
  // this step their later changes would be reported to the wrong set or to none.
  for (Attribute_XML& a : m_attributes) a.m_owner = this;
  m_flag = src.m_flag;
}

String AttributeSet_XML::GetString(const String& name, const String& defaultValue) const {
  const Attribute_XML* a = FindXml(name);
  // The default stands in only for a missing attribute; one that is present with an empty value
  // returns that value.
  return a ? a->m_value.GetString() : defaultValue;
}

bool AttributeSet_XML::GetBool(const String& name, bool defaultValue) const {
  const Attribute_XML* a = FindXml(name);
  return a ? a->m_value.GetBool() : defaultValue;
}

int32_t AttributeSet_XML::GetInt32(const String& name, int32_t defaultValue) const {
  const Attribute_XML* a = FindXml(name);
  return a ? a->m_value.GetInt32() : defaultValue;
}

void AttributeSet_XML::GetValue(const String& name, Var& out) const {
  // Cleared first, so a missing name leaves an empty Var and not the caller's earlier content.
  out.Clear();
  if (const Attribute_XML* a = FindXml(name)) out = a->m_value;
}

void AttributeSet_XML::SetString(const String& name, const String& value) {
  DT_ASSERT_MSG(!name.IsEmpty(), "Attempting to set an invalid Attribute_XML name");
  int32_t i = FindIndex(name);
  if (i >= 0) {
    Attribute_XML& a = m_attributes[size_t(i)];
    // Equal text ends here: no notification, and the stored Var is kept as it is.
    if (a.m_value.GetString() == value) return;
    a.SetValueString(value);
    return;
  }
  m_attributes.emplace_back();
  Attribute_XML& a = m_attributes.back();
  // Owner and name are set before the value, so that Assign reports the addition, with an empty
  // old value, and a new "name" attribute reaches the index.
  a.m_owner = this;
  a.SetName(name);
  // SetValueString may reach listeners that add attributes: work on the index.
  size_t index = m_attributes.size() - 1;
  m_attributes[index].SetValueString(value);
}

void AttributeSet_XML::Remove(const String& name) {
  int32_t i = FindIndex(name);
  if (i < 0) return;
  // Moved out before the erase, so that the name and old value outlive the slot and listeners see
  // a set that no longer holds the attribute.
  Attribute_XML removed = std::move(m_attributes[size_t(i)]);
  m_attributes.erase(m_attributes.begin() + i);
  OnAttributeChanged(removed.m_name, Var(), removed.m_value);
}

// Unlike Remove, this reports nothing to OnAttributeChanged.
void AttributeSet_XML::RemoveAll() { m_attributes.clear(); }

Attribute* AttributeSet_XML::FindByValue(const String& name, const Var& value) {
  // Goes on past a same-named attribute with another value, so it can return a duplicate that Find
  // does not reach.
  for (Attribute_XML& a : m_attributes)
    if (a.m_name.EqualsNoCase(name) && a.m_value.Equals(value)) return &a;
  return nullptr;
}

Attribute* AttributeSet_XML::Find(const String& name) {
  int32_t i = FindIndex(name);
  return i < 0 ? nullptr : &m_attributes[size_t(i)];
}

Attribute* AttributeSet_XML::GetAt(int32_t index) {
  if (index < 0 || size_t(index) >= m_attributes.size()) return nullptr;
  // Points into the vector: adding or removing attributes can invalidate it.
  return &m_attributes[size_t(index)];
}

Attribute_XML& AttributeSet_XML::FindOrAdd(const String& name) {
  int32_t i = FindIndex(name);
  if (i >= 0) return m_attributes[size_t(i)];
  m_attributes.emplace_back();
  // Written directly and not through SetName, so the Name mark stays off, as SetParsedValue
  // demands.
  m_attributes.back().m_name = name;
  return m_attributes.back();
}
