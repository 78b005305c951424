// The hive image at byte level: validation, indexed searches and the builder.
#include "repository/DT_HiveImage.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/ByteReader.h"

namespace {

// The name index's own order, part of the file format: A-Z as a-z, every
// other unit by value (not the runtime's general case folding).
char16_t FoldUnit(char16_t c) {
  // For example, u'K' (0x4B) becomes 0x6B, while an accented capital such as U+00C9 stays as it
  // is. A change here would put existing name indexes out of order for the binary search.
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

char16_t ReadUnit(const uint8_t* p) { return static_cast<char16_t>(plat::LoadLe16(p)); }

// Fetches the character at index i of a text item (kinds 0 and 1).
char16_t ItemUnit(const HiveString& s, uint32_t i) {
  // A narrow item holds one byte per character, and its value is the unit: byte 0xE9 reads as
  // U+00E9. A wide item is indexed in steps of two bytes.
  return s.kind == kHiveStringWide ? ReadUnit(s.chars + 2 * i) : static_cast<char16_t>(s.chars[i]);
}

void AppendUnit(std::vector<uint8_t>& out, char16_t c) {
  out.push_back(static_cast<uint8_t>(c & 0xFF));
  out.push_back(static_cast<uint8_t>(c >> 8));
}

// Alignment is counted from base, not from the start of the vector. With base 10 and size 17, 7
// bytes are in use and one zero is added. Alignments other than 4 add nothing.
void PadTo(std::vector<uint8_t>& out, size_t base, uint32_t alignment) {
  if (alignment != 4)
    return;
  while ((out.size() - base) % 4 != 0)
    out.push_back(0);
}

// The first attribute whose name matches without regard to case wins. An absent attribute and an
// empty one both answer an empty text, which the builder treats as no name.
std::u16string FindAttribute(const HiveSourceNode& node, const char16_t* wanted) {
  std::u16string key(wanted);
  uint32_t count = node.GetAttributeCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (HiveCompareNoCase(node.GetAttributeName(i), key) == 0)
      return node.GetAttributeText(i);
  }
  return std::u16string();
}

void SetError(std::string* error, const char* text) {
  if (error)
    *error = text;
}

}  // namespace

// The GUID is ordered by its raw bytes, the instance by its numeric value. The instance must not
// be compared as bytes: stored low byte first, 256 would then sort before 1. FindById repeats this
// order by hand, so both must change together.
int HiveCompareKeys(const HiveKey& a, const HiveKey& b) {
  int c = std::memcmp(a.guid, b.guid, sizeof a.guid);
  if (c != 0)
    return c < 0 ? -1 : 1;
  if (a.instance != b.instance)
    return a.instance < b.instance ? -1 : 1;
  return 0;
}

// When one text is a prefix of the other, the shorter sorts first: "Ab" against "abc" answers -1,
// and "AB" against "ab" answers 0.
int HiveCompareNoCase(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) {
  size_t n = std::min(aLength, bLength);
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldUnit(a[i]), y = FoldUnit(b[i]);
    if (x != y)
      return x < y ? -1 : 1;
  }
  if (aLength == bLength)
    return 0;
  return aLength < bLength ? -1 : 1;
}

// Offsets reach here only after validation has bounded them.
uint32_t HiveReadU32(const uint8_t* p) { return plat::LoadLe32(p); }

// The low byte goes first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void HiveWriteU32(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 24));
}

// A record carries its name and identity in fixed fields, so these two are not stored again as
// pairs. Layout and WriteNode both ask here; if they skipped different attributes, the computed
// record offsets would no longer fit the bytes written.
bool HiveIsReservedAttribute(const std::u16string& name) {
  return HiveCompareNoCase(name, u"Name") == 0 || HiveCompareNoCase(name, u"GUID") == 0;
}

// ---------------------------------------------------------------------------
// HiveImage: attaching and validating

bool HiveImage::Fail(const char* what, uint64_t offset) {
  // Checks compute in 64 bits, so an offset too large for the 32-bit member is reported as
  // 0xFFFFFFFF instead of being cut to a misleading low part.
  m_error = what;
  m_errorOffset = offset > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(offset);
  return false;
}

// With the pointer null, both searches and GetString answer nothing. The error text is left alone,
// so it can still be read after a refusal.
void HiveImage::Detach() {
  m_image = nullptr;
  m_size = 0;
  m_rootCount = m_guidOffset = m_guidCount = m_nameOffset = m_nameCount = 0;
  m_records.clear();
}

// The previous image is dropped first, so a refusal leaves the object detached rather than
// attached to the old image. The size test comes before the header is read.
HiveImage::AttachResult HiveImage::Attach(const uint8_t* image, size_t size, HiveTrust trust) {
  Detach();
  m_error.clear();
  m_errorOffset = 0;
  if (!image || size < kHiveHeaderSize)
    return NotAHive;
  // A mismatch here means the bytes are some other format, so no error text is recorded.
  // Everything after this point that breaks the layout counts as Corrupt.
  if (HiveReadU32(image) != kHiveMagic || HiveReadU32(image + 4) != kHiveVersion ||
      HiveReadU32(image + 24) != kHiveStringModeWide)
    return NotAHive;

  // Work on the candidate; only a fully checked image becomes visible.
  m_image = image;
  // The checks below read through these members, so they are filled in before the image is known
  // to be good and are reset if a check fails.
  m_size = size;
  m_rootCount = HiveReadU32(image + 28);
  m_guidOffset = HiveReadU32(image + 8);
  m_guidCount = HiveReadU32(image + 12);
  m_nameOffset = HiveReadU32(image + 16);
  m_nameCount = HiveReadU32(image + 20);

  bool ok = true;
  // The sums are made in 64 bits because the counts come from the image: 0x40000000 roots take 4
  // GB, which would wrap to 0 in 32 bits and pass. The offsets given to Fail (28, 8 and 16) are
  // those of the header fields at fault.
  uint64_t headerEnd = kHiveHeaderSize + 4ull * m_rootCount;
  if (headerEnd > size)
    ok = Fail("root table runs past the end of the image", 28);
  else if (m_guidOffset < headerEnd || m_guidOffset + uint64_t(kHiveGuidEntrySize) * m_guidCount > size)
    ok = Fail("GUID index lies outside the image", 8);
  else if (m_nameOffset < headerEnd || m_nameOffset + uint64_t(kHiveNameEntrySize) * m_nameCount > size)
    ok = Fail("name index lies outside the image", 16);
  // The order matters: ValidateRecords fills m_records and checks the links that the tree and name
  // checks then follow. A built-in image passes only the bounds checks above, and its m_records
  // stays empty, so IsRecord and RecordIndex are of use only during validation.
  ok = ok && (trust == HiveTrust::BuiltIn || (ValidateRecords() && ValidateTree() && ValidateNames()));
  if (!ok) {
    std::string error = m_error;
    uint32_t offset = m_errorOffset;
    Detach();
    m_error = error;
    m_errorOffset = offset;
    return Corrupt;
  }
  return Accepted;
}

// An item starts with a word whose low two bits are the kind and whose upper 30 bits are the
// length in characters, or bytes for a binary item. A length of 5 contributes 20 to the word. An
// offset of kHiveNone means there is no string and passes.
bool HiveImage::CheckString(uint32_t offset, bool textOnly) {
  if (offset == kHiveNone)
    return true;
  if (uint64_t(offset) + 4 > m_size)
    return Fail("string item lies outside the image", offset);
  uint32_t head = HiveReadU32(m_image + offset);
  uint32_t kind = head & 3, length = head >> 2;
  uint64_t start = uint64_t(offset) + 4;
  switch (kind) {
  case kHiveStringWide:
    // The two bytes of the terminator count too: a wide item of 3 characters needs 4 + 6 + 2 = 12
    // bytes from its offset.
    if (start + 2ull * length + 2 > m_size)
      return Fail("string item runs past the end of the image", offset);
    if (ReadUnit(m_image + start + 2ull * length) != 0)
      return Fail("string item is not terminated", offset);
    return true;
  case kHiveStringNarrow:
    if (start + length + 1ull > m_size)
      return Fail("string item runs past the end of the image", offset);
    if (m_image[start + length] != 0)
      return Fail("string item is not terminated", offset);
    return true;
  // Other kinds are binary, have no terminator and are allowed only where the caller does not
  // insist on text.
  default:
    if (textOnly)
      return Fail("text field points at a binary item", offset);
    if (start + length > m_size)
      return Fail("binary item runs past the end of the image", offset);
    return true;
  }
}

// This works only once ValidateRecords has sorted m_records.
bool HiveImage::IsRecord(uint32_t offset) const {
  return std::binary_search(m_records.begin(), m_records.end(), offset);
}

// The offset must be that of a record; for any other, the answer is the position of the next
// higher one, or the record count.
size_t HiveImage::RecordIndex(uint32_t offset) const {
  return static_cast<size_t>(std::lower_bound(m_records.begin(), m_records.end(), offset) - m_records.begin());
}

// The first pass walks the GUID index and collects the record offsets, and the second checks what
// the records point at. Two passes are needed because a record may link to one whose index entry
// comes later.
bool HiveImage::ValidateRecords() {
  m_records.clear();
  m_records.reserve(m_guidCount);
  HiveKey previous;
  for (uint32_t i = 0; i < m_guidCount; ++i) {
    uint32_t entry = m_guidOffset + i * kHiveGuidEntrySize;
    HiveKey key;
    std::memcpy(key.guid, m_image + entry, 16);
    key.instance = HiveReadU32(m_image + entry + 16);
    // Equal keys fail as well, so an identity occurs once and the binary search in FindById has a
    // single answer.
    if (i > 0 && HiveCompareKeys(previous, key) >= 0)
      return Fail("GUID index is not in ascending order", entry);
    previous = key;
    uint32_t record = HiveReadU32(m_image + entry + 20);
    if (record == kHiveNone || uint64_t(record) + kHiveRecordSize > m_size)
      return Fail("GUID index entry points outside the image", entry + 20);
    // The attribute count may be read only because the line above has shown that the fixed part of
    // the record fits.
    uint64_t end = uint64_t(record) + kHiveRecordSize + uint64_t(kHiveAttrPairSize) * HiveReadU32(m_image + record + kHiveRecAttrCount);
    if (end > m_size)
      return Fail("attribute pairs run past the end of the image", record + kHiveRecAttrCount);
    // The key is stored both in the index and in the record. Both must agree, since FindById reads
    // the index while the scope test in FindByName reads the record.
    HiveKey own = GetKey(record);
    if (HiveCompareKeys(own, key) != 0)
      return Fail("GUID index entry does not match its record", entry);
    m_records.push_back(record);
  }
  // Sorting by offset brings equal offsets together for the duplicate test and makes the binary
  // search in IsRecord possible.
  std::sort(m_records.begin(), m_records.end());
  if (std::adjacent_find(m_records.begin(), m_records.end()) != m_records.end())
    return Fail("two GUID index entries share one record", m_guidOffset);

  for (uint32_t record : m_records) {
    for (uint32_t field : {kHiveRecType, kHiveRecText, kHiveRecName}) {
      if (!CheckString(GetField(record, field), true))
        return false;
    }
    for (uint32_t field : {kHiveRecParent, kHiveRecNext, kHiveRecPrev, kHiveRecFirstChild}) {
      uint32_t link = GetField(record, field);
      if (link != kHiveNone && !IsRecord(link))
        return Fail("node link does not point at a record", record + field);
    }
    uint32_t data = GetField(record, kHiveRecData), length = GetField(record, kHiveRecDataLength);
    // Without a block the length must be 0; with one, the block must end inside the image.
    if (data == kHiveNone ? length != 0 : uint64_t(data) + length > m_size)
      return Fail("data block lies outside the image", record + kHiveRecData);
    uint32_t pairs = GetAttrCount(record);
    for (uint32_t i = 0; i < pairs; ++i) {
      // An attribute's name must be text, but its value may be a binary item.
      if (!CheckString(GetAttrName(record, i), true) || !CheckString(GetAttrValue(record, i), false))
        return false;
    }
  }
  return true;
}

// Walks down from the roots and demands that each record is reached exactly once, with parent and
// previous links that agree with the path taken. This is what lets later walks along children,
// siblings and parents end. Pending nodes sit in a vector, so a deep tree does not use up the call
// stack.
bool HiveImage::ValidateTree() {
  std::vector<uint8_t> seen(m_records.size(), 0);
  size_t visited = 0;
  std::vector<uint32_t> pending;
  for (uint32_t r = 0; r < m_rootCount; ++r) {
    uint32_t root = HiveReadU32(m_image + kHiveHeaderSize + 4 * r);
    // An empty slot in the root table is allowed and skipped.
    if (root == kHiveNone)
      continue;
    if (!IsRecord(root))
      return Fail("root does not point at a record", kHiveHeaderSize + 4 * r);
    if (GetField(root, kHiveRecParent) != kHiveNone)
      return Fail("root has a parent", root + kHiveRecParent);
    size_t index = RecordIndex(root);
    if (seen[index])
      return Fail("record is reached twice", root);
    seen[index] = 1;
    ++visited;
    pending.push_back(root);
    while (!pending.empty()) {
      uint32_t parent = pending.back();
      pending.pop_back();
      // The first child must have no previous sibling, and each later one must name the child just
      // visited: for children A, B, C the expected values are none, A, B.
      uint32_t expectedPrev = kHiveNone;
      for (uint32_t child = GetField(parent, kHiveRecFirstChild); child != kHiveNone;
           child = GetField(child, kHiveRecNext)) {
        size_t ci = RecordIndex(child);
        // This test also ends a sibling chain that loops: with A, B and back to A, the second
        // visit to A fails.
        if (seen[ci])
          return Fail("record is reached twice", child);
        if (GetField(child, kHiveRecParent) != parent)
          return Fail("child's parent link disagrees with the tree", child + kHiveRecParent);
        if (GetField(child, kHiveRecPrev) != expectedPrev)
          return Fail("child's previous-sibling link disagrees with the tree", child + kHiveRecPrev);
        seen[ci] = 1;
        ++visited;
        pending.push_back(child);
        expectedPrev = child;
      }
    }
  }
  // Records linked only among themselves, such as two that name each other as parent, are never
  // visited and show up as a lower count.
  if (visited != m_records.size())
    return Fail("record is not reachable from any root", m_guidOffset);
  return true;
}

// Checks the name index against the records: names ascend without regard to case, and a listed
// record carries the name it is listed under. CheckString must pass before GetText or CompareText
// reads an item.
bool HiveImage::ValidateNames() {
  uint32_t previous = kHiveNone;
  for (uint32_t i = 0; i < m_nameCount; ++i) {
    uint32_t entry = m_nameOffset + i * kHiveNameEntrySize;
    uint32_t name = HiveReadU32(m_image + entry);
    if (name == kHiveNone)
      return Fail("name index entry has no name", entry);
    if (!CheckString(name, true))
      return false;
    // Strict order means names that differ only in case cannot have two entries: "Run" followed by
    // "RUN" compares as 0 and fails.
    if (previous != kHiveNone && CompareText(GetText(previous), name) >= 0)
      return Fail("name index is not in ascending order", entry);
    previous = name;
    uint32_t list = HiveReadU32(m_image + entry + 4), count = HiveReadU32(m_image + entry + 8);
    if (list == kHiveNone || uint64_t(list) + 4ull * count > m_size)
      return Fail("node-offset list lies outside the image", entry + 4);
    std::u16string text = GetText(name);
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t record = HiveReadU32(m_image + list + 4 * k);
      if (!IsRecord(record))
        return Fail("node-offset list entry does not point at a record", list + 4 * k);
      // A record without a name fails here too, as kHiveNone equals no text.
      if (!TextEqualsNoCase(GetField(record, kHiveRecName), text))
        return Fail("node listed under a name it does not carry", list + 4 * k);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// HiveImage: reading

uint32_t HiveImage::GetRoot(uint32_t index) const {
  if (index >= m_rootCount)
    return kHiveNone;
  return HiveReadU32(m_image + kHiveHeaderSize + 4 * index);
}

HiveKey HiveImage::GetKey(uint32_t record) const {
  HiveKey key;
  // The GUID is the first 16 bytes of a record, so the record's offset is also the offset of its
  // key.
  std::memcpy(key.guid, m_image + record, 16);
  key.instance = HiveReadU32(m_image + record + kHiveRecInstance);
  return key;
}

uint32_t HiveImage::GetAttrName(uint32_t record, uint32_t index) const {
  return HiveReadU32(m_image + record + kHiveRecAttrs + kHiveAttrPairSize * index);
}

uint32_t HiveImage::GetAttrValue(uint32_t record, uint32_t index) const {
  return HiveReadU32(m_image + record + kHiveRecAttrs + kHiveAttrPairSize * index + 4);
}

// A node without data and one with a block of length 0 give the same answer, null and 0. Otherwise
// the pointer leads into the image itself and lasts only as long as the image's memory.
const uint8_t* HiveImage::GetData(uint32_t record, uint32_t* length) const {
  uint32_t offset = GetField(record, kHiveRecData), size = GetField(record, kHiveRecDataLength);
  if (offset == kHiveNone || size == 0) {
    *length = 0;
    return nullptr;
  }
  *length = size;
  return m_image + offset;
}

// The result is a view into the image, not a copy. The offset is not checked here, so it must come
// from a field of the attached image.
HiveString HiveImage::GetString(uint32_t offset) const {
  HiveString s;
  if (offset == kHiveNone || !m_image)
    return s;
  uint32_t head = HiveReadU32(m_image + offset);
  s.kind = head & 3;
  s.length = head >> 2;
  s.chars = m_image + offset + 4;
  return s;
}

// A binary item answers an empty text, the same as no item at all.
std::u16string HiveImage::GetText(uint32_t offset) const {
  HiveString s = GetString(offset);
  std::u16string text;
  if (s.kind != kHiveStringWide && s.kind != kHiveStringNarrow)
    return text;
  text.resize(s.length);
  for (uint32_t i = 0; i < s.length; ++i)
    text[i] = ItemUnit(s, i);
  return text;
}

// The sign tells where the given text stands relative to the item, in the order of
// HiveCompareNoCase but without building a copy of the item. The kind is not tested, so callers
// must pass text items.
int HiveImage::CompareText(const std::u16string& text, uint32_t offset) const {
  HiveString s = GetString(offset);
  uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(text.size()), s.length);
  for (uint32_t i = 0; i < n; ++i) {
    char16_t x = FoldUnit(text[i]), y = FoldUnit(ItemUnit(s, i));
    if (x != y)
      return x < y ? -1 : 1;
  }
  if (text.size() == s.length)
    return 0;
  return text.size() < s.length ? -1 : 1;
}

bool HiveImage::TextEqualsNoCase(uint32_t offset, const std::u16string& text) const {
  if (offset == kHiveNone)
    return false;
  HiveString s = GetString(offset);
  // A binary item never equals a text, even if its bytes happen to match.
  if (s.kind != kHiveStringWide && s.kind != kHiveStringNarrow)
    return false;
  return CompareText(text, offset) == 0;
}

// A binary search over the index. The empty index is turned away first because the count minus 1
// would wrap to 0xFFFFFFFF. With 5 entries the first probe is 2; a smaller key moves high to 1 and
// the next probe is 0.
uint32_t HiveImage::FindById(const HiveKey& key) const {
  if (!m_image || m_guidCount == 0)
    return kHiveNone;
  uint32_t low = 0, high = m_guidCount - 1;
  while (low <= high) {
    uint32_t middle = low + (high - low) / 2;
    const uint8_t* entry = m_image + m_guidOffset + middle * kHiveGuidEntrySize;
    int c = std::memcmp(key.guid, entry, 16);
    if (c == 0) {
      uint32_t instance = HiveReadU32(entry + 16);
      c = key.instance == instance ? 0 : (key.instance < instance ? -1 : 1);
    }
    if (c == 0)
      return HiveReadU32(entry + 20);
    if (c < 0) {
      // At entry 0 there is nothing lower to try, and middle - 1 would wrap and send the search
      // far beyond the index.
      if (middle == 0)
        break;
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return kHiveNone;
}

// Finds the entry for the name by binary search, then tries the records listed there in order
// until one fits the type and scope. An empty name finds nothing, and an empty type accepts any
// type.
uint32_t HiveImage::FindByName(const std::u16string& name, const HiveKey* scope, const std::u16string& type) const {
  if (!m_image || m_nameCount == 0 || name.empty())
    return kHiveNone;
  uint32_t low = 0, high = m_nameCount - 1;
  const uint8_t* found = nullptr;
  while (low <= high) {
    uint32_t middle = low + (high - low) / 2;
    const uint8_t* entry = m_image + m_nameOffset + middle * kHiveNameEntrySize;
    int c = CompareText(name, HiveReadU32(entry));
    if (c == 0) {
      found = entry;
      break;
    }
    if (c < 0) {
      if (middle == 0)
        break;
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  if (!found)
    return kHiveNone;
  // The list order decides which record counts as first. The builder lists records in the order
  // Layout met them, so earlier roots and earlier nodes in the tree win.
  uint32_t list = HiveReadU32(found + 4), count = HiveReadU32(found + 8);
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t record = HiveReadU32(m_image + list + 4 * k);
    if (!type.empty() && !TextEqualsNoCase(GetField(record, kHiveRecType), type))
      continue;
    if (!scope)
      return record;
    // Parent chains end at a root (checked at attach).
    for (uint32_t at = record; at != kHiveNone; at = GetField(at, kHiveRecParent)) {
      // The walk starts at the record itself, so the scope node can be its own match.
      if (std::memcmp(m_image + at, scope->guid, 16) == 0 && GetField(at, kHiveRecInstance) == scope->instance)
        return record;
    }
  }
  return kHiveNone;
}

// ---------------------------------------------------------------------------
// HiveImageBuilder

void HiveImageBuilder::AddString(const std::u16string& text) {
  // Equal texts share one item. An empty text gets none and is written as kHiveNone, so a reader
  // cannot tell empty from absent.
  if (text.empty() || m_stringIndex.count(text))
    return;
  m_stringIndex.emplace(text, static_cast<uint32_t>(m_stringAreaSize));
  // Counts the item's head word, characters and terminator. In wide mode "ab" takes 4 + 4 + 2 = 10
  // bytes, in narrow mode 4 + 3 = 7; aligned to 4 these become 12 and 8. Build must write the same
  // number of bytes, or the offsets noted here point at the wrong place.
  m_stringAreaSize += 4 + (m_stringMode == kHiveStringModeNarrow ? text.size() + 1 : 2 * text.size() + 2);
  if (m_alignment == 4)
    m_stringAreaSize = (m_stringAreaSize + 3) & ~uint64_t(3);
  m_strings.push_back(text);
}

bool HiveImageBuilder::CollectKeys(const HiveSourceNode& node, bool recurse, std::vector<HiveKey>& keys) {
  keys.push_back(node.GetKey());
  if (!recurse)
    return true;
  for (auto child = node.GetFirstChild(); child; child = child->GetNextSibling())
    CollectKeys(*child, true, keys);
  return true;
}

// Takes a node, or with recurse its whole subtree, into the hive and works out its offsets. All
// identities are checked before Layout changes anything, so a refused root leaves the builder as
// it was. The source nodes are read again in Build and must not change in between.
bool HiveImageBuilder::AddRoot(std::shared_ptr<HiveSourceNode> node, bool recurse, std::string* error) {
  if (!node) {
    SetError(error, "no node to add");
    return false;
  }
  std::vector<HiveKey> keys;
  CollectKeys(*node, recurse, keys);
  std::sort(keys.begin(), keys.end(), KeyLess());
  for (size_t i = 0; i < keys.size(); ++i) {
    // After sorting, two equal keys within the new subtree are neighbours; the second test finds
    // clashes with roots added earlier.
    if ((i > 0 && HiveCompareKeys(keys[i - 1], keys[i]) == 0) || m_identities.count(keys[i])) {
      SetError(error, "two nodes of the hive share one identity");
      return false;
    }
  }
  // This must precede the next line, which moves the node pointer away.
  Layout(*node, recurse);
  m_roots.push_back({std::move(node), recurse});
  return true;
}

// The sizing pass: it gives each node its place in the record area, parent before children, and
// adds its strings and name. WriteNode must visit the nodes in the same order and write records of
// the same size.
void HiveImageBuilder::Layout(const HiveSourceNode& node, bool recurse) {
  uint32_t record = static_cast<uint32_t>(m_nodeAreaSize);
  m_identities[node.GetKey()] = record;
  AddString(node.GetType());
  AddString(node.GetText());
  std::u16string name = FindAttribute(node, u"Name");
  AddString(name);
  if (!name.empty()) {
    auto it = m_names.find(name);
    // The first spelling met is the one the index entry keeps; later nodes found under the same
    // entry only add their record.
    if (it == m_names.end())
      it = m_names.emplace(name, NameEntry{name, {}}).first;
    it->second.records.push_back(record);
    m_nameListSize += 4;
  }
  uint32_t stored = 0, count = node.GetAttributeCount();
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string attribute = node.GetAttributeName(i);
    if (HiveIsReservedAttribute(attribute))
      continue;
    ++stored;
    AddString(attribute);
    AddString(node.GetAttributeText(i));
  }
  // Only pairs that will be written count: a node with Name and two other attributes takes the
  // fixed record plus two pairs.
  m_nodeAreaSize += kHiveRecordSize + uint64_t(kHiveAttrPairSize) * stored;
  if (!recurse)
    return;
  for (auto child = node.GetFirstChild(); child; child = child->GetNextSibling())
    Layout(*child, true);
}

// The answer is meaningful only after Build has set m_stringsOffset, because the index holds
// offsets relative to the string area.
uint32_t HiveImageBuilder::StringOffset(const std::u16string& text) const {
  if (text.empty())
    return kHiveNone;
  auto it = m_stringIndex.find(text);
  return it == m_stringIndex.end() ? kHiveNone : m_stringsOffset + it->second;
}

// A node that is not part of the hive gives kHiveNone. So a root taken from a larger tree is
// written without a parent, and a node added without recurse has no first child.
uint32_t HiveImageBuilder::LinkOffset(const std::shared_ptr<HiveSourceNode>& node) const {
  if (!node)
    return kHiveNone;
  auto it = m_identities.find(node->GetKey());
  return it == m_identities.end() ? kHiveNone : m_recordsOffset + it->second;
}

// Offsets are fixed before a byte is written, in the order header with root table, GUID index,
// name index, record lists, records, strings, data. Links can therefore point forward, but each
// part must come out at exactly its computed size.
bool HiveImageBuilder::Build(std::vector<uint8_t>& out, HiveBuildHooks* hooks, std::string* error) {
  uint64_t headerSize = kHiveHeaderSize + 4ull * m_roots.size();
  uint64_t guidSize = uint64_t(kHiveGuidEntrySize) * m_identities.size();
  uint64_t nameSize = uint64_t(kHiveNameEntrySize) * m_names.size();
  uint64_t guidOffset = headerSize, nameOffset = guidOffset + guidSize, listsOffset = nameOffset + nameSize;
  uint64_t recordsOffset = listsOffset + m_nameListSize, stringsOffset = recordsOffset + m_nodeAreaSize;
  uint64_t dataOffset = stringsOffset + m_stringAreaSize;
  // Offsets are 32 bits wide and kHiveNone stands for "no item", so the image must end below that
  // value. The data blocks are not counted yet.
  if (dataOffset >= kHiveNone) {
    SetError(error, "hive image would exceed 4 GB");
    return false;
  }
  m_recordsOffset = static_cast<uint32_t>(recordsOffset);
  m_stringsOffset = static_cast<uint32_t>(stringsOffset);
  m_dataOffset = static_cast<uint32_t>(dataOffset);

  out.clear();
  out.reserve(static_cast<size_t>(dataOffset));
  // The eight header words must keep this order, since Attach reads them at fixed positions: the
  // GUID index offset at 8, the name index offset at 16, the root count at 28.
  HiveWriteU32(out, kHiveMagic);
  HiveWriteU32(out, kHiveVersion);
  HiveWriteU32(out, static_cast<uint32_t>(guidOffset));
  HiveWriteU32(out, static_cast<uint32_t>(m_identities.size()));
  HiveWriteU32(out, static_cast<uint32_t>(nameOffset));
  HiveWriteU32(out, static_cast<uint32_t>(m_names.size()));
  HiveWriteU32(out, m_stringMode == 0 ? kHiveStringModeWide : m_stringMode);
  HiveWriteU32(out, static_cast<uint32_t>(m_roots.size()));
  for (const Root& root : m_roots)
    HiveWriteU32(out, LinkOffset(root.node));

  // The iteration order of the map becomes the order of the index, and Attach requires it to
  // ascend as HiveCompareKeys does.
  for (const auto& [key, record] : m_identities) {
    out.insert(out.end(), key.guid, key.guid + 16);
    HiveWriteU32(out, key.instance);
    HiveWriteU32(out, m_recordsOffset + record);
  }

  // The cursor is the byte position within the lists. For names with 2, 1 and 3 records the lists
  // start at 0, 8 and 12, and the cursor ends at 24, which must equal the size Layout added up.
  // The second loop must go through the names in the same order.
  uint64_t cursor = 0;
  for (const auto& [name, entry] : m_names) {
    HiveWriteU32(out, StringOffset(entry.spelling));
    HiveWriteU32(out, static_cast<uint32_t>(listsOffset + cursor));
    HiveWriteU32(out, static_cast<uint32_t>(entry.records.size()));
    cursor += 4 * entry.records.size();
  }
  for (const auto& [name, entry] : m_names) {
    for (uint32_t record : entry.records)
      HiveWriteU32(out, m_recordsOffset + record);
  }
  if (cursor != m_nameListSize) {
    SetError(error, "name index build bad");
    return false;
  }

  // Data blocks are gathered apart, as the records are written first while the blocks belong after
  // the strings.
  std::vector<uint8_t> data;
  for (const Root& root : m_roots)
    WriteNode(out, data, *root.node, root.recurse, hooks);

  // Padding is counted from the start of the string area, as AddString did when it assigned the
  // offsets, not from the start of the image.
  size_t stringsBase = out.size();
  for (const std::u16string& text : m_strings) {
    if (m_stringMode == kHiveStringModeNarrow) {
      HiveWriteU32(out, static_cast<uint32_t>(text.size() << 2) | kHiveStringNarrow);
      for (char16_t c : text)
        out.push_back(static_cast<uint8_t>(c));
      out.push_back(0);
    } else {
      HiveWriteU32(out, static_cast<uint32_t>(text.size() << 2) | kHiveStringWide);
      for (char16_t c : text)
        AppendUnit(out, c);
      AppendUnit(out, 0);
    }
    PadTo(out, stringsBase, m_alignment);
  }
  // The size of the data is known only after the hooks have run, so the limit is tested again. On
  // failure the caller gets an empty vector.
  if (out.size() + data.size() >= kHiveNone) {
    SetError(error, "hive image would exceed 4 GB");
    out.clear();
    return false;
  }
  out.insert(out.end(), data.begin(), data.end());
  return true;
}

// Writes one record, its fields in the fixed order that readers expect, then the records of its
// children when recurse is on. Compiled data goes to the separate buffer, and the record notes its
// final offset.
void HiveImageBuilder::WriteNode(std::vector<uint8_t>& out, std::vector<uint8_t>& data, const HiveSourceNode& node,
                                 bool recurse, HiveBuildHooks* hooks) {
  HiveKey key = node.GetKey();
  out.insert(out.end(), key.guid, key.guid + 16);
  HiveWriteU32(out, key.instance);
  HiveWriteU32(out, StringOffset(node.GetType()));
  HiveWriteU32(out, StringOffset(node.GetText()));
  HiveWriteU32(out, StringOffset(FindAttribute(node, u"Name")));
  HiveWriteU32(out, LinkOffset(node.GetParent()));
  HiveWriteU32(out, LinkOffset(node.GetNextSibling()));
  HiveWriteU32(out, LinkOffset(node.GetPrevSibling()));
  HiveWriteU32(out, LinkOffset(node.GetFirstChild()));

  size_t mark = data.size();
  if (hooks) {
    std::u16string failure;
    // Whatever a failed compile has appended is cut off, so the node is written without data. The
    // failure is reported through the hook and the build goes on.
    if (!hooks->Compile(node, data, failure)) {
      data.resize(mark);
      hooks->OnBuildError(node, failure);
    }
  }
  // Only a hook can make the buffer grow, so hooks is not null inside this branch.
  if (data.size() != mark) {
    uint32_t length = static_cast<uint32_t>(data.size() - mark);
    HiveWriteU32(out, m_dataOffset + static_cast<uint32_t>(mark));
    HiveWriteU32(out, length);
    // The length is taken before padding, so readers see the true size. With alignment 4, a block
    // of 5 bytes is recorded as 5 and the next one starts 8 bytes after it.
    PadTo(data, 0, m_alignment);
    hooks->OnBuildInfo(node, length);
  } else {
    HiveWriteU32(out, kHiveNone);
    HiveWriteU32(out, 0);
  }

  // The number of pairs precedes them in the record, so the stored attributes are counted in a
  // pass of their own.
  uint32_t count = node.GetAttributeCount(), stored = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!HiveIsReservedAttribute(node.GetAttributeName(i)))
      ++stored;
  }
  HiveWriteU32(out, stored);
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string attribute = node.GetAttributeName(i);
    if (HiveIsReservedAttribute(attribute))
      continue;
    HiveWriteU32(out, StringOffset(attribute));
    HiveWriteU32(out, StringOffset(node.GetAttributeText(i)));
  }
  if (!recurse)
    return;
  // Children follow their parent at once, the same order in which Layout assigned the offsets.
  for (auto child = node.GetFirstChild(); child; child = child->GetNextSibling())
    WriteNode(out, data, *child, true, hooks);
}
