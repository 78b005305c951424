// Line and column of parsed elements: the position of each start tag, lines
// from 1 and columns from 0 in characters, whatever the line ends and the
// width of the characters before it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "Positions.h"

namespace {

std::vector<std::string> ParsedBytes(const std::string& bytes) {
  Ref<Document> doc = Document::Create();
  EXPECT_TRUE(doc->ParseBytes(bytes.data(), bytes.size()));
  return Positions(*doc);
}

struct Case {
  const char* what;
  const char* utf8;
  std::vector<std::string> expected;
};

TEST(XmlPositions, StartTagsAreFoundByLineAndCharacterColumn) {
  const std::vector<Case> cases = {
      {"one line", "<a><b/><c x=\"1\"/></a>", {"1:0", "1:3", "1:7"}},
      {"LF", "<a>\n  <b/>\n    <c/>\n</a>", {"1:0", "2:2", "3:4"}},
      {"CR LF", "<a>\r\n  <b/>\r\n    <c/>\r\n</a>", {"1:0", "2:2", "3:4"}},
      {"CR alone", "<a>\r  <b/>\r\r<c/></a>", {"1:0", "2:2", "4:0"}},
      {"CR CR LF", "<a>\r\r\n <b/></a>", {"1:0", "3:1"}},
      {"declaration and comment lines", "<?xml version=\"1.0\"?>\r\n<!-- x\r\ny -->\r\n<a> <b/></a>", {"4:0", "4:4"}},
      {"two-byte characters", "<a>\xC3\xA9\xC3\xA9<b/>\xC3\xA9 <c/></a>", {"1:0", "1:5", "1:11"}},
      {"three- and four-byte characters", "<a>\xE2\x82\xAC\xF0\x9D\x84\x9E<b/></a>", {"1:0", "1:5"}},
      {"line breaks inside attribute values and text", "<a v=\"1\n2\">x\r\ny<b w=\"\r\n\"/>\n<c/></a>",
       {"1:0", "3:1", "5:0"}},
      {"CDATA", "<a><![CDATA[\n\xC3\xA9\n]]><b/></a>", {"1:0", "3:3"}},
      {"byte order mark", "\xEF\xBB\xBF<a>\n<b/></a>", {"1:1", "2:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParsedBytes(c.utf8), c.expected);
  }
}

// A declared single-byte encoding counts every byte as one character.
TEST(XmlPositions, DeclaredLatin1CountsBytes) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xA9\xA9<b/>\n \xA9<c/></a>";
  EXPECT_EQ(ParsedBytes(doc), (std::vector<std::string>{"2:0", "2:5", "3:2"}));
}

// The same text given as UTF-16 characters gives the same positions.
TEST(XmlPositions, CharactersAndBytesAgree) {
  const char* docs[] = {
      "<a>\r\n  <b/>\r\n\t<c>\xC3\xA9\xE2\x82\xAC<d/></c>\r<e/>\n</a>",
      "<a><b>\xF0\x9D\x84\x9E<c/></b>\r\n\r\n<d x=\"\n\"/></a>",
  };
  for (const char* d : docs) {
    SCOPED_TRACE(d);
    Ref<Document> doc = Document::Create();
    ASSERT_TRUE(doc->ParseString(String::FromUtf8(d)));
    EXPECT_EQ(Positions(*doc), ParsedBytes(d));
  }
}

}  // namespace

namespace {

// Line ends of every kind at every place around the blocks of sixteen bytes
// that the byte count reads at once: the positions agree with those expat
// counts for the same text given as characters.
TEST(XmlPositions, LineEndsAtEveryPlaceOfAReadAgreeWithCharacters) {
  const char* ends[] = {"\n", "\r", "\r\n", "\r\r\n", "\n\r"};
  for (const char* end : ends) {
    for (int shift = 0; shift < 40; ++shift) {
      std::string d = "<a>" + std::string(size_t(shift), 'x') + end + "  <b/>" + std::string(size_t(shift % 7), ' ') +
                      end + "\xC3\xA9<c/>" + end + std::string(size_t(20 + shift % 3), ' ') + end + end +
                      std::string(size_t(shift), '\t') + "<d/>" + end + "</a>";
      SCOPED_TRACE(std::to_string(shift) + " " + std::to_string(std::string(end).size()));
      Ref<Document> doc = Document::Create();
      ASSERT_TRUE(doc->ParseString(String::FromUtf8(d.c_str())));
      ASSERT_EQ(Positions(*doc), ParsedBytes(d));
    }
  }
}

}  // namespace
