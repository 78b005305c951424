// The hive store.
#include "repository/DT_Repository_Hive.h"

#include <cstdlib>
#include <cstring>

#include "core/DT_Status.h"
#include "repository/DT_Node.h"
#include "repository/DT_Repository.h"
#include "system/DT_Path.h"
#include "values/DT_Buffer.h"

namespace {

// The length is passed along so that the text does not depend on a terminating zero.
String FromU16(const std::u16string& text) {
  return String(text.c_str(), static_cast<int>(text.size()));
}

std::u16string ToU16(const String& text) {
  return std::u16string(text.GetWChars(), static_cast<size_t>(text.Length()));
}

// Records the refusal of a change to a hive node.
void RefuseWrite(const char16_t* operation) {
  // The file and line recorded below are those of this helper, so the operation name is what tells
  // one refused call from another. Nothing is thrown: callers simply return, with null or false
  // where they have a result.
  String text = FormatErrorMessage(u"DT_ERR_HIVE_READ_ONLY", {{u"func", operation}});
  Status::SetErrorAt(u"DT_ERR_HIVE_READ_ONLY", text, 1, 0, __FILE__, __LINE__);
}

// An empty type matches any record, and testing it first avoids the conversion and comparison.
bool TypeMatches(const HiveImage& image, uint32_t record, const String& type) {
  return type.IsEmpty() || HiveCompareNoCase(image.GetFieldText(record, kHiveRecType), ToU16(type)) == 0;
}

char16_t Fold(char16_t c) {
  return CharToLower(c);
}

}  // namespace

// An offset without characters leaves out as it was, so a caller that reuses a Var must clear it
// first, as AttributeSet_Hive::GetValue does.
void HiveItemValue(const HiveImage& image, uint32_t offset, Var& out) {
  HiveString item = image.GetString(offset);
  if (!item.chars)
    return;
  switch (item.kind) {
  case kHiveStringNarrow:
    out.SetStringA(StringA(reinterpret_cast<const char*>(item.chars), static_cast<int>(item.length)));
    break;
  case kHiveStringWide:
    out.SetStringW(FromU16(image.GetText(offset)));
    break;
  // The bytes are copied into a Buffer of their own, so the value does not point into the image.
  case kHiveStringBinary: {
    Ref<Buffer> blob(DT_NEW Buffer(static_cast<int32_t>(item.length)));
    blob->Write(item.chars, static_cast<int>(item.length));
    out.SetBlob(blob.Get());
    break;
  }
  default:
    break;
  }
}

// ---------------------------------------------------------------------------
// StoreRoot_Hive

Ref<NodeId> StoreRoot_Hive::FindById(const NodeGuid& id) {
  // A miss arrives as kHiveNone, which Create turns into null, so no test is needed here.
  return NodeId_Hive::Create(m_hive.Get(), m_hive->FindById(id));
}

Ref<NodeId> StoreRoot_Hive::FindByName(const String& name, const String& type) {
  // An empty name finds nothing, rather than matching nodes that have no name.
  if (name.IsEmpty())
    return Ref<NodeId>();
  const HiveImage& image = m_hive->GetImage();
  for (uint32_t i = 0; i < image.GetRootCount(); ++i) {
    uint32_t root = image.GetRoot(i);
    // A root slot can be empty; it must be skipped before its key is read.
    if (root == kHiveNone)
      continue;
    // The root's GUID limits the search to that root. If two roots both hold a node called "Main",
    // the one under the earlier root is answered and the later root is not searched.
    NodeGuid scope = GuidFromHiveKey(image.GetKey(root));
    uint32_t found = m_hive->FindByName(name, &scope, type);
    if (found != kHiveNone)
      return NodeId_Hive::Create(m_hive.Get(), found);
  }
  return Ref<NodeId>();
}

// Unlike in FindByName, an empty type is no wildcard here: it is compared like any other text.
Ref<NodeId> StoreRoot_Hive::FindRoot(const String& type) {
  const HiveImage& image = m_hive->GetImage();
  for (uint32_t i = 0; i < image.GetRootCount(); ++i) {
    uint32_t root = image.GetRoot(i);
    if (root != kHiveNone && HiveCompareNoCase(image.GetFieldText(root, kHiveRecType), ToU16(type)) == 0)
      return NodeId_Hive::Create(m_hive.Get(), root);
  }
  return Ref<NodeId>();
}

// ---------------------------------------------------------------------------
// NodeId_Hive

NodeId_Hive::NodeId_Hive(HiveHeader* hive, uint32_t record) : m_hive(hive), m_record(record) {
  // The identity is copied out once, when the handle is made. The record must be a real one;
  // Create, the way in from outside the class, has already turned kHiveNone away.
  m_guid = GuidFromHiveKey(Image().GetKey(record));
}

// Navigation and searches can pass their result straight in, since a missing link becomes a null
// handle. Each call makes a new object, so two handles to one record differ as pointers; compare
// their records or GUIDs instead.
Ref<NodeId> NodeId_Hive::Create(HiveHeader* hive, uint32_t record) {
  if (!hive || record == kHiveNone)
    return Ref<NodeId>();
  return Ref<NodeId>(DT_NEW NodeId_Hive(hive, record));
}

// Each call makes another set. It owns the attributes it hands out, so the caller must hold this
// Ref for as long as it uses such a pointer.
Ref<AttributeSet> NodeId_Hive::GetAttributes() {
  return Ref<AttributeSet>(DT_NEW AttributeSet_Hive(m_hive.Get(), m_record));
}

// The call returns normally, so a caller learns of the refusal from the status alone.
void NodeId_Hive::SetType(const String&) {
  RefuseWrite(u"SetType");
}

void NodeId_Hive::SetText(const String&) {
  RefuseWrite(u"SetText");
}

String NodeId_Hive::GetType() {
  return FromU16(Image().GetFieldText(m_record, kHiveRecType));
}

String NodeId_Hive::GetText() {
  return FromU16(Image().GetFieldText(m_record, kHiveRecText));
}

// The length is read from the string item without building a String; a node with no text gives 0.
int32_t NodeId_Hive::GetTextLength() {
  uint32_t text = Image().GetField(m_record, kHiveRecText);
  return text == kHiveNone ? 0 : static_cast<int32_t>(Image().GetString(text).length);
}

// Answers the index of the first match at or after start, or -1. Bit 0 of flags asks for an exact
// match; without it both sides are folded to lower case.
int32_t NodeId_Hive::FindText(const String& what, int32_t start, uint32_t flags) {
  uint32_t offset = Image().GetField(m_record, kHiveRecText);
  HiveString item = Image().GetString(offset);
  // The negative test comes before the cast, which would turn -1 into a huge number. A start equal
  // to the length is also refused, so with 5 characters the last usable start is 4.
  if (offset == kHiveNone || start < 0 || static_cast<uint32_t>(start) >= item.length)
    return -1;
  // A binary item has no text to search.
  if (item.kind != kHiveStringWide && item.kind != kHiveStringNarrow)
    return -1;
  std::u16string text = Image().GetText(offset);
  std::u16string needle = ToU16(what);
  // Narrow text holds 8-bit characters, so the needle is cut to its low bytes to match. A needle
  // character 0x0141 becomes 0x41 and so matches "A".
  if (item.kind == kHiveStringNarrow) {
    for (auto& c : needle)
      c = static_cast<char16_t>(c & 0xFF);  // the needle as 8-bit text
  }
  // An empty needle is settled here because the folding loop would report a match at once. The
  // exact search answers start, the folded one -1.
  if (needle.empty())
    return (flags & 1) ? start : -1;
  // The index counts from the beginning of the text, not from start.
  if (flags & 1) {
    size_t found = text.find(needle, static_cast<size_t>(start));
    return found == std::u16string::npos ? -1 : static_cast<int32_t>(found);
  }
  // The bound keeps text[at + k] inside the text: with 5 characters and a needle of 3, at goes no
  // further than 2. A needle longer than the text never enters the loop.
  for (size_t at = static_cast<size_t>(start); at + needle.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < needle.size() && Fold(text[at + k]) == Fold(needle[k]))
      ++k;
    if (k == needle.size())
      return static_cast<int32_t>(at);
  }
  return -1;
}

// The link is a record number in the image, and kHiveNone at a root, so a root answers null.
Ref<NodeId> NodeId_Hive::GetParent() {
  return Create(m_hive.Get(), Image().GetField(m_record, kHiveRecParent));
}

Ref<NodeId> NodeId_Hive::GetFirstChild() {
  return Create(m_hive.Get(), Image().GetField(m_record, kHiveRecFirstChild));
}

Ref<NodeId> NodeId_Hive::GetPrevSibling() {
  return Create(m_hive.Get(), Image().GetField(m_record, kHiveRecPrev));
}

Ref<NodeId> NodeId_Hive::GetNextSibling() {
  return Create(m_hive.Get(), Image().GetField(m_record, kHiveRecNext));
}

// Only the link is read, so no sibling handle is made.
bool NodeId_Hive::IsFirst() {
  return Image().GetField(m_record, kHiveRecPrev) == kHiveNone;
}

bool NodeId_Hive::IsLast() {
  return Image().GetField(m_record, kHiveRecNext) == kHiveNone;
}

// The climb starts at this record and stops at the first match, so it answers the nearest node of
// that type, which may be this one and need not be the top of the tree. An empty type is not a
// wildcard.
Ref<NodeId> NodeId_Hive::FindRoot(const String& type) {
  // Parent chains end at a root: the image was checked when it was attached.
  for (uint32_t at = m_record; at != kHiveNone; at = Image().GetField(at, kHiveRecParent)) {
    if (HiveCompareNoCase(Image().GetFieldText(at, kHiveRecType), ToU16(type)) == 0)
      return Create(m_hive.Get(), at);
  }
  return Ref<NodeId>();
}

// Only a hive loaded from a file has a path of its own. Other modes answer the program's
// directory, so the result may be a directory rather than a file.
String NodeId_Hive::GetDocumentPath() {
  if (m_hive->GetMode() == HiveHeader::ModeFile)
    return m_hive->GetPath();
  return Path::ExeDirectory().GetString();
}

// Appends matching descendants in document order, each child before its own children. A depth of 0
// takes the direct children, 1 adds the grandchildren, and -1 goes all the way down.
void NodeId_Hive::Collect(uint32_t record, const String& type, int32_t depth, NodeIdIterator& out) {
  for (uint32_t child = Image().GetField(record, kHiveRecFirstChild); child != kHiveNone;
       child = Image().GetField(child, kHiveRecNext)) {
    // The type decides only what is listed. A child of another type is still descended into, so
    // matches below it are found.
    if (TypeMatches(Image(), child, type))
      out.Append(Create(m_hive.Get(), child).Get());
    // The value -1 is passed on unchanged, as counting it down would end the descent. With depth 1
    // the children are visited with 1 and the grandchildren with 0, where it stops.
    if (depth == -1)
      Collect(child, type, -1, out);
    else if (depth > 0)
      Collect(child, type, depth - 1, out);
  }
}

// The list is complete before it is returned, with one handle for each match.
Ref<NodeIdIterator> NodeId_Hive::GetChildren(const String& type, int32_t depth) {
  Ref<NodeIdIterator> out = NodeIdIterator::Create();
  Collect(m_record, type, depth, *out);
  return out;
}

// The whole hive is searched, not just the nodes below this one; FindByName, in contrast, is
// scoped to this node's GUID.
Ref<NodeId> NodeId_Hive::FindById(const NodeGuid& id) {
  return Create(m_hive.Get(), m_hive->FindById(id));
}

Ref<NodeId> NodeId_Hive::FindByName(const String& name, const String& type) {
  if (name.IsEmpty())
    return Ref<NodeId>();
  NodeGuid scope = GuidFromHiveKey(Image().GetKey(m_record));
  return Create(m_hive.Get(), m_hive->FindByName(name, &scope, type));
}

void NodeId_Hive::Remove() {
  RefuseWrite(u"Remove");
}

// Output is refused too, although it would not change the hive, and the stream receives nothing.
void NodeId_Hive::SerializeOut(OutputStream&) {
  RefuseWrite(u"SerializeOut");
}

void NodeId_Hive::WriteXml(OutputStream&) {
  RefuseWrite(u"WriteXml");
}

Ref<Node> NodeId_Hive::Duplicate(bool) {
  // Callers must expect null here, for shallow and deep copies alike.
  RefuseWrite(u"Duplicate");
  return Ref<Node>();
}

String NodeId_Hive::GetAttribute(const String& name, const String& defaultValue) {
  // A temporary set does the lookup, so Name, GUID and the default follow the same rules as
  // AttributeSet_Hive::GetString.
  AttributeSet_Hive set(m_hive.Get(), m_record);
  return set.GetString(name, defaultValue);
}

void NodeId_Hive::GetAttributeValue(const String& name, Var& out) {
  // Name and GUID are fields of the record, not stored pairs, so they are answered first and would
  // hide a pair of the same name.
  if (name.EqualsNoCase(u"Name")) {
    out.SetStringW(FromU16(Image().GetFieldText(m_record, kHiveRecName)));
    return;
  }
  if (name.EqualsNoCase(u"GUID")) {
    out.SetStringW(GuidFromHiveKey(Image().GetKey(m_record)).ToString());
    return;
  }
  const HiveImage& image = Image();
  // The first pair with the name wins. When none matches, out keeps what it held, whereas
  // AttributeSet_Hive::GetValue clears it.
  for (uint32_t i = 0; i < image.GetAttrCount(m_record); ++i) {
    if (HiveCompareNoCase(image.GetText(image.GetAttrName(m_record, i)), ToU16(name)) == 0) {
      HiveItemValue(image, image.GetAttrValue(m_record, i), out);
      return;
    }
  }
}

// The stream points into the image and holds no reference to the hive. It is usable only while
// this handle, the store or another holder keeps the hive loaded.
Ref<CompileDataStream> NodeId_Hive::GetCompileData() {
  uint32_t length = 0;
  const uint8_t* data = Image().GetData(m_record, &length);
  return Ref<CompileDataStream>(DT_NEW CompileDataStream_Hive(data, length));
}

// ---------------------------------------------------------------------------
// Attribute_Hive

void Attribute_Hive::SetName(const String&) {
  // An Attribute_Hive carries copies of its name and value, so a change made here could not reach
  // the image.
  RefuseWrite(u"Attribute::SetName");
}

void Attribute_Hive::SetValue(const Var&) {
  RefuseWrite(u"Attribute::SetValue");
}

void Attribute_Hive::SetValueString(const String&) {
  RefuseWrite(u"Attribute::SetValueString");
}

void Attribute_Hive::SerializeOut(OutputStream&) const {
  RefuseWrite(u"Attribute::SerializeOut");
}

void Attribute_Hive::SerializeIn(InputStream&) {
  RefuseWrite(u"Attribute::SerializeIn");
}

// ---------------------------------------------------------------------------
// AttributeSet_Hive

int32_t AttributeSet_Hive::FindPair(const String& name) const {
  const HiveImage& image = Image();
  // The name is converted once, before the loop. Only stored pairs are searched; the record's own
  // Name and GUID are handled separately by GetString, GetCount and GetAt.
  std::u16string wanted = ToU16(name);
  for (uint32_t i = 0; i < image.GetAttrCount(m_record); ++i) {
    if (HiveCompareNoCase(image.GetText(image.GetAttrName(m_record, i)), wanted) == 0)
      return static_cast<int32_t>(i);
  }
  return -1;
}

String AttributeSet_Hive::GetString(const String& name, const String& defaultValue) const {
  const HiveImage& image = Image();
  // The GUID is answered from the key whatever it holds, so the default is not used for it; a
  // missing Name does give the default.
  if (name.EqualsNoCase(u"GUID"))
    return GuidFromHiveKey(image.GetKey(m_record)).ToString();
  if (name.EqualsNoCase(u"Name")) {
    uint32_t text = image.GetField(m_record, kHiveRecName);
    return text == kHiveNone ? defaultValue : FromU16(image.GetText(text));
  }
  int32_t pair = FindPair(name);
  return pair < 0 ? defaultValue : FromU16(image.GetText(image.GetAttrValue(m_record, static_cast<uint32_t>(pair))));
}

bool AttributeSet_Hive::GetBool(const String& name, bool defaultValue) const {
  int32_t pair = FindPair(name);
  if (pair < 0)
    return defaultValue;
  std::u16string text = Image().GetText(Image().GetAttrValue(m_record, static_cast<uint32_t>(pair)));
  // Only the first character counts: "1", "True" and "yes" are true, while "0", "on" and an empty
  // text are false. The default applies only when the pair is absent.
  char16_t c = text.empty() ? 0 : text[0];
  return c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y';
}

int32_t AttributeSet_Hive::GetInt32(const String& name, int32_t defaultValue) const {
  int32_t pair = FindPair(name);
  if (pair < 0)
    return defaultValue;
  std::u16string text = Image().GetText(Image().GetAttrValue(m_record, static_cast<uint32_t>(pair)));
  // Read the way atol reads, through an 8-bit copy of at most 20 bytes.
  char narrow[21] = {};
  // Stopping at 20 leaves the last of the 21 zeroed bytes as the terminator strtol needs. "12px"
  // reads as 12 and "abc" as 0, not as the default.
  for (size_t i = 0; i < text.size() && i < 20; ++i)
    narrow[i] = static_cast<char>(text[i] & 0xFF);
  return static_cast<int32_t>(std::strtol(narrow, nullptr, 10));
}

void AttributeSet_Hive::GetValue(const String& name, Var& out) const {
  // Clearing first makes a missing name give an empty value, since HiveItemValue may leave out
  // untouched.
  out.Clear();
  int32_t pair = FindPair(name);
  if (pair >= 0)
    HiveItemValue(Image(), Image().GetAttrValue(m_record, static_cast<uint32_t>(pair)), out);
}

int32_t AttributeSet_Hive::GetCount() const {
  const HiveImage& image = Image();
  HiveKey key = image.GetKey(m_record);
  bool guid = false;
  // The GUID counts as present when at least one byte of the key is not zero. GetAt makes the same
  // test, and the two must agree.
  for (uint8_t b : key.guid)
    guid = guid || b != 0;
  // Three pairs on a record with a name and a GUID give 5. This total is the range of indexes
  // GetAt accepts.
  return static_cast<int32_t>(image.GetAttrCount(m_record)) +
         (image.GetField(m_record, kHiveRecName) != kHiveNone ? 1 : 0) + (guid ? 1 : 0);
}

bool AttributeSet_Hive::Has(const String& name) const {
  return FindPair(name) >= 0;
}

// The set takes ownership and the caller gets a plain pointer. Growth of the vector moves only the
// owning pointers, so earlier results stay valid; each further lookup adds another entry.
Attribute* AttributeSet_Hive::Keep(Attribute_Hive* attribute) {
  m_handedOut.emplace_back(attribute);
  return attribute;
}

Attribute* AttributeSet_Hive::GetAt(int32_t index) {
  // This check covers the pair access at the end too, because index drops by one for each of Name
  // and GUID that is present.
  if (index < 0 || index >= GetCount())
    return nullptr;
  const HiveImage& image = Image();
  // The order is Name, GUID, then the stored pairs, with absent ones taking no index. With both
  // present, index 3 becomes 2 and then 1, which is the second pair.
  if (image.GetField(m_record, kHiveRecName) != kHiveNone) {
    if (index == 0) {
      Var value;
      value.SetStringW(FromU16(image.GetFieldText(m_record, kHiveRecName)));
      return Keep(new Attribute_Hive(u"Name", value));
    }
    --index;
  }
  HiveKey key = image.GetKey(m_record);
  bool guid = false;
  for (uint8_t b : key.guid)
    guid = guid || b != 0;
  if (guid) {
    if (index == 0) {
      Var value;
      value.SetStringW(GuidFromHiveKey(key).ToString());
      return Keep(new Attribute_Hive(u"GUID", value));
    }
    --index;
  }
  Var value;
  HiveItemValue(image, image.GetAttrValue(m_record, static_cast<uint32_t>(index)), value);
  return Keep(new Attribute_Hive(FromU16(image.GetText(image.GetAttrName(m_record, static_cast<uint32_t>(index)))),
                                 value));
}

// Each successful call builds a new attribute, so asking twice for one name gives two different
// pointers.
Attribute* AttributeSet_Hive::Find(const String& name) {
  int32_t pair = FindPair(name);
  if (pair < 0)
    return nullptr;
  Var value;
  HiveItemValue(Image(), Image().GetAttrValue(m_record, static_cast<uint32_t>(pair)), value);
  return Keep(new Attribute_Hive(FromU16(Image().GetText(Image().GetAttrName(m_record, static_cast<uint32_t>(pair)))),
                                 value));
}

Attribute* AttributeSet_Hive::FindByValue(const String& name, const Var& value) {
  Attribute* found = Find(name);
  // Only the first pair of that name is compared. The attribute made for the comparison stays with
  // the set even when the values differ.
  return found && found->GetValue().IsEqual(value, false) ? found : nullptr;
}

void AttributeSet_Hive::Copy(const AttributeSet&) {
  RefuseWrite(u"AttributeSet::Copy");
}

void AttributeSet_Hive::SetString(const String&, const String&) {
  RefuseWrite(u"AttributeSet::SetString");
}

void AttributeSet_Hive::Remove(const String&) {
  RefuseWrite(u"AttributeSet::Remove");
}

void AttributeSet_Hive::RemoveAll() {
  RefuseWrite(u"AttributeSet::RemoveAll");
}

bool AttributeSet_Hive::SerializeIn(InputStream&) {
  RefuseWrite(u"AttributeSet::SerializeIn");
  // False tells the caller that no attributes were read; the stream is not touched.
  return false;
}

// ---------------------------------------------------------------------------
// Registration

void RegisterHiveStores(const void* applicationImage, size_t applicationSize) {
  // The built-in hive goes in first, and lookups take the first answer, so it wins over the
  // application's hive when both hold a match. If it fails to load, the application's hive is
  // still tried.
  Ref<HiveHeader> builtin(DT_NEW HiveHeader());
  if (builtin->LoadBuiltin())
    Repository::RegisterStore(DT_NEW StoreRoot_Hive(builtin.Get()), u"Hive_BoundDef");
  // A null image means there is no application hive to add, which is not an error.
  if (!applicationImage)
    return;
  Ref<HiveHeader> application(DT_NEW HiveHeader());
  if (application->Attach(applicationImage, applicationSize))
    Repository::RegisterStore(DT_NEW StoreRoot_Hive(application.Get()), u"Hive_Def");
}

void LoadApplicationHiveFile(const String& path) {
  // Paths compare with case: "App.hive" and "app.hive" are two files.
  if (Repository::FindStore(path, true))
    return;
  // The search above comes before the load, so a repeated call does not read the file again. Only
  // the text is compared: "a.hive" and "./a.hive" count as two stores.
  Ref<HiveHeader> hive(DT_NEW HiveHeader());
  // The exact-case flag must match the one given to FindStore. Without it, "app.hive" would be
  // loaded after "App.hive" and then dropped as a name already registered.
  if (hive->LoadFile(path))
    Repository::RegisterStore(DT_NEW StoreRoot_Hive(hive.Get()), path, true);
}
