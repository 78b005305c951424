// Record field macros: "{name}" and "{name=format}" placeholders filled from
// the fields of an iterator's current record (captions, row texts, the SQL
// of child queries). Built-in macro names win over field names; a name no
// field has, or an iterator on no record, gives "0".
#pragma once

#include "db/DT_DB_RecordsetIterator.h"
#include "types/DT_Macro.h"

class RecordMacroExpander : public MacroExpander {
public:
  explicit RecordMacroExpander(RecordsetIterator* iterator) : m_iterator(iterator) {}
  String Resolve(const String& name, const String& format) override;

private:
  Ref<RecordsetIterator> m_iterator;
};

// Fills an SQL template from the current record without pasting values into
// the statement: a placeholder standing alone, or alone between single
// quotes, becomes a "?" marker whose value is appended to params; inside a
// longer quoted literal the value goes in with its quotes doubled. Values are
// never expanded again.
String ExpandQueryTemplate(const String& text, RecordsetIterator* iterator, Var& params);
