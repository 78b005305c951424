// The compiled type-information block: writer and validating raw view.
#include "types/DT_TypeInfoBlockFormat.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Four 32-bit words: the offsets of the identifier table, the strings, the records and the lists.
// Write puts the table directly behind them, at offset 16.
constexpr uint32_t kBlockHeaderSize = 16;
constexpr uint32_t kRecordHeadSize = 32;

// Names match ignoring case and the first match wins. The fallback stands in for a missing
// attribute only; one that is present but empty returns the empty text.
std::u16string Attr(const HiveSourceNode& node, const std::u16string& name, const std::u16string& fallback = u"") {
  uint32_t count = node.GetAttributeCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (HiveCompareNoCase(node.GetAttributeName(i), name) == 0)
      return node.GetAttributeText(i);
  }
  return fallback;
}

bool HasAttr(const HiveSourceNode& node, const std::u16string& name) {
  uint32_t count = node.GetAttributeCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (HiveCompareNoCase(node.GetAttributeName(i), name) == 0)
      return true;
  }
  return false;
}

// The fallback also applies to an attribute that is present but empty, because it is passed on to
// TypeInfoParseBool.
bool BoolAttr(const HiveSourceNode& node, const std::u16string& name, bool fallback) {
  if (!HasAttr(node, name))
    return fallback;
  return TypeInfoParseBool(Attr(node, name), fallback);
}

// One identifier of the library while it is compiled.
struct Item {
  uint32_t kind = 0;
  std::u16string name;
  std::u16string qualified;
  std::shared_ptr<HiveSourceNode> node;
  Item* parent = nullptr;             // container (null at the top level)
  Item* enumeration = nullptr;        // a constant's enumeration
  std::vector<Item*> children;        // enumeration constants, method or event arguments
  std::vector<Item*> members;         // a container's members, as the node-built tree lists them
  Item* base = nullptr;               // interfaces
  std::vector<Item*> allMembers;      // interfaces: own and inherited, nearest declaration wins
  // Set while Resolve is working on this interface further up the call stack; this is how a
  // circular base is noticed. Once resolved is set, allMembers is final.
  bool resolving = false;
  bool resolved = false;
  // Offset from the start of the block. Write assigns it before any record is written, so records
  // can refer to ones that come later.
  uint32_t record = kHiveNone;
  uint32_t list = kHiveNone;          // member, constant or argument list
};

bool IsContainer(const Item* item) {
  return item->kind == kTINamespace || item->kind == kTIInterface;
}

// Works in passes: Collect builds the items, Resolve merges inherited members, then Write gives
// each record and list its offset and finally emits the bytes. The state is not reset between
// runs, so one writer serves one block.
class BlockWriter {
public:
  bool Write(const HiveSourceNode& root, std::vector<uint8_t>& out, std::string* error);

private:
  Item* Make(uint32_t kind, const HiveSourceNode& node, std::shared_ptr<HiveSourceNode> shared, Item* parent,
             const std::u16string& qualifier);
  void Collect(Item* container, const HiveSourceNode& node);
  Item* FindMember(Item* container, const std::u16string& name);
  Item* Find(Item* container, const std::u16string& name, bool qualified, uint32_t kind);
  Item* FindInterface(const std::u16string& name);
  void Resolve(Item* item);
  uint32_t Str(const std::u16string& text);
  uint32_t Rec(const Item* item) const { return item ? item->record : kHiveNone; }
  void WriteRecord(std::vector<uint8_t>& out, const Item& item);

  // Held by pointer, so the Item pointers kept in parents, members and lists stay valid while the
  // vector grows. Its order is also the order of the records in the block.
  std::vector<std::unique_ptr<Item>> m_items;
  Item m_root;
  // m_strings points at the keys of this map, which keep their address when an unordered_map
  // rehashes. Entries must not be erased before the strings are written.
  std::unordered_map<std::u16string, uint32_t> m_stringIndex;
  std::vector<const std::u16string*> m_strings;
  uint32_t m_stringSize = 0;
  uint32_t m_stringsOffset = 0;
};

Item* BlockWriter::Make(uint32_t kind, const HiveSourceNode& node, std::shared_ptr<HiveSourceNode> shared,
                        Item* parent, const std::u16string& qualifier) {
  m_items.push_back(std::make_unique<Item>());
  Item* item = m_items.back().get();
  item->kind = kind;
  item->name = Attr(node, u"Name");
  // Qualifier "App" and name "View" give "App-View". At the top level the qualifier is empty and
  // the name stands alone; an unnamed item takes over its qualifier.
  item->qualified = qualifier.empty() ? item->name : (item->name.empty() ? qualifier : qualifier + u"-" + item->name);
  item->node = std::move(shared);
  // The root is not in m_items and gets no record, so top-level items must not point at it: Rec
  // would have no valid offset to write.
  item->parent = parent == &m_root ? nullptr : parent;
  return item;
}

// Walks the source depth first and adds each item before its children, so m_items follows document
// order.
void BlockWriter::Collect(Item* container, const HiveSourceNode& node) {
  for (auto child = node.GetFirstChild(); child; child = child->GetNextSibling()) {
    uint32_t kind = TypeInfoKindOfElement(child->GetType());
    // An unknown element is skipped together with everything below it. An argument counts only
    // inside a method or an event, where the loop below picks it up.
    if (kind == kTIUnknown || kind == kTIArg)
      continue;
    Item* item = Make(kind, *child, child, container, container->qualified);
    container->members.push_back(item);
    if (IsContainer(item)) {
      Collect(item, *child);
    } else if (kind == kTIEnum) {
      for (auto c = child->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (TypeInfoKindOfElement(c->GetType()) != kTIConstant)
          continue;
        Item* constant = Make(kTIConstant, *c, c, item, item->qualified);
        constant->parent = item;
        constant->enumeration = item;
        item->children.push_back(constant);
        // A constant is listed twice, under its enumeration and beside it in the container. Red of
        // the enumeration Color in App is qualified as "App-Color-Red" but is also found as the
        // member Red of App.
        container->members.push_back(constant);
      }
    } else if (kind == kTIMethod || kind == kTIEvent) {
      for (auto c = child->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (TypeInfoKindOfElement(c->GetType()) != kTIArg)
          continue;
        Item* arg = Make(kTIArg, *c, c, item, item->qualified);
        arg->parent = item;
        // Arguments go to the method or event alone and never into a container's member list, so
        // lookups by name do not meet them.
        item->children.push_back(arg);
      }
    }
  }
}

// Returns the first declaration of that name whatever its kind; callers test the kind themselves.
Item* BlockWriter::FindMember(Item* container, const std::u16string& name) {
  for (Item* member : container->members) {
    if (HiveCompareNoCase(member->name, name) == 0)
      return member;
  }
  return nullptr;
}

// The node-built lookup rules, so that both forms find the same types.
Item* BlockWriter::Find(Item* container, const std::u16string& name, bool qualified, uint32_t kind) {
  // Follows the path one name at a time: "App-Ui-View" needs a container App, in it a container
  // Ui, and in that View. A step that fails ends the search, with no attempt at another member of
  // the same name.
  if (qualified) {
    size_t hyphen = name.find(u'-');
    if (hyphen != std::u16string::npos) {
      Item* inner = FindMember(container, name.substr(0, hyphen));
      if (!inner || !IsContainer(inner))
        return nullptr;
      return Find(inner, name.substr(hyphen + 1), true, kind);
    }
    Item* member = FindMember(container, name);
    return member && (kind == kTIUnknown || member->kind == kind) ? member : nullptr;
  }
  // Without a path, a container's own members are tried before its nested containers, which are
  // then searched depth first in declaration order.
  Item* member = FindMember(container, name);
  if (member && (kind == kTIUnknown || member->kind == kind))
    return member;
  for (Item* inner : container->members) {
    if (!IsContainer(inner))
      continue;
    if (Item* found = Find(inner, name, false, kind))
      return found;
  }
  return nullptr;
}

// Tries the name as a path from the root, then as a short name at any depth, then just the part
// behind the last hyphen. "Old-View" can thus still find an interface View that lies elsewhere.
Item* BlockWriter::FindInterface(const std::u16string& name) {
  if (Item* found = Find(&m_root, name, true, kTIInterface))
    return found;
  if (Item* found = Find(&m_root, name, false, kTIInterface))
    return found;
  size_t hyphen = name.rfind(u'-');
  if (hyphen != std::u16string::npos)
    return Find(&m_root, name.substr(hyphen + 1), false, kTIInterface);
  return nullptr;
}

// Fills base and allMembers of an interface, resolving its base first. Repeated calls return at
// once, so the order in which Write visits the interfaces does not matter.
void BlockWriter::Resolve(Item* item) {
  if (item->resolved || item->resolving)
    return;
  item->resolving = true;
  std::u16string baseName = Attr(*item->node, u"Base");
  Item* base = baseName.empty() ? nullptr : FindInterface(baseName);
  // A base that leads back to this interface would make an endless chain: it is dropped.
  if (base && !base->resolving) {
    // The base's member list must be complete before it is merged below. If A names B and B names
    // A, resolving A first leaves B without a base, and A keeps B.
    Resolve(base);
    item->base = base;
  }
  item->allMembers = item->members;
  if (item->base) {
    // The base's list already includes what it inherited, so merging one level covers the whole
    // chain. With Open and Close in the base and "open" declared here, the result is open and
    // Close.
    for (Item* inherited : item->base->allMembers) {
      bool redeclared = std::any_of(item->allMembers.begin(), item->allMembers.end(),
                                    [&](Item* own) { return HiveCompareNoCase(own->name, inherited->name) == 0; });
      if (!redeclared)
        item->allMembers.push_back(inherited);
    }
  }
  item->resolving = false;
  item->resolved = true;
}

// Returns the offset of the text in the block and stores equal texts once; spellings that differ
// in case are kept apart. Empty text becomes kHiveNone, so a reader cannot tell it from a missing
// one. The offset is absolute, so m_stringsOffset must be set first.
uint32_t BlockWriter::Str(const std::u16string& text) {
  if (text.empty())
    return kHiveNone;
  auto it = m_stringIndex.find(text);
  if (it != m_stringIndex.end())
    return m_stringsOffset + it->second;
  uint32_t offset = m_stringSize;
  auto inserted = m_stringIndex.emplace(text, offset).first;
  m_strings.push_back(&inserted->first);
  // Length word, characters and a two-byte terminator, rounded up to a multiple of four. "View"
  // takes 4 + 8 + 2 = 14 bytes and so occupies 16. The padding in Write must follow the same rule.
  m_stringSize += (4 + 2 * static_cast<uint32_t>(text.size()) + 2 + 3) & ~3u;
  return m_stringsOffset + offset;
}

// Writes a 32-byte head common to the kinds (key, instance, name, identifier, kind) and then the
// kind's own words. Their order must match the field offsets the view reads, and their number the
// size in TypeInfoRecordSize: a property has seven, so 32 + 28 = 60 bytes.
void BlockWriter::WriteRecord(std::vector<uint8_t>& out, const Item& item) {
  HiveKey key = item.node->GetKey();
  const HiveSourceNode& node = *item.node;
  out.insert(out.end(), key.guid, key.guid + 16);
  HiveWriteU32(out, key.instance);
  HiveWriteU32(out, Str(item.name));
  HiveWriteU32(out, Str(item.qualified));
  HiveWriteU32(out, item.kind);
  uint32_t flags = 0;
  switch (item.kind) {
  case kTIProperty: {
    std::u16string type = Attr(node, u"Type");
    if (BoolAttr(node, u"ReadOnly", false))
      flags |= kTIPropReadOnly;
    if (BoolAttr(node, u"Hidden", false))
      flags |= kTIPropHidden;
    if (BoolAttr(node, u"RuntimeOnly", false))
      flags |= kTIPropRuntimeOnly;
    HiveWriteU32(out, Rec(item.parent));
    HiveWriteU32(out, flags);
    HiveWriteU32(out, Str(type));
    // The type is looked up as a full path from the root. Where it names no interface of this
    // library the field is kHiveNone, and the type's text is still there in the field before.
    HiveWriteU32(out, type.empty() ? kHiveNone : Rec(Find(&m_root, type, true, kTIInterface)));
    HiveWriteU32(out, Str(Attr(node, u"Category")));
    std::u16string fallback;
    // The default comes from the interface element, not the property: for a property Width it is
    // the attribute "Default-Width" of the declaring interface.
    if (item.parent && item.parent->kind == kTIInterface)
      fallback = Attr(*item.parent->node, u"Default-" + item.name);
    HiveWriteU32(out, Str(fallback));
    // The same name is tried as an enumeration. Find settles on one member before it compares
    // kinds, so at most one of the two type references is set.
    HiveWriteU32(out, type.empty() ? kHiveNone : Rec(Find(&m_root, type, true, kTIEnum)));
    break;
  }
  case kTIMethod: {
    // Counts the arguments not marked optional, wherever they stand: three arguments of which one
    // is optional give 2.
    uint32_t required = 0;
    for (Item* arg : item.children)
      required += BoolAttr(*arg->node, u"Optional", false) ? 0 : 1;
    HiveWriteU32(out, Rec(item.parent));
    HiveWriteU32(out, BoolAttr(node, u"VariableArgs", false) ? uint32_t(kTIMethodVariableArgs) : 0u);
    HiveWriteU32(out, required);
    HiveWriteU32(out, item.list);
    break;
  }
  // For a constant inside an enumeration, the owner and the enumeration are the same record. One
  // declared directly in a container has that container as owner and no enumeration.
  case kTIConstant:
    HiveWriteU32(out, Rec(item.parent));
    HiveWriteU32(out, Str(Attr(node, u"Value")));
    HiveWriteU32(out, Str(Attr(node, u"Type")));
    HiveWriteU32(out, Rec(item.enumeration));
    break;
  case kTIInterface: {
    const std::pair<const char16_t*, uint32_t> bits[] = {
        {u"Extensible", kTIIfaceExtensible}, {u"Newable", kTIIfaceNewable},
        {u"Generalized", kTIIfaceGeneralized}, {u"CanDesign", kTIIfaceCanDesign},
        {u"ContextExclusive", kTIIfaceContextExclusive}, {u"ChildNameScope", kTIIfaceChildNameScope}};
    for (const auto& [attribute, bit] : bits) {
      if (BoolAttr(node, attribute, false))
        flags |= bit;
    }
    HiveWriteU32(out, Rec(item.parent));
    HiveWriteU32(out, item.list);
    HiveWriteU32(out, flags);
    HiveWriteU32(out, Rec(item.base));
    HiveWriteU32(out, Str(Attr(node, u"Prefix")));
    // The sixth word keeps the record at its 56 bytes. The view checks the spare field as a string
    // offset, and kHiveNone passes that check.
    HiveWriteU32(out, kHiveNone);
    break;
  }
  case kTINamespace:
    // No owner is recorded even for a nested namespace; its place in the tree shows in its
    // qualified name and in the outer member list.
    HiveWriteU32(out, kHiveNone);
    HiveWriteU32(out, item.list);
    break;
  case kTIEnum:
  case kTIEvent:
    HiveWriteU32(out, Rec(item.parent));
    HiveWriteU32(out, item.list);
    break;
  case kTIInstance: {
    std::u16string target = Attr(node, u"Target");
    HiveWriteU32(out, Rec(item.parent));
    // Lazy loading is the default here: the flag is left out only if the attribute is present and
    // reads as false.
    HiveWriteU32(out, BoolAttr(node, u"LazyLoad", true) ? uint32_t(kTIInstLazyLoad) : 0u);
    HiveWriteU32(out, Str(target));
    HiveWriteU32(out, target.empty() ? kHiveNone : Rec(Find(&m_root, target, true, kTIInterface)));
    break;
  }
  case kTIArg: {
    if (BoolAttr(node, u"Optional", false))
      flags |= kTIArgOptional;
    if (BoolAttr(node, u"PassThrough", false))
      flags |= kTIArgPassThrough;
    std::u16string type = Attr(node, u"Type");
    HiveWriteU32(out, flags);
    HiveWriteU32(out, HasAttr(node, u"Default") ? Str(Attr(node, u"Default")) : kHiveNone);
    HiveWriteU32(out, type.empty() ? kHiveNone : Rec(Find(&m_root, type, true, kTIEnum)));
    break;
  }
  }
}

bool BlockWriter::Write(const HiveSourceNode& root, std::vector<uint8_t>& out, std::string* error) {
  m_root.kind = kTINamespace;
  Collect(&m_root, root);
  // Resolving waits until the whole tree is collected, since a base may be declared after the
  // interface that names it.
  for (auto& item : m_items) {
    if (item->kind == kTIInterface)
      Resolve(item.get());
  }

  // The table: every identifier, by kind and then identifier ignoring case.
  std::vector<Item*> table;
  for (auto& item : m_items)
    table.push_back(item.get());
  // FindIdentifier searches this table by halves, so the order here and the comparison there must
  // stay the same. Entries equal ignoring case keep document order.
  std::stable_sort(table.begin(), table.end(), [](const Item* a, const Item* b) {
    if (a->kind != b->kind)
      return a->kind < b->kind;
    return HiveCompareNoCase(a->qualified, b->qualified) < 0;
  });

  // Header, count word and twelve bytes for each entry: two identifiers put the first record at 16
  // + 4 + 24 = 44. The sum is kept in 64 bits so that the size test below sees a total too large
  // for 32.
  uint64_t recordsOffset = kBlockHeaderSize + 4 + 12ull * table.size();
  uint64_t cursor = recordsOffset;
  for (auto& item : m_items) {
    item->record = static_cast<uint32_t>(cursor);
    cursor += TypeInfoRecordSize(item->kind);
  }
  uint64_t listsOffset = cursor;

  // Lists: members and constants sorted by short name, arguments in order.
  auto byName = [](const Item* a, const Item* b) { return HiveCompareNoCase(a->name, b->name) < 0; };
  std::vector<std::pair<Item*, std::vector<Item*>>> lists;
  for (auto& item : m_items) {
    std::vector<Item*> entries;
    switch (item->kind) {
    case kTINamespace:
      entries = item->members;
      std::stable_sort(entries.begin(), entries.end(), byName);
      break;
    case kTIInterface:
      // Inherited members are included, so a reader finds them with one search and need not walk
      // the base chain.
      entries = item->allMembers;
      std::stable_sort(entries.begin(), entries.end(), byName);
      break;
    case kTIEnum:
      entries = item->children;
      std::stable_sort(entries.begin(), entries.end(), byName);
      break;
    case kTIMethod:
    case kTIEvent:
      // Left unsorted, because an argument's position carries its meaning.
      entries = item->children;
      break;
    default:
      continue;
    }
    // An empty list still gets an offset and a count of zero. Three entries take 4 + 12 = 16
    // bytes.
    item->list = static_cast<uint32_t>(cursor);
    cursor += 4 + 4ull * entries.size();
    lists.emplace_back(item.get(), std::move(entries));
  }
  // Offsets cut to 32 bits above are not used if this fails, and the caller's buffer is still
  // untouched at this point.
  if (cursor >= kHiveNone / 2) {
    if (error)
      *error = "type library too large for a block";
    return false;
  }
  // Has to be known before the first call of Str, which happens while the table is written.
  m_stringsOffset = static_cast<uint32_t>(cursor);

  out.clear();
  HiveWriteU32(out, kBlockHeaderSize);
  HiveWriteU32(out, m_stringsOffset);
  HiveWriteU32(out, static_cast<uint32_t>(recordsOffset));
  HiveWriteU32(out, static_cast<uint32_t>(listsOffset));
  HiveWriteU32(out, static_cast<uint32_t>(table.size()));
  // The sections must be emitted in the order in which the cursor passed over them: table,
  // records, lists, strings. Strings come last because writing the table and the records is what
  // gathers them.
  for (Item* item : table) {
    HiveWriteU32(out, Str(item->qualified));
    HiveWriteU32(out, item->kind);
    HiveWriteU32(out, item->record);
  }
  for (auto& item : m_items)
    WriteRecord(out, *item);
  for (auto& [owner, entries] : lists) {
    HiveWriteU32(out, static_cast<uint32_t>(entries.size()));
    for (Item* entry : entries)
      HiveWriteU32(out, entry->record);
  }
  for (const std::u16string* text : m_strings) {
    HiveWriteU32(out, static_cast<uint32_t>(text->size()));
    for (char16_t c : *text) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    while (out.size() % 4)
      out.push_back(0);
  }
  // Compares the planned size with the bytes written. A field added to WriteRecord without a
  // matching change in TypeInfoRecordSize is caught here; the buffer then holds the mismatched
  // bytes, so the result must be heeded.
  if (uint64_t(m_stringsOffset) + m_stringSize != out.size()) {
    if (error)
      *error = "type-information block layout is inconsistent";
    return false;
  }
  return true;
}

}  // namespace

// Indexed by kind. Zero means there is no such kind, which is how Attach rejects an entry before
// it uses the kind as an index.
uint32_t TypeInfoRecordSize(uint32_t kind) {
  static const uint32_t sizes[] = {0, 60, 48, 48, 56, 40, 40, 40, 48, 44};
  return kind < 10 ? sizes[kind] : 0;
}

// Element names match ignoring case. A name not in the list gives kTIUnknown, which makes Collect
// pass over the element.
uint32_t TypeInfoKindOfElement(const std::u16string& element) {
  static const std::pair<const char16_t*, uint32_t> kinds[] = {
      {u"Property", kTIProperty}, {u"Method", kTIMethod},   {u"Constant", kTIConstant},
      {u"Interface", kTIInterface}, {u"Namespace", kTINamespace}, {u"Enum", kTIEnum},
      {u"Event", kTIEvent},       {u"Instance", kTIInstance}, {u"Arg", kTIArg}};
  for (const auto& [name, kind] : kinds) {
    if (HiveCompareNoCase(element, name) == 0)
      return kind;
  }
  return kTIUnknown;
}

// Only the first character counts: "1", "true" and "Yes" are true, while "0", "no" and also "on"
// are false. The fallback is used for empty text alone.
bool TypeInfoParseBool(const std::u16string& text, bool fallback) {
  if (text.empty())
    return fallback;
  char16_t c = text[0];
  return c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y';
}

bool WriteTypeInfoBlock(const HiveSourceNode& root, std::vector<uint8_t>& block, std::string* error) {
  BlockWriter writer;
  return writer.Write(root, block, error);
}

// ---------------------------------------------------------------------------
// TypeInfoBlockView

bool TypeInfoBlockView::Fail(const char* what, uint64_t offset) {
  // Empties the view as well as noting the error, so later searches find nothing. It returns false
  // so that a check can fail and return in one statement.
  m_error = std::string(what) + " at offset " + std::to_string(offset);
  m_block = nullptr;
  m_size = 0;
  m_count = 0;
  m_records.clear();
  m_recordBits = {};
  return false;
}

bool TypeInfoBlockView::CheckString(uint32_t offset) {
  if (offset == kHiveNone)
    return true;
  if (uint64_t(offset) + 4 > m_size)
    return Fail("string lies outside the block", offset);
  // Computed in 64 bits so that a huge length cannot wrap round. A string of 4 characters at
  // offset 100 ends at 112 and, with its terminator, needs a block of at least 114 bytes.
  uint64_t end = uint64_t(offset) + 4 + 2ull * Word(offset);
  if (end + 2 > m_size)
    return Fail("string runs past the end of the block", offset);
  return true;
}

// While the block is checked, a bit per byte of the block marks where a
// record of the table starts: every reference a record holds is checked, and
// a search of the sorted offsets for each one was a good part of a start.
bool TypeInfoBlockView::CheckRecordRef(uint32_t offset) const {
  if (offset == kHiveNone) return true;
  if (offset >= m_size) return false;
  // Offset 200 is bit 8 of word 3, as 3 * 64 + 8 = 200. An offset into the middle of a record
  // finds its bit clear and is refused.
  return (m_recordBits[offset >> 6] >> (offset & 63)) & 1;
}

bool TypeInfoBlockView::CheckList(uint32_t offset) {
  if (offset == kHiveNone)
    return true;
  // The order of the two tests matters: the count may be read only once its own four bytes are
  // known to lie in the block.
  if (uint64_t(offset) + 4 > m_size || uint64_t(offset) + 4 + 4ull * Word(offset) > m_size)
    return Fail("list lies outside the block", offset);
  for (uint32_t i = 0; i < Word(offset); ++i) {
    uint32_t record = Word(offset + 4 + 4 * i);
    // CheckRecordRef accepts kHiveNone as an absent reference, but a list entry may not be absent:
    // FindMember reads the name of an entry without testing it.
    if (record == kHiveNone || !CheckRecordRef(record))
      return Fail("list entry is not a record", offset + 4 + 4 * i);
  }
  return true;
}

// Checks from the outside in: header, table, each entry with its record, then the references
// between records, and last the base chains. Each stage reads only what the stages before it have
// bounded. The view keeps the pointer and makes no copy.
bool TypeInfoBlockView::Attach(const uint8_t* block, size_t size, HiveTrust trust) {
  m_block = block;
  m_size = size;
  m_error.clear();
  m_records.clear();
  if (!block || size < kBlockHeaderSize)
    return Fail("block shorter than its header", 0);
  m_table = Word(0);
  if (uint64_t(m_table) + 4 > size)
    return Fail("identifier table lies outside the block", 0);
  m_count = Word(m_table);
  if (uint64_t(m_table) + 4 + 12ull * m_count > size)
    return Fail("identifier table runs past the end of the block", m_table);
  // For a built-in block the checks end with the extent of the table; the records are not walked
  // and m_records stays empty.
  if (trust == HiveTrust::BuiltIn)
    return true;
  for (uint32_t i = 0; i < m_count; ++i) {
    uint32_t kind = GetEntryKind(i), record = GetEntryRecord(i);
    if (TypeInfoRecordSize(kind) == 0)
      return Fail("identifier of unknown kind", m_table + 4 + 12 * i);
    // The size is tested before the kind word is read. Because the record's kind must equal the
    // entry's, the later passes can use it as an index into their ten-element tables.
    if (uint64_t(record) + TypeInfoRecordSize(kind) > size || Word(record + kTIRecKind) != kind)
      return Fail("identifier's record does not fit or disagrees", m_table + 4 + 12 * i);
    if (!CheckString(GetEntryIdentifier(i)))
      return false;
    m_records.push_back(record);
  }
  std::sort(m_records.begin(), m_records.end());
  // Rounded up to whole 64-bit words: a block of 1000 bytes needs 16.
  m_recordBits.assign((size + 63) / 64, 0);
  for (uint32_t record : m_records) m_recordBits[record >> 6] |= uint64_t(1) << (record & 63);
  // These three tables are indexed by kind and say which fields hold string, record and list
  // offsets. A new field that holds an offset must be added here, or it goes unchecked.
  static const std::vector<uint32_t> strings[] = {
      {},
      {kTIPropType, kTIPropCategory, kTIPropDefault},
      {},
      {kTIConstValue, kTIConstType},
      {kTIIfacePrefix, kTIIfaceSpare},
      {},
      {},
      {},
      {kTIInstTarget},
      {kTIArgDefault}};
  static const std::vector<uint32_t> records[] = {
      {},
      {kTIPropOwner, kTIPropTypeRecord, kTIPropEnum},
      {kTIMethodOwner},
      {kTIConstOwner, kTIConstEnum},
      {kTIIfaceOwner, kTIIfaceBase},
      {kTINsOwner},
      {kTIEnumOwner},
      {kTIEventOwner},
      {kTIInstOwner, kTIInstTargetRecord},
      {kTIArgEnum}};
  static const uint32_t listField[] = {0, 0, kTIMethodArgs, 0, kTIIfaceMembers, kTINsMembers, kTIEnumConstants,
                                       kTIEventArgs, 0, 0};
  // A second pass, because a record may refer to one that comes later and its bit must already be
  // set.
  for (uint32_t record : m_records) {
    uint32_t kind = GetKind(record);
    if (!CheckString(GetField(record, kTIRecName)) || !CheckString(GetField(record, kTIRecIdentifier)))
      return false;
    for (uint32_t field : strings[kind]) {
      if (!CheckString(GetField(record, field)))
        return false;
    }
    for (uint32_t field : records[kind]) {
      if (!CheckRecordRef(GetField(record, field)))
        return Fail("record field does not name a record", record + field);
    }
    // Zero in the table means the kind has no list; no list field can lie at offset 0, which
    // belongs to the record's key.
    if (listField[kind] && !CheckList(GetField(record, listField[kind])))
      return false;
  }
  // Base chains must end: a chain longer than the number of records loops.
  for (uint32_t record : m_records) {
    if (GetKind(record) != kTIInterface)
      continue;
    // With three records a chain can take at most three steps, so a fourth proves a loop.
    // Following the bases is possible only now that the pass above has checked each reference.
    uint32_t steps = 0;
    for (uint32_t at = GetField(record, kTIIfaceBase); at != kHiveNone; at = GetField(at, kTIIfaceBase)) {
      if (GetKind(at) != kTIInterface)
        return Fail("base is not an interface", record + kTIIfaceBase);
      if (++steps > m_records.size())
        return Fail("interface base chain loops", record + kTIIfaceBase);
    }
  }
  m_recordBits = {};
  return true;
}

HiveKey TypeInfoBlockView::GetKey(uint32_t record) const {
  HiveKey key;
  std::memcpy(key.guid, m_block + record, 16);
  key.instance = Word(record + kTIRecInstance);
  return key;
}

std::u16string TypeInfoBlockView::GetString(uint32_t offset) const {
  std::u16string text;
  if (offset == kHiveNone || !m_block)
    return text;
  uint32_t length = Word(offset);
  text.resize(length);
  // The characters are put together from bytes, low byte first, as Write stores them, so the
  // result does not depend on the host's byte order.
  const uint8_t* p = m_block + offset + 4;
  for (uint32_t i = 0; i < length; ++i)
    text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return text;
}

// An index past the end gives kHiveNone rather than whatever follows the list.
uint32_t TypeInfoBlockView::GetListItem(uint32_t list, uint32_t index) const {
  if (list == kHiveNone || index >= Word(list))
    return kHiveNone;
  return Word(list + 4 + 4 * index);
}

int TypeInfoBlockView::CompareNoCase(const std::u16string& text, uint32_t offset) const {
  std::u16string other = GetString(offset);
  return HiveCompareNoCase(text, other);
}

bool TypeInfoBlockView::EqualsExact(const std::u16string& text, uint32_t offset) const {
  return GetString(offset) == text;
}

uint32_t TypeInfoBlockView::FindIdentifier(uint32_t kind, const std::u16string& name) const {
  if (!m_block || m_count == 0)
    return kHiveNone;
  // Binary search by (kind, identifier ignoring case); among entries that are
  // equal ignoring case, the one spelt exactly as asked.
  uint32_t low = 0, high = m_count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    uint32_t k = GetEntryKind(middle);
    // The comparison is negated because it puts the sought name first, while c must say how the
    // entry stands to the name: negative if the entry sorts before it. The loop ends on the first
    // entry that is not before it.
    int c = k != kind ? (k < kind ? -1 : 1) : -CompareNoCase(name, GetEntryIdentifier(middle));
    if (c < 0)
      low = middle + 1;
    else
      high = middle;
  }
  // A match in another case is not enough: "app-view" does not find "App-View".
  for (uint32_t i = low; i < m_count && GetEntryKind(i) == kind && CompareNoCase(name, GetEntryIdentifier(i)) == 0; ++i) {
    if (EqualsExact(name, GetEntryIdentifier(i)))
      return GetEntryRecord(i);
  }
  return kHiveNone;
}

// Does not rely on the order of the table and accepts any spelling that matches ignoring case. The
// first such entry wins.
uint32_t TypeInfoBlockView::FindIdentifierLinear(uint32_t kind, const std::u16string& name) const {
  for (uint32_t i = 0; m_block && i < m_count; ++i) {
    if (GetEntryKind(i) == kind && CompareNoCase(name, GetEntryIdentifier(i)) == 0)
      return GetEntryRecord(i);
  }
  return kHiveNone;
}

// Needs a list sorted by short name, as Write makes for namespaces, interfaces and enumerations.
// Argument lists keep their declared order and cannot be searched this way.
uint32_t TypeInfoBlockView::FindMember(uint32_t list, const std::u16string& name) const {
  uint32_t count = GetListCount(list);
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (CompareNoCase(name, GetField(GetListItem(list, middle), kTIRecName)) > 0)
      low = middle + 1;
    else
      high = middle;
  }
  // Names that differ only in case lie side by side, so the scan starts at the first of them and
  // stops at the first other name. With "connected" and "Connected" in one list, the spelling
  // asked for decides.
  for (uint32_t i = low; i < count; ++i) {
    uint32_t record = GetListItem(list, i);
    uint32_t nameOffset = GetField(record, kTIRecName);
    if (CompareNoCase(name, nameOffset) != 0)
      break;
    if (EqualsExact(name, nameOffset))
      return record;
  }
  return kHiveNone;
}
