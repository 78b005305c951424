// Option words: a set of options written as names joined with "|"
// ("CreateTable | createIndex"), as attributes and script arguments give them.
//
// A part is the text between two bars, trimmed of blanks; an empty part names
// nothing. Names match in any letter case. A table maps each name to the bits
// it stands for: a name may stand for several bits (a preset such as "All"),
// and two names may stand for the same bits (an alias that is read but, left
// out of the table written back, never written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DT_String.h"

struct OptionWord {
  const char16_t* name;
  uint32_t bits;
};

// A view of a constant table of option words; the table outlives the view.
class OptionWordTable {
public:
  template <size_t N>
  constexpr OptionWordTable(const OptionWord (&rows)[N]) : m_rows(rows), m_count(N) {}

  // The OR of the bits of the parts the table names; other parts add nothing.
  uint32_t Bits(const String& text) const;
  // The same, refusing a part the table does not name: false, with
  // DT_ERR_OPTION_WORD naming the first such part. bits still gets the bits
  // of the parts the table names.
  [[nodiscard]] bool Parse(const String& text, uint32_t& bits) const;
  // The names of the rows whose bits the word holds whole, in table order,
  // joined with "|".
  String Format(uint32_t bits) const;

private:
  const OptionWord* m_rows;
  size_t m_count;
};

// The parts of the text between the separators, each trimmed of blanks. Empty
// parts are kept, so "" gives one empty part and "a||b" three parts.
std::vector<String> SplitOptionWords(const String& text, char16_t separator = u'|');
// Whether a part of the "|"-separated text is the word, in any letter case.
bool HasOptionWord(const String& text, const char16_t* word);
// Adds the word to the end of a "|"-joined list.
void AppendOptionWord(String& list, const String& word);
