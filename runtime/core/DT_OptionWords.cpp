// Option words: one splitter, one lookup and one writer for every "|" list.
#include "core/DT_OptionWords.h"

#include "core/DT_Status.h"

std::vector<String> SplitOptionWords(const String& text, char16_t separator) {
  std::vector<String> parts;
  int start = 0;
  for (;;) {
    // Starting from the text's end lets the last part, which has no separator after it, run to the
    // end of the text.
    int end = text.Length();
    const bool more = text.FindChar(separator, start, &end);
    String part = text.Mid(start, end - start);
    parts.push_back(part.Trim());
    if (!more)
      return parts;
    start = end + 1;
  }
}

bool HasOptionWord(const String& text, const char16_t* word) {
  for (const String& part : SplitOptionWords(text))
    if (part.EqualsNoCase(word))
      return true;
  return false;
}

void AppendOptionWord(String& list, const String& word) {
  if (!list.IsEmpty())
    list += u"|";
  list += word;
}

uint32_t OptionWordTable::Bits(const String& text) const {
  uint32_t bits = 0;
  // The inner loop does not stop at a match, so rows that share a name all add their bits.
  for (const String& part : SplitOptionWords(text))
    for (size_t i = 0; i < m_count; ++i)
      if (part.EqualsNoCase(m_rows[i].name))
        bits |= m_rows[i].bits;
  return bits;
}

bool OptionWordTable::Parse(const String& text, uint32_t& bits) const {
  Status::ClearError();
  // Set before the words are checked, so the caller gets the known bits even when the call then
  // fails.
  bits = Bits(text);
  for (const String& part : SplitOptionWords(text)) {
    // Empty parts pass, so "" parses successfully to 0.
    if (part.IsEmpty())
      continue;
    bool known = false;
    for (size_t i = 0; i < m_count && !known; ++i)
      known = part.EqualsNoCase(m_rows[i].name);
    if (known)
      continue;
    String names;
    for (size_t i = 0; i < m_count; ++i)
      AppendOptionWord(names, m_rows[i].name);
    DT_FAIL(false, DT_ERR_OPTION_WORD, {u"word", part}, {u"words", names});
  }
  return true;
}

String OptionWordTable::Format(uint32_t bits) const {
  String out;
  // Without the first test a row with no bits would match every value. Rows A=1, B=2 and All=3
  // with bits 3 give "A|B|All"; with bits 2 only "B".
  for (size_t i = 0; i < m_count; ++i)
    if (m_rows[i].bits && (bits & m_rows[i].bits) == m_rows[i].bits)
      AppendOptionWord(out, m_rows[i].name);
  return out;
}
