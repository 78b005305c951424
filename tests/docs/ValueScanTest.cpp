// The builder reads each attribute value once for its length and its bytes.
// The reads never pass into the page after a value's terminator, whatever
// the value's length and place: each value here ends at the end of a page
// followed by one the process may not read, so a read across would fault.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "repository/DT_ValueScan.h"

namespace {

// Readable pages followed by one that is not.
class GuardedPage {
public:
  static constexpr size_t kReadable = 4;
  GuardedPage() {
    m_page = size_t(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, (kReadable + 1) * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    m_base = static_cast<char*>(p);
    EXPECT_EQ(mprotect(m_base + kReadable * m_page, m_page, PROT_NONE), 0);
  }
  ~GuardedPage() { munmap(m_base, (kReadable + 1) * m_page); }
  // The units with their terminator, placed so that the terminator is the
  // last readable unit, less `gap` units.
  const char16_t* Place(const std::u16string& units, size_t gap) {
    std::memset(m_base, 0x41, kReadable * m_page);
    char16_t* end = reinterpret_cast<char16_t*>(m_base + kReadable * m_page) - gap;
    char16_t* start = end - units.size() - 1;
    std::memcpy(start, units.data(), units.size() * sizeof(char16_t));
    start[units.size()] = 0;
    return start;
  }

private:
  size_t m_page = 0;
  char* m_base = nullptr;
};

std::u16string Units(size_t length, char16_t first) {
  std::u16string s;
  for (size_t i = 0; i < length; ++i) s += char16_t(first + i % 26);
  return s;
}

}  // namespace

TEST(ValueScan, ValuesEndingAtAPageEndReadTheirLengthAndBytesWithoutPassingIt) {
  GuardedPage page;
  for (size_t length = 0; length <= 40; ++length) {
    for (size_t gap = 0; gap < 9; ++gap) {
      std::u16string units = Units(length, u'a');
      NarrowValues out;
      out.used = 3;  // after earlier values of the element
      ASSERT_EQ(ScanValue(page.Place(units, gap), out), length) << "length " << length << " gap " << gap;
      EXPECT_EQ(out.used, 3 + length);
      EXPECT_TRUE(out.fits);
      EXPECT_FALSE(out.wide);
      for (size_t i = 0; i < length; ++i) ASSERT_EQ(out.bytes[3 + i], uint8_t(units[i])) << "length " << length;
    }
  }
}

// Each row: a value and whether some unit lies beyond Latin-1.
TEST(ValueScan, AUnitBeyondLatin1AnywhereMarksTheValuesWide) {
  struct Row {
    std::u16string value;
    bool wide;
  } rows[] = {
      {u"", false},
      {u"\u00ff\u00e9plain", false},
      {u"\u0100", true},
      {u"abcdefg\u20ac", true},            // the eighth unit, the last of a first read
      {u"abcdefgh\u4e2d", true},           // the first unit of a second read
      {u"\u4e2dabcdefghijklmnop", true},   // the first unit
      {u"abcdefghijklmno\U0001F600", true}, // a surrogate pair
  };
  GuardedPage page;
  for (const Row& row : rows) {
    for (size_t gap = 0; gap < 9; ++gap) {
      NarrowValues out;
      EXPECT_EQ(ScanValue(page.Place(row.value, gap), out), row.value.size());
      EXPECT_EQ(out.wide, row.wide) << "gap " << gap;
    }
  }
  // A wide value leaves the next one of the element wide too.
  NarrowValues out;
  (void)ScanValue(page.Place(u"\u0101", 0), out);
  (void)ScanValue(page.Place(u"abc", 0), out);
  EXPECT_TRUE(out.wide);
}

TEST(ValueScan, ValuesBeyondTheByteBufferAreMeasuredButNoLongerFit) {
  GuardedPage page;
  NarrowValues out;
  std::u16string big = Units(NarrowValues::kBytes - 10, u'A');
  EXPECT_EQ(ScanValue(page.Place(big, 0), out), big.size());
  EXPECT_TRUE(out.fits);
  std::u16string more = Units(200, u'a');
  EXPECT_EQ(ScanValue(page.Place(more, 5), out), more.size());
  EXPECT_FALSE(out.fits);
  EXPECT_EQ(out.used, big.size() + more.size());
}

// Each row: a known name and a text, and whether the text is exactly it.
TEST(ValueScan, AShortTextMatchesOnlyItsOwnUnitsWhereverItEnds) {
  struct Row {
    std::u16string known, text;
    bool same;
  } rows[] = {
      {u"Caption", u"Caption", true}, {u"Caption", u"Captio", false}, {u"Caption", u"Captions", false},
      {u"Caption", u"caption", false}, {u"Top", u"Top", true},         {u"Top", u"Tops", false},
      {u"Top", u"To", false},         {u"", u"", true},               {u"", u"x", false},
      {u"GUID", u"GUIE", false},      {u"N", u"N", true},             {u"\u00e9t\u00e9", u"\u00e9t\u00e9", true},
      // Eight units and more are compared in two blocks.
      {u"Caption1", u"Caption1", true}, {u"Caption1", u"Caption", false}, {u"Caption1", u"Caption12", false},
      {u"ui-PushButton", u"ui-PushButton", true}, {u"ui-PushButton", u"ui-PushButtoN", false},
      {u"ui-PushButton", u"ui-PushButtons", false}, {u"ui-PushButton", u"ui-Push", false},
      {u"app-ScriptModul", u"app-ScriptModul", true}, {u"app-ScriptModul", u"app-ScriptModule", false},
      {u"app-ScriptModul", u"bpp-ScriptModul", false},
  };
  GuardedPage page;
  for (const Row& row : rows) {
    ShortText known;
    ASSERT_TRUE(known.Keep(row.known.data(), row.known.size()));
    for (size_t gap = 0; gap < 17; ++gap)
      EXPECT_EQ(IsShortText(page.Place(row.text, gap), known), row.same)
          << std::string(row.known.begin(), row.known.end()) << " gap " << gap;
  }
  ShortText tooLong;
  EXPECT_FALSE(tooLong.Keep(u"app-ScriptModule", 16));
}
