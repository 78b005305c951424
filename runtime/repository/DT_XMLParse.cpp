// Parsing XML text into a Document's tree, through expat built for UTF-16.
//
// The whole text is parsed in one call. Names come from expat with namespace
// processing: a name in a namespace arrives as "URI<TAB>local<TAB>prefix"; the
// node keeps the local name and the index of the URI in the document's
// namespace table. White space after the last text of an element is trimmed
// when the element ends, unless it was written to be kept: inside a CDATA
// section or as a character reference ("&#10;"). Everything else of the
// text is kept as it came. Comments and processing instructions are kept
// beside the tree (Document::KeptMarkup), to be written back where they
// stood.
//
// Element nesting is bounded (MaxDocumentDepth) so that a hostile document
// cannot exhaust the stack of the recursive tree walks; expat's own
// protection against entity expansion stays on.
#include <expat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/DT_Mem.h"
#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "repository/DT_BlockSlab.h"
#include "repository/DT_Document.h"
#include "repository/DT_ValueScan.h"
#include "values/DT_Buffer.h"

#include "platform/kernel/Pages.h"
#include "platform/kernel/ReadFile.h"
#include "system/DT_Path.h"

static_assert(sizeof(XML_Char) == sizeof(char16_t), "expat must be built for 16-bit characters");

namespace {

const char16_t* U(const XML_Char* s) { return reinterpret_cast<const char16_t*>(s); }

int Len(const XML_Char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

bool IsTrailingSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The length of the text less its trailing white space (IsTrailingSpace).
// Most character data between elements is an indentation, all of it white
// space: eight units are tested at a time from the end.
inline int TrimmedLength(const char16_t* text, int length) {
  int end = length;
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi16(u' '), tab = _mm_set1_epi16(u'\t'), span = _mm_set1_epi16(u'\r' - u'\t');
  const __m128i zero = _mm_setzero_si128();
  for (; end >= 8; end -= 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + end - 8));
    // A unit from tab to carriage return is at most `span` above tab.
    __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, tab), span), zero);
    unsigned space = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, blank), control)));
    if (space != 0xFFFF) return end - 8 + int((31 - __builtin_clz(~space & 0xFFFF)) >> 1) + 1;
  }
#endif
  // Four blanks at once (a shallower indentation).
  constexpr uint64_t kFourBlanks = 0x0020002000200020ull;
  for (uint64_t four; end >= 4; end -= 4) {
    std::memcpy(&four, text + end - 4, 8);
    if (four != kFourBlanks) break;
  }
  while (end > 0 && IsTrailingSpace(text[end - 1])) --end;
  return end;
}

bool SameAscii(const XML_Char* a, const char* b) {
  for (; *b; ++a, ++b) {
    char16_t c = char16_t(*a);
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    if (c != char16_t(*b)) return false;
  }
  return *a == 0;
}

// The characters in [p, e) of UTF-8 text: every byte that does not continue
// a multi-byte sequence.
uint64_t Utf8Chars(const unsigned char* p, const unsigned char* e) {
  uint64_t n = 0;
  // Eight bytes at a time: a continuing byte has its top bit set and the
  // next one clear; the count of such bytes is summed by one multiplication.
  constexpr uint64_t kTops = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  for (; e - p >= 8; p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    uint64_t continuing = (w & ~(w << 1) & kTops) >> 7;
    n += 8 - ((continuing * kOnes) >> 56);
  }
  for (; p < e; ++p) n += (*p & 0xC0) != 0x80;
  return n;
}

// Line and column of the start tags, counted the way expat counts them: a
// line feed, a carriage return, and a carriage return followed by a line
// feed each end a line; every character (not byte) moves the column, which
// starts at 0 after each line end. Expat can answer the same question, but
// it walks every byte since the last element through its tokenizer tables
// to do so; for UTF-8 input the line ends are found sixteen bytes at a time
// instead.
class PositionCounter {
public:
  PositionCounter(const unsigned char* text, size_t size) : m_text(text), m_size(size) {}

  // Advances to the byte index (which lies at a "<" and never between a
  // carriage return and its line feed).
  void AdvanceTo(size_t index) {
    if (index > m_size || index < m_at) return;
    const unsigned char* p = m_text + m_at;
    const unsigned char* e = m_text + index;
    const unsigned char* lastEnd = nullptr;  // the last byte of the last line end in [p, e)
    // c is a line feed or a carriage return: a carriage return followed by
    // a line feed ends its line at the line feed.
    auto lineEnd = [&](const unsigned char* c) {
      if (*c == '\r' && c + 1 < e && c[1] == '\n') return;
      ++m_line;
      lastEnd = c;
    };
    const unsigned char* q = p;
#if defined(__SSE2__)
    // Sixteen bytes at a time, all within [p, e).
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    auto ends = [&](const unsigned char* at) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    };
    if (e - q >= 16) {
      for (; e - q >= 16; q += 16)
        for (unsigned found = ends(q); found; found &= found - 1) lineEnd(q + __builtin_ctz(found));
      // The last sixteen bytes, less those read already.
      unsigned found = ends(e - 16) >> (16 - (e - q));
      for (; found; found &= found - 1) lineEnd(q + __builtin_ctz(found));
      q = e;
    }
#endif
    for (; q < e; ++q)
      if (*q == '\n' || *q == '\r') lineEnd(q);
    m_column = lastEnd ? Utf8Chars(lastEnd + 1, e) : m_column + Utf8Chars(p, e);
    m_at = index;
  }
  uint64_t Line() const { return m_line; }
  uint64_t Column() const { return m_column; }

private:
  const unsigned char* m_text;
  size_t m_size;
  size_t m_at = 0;
  uint64_t m_line = 1;
  uint64_t m_column = 0;
};

// White space held back at the end of an element's text (see XmlBuilder).
// Between the children of a large element it is most of what a parse would
// hold, one indentation per child, and mostly the same one again. The white
// space of one gap between children (which expat may hand over in several
// pieces: a line end, then the indentation) is read as text; when the gap
// ends, a gap equal to the one before it only counts that one once more, and
// any other becomes a run of its own, kept three bits a unit (only the six
// characters IsTrailingSpace accepts can be held). A million children
// indented alike hold one run; a gap longer than kMaxGapText units is packed
// as it comes and never folded.
class HeldSpace {
public:
  bool Empty() const { return m_runs.empty() && m_gapLength == 0; }
  void Clear() {
    m_words.clear();
    m_runs.clear();
    m_count = 0;
    m_gapLength = 0;
    m_lastLength = 0;
    m_lastFolds = false;
    m_packing = false;
    m_gapOf = nullptr;
  }
  // Every unit must pass IsTrailingSpace. gapOf names the gap the units were
  // read in (the element's last child so far).
  void Append(const char16_t* text, size_t length, const void* gapOf) {
    if (length == 0) return;
    if (gapOf != m_gapOf) {
      EndGap();
      m_gapOf = gapOf;
    }
    if (m_packing) {
      Pack(text, length);
      m_runs.back().length += length;
      return;
    }
    if (m_gapLength + length > kMaxGapText) {
      NewRun(m_gap, m_gapLength);
      Pack(text, length);
      m_runs.back().length += length;
      m_gapLength = 0;
      m_lastFolds = false;
      m_packing = true;
      return;
    }
    std::memcpy(m_gap + m_gapLength, text, length * sizeof(char16_t));
    m_gapLength += length;
  }
  // Hands the held units to f(units, count) in pieces, in order, and
  // forgets them.
  template <class F>
  void Drain(F&& f) {
    EndGap();
    char16_t piece[256];
    size_t filled = 0;
    for (const Run& run : m_runs) {
      for (size_t r = 0; r < run.repeat; ++r) {
        for (size_t i = run.start; i < run.start + run.length; ++i) {
          uint64_t code = (m_words[i / kPerWord] >> ((i % kPerWord) * 3)) & 7;
          piece[filled++] = code == 0 ? u' ' : char16_t(u'\t' + code - 1);
          if (filled == std::size(piece)) {
            f(piece, filled);
            filled = 0;
          }
        }
      }
    }
    if (filled) f(piece, filled);
    Clear();
  }

private:
  struct Run {
    size_t start;   // its first unit
    size_t length;  // units
    size_t repeat;  // times it was read in a row
  };
  static constexpr size_t kMaxGapText = 256;
  static constexpr size_t kPerWord = 21;

  void Pack(const char16_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      char16_t c = text[i];
      uint64_t code = c == u' ' ? 0 : uint64_t(c - u'\t' + 1);
      size_t word = m_count / kPerWord, shift = (m_count % kPerWord) * 3;
      if (word == m_words.size()) m_words.push_back(0);
      m_words[word] |= code << shift;
      ++m_count;
    }
  }
  void NewRun(const char16_t* text, size_t length) {
    m_runs.push_back(Run{m_count, length, 1});
    Pack(text, length);
  }
  // The gap being read has ended.
  void EndGap() {
    if (m_packing) {
      m_packing = false;
      return;
    }
    if (m_gapLength == 0) return;
    if (m_lastFolds && m_gapLength == m_lastLength &&
        std::memcmp(m_gap, m_last, m_gapLength * sizeof(char16_t)) == 0) {
      ++m_runs.back().repeat;
    } else {
      NewRun(m_gap, m_gapLength);
      std::memcpy(m_last, m_gap, m_gapLength * sizeof(char16_t));
      m_lastLength = m_gapLength;
      m_lastFolds = true;
    }
    m_gapLength = 0;
  }

  std::vector<uint64_t> m_words;
  std::vector<Run> m_runs;
  size_t m_count = 0;
  char16_t m_gap[kMaxGapText];   // the gap being read, unless it is packed as it comes
  size_t m_gapLength = 0;
  char16_t m_last[kMaxGapText];  // the last run's units, when a gap may still fold into it
  size_t m_lastLength = 0;
  bool m_lastFolds = false;
  bool m_packing = false;     // the gap being read is too long to hold as text
  const void* m_gapOf = nullptr;
};

// expat's memory. Its blocks come from the runtime heap, except a block of
// a megabyte or more (the buffer that holds the text of a large document),
// which is a region of its own, backed in huge pages as it is touched: page
// by page, a fresh buffer the size of the text would cost a fault every
// 4 KB, and backed at once, the part of it that expat never uses (it asks
// for a power of two) would be backed too. Such a region is kept for the
// next parse that asks for one of its size (BlockSlab::TakeBufferRegion),
// as the heap keeps its chunks: a document loaded again, or another of
// about its size, is copied into pages backed already. Each block starts
// with its size, so that freeing and growing it know where it came from.
// The header keeps the heap's 8-byte alignment, which is all expat's
// structures need.
struct ExpatBlock {
  size_t bytes;  // of the whole block, this header included
};
constexpr size_t kExpatRegionBytes = size_t(1) << 20;

size_t ExpatRegionSize(size_t bytes) { return (bytes + plat::kHugePageBytes - 1) & ~(plat::kHugePageBytes - 1); }

void* ExpatMalloc(size_t size) {
  size_t bytes = size + sizeof(ExpatBlock);
  if (bytes < size) return nullptr;
  void* block = bytes >= kExpatRegionBytes ? BlockSlab::TakeBufferRegion(ExpatRegionSize(bytes)) : MemAllocNoFile(bytes);
  if (!block) return nullptr;
  static_cast<ExpatBlock*>(block)->bytes = bytes;
  return static_cast<ExpatBlock*>(block) + 1;
}

void ExpatFree(void* p) {
  if (!p) return;
  ExpatBlock* block = static_cast<ExpatBlock*>(p) - 1;
  if (block->bytes >= kExpatRegionBytes) BlockSlab::GiveBufferRegion(block, ExpatRegionSize(block->bytes));
  else MemFree(block);
}

void* ExpatRealloc(void* p, size_t size) {
  if (!p) return ExpatMalloc(size);
  ExpatBlock* block = static_cast<ExpatBlock*>(p) - 1;
  size_t bytes = size + sizeof(ExpatBlock);
  if (bytes < size) return nullptr;
  if (block->bytes < kExpatRegionBytes && bytes < kExpatRegionBytes) {
    auto* grown = static_cast<ExpatBlock*>(MemReallocNoFile(block, bytes));
    if (!grown) return nullptr;
    grown->bytes = bytes;
    return grown + 1;
  }
  void* moved = ExpatMalloc(size);
  if (!moved) return nullptr;
  std::memcpy(moved, p, std::min(size, block->bytes - sizeof(ExpatBlock)));
  ExpatFree(p);
  return moved;
}

}  // namespace

// The parser's handlers, with access to the tree's internals.
struct XmlBuilder {
  Document* doc = nullptr;
  XML_Parser parser = nullptr;
  std::vector<Node*> open;  // held by the tree; only the innermost is touched
  // White space read after the last other text of each open element. It
  // joins the element's text only when more text follows; at the end of the
  // element it is the trailing white space that is trimmed anyway. This keeps
  // the indentation between child elements out of the texts.
  std::vector<HeldSpace> pendingSpace;
  bool tooDeep = false;
  // Whether inserting a parsed element asks for a change record. Nothing can
  // be tracking changes in a parse that starts without a listener on the
  // document: the elements are new, and with nothing recorded no event fires
  // that could add a listener. So the check of every parent is made once.
  bool record = true;
  // Whether the tree is the parse's alone until it ends (a document the
  // store parses for itself: Document::ElementParsed lists its elements
  // for the store), so that links take their references by plain stores.
  bool unshared = false;
  // Set while the input is known to be UTF-8: positions are counted here.
  // Null: expat is asked.
  PositionCounter* positions = nullptr;
  // The bytes being parsed, to tell a character reference from the
  // character itself.
  const unsigned char* input = nullptr;
  size_t inputSize = 0;
  bool inCdata = false;
  // Per open element: whether its text ends in white space written to be
  // kept, which the end's trim leaves.
  std::vector<bool> endsKept;
  // Comments and processing instructions read since the last element start
  // or end: they stand before the next element, at the end of the open
  // one, or after the root (Document::KeptMarkup).
  std::vector<String> markup;

  void KeepMarkup(String&& text) { markup.push_back(std::move(text)); }
  std::vector<String>& KeptFor(Node* node, bool atEnd) {
    Document::KeptMarkup& kept = doc->m_kept[node];
    kept.node = node;
    return atEnd ? kept.atEnd : kept.before;
  }

  // Whether the character data being reported is a character reference:
  // expat reports each one on its own, from the "&#" it starts at (in
  // UTF-8, or UTF-16 in either byte order).
  bool AtCharacterReference() const {
    XML_Index at = XML_GetCurrentByteIndex(parser);
    if (at < 0 || size_t(at) + 4 > inputSize) return false;
    const unsigned char* p = input + at;
    return (p[0] == '&' && (p[1] == '#' || (p[1] == 0 && p[2] == '#' && p[3] == 0))) ||
           (p[0] == 0 && p[1] == '&' && p[2] == 0 && p[3] == '#');
  }

  // Names repeat from element to element: one String per distinct text is
  // made and then shared (strings are copy-on-write), so most names cost a
  // lookup instead of a heap block. The table is small and a collision
  // simply replaces the slot. Each slot also remembers the number of its
  // text among the attributes' shared names once asked (SharedNumber),
  // forgotten when the slot is replaced.
  static constexpr size_t kInternSlots = 512;
  static constexpr uint32_t kNotAsked = AttributeSet_XML::kUnshared - 1;
  std::vector<String> interned = std::vector<String>(kInternSlots);
  std::vector<uint32_t> internedNumbers = std::vector<uint32_t>(kInternSlots, kNotAsked);
  size_t lastInterned = kInternSlots;  // the slot Intern answered last

  const String& Intern(const XML_Char* text, int length) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < length; ++i) h = (h ^ uint32_t(text[i])) * 16777619u;
    lastInterned = h & (kInternSlots - 1);
    String& slot = interned[lastInterned];
    if (slot.Length() != length || std::memcmp(slot.GetWChars(), text, size_t(length) * sizeof(char16_t)) != 0) {
      slot.Assign(U(text), length);
      internedNumbers[lastInterned] = kNotAsked;
    }
    return slot;
  }

  // The shared number of an attribute's name (see AttributeSet_XML). A name
  // Intern has just answered asks the shared table once per parse; any
  // other name asks it each time.
  uint32_t SharedNumber(const String& name) {
    if (lastInterned < kInternSlots && &interned[lastInterned] == &name) {
      uint32_t& number = internedNumbers[lastInterned];
      if (number == kNotAsked) number = AttributeSet_XML::ShareName(name);
      return number;
    }
    return AttributeSet_XML::ShareName(name);
  }

  // Splits an expat name into its namespace index and local name.
  const String& ResolveName(const XML_Char* qname, int32_t& nsIndex) {
    const XML_Char* p = qname;
    while (*p && *p != '\t') ++p;
    if (!*p) {
      nsIndex = -1;
      return Intern(qname, int(p - qname));
    }
    nsIndex = doc->GetNamespaceIndex(Intern(qname, int(p - qname)));
    const XML_Char* start = p + 1;
    const XML_Char* end = start;
    while (*end && *end != '\t') ++end;
    return Intern(start, int(end - start));
  }

  // Attribute names by the address expat hands them over at, each with the
  // shared name it resolved to when that was its whole text in no
  // namespace (such a text always resolves so). Expat hands most names over
  // from one table of its own, so most names are found by their address;
  // the text is still compared, since an address may be reused for another.
  struct KnownName {
    const XML_Char* text = nullptr;
    const String* name = nullptr;
    uint64_t firstBit = 0;  // FirstUnitBit of the name
    uint32_t shared = AttributeSet_XML::kUnshared;
    AttributeSet_XML::SharedKind kind = AttributeSet_XML::kOtherName;
    bool isShort = false;  // the name is kept in `units` too
    ShortText units;
  };
  static constexpr size_t kKnownSlots = 256;
  KnownName known[kKnownSlots];

  // Whether text is exactly the units of name. The text may be shorter
  // than the name: its terminator differs from every unit of a name, so
  // the comparison stops there at the latest.
  static bool IsWholeText(const XML_Char* text, const String& name) {
    const char16_t* have = name.GetWChars();
    size_t n = size_t(name.Length());
    for (size_t i = 0; i < n; ++i)
      if (char16_t(text[i]) != have[i]) return false;
    return text[n] == 0;
  }
  // A bit per first unit of a name (ASCII folded to lower case, six bits of
  // it; every other unit shares kOtherFirst, which also asks for the full
  // comparison): a name whose bit is not among an element's earlier names'
  // cannot equal one of them without regard to case.
  static constexpr uint64_t kOtherFirst = uint64_t(1) << 63;
  static uint64_t FirstUnitBit(const String& name) {
    char16_t first = name.GetWChars()[0];
    return first < 0x80 ? uint64_t(1) << ((first >= u'A' && first <= u'Z' ? first + 32 : first) & 63) : kOtherFirst;
  }

  // An attribute's name: its shared number (kUnshared when it has none),
  // namespace index, text, FirstUnitBit and, when shared, its kind.
  const String& AttributeName(const XML_Char* text, uint32_t& shared, int32_t& ns, uint64_t& firstBit,
                              AttributeSet_XML::SharedKind& kind) {
    KnownName& slot = known[(reinterpret_cast<uintptr_t>(text) >> 3) & (kKnownSlots - 1)];
    if (slot.text == text && (slot.isShort ? IsShortText(U(text), slot.units) : IsWholeText(text, *slot.name))) {
      shared = slot.shared;
      ns = -1;
      firstBit = slot.firstBit;
      kind = slot.kind;
      return *slot.name;
    }
    const String& name = ResolveName(text, ns);
    shared = ns == -1 ? SharedNumber(name) : AttributeSet_XML::kUnshared;
    kind = AttributeSet_XML::kOtherName;
    if (shared == AttributeSet_XML::kUnshared) {
      firstBit = FirstUnitBit(name);
      return name;
    }
    const String& kept = AttributeSet_XML::SharedName(shared);
    firstBit = FirstUnitBit(kept);
    kind = AttributeSet_XML::SharedNameKind(shared);
    if (IsWholeText(text, kept)) {
      slot.text = text;
      slot.name = &kept;
      slot.firstBit = firstBit;
      slot.shared = shared;
      slot.kind = kind;
      slot.isShort = slot.units.Keep(kept.GetWChars(), size_t(kept.Length()));
    }
    return kept;
  }

  // Element names by the address expat hands them over at, as attribute
  // names above: a name in no namespace found there and equal to the text
  // is the one the slot keeps (a copy of the interned one, which may have
  // taken another text since).
  struct KnownElement {
    const XML_Char* text = nullptr;
    String name;           // a copy: the interned slot may take another text
    bool isShort = false;  // the name is kept in `units` too
    ShortText units;
  };
  static constexpr size_t kKnownElementSlots = 64;
  KnownElement knownElements[kKnownElementSlots];

  const String& ElementName(const XML_Char* text, int32_t& ns) {
    KnownElement& slot = knownElements[(reinterpret_cast<uintptr_t>(text) >> 3) & (kKnownElementSlots - 1)];
    if (slot.text == text && (slot.isShort ? IsShortText(U(text), slot.units) : IsWholeText(text, slot.name))) {
      ns = -1;
      return slot.name;
    }
    const String& name = ResolveName(text, ns);
    if (ns != -1) return name;
    slot.text = text;
    slot.name = name;
    slot.isShort = slot.units.Keep(name.GetWChars(), size_t(name.Length()));
    return slot.name;
  }

  // The element's attributes, gathered before its attribute set is made
  // in one go. Names that differ only in case are one attribute, as for
  // FindOrAdd: it keeps the first one's name and place and the last one's
  // value and namespace. The values stay expat's until the set is made;
  // while each attribute is read once its value is also narrowed to bytes
  // (ScanValue).
  std::vector<AttributeSet_XML::ParsedAttribute> attrs;
  NarrowValues narrow;

  // From kIndexFrom attributes on, an element's earlier names are found
  // through an open-addressed table by the hash of their folded units, so
  // an element with very many attributes costs no more per attribute than
  // one with a few.
  static constexpr size_t kIndexFrom = 16;
  std::vector<uint32_t> nameIndex;  // position in attrs + 1; 0 is empty
  size_t indexed = 0;               // attrs [0, indexed) are in nameIndex

  static uint32_t FoldedHash(const String& name) {
    uint32_t h = 2166136261u;
    const char16_t* units = name.GetWChars();
    for (int i = 0; i < name.Length(); ++i) h = (h ^ uint32_t(CharFold(units[i]))) * 16777619u;
    return h;
  }

  // The position of an earlier attribute of the name (without regard to
  // case) among the first count, count when there is none.
  size_t FindIndexed(const String& name, size_t count) {
    if (nameIndex.size() < 2 * (count + 1)) {
      size_t size = 64;
      while (size < 4 * (count + 1)) size *= 2;
      nameIndex.assign(size, 0);
      indexed = 0;
    }
    const size_t mask = nameIndex.size() - 1;
    for (; indexed < count; ++indexed) {
      size_t h = FoldedHash(attrs[indexed].Name()) & mask;
      while (nameIndex[h]) h = (h + 1) & mask;
      nameIndex[h] = uint32_t(indexed + 1);
    }
    for (size_t h = FoldedHash(name) & mask; nameIndex[h]; h = (h + 1) & mask) {
      const String& have = attrs[nameIndex[h] - 1].Name();
      if (have.GetWChars() == name.GetWChars() || have.EqualsNoCase(name)) return nameIndex[h] - 1;
    }
    return count;
  }

  void AddAttributes(Node& node, const XML_Char** atts) {
    constexpr uint64_t kOther = kOtherFirst;
    uint64_t seen = 0;  // the FirstUnitBit of every name so far
    size_t count = 0;
    narrow.Clear();
    // Known while every name is shared, in no namespace and not repeated.
    AttributeSet_XML::ParsedLayout layout;
    bool layoutKnown = true;
    if (indexed) {
      std::fill(nameIndex.begin(), nameIndex.end(), 0u);
      indexed = 0;
    }
    for (const XML_Char** a = atts; a[0]; a += 2) {
      int32_t ns = -1;
      uint32_t shared = AttributeSet_XML::kUnshared;
      uint64_t bit = 0;
      AttributeSet_XML::SharedKind kind;
      const String& name = AttributeName(a[0], shared, ns, bit, kind);
      size_t at = count;
      if (count >= kIndexFrom) {
        at = FindIndexed(name, count);
      } else if ((seen & (bit | kOther)) || (bit == kOther && seen)) {
        for (size_t i = 0; i < count; ++i) {
          const String& have = attrs[i].Name();
          if (have.GetWChars() == name.GetWChars() || have.EqualsNoCase(name)) {
            at = i;
            break;
          }
        }
      }
      seen |= bit;
      if (at == count) {
        if (count == attrs.size()) attrs.emplace_back();
        AttributeSet_XML::ParsedAttribute& made = attrs[count++];
        made.shared = shared;
        if (shared == AttributeSet_XML::kUnshared) {  // so is every name in a namespace
          made.name = name;
          layoutKnown = false;
        }
        if (kind != AttributeSet_XML::kOtherName) {
          if (kind == AttributeSet_XML::kGuidName) layout.guidAt = uint16_t(at);
          else layout.nameAt = uint16_t(at);
        }
      } else {
        narrow.fits = false;  // the bytes would hold the earlier value too
        layoutKnown = false;
      }
      AttributeSet_XML::ParsedAttribute& slot = attrs[at];
      slot.ns = ns;
      slot.value = U(a[1]);
      slot.length = ScanValue(slot.value, narrow);
    }
    // Every value was scanned once (none repeated while the layout is known).
    layout.units = narrow.used;
    // Attributes made here have no owner: parsing reports no changes.
    node.SetParsedAttributes(attrs.data(), count, narrow.wide, narrow.fits ? narrow.bytes : nullptr,
                             layoutKnown ? &layout : nullptr);
  }

  // Node::AppendNew for a tree only this parse reaches (`unshared`), with
  // the reference counts changed by plain stores: the child comes with the
  // caller's reference, which the last-child link takes, and gets a second
  // one for the link from the child before it (or the first-child link);
  // the last child before it gives up the last-child link's reference and
  // stays held by its own link.
  static void AppendUnshared(Node& parent, Node* child) {
    child->m_parent = &parent;
    child->m_document = parent.m_document;
    child->AddUnsharedRefs(1);
    if (Node* last = parent.m_lastChild.Detach()) {
      last->AddUnsharedRefs(-1);
      child->m_prevSibling = last;
      last->m_nextSibling = Ref<Node>::Adopt(child);
    } else {
      parent.m_firstChild = Ref<Node>::Adopt(child);
    }
    parent.m_lastChild = Ref<Node>::Adopt(child);
  }

  static void OnStart(void* ud, const XML_Char* name, const XML_Char** atts) {
    auto* b = static_cast<XmlBuilder*>(ud);
    if (b->open.size() >= size_t(MaxDocumentDepth)) {
      b->tooDeep = true;
      XML_StopParser(b->parser, XML_FALSE);
      return;
    }
    int32_t ns = -1;
    Ref<Node> made = Node::Create(b->ElementName(name, ns));
    Node* node = made.Get();
    node->m_namespace = ns;
    if (b->positions) {
      b->positions->AdvanceTo(size_t(XML_GetCurrentByteIndex(b->parser)));
      node->SetPosition(int32_t(b->positions->Line()), int32_t(b->positions->Column()));
    } else {
      node->SetPosition(int32_t(XML_GetCurrentLineNumber(b->parser)), int32_t(XML_GetCurrentColumnNumber(b->parser)));
    }
    if (atts[0]) b->AddAttributes(*node, atts);
    if (b->doc->m_root.Exists() && !b->open.empty()) {
      Node* parent = b->open.back();
      if (b->record) (void)parent->InsertChild(node, nullptr, true);
      else if (b->unshared) AppendUnshared(*parent, made.Detach());
      else parent->AppendNew(std::move(made));
      parent->m_modified = false;
    } else if (!b->doc->m_root.Exists()) {
      b->doc->SetRoot(node);
    }
    node->m_modified = false;
    if (!b->markup.empty()) b->KeptFor(node, false) = std::move(b->markup), b->markup.clear();
    b->open.push_back(node);
    if (b->pendingSpace.size() < b->open.size()) {
      b->pendingSpace.emplace_back();
      b->endsKept.push_back(false);
    }
    b->pendingSpace[b->open.size() - 1].Clear();
    b->endsKept[b->open.size() - 1] = false;
    b->doc->ElementParsed(*node, b->open.size() - 1);
  }

  static void OnEnd(void* ud, const XML_Char*) {
    auto* b = static_cast<XmlBuilder*>(ud);
    if (b->open.empty()) return;
    Node* node = b->open.back();
    // A message template (an "Error" element, as an application adds to the
    // error list) keeps its text as written, trailing blanks and line breaks
    // included, as the built-in list does; white space alone is no text.
    if (node->GetName().Length() == 5 && node->GetName() == u"Error" && !node->GetText().IsEmpty())
      b->pendingSpace[b->open.size() - 1].Drain(
          [node](const char16_t* units, size_t count) { node->AppendText(units, count); });
    else if (!node->GetText().IsEmpty() && !b->endsKept[b->open.size() - 1])
      node->TrimTrailingSpace();
    if (!b->markup.empty()) b->KeptFor(node, true) = std::move(b->markup), b->markup.clear();
    b->open.pop_back();
  }

  static void OnComment(void* ud, const XML_Char* data) {
    String text(u"<!--");
    text.Append(U(data), Len(data));
    text += u"-->";
    static_cast<XmlBuilder*>(ud)->KeepMarkup(std::move(text));
  }

  static void OnProcessingInstruction(void* ud, const XML_Char* target, const XML_Char* data) {
    String text(u"<?");
    text.Append(U(target), Len(target));
    if (data && *data) {
      text += u" ";
      text.Append(U(data), Len(data));
    }
    text += u"?>";
    static_cast<XmlBuilder*>(ud)->KeepMarkup(std::move(text));
  }

  static void OnText(void* ud, const XML_Char* s, int len) {
    auto* b = static_cast<XmlBuilder*>(ud);
    if (b->open.empty()) return;
    const char16_t* text = U(s);
    int end = TrimmedLength(text, len);
    HeldSpace& pending = b->pendingSpace[b->open.size() - 1];
    Node* node = b->open.back();
    // White space written to be kept joins the text at once, and with it
    // the white space held before it.
    if (end < len && (b->inCdata || (len == 1 && b->AtCharacterReference()))) {
      pending.Drain([node](const char16_t* units, size_t count) { node->AppendText(units, count); });
      node->AppendText(text, size_t(len));
      b->endsKept[b->open.size() - 1] = true;
      return;
    }
    if (end > 0) {
      pending.Drain([node](const char16_t* units, size_t count) { node->AppendText(units, count); });
      node->AppendText(text, size_t(end));
      b->endsKept[b->open.size() - 1] = false;
    }
    pending.Append(text + end, size_t(len - end), node->LastChild());
  }

  static void OnCdataStart(void* ud) {
    auto* b = static_cast<XmlBuilder*>(ud);
    b->inCdata = true;
    if (!b->open.empty()) b->open.back()->m_textIsCDATA = true;
  }

  static void OnCdataEnd(void* ud) { static_cast<XmlBuilder*>(ud)->inCdata = false; }

  // --- The parse as a whole ---------------------------------------------------
  // Clears the document and sets the handlers for the text in [bytes,
  // bytes + count), read in the given encoding (null: as the text says).
  void Start(const void* bytes, size_t count, const char16_t* encoding);
  // Records the outcome: the markup kept after the root, or the error with
  // its place.
  bool Finish(XML_Status status);
  // Parses the rest of an open file of `size` bytes in expat's own buffer;
  // false, with the document untouched, when the file is to be read whole
  // first (see the definition).
  static bool ParseFile(Document& d, plat::RegularFileReader& file, size_t size, bool& parsed);
  // Counts positions over the text of the parse (see `positions`).
  PositionCounter counter{nullptr, 0};

  static void OnNamespaceStart(void* ud, const XML_Char* prefix, const XML_Char* uri) {
    auto* b = static_cast<XmlBuilder*>(ud);
    String p = prefix ? String(U(prefix), Len(prefix)) : String();
    String u = uri ? String(U(uri), Len(uri)) : String();
    b->doc->DeclareNamespace(p, u);
  }

  static void OnNamespaceEnd(void*, const XML_Char*) {}

  // The declaration comes before any element: an encoding other than UTF-8
  // (or its subset US-ASCII) leaves the positions to expat.
  static void OnXmlDecl(void* ud, const XML_Char*, const XML_Char* encoding, int) {
    auto* b = static_cast<XmlBuilder*>(ud);
    if (encoding && !SameAscii(encoding, "UTF-8") && !SameAscii(encoding, "US-ASCII")) b->positions = nullptr;
  }
};

void Node::AppendText(const char16_t* text, size_t length) { m_text.Append(text, int(length)); }


void Node::TrimTrailingSpace() {
  int n = m_text.Length();
  int end = TrimmedLength(m_text.GetWChars(), n);
  if (end != n) m_text.Truncate(end);
}

namespace {

// The largest piece expat is given at once (see Document::ParseWith).
constexpr size_t kParsePiece = (size_t(64) << 20) - (size_t(64) << 10);

const XML_Memory_Handling_Suite kExpatMemory = {ExpatMalloc, ExpatRealloc, ExpatFree};

XML_Parser NewExpatParser(const char16_t* encoding) {
  return XML_ParserCreate_MM(reinterpret_cast<const XML_Char*>(encoding), &kExpatMemory,
                             reinterpret_cast<const XML_Char*>(u"\t"));
}

}  // namespace

// Frees the parser when the parse ends, however it ends.
struct ExpatParserHolder {
  XML_Parser parser;
  ~ExpatParserHolder() {
    if (parser) XML_ParserFree(parser);
  }
};

void XmlBuilder::Start(const void* bytes, size_t count, const char16_t* encoding) {
  // The old tree may live on in a script: it forgets this document.
  doc->SetRoot(nullptr);
  doc->m_kept.clear();
  doc->m_keptAfterRoot.clear();
  Status::ClearError();
  input = static_cast<const unsigned char*>(bytes);
  inputSize = count;
  record = doc->Events().HasEntries();
  unshared = doc->m_storeList != nullptr;
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  XML_SetCdataSectionHandler(parser, OnCdataStart, OnCdataEnd);
  XML_SetCommentHandler(parser, OnComment);
  XML_SetProcessingInstructionHandler(parser, OnProcessingInstruction);
  XML_SetReturnNSTriplet(parser, 1);
  XML_SetNamespaceDeclHandler(parser, OnNamespaceStart, OnNamespaceEnd);
  XML_SetUserData(parser, this);
  // Without a given encoding, expat reads UTF-8 unless a byte order mark or
  // a zero byte among the first two says UTF-16, or the declaration names
  // another encoding (OnXmlDecl).
  const auto* first = static_cast<const unsigned char*>(bytes);
  counter = PositionCounter(first, count);
  if (!encoding && count >= 2 && first[0] != 0 && first[1] != 0 && !(first[0] == 0xFE && first[1] == 0xFF) &&
      !(first[0] == 0xFF && first[1] == 0xFE)) {
    positions = &counter;
    XML_SetXmlDeclHandler(parser, OnXmlDecl);
  }
  doc->m_lastError.Empty();
}

bool XmlBuilder::Finish(XML_Status status) {
  bool ok = status == XML_STATUS_OK;
  if (ok) doc->m_keptAfterRoot = std::move(markup);
  if (!ok) {
    String err;
    if (tooDeep) {
      err.Format(u"elements nested deeper than %d levels", int(MaxDocumentDepth));
    } else {
      const char* text = XML_ErrorString(XML_GetErrorCode(parser));
      err = String(text ? text : "unknown error");
    }
    int32_t line = int32_t(XML_GetCurrentLineNumber(parser));
    int32_t col = int32_t(XML_GetCurrentColumnNumber(parser));
    int32_t byte = int32_t(XML_GetCurrentByteIndex(parser));
    DT_SET_ERROR(DT_ERR_XML_SYNTAX, {u"line", line}, {u"col", col}, {u"byte", byte}, {u"err", err});
    if (doc->m_quietParse) {
      doc->m_lastError = Status::GetErrorText();
      Status::ClearError();
    }
  }
  return ok;
}

// Reads the rest of an open file of `size` bytes (its size when opened)
// straight into expat's own buffer and parses it there: the file's bytes
// are not held twice. Answers false, with the document untouched, when the
// file could not be read or did not hold exactly `size` bytes by then (the
// caller then reads it as any other file); else true, with the parse's
// outcome in `parsed`.
bool XmlBuilder::ParseFile(Document& d, plat::RegularFileReader& file, size_t size, bool& parsed) {
  ExpatParserHolder holder{NewExpatParser(nullptr)};
  if (!holder.parser) return false;
  // One byte more is asked for, to see a file that grew since it was opened.
  auto* buffer = static_cast<char*>(XML_GetBuffer(holder.parser, int(size + 1)));
  if (!buffer) return false;
  size_t got = 0;
  for (;;) {
    int err = 0;
    ptrdiff_t n = file.Read(buffer + got, size + 1 - got, &err);
    if (n < 0) return false;
    if (n == 0) break;
    got += size_t(n);
    if (got > size) return false;
  }
  if (got != size) return false;
  XmlBuilder builder;
  builder.doc = &d;
  builder.parser = holder.parser;
  builder.Start(buffer, size, nullptr);
  parsed = builder.Finish(XML_ParseBuffer(holder.parser, int(size), XML_TRUE));
  return true;
}

bool Document::ParseWith(const void* bytes, size_t count, const char16_t* encoding) {
  ExpatParserHolder holder{NewExpatParser(encoding)};
  XML_Parser parser = holder.parser;
  if (!parser) {
    SetRoot(nullptr);
    m_kept.clear();
    m_keptAfterRoot.clear();
    Status::ClearError();
    DT_SET_ERROR(DT_ERR_XML_OUT_OF_MEM);
    return false;
  }
  XmlBuilder builder;
  builder.doc = this;
  builder.parser = parser;
  builder.Start(bytes, count, encoding);

  // The text goes to expat in one final piece: expat copies it into a buffer
  // of its own (a region filled at once, see ExpatMalloc), and only a final
  // piece spares it a second walk over every byte, which it makes after each
  // piece that is not final to keep its line and column up to date. A text
  // beyond kParsePiece goes in pieces of that size, so that expat's buffer (a
  // power of two that holds a piece and the last kilobyte before it) stays
  // at 64 MiB. Positions and texts do not depend on where the pieces end.
  const char* p = static_cast<const char*>(bytes);
  size_t left = count;
  XML_Status status = XML_STATUS_OK;
  do {
    int piece = int(left > kParsePiece ? kParsePiece : left);
    left -= size_t(piece);
    status = XML_Parse(parser, p, piece, left == 0 ? XML_TRUE : XML_FALSE);
    p += piece;
  } while (status == XML_STATUS_OK && left > 0);
  return builder.Finish(status);
}

bool Document::ParseBytes(const void* bytes, size_t count) { return ParseWith(bytes, count, nullptr); }

bool Document::ParseChars(const char16_t* chars, size_t count) {
  // The UTF-16 units go to expat as they are: the characters keep their full
  // value (no reduction to one byte).
  return ParseWith(chars, count * sizeof(char16_t), u"UTF-16LE");
}

bool Document::ParseString(const String& text) { return ParseChars(text.GetWChars(), size_t(text.Length())); }

bool Document::ParseBuffer(const Buffer& buffer) {
  const uint8_t* data = buffer.GetData();
  size_t used = size_t(buffer.GetUsedSize());
  if ((buffer.GetInputMode() & StreamTextModeMask) == StreamTextUtf16)
    return ParseChars(reinterpret_cast<const char16_t*>(data), used / 2);
  return ParseBytes(data, used);
}

namespace {

void RecordFileError(const char16_t* id, int err, const String& path) {
  String text(strerror(err));
  Status::SetErrorAt(id, FormatErrorMessage(id, {{u"err", text}, {u"file", path}}), 1, err, __FILE__, __LINE__);
}

}  // namespace

bool Document::Load(const String& path) {
  Status::ClearError();
  std::string native;
  if (!ToNativePath(path, &native))
    return false;
  plat::RegularFileReader file;
  int err = file.Open(native.c_str(), MaxDocumentBytes);
  // A file that fits one piece of the parse is read into the parser's own
  // buffer; any other, and one that changed while it was read, is read whole
  // first.
  size_t size = size_t(file.SizeHint());
  bool parsed = false;
  if (err == 0 && size >= 2 && size <= kParsePiece && XmlBuilder::ParseFile(*this, file, size, parsed)) {
    if (!parsed) return false;
    m_path = path;
    return true;
  }
  std::vector<char> bytes;
  if (err == 0) err = file.Restart();
  if (err == 0) err = file.ReadRest(bytes);
  if (err == plat::kNotRegularFile) {
    DT_SET_ERROR(DT_ERR_FILE_OPEN, {u"err", u"not a regular file"}, {u"file", path});
    return false;
  }
  if (err == EFBIG) {
    String text;
    text.Format(u"larger than the document limit of %d MiB", int(MaxDocumentBytes >> 20));
    DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", text}, {u"file", path});
    return false;
  }
  if (err != 0) {
    RecordFileError(u"DT_ERR_FILE_OPEN", err, path);
    return false;
  }
  if (!ParseBytes(bytes.data(), bytes.size())) return false;
  m_path = path;
  return true;
}

// Reads the whole stream into memory, then parses it in one call. A read
// failure leaves the document as it was.
bool Document::LoadFromStream(InputStream& in, const String& path) {
  Status::ClearError();
  std::vector<char> bytes;
  size_t used = 0;
  for (;;) {
    if (used > MaxDocumentBytes) {
      String text;
      text.Format(u"larger than the document limit of %d MiB", int(MaxDocumentBytes >> 20));
      DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", text}, {u"file", path});
      return false;
    }
    if (bytes.size() - used < 65536) bytes.resize(bytes.size() < 65536 ? 131072 : bytes.size() * 2);
    size_t room = bytes.size() - used;
    int got = in.Read(bytes.data() + used, int(room < (size_t(1) << 30) ? room : (size_t(1) << 30)));
    if (got < 0) {
      if (Status::IsOK()) DT_SET_ERROR(DT_ERR_FILE_READ, {u"err", u""}, {u"file", path});
      return false;
    }
    if (got == 0) break;
    used += size_t(got);
  }
  if (!ParseBytes(bytes.data(), used)) return false;
  m_path = path;
  return true;
}
