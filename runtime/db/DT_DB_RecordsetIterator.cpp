// RecordsetIterator and Field: moves with their announcements, positions
// among the shown rows, field access and conversion, and the script members
// of db-RecordsetIterator and db-Field.
#include "db/DT_DB_RecordsetIterator.h"

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordMacro.h"
#include "repository/DT_NativeMember.h"
#include "values/DT_DateTime.h"
#include "values/DT_VarDisplay.h"
#include "values/DT_VarFit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

RecordsetIterator::RecordsetIterator(Recordset* recordset) : m_recordset(recordset) {
  m_fields.resize(size_t(m_recordset->GetFieldCount()));
  m_recordset->AddListener(&m_listener, String(), false);
  m_recordset->AttachIterator(this);
}

RecordsetIterator::~RecordsetIterator() {
  for (Ref<Field>& field : m_fields)
    if (field) field->Detach();
  m_fields.clear();
  m_listener.DetachAll();
  m_recordset->DetachIterator(this);
}

// --- Shown rows and positions -------------------------------------------------------------

bool RecordsetIterator::IsShown(int32_t row) {
  if (row < 1 || row >= m_recordset->GetStoreCount()) return false;
  uint32_t flags = m_recordset->GetFlags(row);
  if (flags & RecordFlagDeleted) return (m_options & RecordsetShowDeleted) != 0;
  if (flags & RecordFlagNew) return (m_options & RecordsetShowNew) != 0;
  return true;
}

int32_t RecordsetIterator::PositionToRow(int32_t position) {
  int32_t count = m_recordset->GetStoreCount();
  if (ShowsEverything()) return position;
  if (count <= 1) return -1;
  int32_t seen = 0;
  for (int32_t row = 1; row < count; ++row)
    if (IsShown(row) && ++seen == position) return row;
  return count;
}

int32_t RecordsetIterator::RowToPosition(int32_t row) {
  if (ShowsEverything()) return row;
  // One more than the shown rows before the row.
  const int32_t count = m_recordset->GetStoreCount();
  int32_t from = 1, position = 1;
  if (m_known.row >= 1 && m_known.shape == m_recordset->GetShape() && m_known.options == m_options &&
      m_known.row <= row) {
    from = m_known.row;
    position = m_known.position;
  }
  for (int32_t r = from; r < row && r < count; ++r)
    if (IsShown(r)) ++position;
  if (row >= 1 && row <= count) m_known = {m_recordset->GetShape(), m_options, row, position};
  return position;
}

int32_t RecordsetIterator::FindVisibleRow(int32_t row, int32_t direction, bool bounce) {
  if (direction == 0) return row;
  int32_t last = m_recordset->GetStoreCount() - 1;
  if (last <= 0) return -1;
  auto clamp = [&](int32_t at) {
    if (at < 1) return bounce ? 1 : -1;
    if (at > last) return bounce ? last : -1;
    return at;
  };
  int32_t at = clamp(row);
  if (at == -1) return -1;
  for (; at >= 1 && at <= last; at += direction)
    if (IsShown(at)) return at;
  direction = -direction;
  at = clamp(at);
  if (at == -1) return -1;
  for (; at >= 1 && at <= last; at += direction)
    if (IsShown(at)) return at;
  return -1;
}

// --- Moves ------------------------------------------------------------------------------------

void RecordsetIterator::RequestMove(const char* action, bool withBounce, bool bounce, int32_t row, bool withRow) {
  Var args;
  args[u"Action"].SetStringA(action);
  if (withBounce) args[u"Bounce"].SetBool(bounce);
  if (withRow) args[u"Row"].SetInt32(row);
  // The CurrencyChangeRequest handlers may release the iterator.
  KeepAlive<RecordsetIterator> keep(this);
  FireEvent(u"CurrencyChangeRequest", args, EVENT_OWN_HANDLER | EVENT_SYNC, true);
}

void RecordsetIterator::MoveFirst() { RequestMove("MoveFirst", false, false); }
void RecordsetIterator::MoveLast() { RequestMove("MoveLast", false, false); }
void RecordsetIterator::MoveNext(bool bounce) { RequestMove("MoveNext", true, bounce); }
void RecordsetIterator::MovePrevious(bool bounce) { RequestMove("MovePrev", true, bounce); }
void RecordsetIterator::MoveNew() { RequestMove("MoveNew", false, false); }

void RecordsetIterator::MoveAbsolute(int32_t position, bool bounce) {
  int32_t row = PositionToRow(position);
  if (row == m_current) return;
  RequestMove("MoveAbsolute", true, bounce, row, true);
}

void RecordsetIterator::Revalidate() {
  if (FindVisibleRow(m_current, +1, true) != m_current) RequestMove("MoveCurrent", false, false);
}

void RecordsetIterator::OnEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"CurrencyChangeRequest")) return;
  const Var& args = record.GetArgs();
  String action = args.GetElementString(u"Action", u"");
  bool bounce = args.GetElementBool(u"Bounce", false);
  int32_t target = m_current, direction = +1;
  if (action.EqualsNoCase(u"MoveAbsolute")) {
    target = args.GetElementInt32(u"Row", 0);
  } else if (action.EqualsNoCase(u"MoveNext")) {
    target = m_current + 1;
  } else if (action.EqualsNoCase(u"MovePrev")) {
    target = m_current - 1;
    direction = -1;
  } else if (action.EqualsNoCase(u"MoveFirst")) {
    target = 1;
  } else if (action.EqualsNoCase(u"MoveLast")) {
    target = m_recordset->GetStoreCount() - 1;
    direction = -1;
  } else if (action.EqualsNoCase(u"MoveCurrent")) {
    bounce = true;
  } else if (action.EqualsNoCase(u"MoveNew")) {
    target = m_recordset->AddRow();
  } else {
    direction = 0;
  }
  m_current = FindVisibleRow(target, direction, bounce);
  FireEvent(u"CurrencyChangeComplete", args, EVENT_SYNC, true);
}

void RecordsetIterator::SetOptions(uint32_t set, uint32_t clear) {
  FireEvent(u"SetOptionRequest", Var(), EVENT_SYNC, true);
  m_options = (m_options & ~clear) | set;
  Revalidate();
  FireEvent(u"SetOptionComplete", Var(), EVENT_SYNC, true);
}

// --- State ---------------------------------------------------------------------------------------

uint32_t RecordsetIterator::GetRecordFlags() {
  if (m_current > 0 && m_current < m_recordset->GetStoreCount()) return m_recordset->GetFlags(m_current);
  return RecordFlagMissing;
}

bool RecordsetIterator::RecordExists() {
  return m_current < m_recordset->GetStoreCount() && !(GetRecordFlags() & RecordFlagMissing);
}

uint32_t RecordsetIterator::GetRowFlagsAt(int32_t position) {
  if (position <= 0 || position >= m_recordset->GetStoreCount()) return RecordFlagMissing;
  int32_t row = PositionToRow(position);
  if (row <= 0 || row >= m_recordset->GetStoreCount()) return RecordFlagMissing;
  return m_recordset->GetFlags(row);
}

int32_t RecordsetIterator::GetRecordCount() {
  int32_t count = m_recordset->GetStoreCount();
  if (ShowsEverything()) return count > 0 ? count - 1 : 0;
  int32_t shown = 0;
  for (int32_t row = 1; row < count; ++row) shown += IsShown(row) ? 1 : 0;
  return shown;
}

int32_t RecordsetIterator::GetRecordIndex() {
  if (ShowsEverything()) return m_current;
  if (m_current < 1) return 0;
  int32_t shown = 0;
  for (int32_t row = 1; row <= m_current && row < m_recordset->GetStoreCount(); ++row) shown += IsShown(row) ? 1 : 0;
  return shown;
}

int32_t RecordsetIterator::GetFieldCount() { return m_recordset->GetFieldCount(); }

// --- Fields --------------------------------------------------------------------------------------------

Ref<Field> RecordsetIterator::GetField(int32_t index) {
  // Only columns that exist get a field: an index past them answers none.
  if (index < 0 || index >= m_recordset->GetFieldCount()) return nullptr;
  if (index >= int32_t(m_fields.size())) m_fields.resize(size_t(index) + 1);
  if (!m_fields[size_t(index)]) m_fields[size_t(index)] = DT_NEW Field(this, m_recordset.Get(), index);
  return m_fields[size_t(index)];
}

Ref<Field> RecordsetIterator::FindField(const String& name, bool canCreateNew) {
  Var& header = m_recordset->GetHeaderRow();
  int32_t count = m_recordset->GetFieldCount();
  for (int32_t c = 0; c < count; ++c)
    if (header.ElementAt(c).GetStringW().EqualsNoCase(name)) return GetField(c);
  int dot = -1;
  bool dotted = name.FindChar(u'.', 0, &dot);
  if (!dotted) {
    for (int32_t c = 0; c < count; ++c) {
      String full = header.ElementAt(c).GetStringW();
      int at = -1;
      String local = full.FindChar(u'.', 0, &at) ? full.Mid(at + 1) : full;
      if (local.EqualsNoCase(name)) return GetField(c);
    }
  } else if (canCreateNew && (GetRecordFlags() & RecordFlagNew) && m_recordset->GetConnection()) {
    // A declared column the query did not select joins a new row's header.
    Ref<Table> table = m_recordset->GetConnection()->GetDeclaredTables()->FindItem(name.Left(dot));
    if (table && !table->GetName().IsEmpty() && table->GetColumns()->FindItem(name.Mid(dot + 1))) {
      header.ElementAt(count).SetStringW(name);
      m_recordset->BuildColumnMap();
      return GetField(count);
    }
  }
  DT_FAIL(nullptr, DT_ERR_DB_NO_FIELD, {u"fld", name});
}

String RecordsetIterator::GetFieldText(const String& name, const String& defaultText) {
  Ref<Field> field = FindField(name, true);
  if (!field) return defaultText;
  Var value = field->GetValue();
  value.WidenUtf8();
  return value.GetStringW();
}

// The recordset tells every iterator over it, this one included.
void RecordsetIterator::MarkFieldChanged(int32_t column) { m_recordset->MarkFieldChanged(m_current, column); }

// A value of a row changed, through this iterator or another one over the
// recordset (a grid's, a script's). Standing on that row, the iterator tells
// its listeners, so that a form shows what the row holds now.
void RecordsetIterator::FieldChangedOnRow(int32_t row, int32_t column) {
  if (row != m_current || row < 1) return;
  // The position costs a walk over the rows: only worth it when someone listens.
  EventSource* self[1] = {this};
  if (!HasEventListeners(self, 1, u"FieldChanged")) return;
  Var args;
  args[u"Row"].SetInt32(RowToPosition(m_current));
  args[u"Col"].SetInt32(column);
  FireEvent(u"FieldChanged", args, 0, false);
}

Ref<Recordset> RecordsetIterator::GetChild(int32_t k) {
  if (!RecordExists() || k < 0 || k >= m_recordset->GetChildCount(-1)) return nullptr;
  Var& cell = m_recordset->GetChildCell(m_current, k);
  if (cell.GetType() == VarTypeObject) {
    Ref<Object> object = cell.GetObject();
    Ref<Recordset> child;
    return object && object.CastTo(child) ? child : Ref<Recordset>();
  }
  Connection* connection = m_recordset->GetConnection();
  if (!connection) return nullptr;
  Var params;
  String sql = ExpandQueryTemplate(m_recordset->GetChildQuery(k), this, params);
  Ref<Recordset> child = connection->OpenRecordset(sql, &params);
  if (!child) return nullptr;
  child->SetParentRow(m_current);
  m_recordset->GetChildCell(m_current, k).SetObject(child.Get());
  m_recordset->AdoptChild(child.Get());
  return child;
}

Ref<Recordset> RecordsetIterator::GetDetailRecordset(const String& name) {
  if (!RecordExists()) return nullptr;
  for (int32_t k = 0; k < m_recordset->GetChildCount(-1); ++k)
    if (m_recordset->GetChildName(k).EqualsNoCase(name)) return GetChild(k);
  return nullptr;
}

void RecordsetIterator::DeleteCurrent() {
  if (m_current != -1) m_recordset->DeleteRow(m_current);
}

Ref<RecordsetIterator> RecordsetIterator::Duplicate() {
  Ref<RecordsetIterator> copy(DT_NEW RecordsetIterator(m_recordset.Get()));
  copy->m_options = m_options;
  copy->m_current = m_current;
  return copy;
}

void RecordsetIterator::OnRecordsetEvent(EventRecord& record) {
  const String& name = record.GetName();
  // Forwarding the recordset's event runs handlers that may release the iterator.
  KeepAlive<RecordsetIterator> keep(this);
  if (name.EqualsNoCase(u"CommitComplete")) {
    ForwardEvent(record);
    Revalidate();
  } else if (name.EqualsNoCase(u"RowDeleted")) {
    int32_t position = RowToPosition(record.GetArgs().GetElementInt32(u"Row", 0));
    Revalidate();
    Var args;
    args[u"Row"].SetInt32(position);
    args[u"DataShifted"].SetBool((m_options & RecordsetShowDeleted) == 0);
    FireEvent(u"RowDeleted", args, EVENT_SYNC, true);
  } else if (name.EqualsNoCase(u"RefreshComplete")) {
    Revalidate();
    ForwardEvent(record);
  } else if (name.EqualsNoCase(u"RefreshRequest") || name.EqualsNoCase(u"CommitRequest") ||
             name.EqualsNoCase(u"Changed") || name.EqualsNoCase(u"RowAdded") ||
             name.EqualsNoCase(u"DeleteRowRequest")) {
    ForwardEvent(record);
  }
}

// --- Field --------------------------------------------------------------------------------------------------

String Field::GetFullName() {
  if (!m_recordset || m_index < 0 || m_index >= m_recordset->GetFieldCount()) return String();
  return m_recordset->GetHeaderRow().ElementAt(m_index).GetStringW();
}

String Field::GetName() {
  String full = GetFullName();
  int dot = -1;
  return full.FindChar(u'.', 0, &dot) ? full.Mid(dot + 1) : full;
}

int32_t Field::GetColumnType() { return m_recordset ? m_recordset->GetColumnType(m_index) : VarTypeStringA; }

Ref<Column> Field::GetColumn() { return m_recordset ? m_recordset->GetColumn(m_index) : Ref<Column>(); }

Var Field::GetValue() {
  Var value;
  if (!m_iterator || (m_iterator->GetRecordFlags() & RecordFlagMissing)) return value;
  value = m_iterator->GetCurrentValue(m_index);
  int32_t type = GetColumnType();
  int32_t tag = value.GetType();
  Connection* connection = m_recordset->GetConnection();
  if (tag != VarTypeUninit && tag != VarTypeNull && tag != type && connection) {
    Var read = value;
    connection->ReadValue(value, type);
    // A decimal of more digits than the runtime's numeric holds, as the database keeps it: read as its
    // exact digits, never an error (writing such a number into the field is refused).
    if (!Status::IsOK() && type == VarTypeNumeric && Status::GetErrorId() == u"DT_ERR_COERCION_RANGE" &&
        (tag == VarTypeStringA || tag == VarTypeStringW)) {
      Status::ClearError();
      value = read;
    }
  }
  return value;
}

Var Field::GetBaseValue() {
  if (!m_iterator || !m_iterator->RecordExists()) return Var();
  return m_iterator->GetBaseValue(GetFullName());
}

namespace {

// A value with no text or number of its own (a script object, an invalid
// script Date, a function, bytes): the name a message shows for its kind;
// null for any other value.
const char16_t* KindWithoutText(const Var& value) {
  switch (value.GetType()) {
    case VarTypeArray:
    case VarTypeObject:
    case VarTypeCOMObject:
    case VarTypeJSObjRef:
    case VarTypeJSObj: return u"[object]";
    case VarTypeJSFunction: return u"[function]";
    case VarTypeBlob: return u"[bytes]";
    default: return nullptr;
  }
}

// A real number as a script shows it: the shortest digits an element shows,
// NaN and the infinities by their script names.
String NumberText(const Var& number) {
  const double d = number.GetDouble();
  if (std::isnan(d)) return u"NaN";
  if (std::isinf(d)) return d < 0 ? u"-Infinity" : u"Infinity";
  return number.GetType() == VarTypeFloat ? ShortestNumberText(number.GetFloat()) : ShortestNumberText(d);
}

// A value as a message quotes it: text as given, a real number in the
// fewest digits that read back as it ("nan", "inf" for those without).
String QuotedValue(const Var& value) {
  if (value.GetType() == VarTypeDouble || value.GetType() == VarTypeFloat) {
    const double d = value.GetDouble();
    char digits[40];
    for (int precision = 1; precision <= 17; ++precision) {
      snprintf(digits, sizeof digits, "%.*g", precision, d);
      if (strtod(digits, nullptr) == d) break;
    }
    return String::FromUtf8(digits);
  }
  if (const char16_t* kind = KindWithoutText(value)) return kind;
  Var copy = value;
  copy.WidenUtf8();
  return copy.GetStringW();
}

// Whether text (or a character) holds the zero character.
bool HoldsZeroCharacter(const Var& value) {
  switch (value.GetType()) {
    case VarTypeChar: return value.GetChar() == 0;
    case VarTypeStringA: {
      const StringA* text = value.PeekStringA();
      return text && memchr(text->GetChars(), 0, size_t(text->Length())) != nullptr;
    }
    case VarTypeStringW: {
      const String* text = value.PeekStringW();
      if (!text) return false;
      for (int i = 0; i < text->Length(); ++i)
        if (text->GetWChars()[i] == 0) return true;
      return false;
    }
    default: return false;
  }
}

bool IsNumberValue(int32_t tag) { return tag >= VarTypeUChar && tag <= VarTypeNumeric; }

// Day numbers the calendar reaches (years 100 to 9999); beyond them a number
// names no moment at all.
constexpr double kFirstCalendarDay = -657434, kLastCalendarDay = 2958465;

// Words a truth value is written as, in any case.
bool ReadTruthWord(const String& text, bool& truth) {
  String word = text;
  word.Trim();
  word.MakeLower();
  if (word == u"true" || word == u"yes" || word == u"1" || word == u"-1") return truth = true, true;
  if (word == u"false" || word == u"no" || word == u"0") return truth = false, true;
  return false;
}

bool IsTextValue(int32_t tag) { return tag == VarTypeStringA || tag == VarTypeStringW; }

}  // namespace

// Truth, character and byte columns take only values they hold as written;
// the store's conversion made "abc" false, NaN true, true an empty Char, "42"
// the Char '4' and an array of bytes the text of an object. Text columns take
// no function. Each refusal names the field.
bool Field::AdmitKind(Var& value, int32_t type) {
  const int32_t tag = value.GetType();
  if (tag == VarTypeNull || tag == type) return true;  // a value of the column's own type (a form's Char)
  auto notTruth = [&] {
    DT_SET_ERROR(DT_ERR_DB_FIELD_NOT_TRUTH, {u"fld", GetName()}, {u"value", QuotedValue(value)});
    return false;
  };
  auto notChar = [&] {
    DT_SET_ERROR(DT_ERR_DB_FIELD_NOT_CHAR, {u"fld", GetName()}, {u"value", QuotedValue(value)});
    return false;
  };
  switch (type) {
    case VarTypeBool: {
      if (IsNumberValue(tag)) {
        const double n = value.GetDouble();
        if (n != 0 && n != 1 && n != -1) return notTruth();
        value.SetBool(n != 0);
        return true;
      }
      bool truth = false;
      if (!IsTextValue(tag)) return notTruth();
      Var wide = value;
      wide.WidenUtf8();
      String text = wide.GetStringW();
      text.Trim();
      if (text.IsEmpty()) {
        value.SetNull();  // a cleared field, as for numbers and dates
        return true;
      }
      if (!ReadTruthWord(text, truth)) return notTruth();
      value.SetBool(truth);
      return true;
    }
    case VarTypeChar: {
      if (IsTextValue(tag)) {
        // One character, as typed; empty text clears the field. Longer text
        // is refused rather than cut to its first character.
        Var wide = value;
        wide.WidenUtf8();
        const String& text = wide.GetStringW();
        if (text.IsEmpty()) {
          value.SetNull();
          return true;
        }
        if (text.Length() != 1) return notChar();
        // The column holds one byte: a character beyond Latin-1 does not fit.
        if (text.GetAt(0) > 0xFF)
          DT_FAIL(false, DT_ERR_DB_FIELD_CHAR_RANGE, {u"fld", GetName()}, {u"value", QuotedValue(value)});
        value = wide;  // the character, not the first byte of its 8-bit text
        return true;
      }
      // A number is its digit: 0 to 9 fit one character.
      if (IsNumberValue(tag)) {
        const double n = value.GetDouble();
        if (!(n >= 0 && n <= 9 && n == std::floor(n))) return notChar();
        value.SetStringW(String(char16_t(u'0' + int(n))));
        return true;
      }
      return notChar();
    }
    case VarTypeBlob:
      // Bytes reach scripts as text of one character per byte.
      if (tag == VarTypeStringW) {
        const String* text = value.PeekStringW();
        for (int i = 0; text && i < text->Length(); ++i)
          if (text->GetWChars()[i] > 0xFF)
            DT_FAIL(false, DT_ERR_DB_FIELD_BYTE_RANGE, {u"fld", GetName()}, {u"value", QuotedValue(value)});
      }
      if (IsTextValue(tag)) return true;
      DT_FAIL(false, DT_ERR_DB_FIELD_NOT_BYTES, {u"fld", GetName()}, {u"value", QuotedValue(value)});
    case VarTypeStringA:
    case VarTypeStringW:
      if (tag == VarTypeJSFunction)
        DT_FAIL(false, DT_ERR_DB_FIELD_NOT_TEXT, {u"fld", GetName()}, {u"value", QuotedValue(value)});
      return true;
    default: return true;
  }
}

bool Field::Admit(Var& value, int32_t type) {
  const String name = GetName();
  String smallest, largest;
  // undefined is no value: every column stores it as NULL, like null.
  if (value.GetType() == VarTypeUninit) {
    value.SetNull();
    return true;
  }
  const bool numberColumn = type == VarTypeNumeric || NumberTypeRange(type, smallest, largest);
  // A date is no number: its seconds or its text would land in a number column.
  if (numberColumn && value.GetType() == VarTypeDateTime)
    DT_FAIL(false, DT_ERR_DB_FIELD_NOT_NUMBER, {u"fld", name},
            {u"value", DateTime::FromSeconds(value.GetDateTime()).FormatIso()});
  // A number for a date column is a day number: whole days after 1899-12-30,
  // a fraction the time of day (5.5 is 1900-01-04 12:00:00).
  if (type == VarTypeDateTime && IsNumberValue(value.GetType())) {
    const double days = value.GetDouble();
    if (!(days >= kFirstCalendarDay && days <= kLastCalendarDay))
      DT_FAIL(false, DT_ERR_DB_FIELD_NOT_DATE, {u"fld", name}, {u"value", QuotedValue(value)});
    const long long seconds = std::llround(days * 86400.0);
    if (seconds < 0 || seconds >= static_cast<long long>(DateTime::Invalid))
      DT_FAIL(false, DT_ERR_DB_FIELD_DATE_RANGE, {u"fld", name}, {u"value", QuotedValue(value)},
              {u"range", DateRangeText()});
    value.SetDateTime(uint32_t(seconds));
    return true;
  }
  // A real number for text is its shortest digits, as a script shows it
  // (2.5 was stored as "2.500000").
  if ((type == VarTypeStringA || type == VarTypeStringW) &&
      (value.GetType() == VarTypeDouble || value.GetType() == VarTypeFloat)) {
    value.SetStringW(NumberText(value));
    return true;
  }
  // An object, a function or bytes is no number: the store would keep it as
  // it is, in a number column.
  if (KindWithoutText(value) && numberColumn)
    DT_FAIL(false, DT_ERR_DB_FIELD_NOT_NUMBER, {u"fld", name}, {u"value", QuotedValue(value)});
  if (!AdmitKind(value, type)) return false;
  switch (FitValueToType(value, type)) {
    case VarFit::Fits:
      if (type == VarTypeNumeric && value.GetType() != VarTypeNumeric && value.GetType() != VarTypeNull) {
        // The store keeps a numeric in 64 bits of digits: beyond them
        // (Infinity, 1e300) the conversion fails.
        if (value.GetType() != VarTypeStringA && value.GetType() != VarTypeStringW && std::isnan(value.GetDouble()))
          DT_FAIL(false, DT_ERR_DB_FIELD_NOT_NUMBER, {u"fld", name}, {u"value", QuotedValue(value)});
        Var copy = value;
        copy.CoerceUtf8(VarTypeNumeric);
        if (!Status::IsOK()) {
          Status::ClearError();
          DT_FAIL(false, DT_ERR_DB_FIELD_RANGE, {u"fld", name}, {u"value", QuotedValue(value)},
                  {u"min", u"-18446744073709551615"}, {u"max", u"18446744073709551615"});
        }
      }
      if (type == VarTypeNumeric && value.GetType() != VarTypeNull) return AdmitDeclaredDigits(value);
      return true;
    case VarFit::Blank: value.SetNull(); return true;
    case VarFit::NotNumber: DT_FAIL(false, DT_ERR_DB_FIELD_NOT_NUMBER, {u"fld", name}, {u"value", QuotedValue(value)});
    case VarFit::NotWhole: DT_FAIL(false, DT_ERR_DB_FIELD_NOT_WHOLE, {u"fld", name}, {u"value", QuotedValue(value)});
    case VarFit::OutOfRange:
      NumberTypeRange(type, smallest, largest);
      DT_FAIL(false, DT_ERR_DB_FIELD_RANGE, {u"fld", name}, {u"value", QuotedValue(value)}, {u"min", smallest},
              {u"max", largest});
    case VarFit::DateOutOfRange:
      DT_FAIL(false, DT_ERR_DB_FIELD_DATE_RANGE, {u"fld", name}, {u"value", QuotedValue(value)},
              {u"range", DateRangeText()});
  }
  return true;
}

bool Field::AdmitDeclaredDigits(const Var& value) {
  Connection* connection = m_recordset ? m_recordset->GetConnection() : nullptr;
  Ref<Column> column = GetColumn();
  if (!connection || !connection->KeepsDeclaredScale() || !column) return true;
  const int32_t precision = column->GetPrecision(), scale = column->GetSize();
  if (precision <= 0 || scale < 0 || scale > precision) return true;
  Var exact = value;
  exact.CoerceUtf8(VarTypeNumeric);
  if (!Status::IsOK()) {
    Status::ClearError();  // beyond the runtime's decimal: the range check above speaks for it
    return true;
  }
  const String digits = exact.GetStringW();
  int whole = 0, places = 0, placesShown = 0;
  bool point = false;
  for (int i = 0; i < digits.Length(); ++i) {
    const char16_t c = digits.GetAt(i);
    if (c == u'.') {
      point = true;
    } else if (c >= u'0' && c <= u'9') {
      if (point) {
        ++places;
        if (c != u'0') placesShown = places;  // trailing zeros are no places
      } else if (whole > 0 || c != u'0') {
        ++whole;
      }
    } else if (c != u'-' && c != u'+') {
      return true;  // not plain decimal digits: nothing to count
    }
  }
  if (whole > precision - scale) {
    String largest;
    for (int i = 0; i < precision - scale; ++i) largest += u"9";
    if (largest.IsEmpty()) largest = u"0";
    if (scale > 0) {
      largest += u".";
      for (int i = 0; i < scale; ++i) largest += u"9";
    }
    DT_FAIL(false, DT_ERR_DB_FIELD_RANGE, {u"fld", GetName()}, {u"value", QuotedValue(value)},
            {u"min", u"-" + largest}, {u"max", largest});
  }
  const bool typed = value.GetType() == VarTypeStringA || value.GetType() == VarTypeStringW;
  if (typed && placesShown > scale)
    DT_FAIL(false, DT_ERR_DB_FIELD_SCALE, {u"fld", GetName()}, {u"value", QuotedValue(value)},
            {u"scale", String::FromUtf8(std::to_string(scale).c_str())});
  return true;
}

void Field::SetValue(const Var& value) {
  if (!m_iterator || !m_iterator->RecordExists() || m_index < 0) return;
  int32_t type = GetColumnType();
  Connection* connection = m_recordset->GetConnection();
  Var converted = value;
  // A value the column cannot hold as it is meant is refused: the row keeps its value.
  if (!Admit(converted, type)) return;
  if (connection) connection->ConvertValue(converted, type);
  if (!Status::IsOK()) return;
  const bool textColumn = type == VarTypeStringA || type == VarTypeStringW || type == VarTypeChar;
  if (textColumn && connection && !connection->KeepsZeroCharacters() && HoldsZeroCharacter(converted)) {
    // The message shows where the zero is, as \0.
    const String quoted = QuotedValue(converted);
    String shown;
    for (int i = 0; i < quoted.Length(); ++i) {
      if (quoted.GetWChars()[i] == 0)
        shown += u"\\0";
      else
        shown.Append(quoted.GetWChars()[i]);
    }
    DT_FAIL(, DT_ERR_DB_FIELD_ZERO_CHAR, {u"fld", GetName()}, {u"value", shown});
  }
  // Whatever did not become a date (text that reads as none, an invalid
  // script Date, a truth value, an object, a number beyond the calendar) is
  // refused with the field's name and the value as given.
  if (type == VarTypeDateTime && converted.GetType() != VarTypeNull && converted.GetType() != VarTypeDateTime)
    DT_FAIL(, DT_ERR_DB_FIELD_NOT_DATE, {u"fld", GetName()}, {u"value", QuotedValue(value)});
  Var old = m_iterator->GetCurrentValue(m_index);
  if (connection) connection->ReadValue(old, type);
  if (converted.IsEqual(old, true)) return;
  const bool stored = !(m_iterator->GetRecordFlags() & RecordFlagNew);
  m_recordset->LogRowChange(m_iterator->GetCurrentRow(), m_index, stored ? GetFullName() : String());
  if (stored) {
    Var& base = m_iterator->GetBaseValue(GetFullName());
    if (base.GetType() == VarTypeUninit) base = old;
  }
  m_iterator->GetCurrentValue(m_index) = converted;
  m_iterator->MarkFieldChanged(m_index);
}

// --- Script members -----------------------------------------------------------------------------------------

namespace {

RecordsetIterator* It(void* self) { return static_cast<RecordsetIterator*>(static_cast<Object*>(self)); }
Field* Fld(void* self) { return static_cast<Field*>(static_cast<Object*>(self)); }

void GetRecordExists(void* self, Var& out) { out.SetBool(It(self)->RecordExists()); }
void GetRecordsetP(void* self, Var& out) { out.SetObject(It(self)->GetRecordset().Get()); }
void GetRecordFlagsP(void* self, Var& out) { out.SetUInt32(It(self)->GetRecordFlags()); }
void GetRecordCountP(void* self, Var& out) { out.SetUInt32(uint32_t(It(self)->GetRecordCount())); }
void GetRecordIndexP(void* self, Var& out) { out.SetUInt32(uint32_t(It(self)->GetRecordIndex())); }
void GetFieldCountP(void* self, Var& out) { out.SetInt32(It(self)->GetFieldCount()); }
void GetShowDeleted(void* self, Var& out) { out.SetBool((It(self)->GetOptions() & RecordsetShowDeleted) != 0); }
void PutShowDeleted(void* self, const Var& in) {
  if (in.GetBool())
    It(self)->SetOptions(RecordsetShowDeleted, 0);
  else
    It(self)->SetOptions(0, RecordsetShowDeleted);
}
void MoveFirstM(void* self, Var&, Var&, Var&) { It(self)->MoveFirst(); }
void MoveLastM(void* self, Var&, Var&, Var&) { It(self)->MoveLast(); }
void MoveNextM(void* self, Var&, Var&, Var&) { It(self)->MoveNext(false); }
void MovePreviousM(void* self, Var&, Var&, Var&) { It(self)->MovePrevious(false); }
void MoveNewM(void* self, Var&, Var&, Var&) { It(self)->MoveNew(); }
void MoveAbsoluteM(void* self, Var& named, Var&, Var&) {
  bool bounce = named.HasElement(u"CanBounce") ? named[u"CanBounce"].GetBool() : true;
  It(self)->MoveAbsolute(named.GetElementInt32(u"Index", 0), bounce);
}
void GetFieldM(void* self, Var& named, Var&, Var& result) {
  Var index = named.HasElement(u"Index") ? named[u"Index"] : Var();
  Ref<Field> field;
  if (index.GetType() == VarTypeStringA || index.GetType() == VarTypeStringW) {
    bool create = named.HasElement(u"canCreateNew") ? named[u"canCreateNew"].GetBool() : true;
    field = It(self)->FindField(index.GetStringW(), create);
  } else {
    field = It(self)->GetField(index.GetInt32());
  }
  if (field)
    result.SetObject(field.Get());
  else
    result.SetNull();
}
void ValueOfM(void* self, Var& named, Var&, Var& result) {
  Ref<Field> field = It(self)->FindField(named.GetElementString(u"FieldName", u""), false);
  if (field && Status::IsOK()) result = field->GetValue();
}
void DeleteCurrentM(void* self, Var&, Var&, Var&) { It(self)->DeleteCurrent(); }
void GetRecordM(void* self, Var&, Var&, Var& result) {
  RecordsetIterator* it = It(self);
  result.Coerce(VarTypeJSObj);  // an object with one member per field
  for (int32_t c = 0; c < it->GetFieldCount(); ++c) {
    Ref<Field> field = it->GetField(c);
    result.GetArray()->Append(field->GetName(), field->GetValue());
  }
}
void DuplicateM(void* self, Var&, Var&, Var& result) { result.SetObject(It(self)->Duplicate().Get()); }

void GetValueP(void* self, Var& out) { out = Fld(self)->GetValue(); }
void PutValueP(void* self, const Var& in) { Fld(self)->SetValue(in); }
void GetNameP(void* self, Var& out) { out.SetStringW(Fld(self)->GetName()); }
void GetFullNameP(void* self, Var& out) { out.SetStringW(Fld(self)->GetFullName()); }
void GetColumnP(void* self, Var& out) {
  if (Ref<Column> column = Fld(self)->GetColumn()) out.SetObject(column.Get());
}

}  // namespace

DT_NATIVE_BEGIN(DbRecordsetIterator)
  DT_NATIVE(u"db-RecordsetIterator", u"recordExists-~get", GetRecordExists);
  DT_NATIVE(u"db-RecordsetIterator", u"recordset-~get", GetRecordsetP);
  DT_NATIVE(u"db-RecordsetIterator", u"recordFlags-~get", GetRecordFlagsP);
  DT_NATIVE(u"db-RecordsetIterator", u"recordCount-~get", GetRecordCountP);
  DT_NATIVE(u"db-RecordsetIterator", u"recordIndex-~get", GetRecordIndexP);
  DT_NATIVE(u"db-RecordsetIterator", u"fieldCount-~get", GetFieldCountP);
  DT_NATIVE(u"db-RecordsetIterator", u"showDeleted-~get", GetShowDeleted);
  DT_NATIVE(u"db-RecordsetIterator", u"showDeleted-~put", PutShowDeleted);
  DT_NATIVE(u"db-RecordsetIterator", u"moveFirst", MoveFirstM);
  DT_NATIVE(u"db-RecordsetIterator", u"moveLast", MoveLastM);
  DT_NATIVE(u"db-RecordsetIterator", u"moveNext", MoveNextM);
  DT_NATIVE(u"db-RecordsetIterator", u"movePrevious", MovePreviousM);
  DT_NATIVE(u"db-RecordsetIterator", u"moveNew", MoveNewM);
  DT_NATIVE(u"db-RecordsetIterator", u"moveAbsolute", MoveAbsoluteM);
  DT_NATIVE(u"db-RecordsetIterator", u"getField", GetFieldM);
  DT_NATIVE(u"db-RecordsetIterator", u"valueOf", ValueOfM);
  DT_NATIVE(u"db-RecordsetIterator", u"deleteCurrent", DeleteCurrentM);
  DT_NATIVE(u"db-RecordsetIterator", u"getRecord", GetRecordM);
  DT_NATIVE(u"db-RecordsetIterator", u"duplicate", DuplicateM);
  DT_NATIVE(u"db-Field", u"value-~get", GetValueP);
  DT_NATIVE(u"db-Field", u"value-~put", PutValueP);
  DT_NATIVE(u"db-Field", u"name-~get", GetNameP);
  DT_NATIVE(u"db-Field", u"fullName-~get", GetFullNameP);
  DT_NATIVE(u"db-Field", u"column-~get", GetColumnP);
DT_NATIVE_END(DbRecordsetIterator)
