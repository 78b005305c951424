// RecordsetIterator: a cursor over one recordset's rows, with its own current
// row and options (show deleted rows, show new rows). Scripts and widgets see
// 1-based positions among the rows the iterator shows; m_current is a raw
// row index of the store (-1: no row).
//
// Every move is announced: "CurrencyChangeRequest" goes to the listeners
// first (a form writes its edits into the old row), then the iterator's own
// handler moves and fires "CurrencyChangeComplete". The recordset's events
// are forwarded, "RowDeleted" translated to this iterator's positions.
//
// Field: one column of the current row. Fields are cached per column by the
// iterator and refer back to it without a count; the iterator detaches them
// when it goes, after which they read empty and ignore writes.
#pragma once

#include "db/DT_DB_Recordset.h"

class Field;

class RecordsetIterator : public ScriptObject {
  DT_OBJECT(RecordsetIterator, ScriptObject)
  DT_SCRIPT_TYPE("db-RecordsetIterator", ScriptObject)

public:
  explicit RecordsetIterator(Recordset* recordset);
  ~RecordsetIterator() override;

  void MoveFirst();
  void MoveLast();
  void MoveNext(bool bounce);
  void MovePrevious(bool bounce);
  void MoveNew();
  void MoveAbsolute(int32_t position, bool bounce);
  void Revalidate();

  bool RecordExists();
  uint32_t GetRecordFlags();
  uint32_t GetRowFlagsAt(int32_t position);
  int32_t GetRecordCount();
  int32_t GetRecordIndex();
  int32_t GetFieldCount();
  uint32_t GetOptions() const { return m_options; }
  void SetOptions(uint32_t set, uint32_t clear);
  Ref<Recordset> GetRecordset() const { return m_recordset; }
  int32_t GetCurrentRow() const { return m_current; }
  // Stands on a row without announcing it: for walks by the recordset itself
  // over an iterator nobody else sees.
  void SetCurrentRow(int32_t row) { m_current = row; }

  // Null (with DT_ERR_DB_NO_FIELD for FindField) when there is no such column.
  Ref<Field> GetField(int32_t index);
  Ref<Field> FindField(const String& name, bool canCreateNew);
  String GetFieldText(const String& name, const String& defaultText);
  Var& GetCurrentValue(int32_t column) { return m_recordset->GetValue(m_current, column); }
  Var& GetBaseValue(const String& fullName) { return m_recordset->GetBaseValue(m_current, fullName); }
  void MarkFieldChanged(int32_t column);
  // A value of the given row changed (through this iterator or another over
  // the recordset): standing on that row, the iterator fires "FieldChanged".
  void FieldChangedOnRow(int32_t row, int32_t column);

  // The current row's child recordset of query k, opened on first use; null
  // without a current record or when it cannot open (the error stays).
  Ref<Recordset> GetChild(int32_t k);
  Ref<Recordset> GetDetailRecordset(const String& name);

  void DeleteCurrent();
  Ref<RecordsetIterator> Duplicate();

  int32_t PositionToRow(int32_t position);
  int32_t RowToPosition(int32_t row);
  int32_t FindVisibleRow(int32_t row, int32_t direction, bool bounce);

  void OnEvent(EventRecord& record) override;

private:
  class RecordsetListener : public EventListener {
  public:
    explicit RecordsetListener(RecordsetIterator& owner) : m_owner(owner) {}
    void OnEvent(EventRecord& record) override { m_owner.OnRecordsetEvent(record); }

  private:
    RecordsetIterator& m_owner;
  };

  bool IsShown(int32_t row);
  bool ShowsEverything() const { return (m_options & 3) == 3; }
  void RequestMove(const char* action, bool withBounce, bool bounce, int32_t row = 0, bool withRow = false);
  void OnRecordsetEvent(EventRecord& record);

  RecordsetListener m_listener{*this};
  Ref<Recordset> m_recordset;
  std::vector<Ref<Field>> m_fields;
  int32_t m_current = -1;
  uint32_t m_options = RecordsetShowNew;
  // The last position worked out, valid while the recordset's shape and the
  // options stay: the next one walks only the rows between (a script
  // filling new rows one after the other walks one row per write).
  struct KnownPosition {
    uint64_t shape = 0;
    uint32_t options = 0;
    int32_t row = -1;
    int32_t position = 0;
  } m_known;
};

class Field : public ScriptObject {
  DT_OBJECT(Field, ScriptObject)
  DT_SCRIPT_TYPE("db-Field", ScriptObject)

public:
  Field(RecordsetIterator* iterator, Recordset* recordset, int32_t index)
      : m_index(index), m_iterator(iterator), m_recordset(recordset) {}

  virtual String GetName();
  virtual String GetFullName();
  virtual int32_t GetIndex() { return m_index; }
  virtual void SetValue(const Var& value);
  virtual Var GetValue();
  virtual Var GetBaseValue();
  int32_t GetColumnType();
  Ref<Column> GetColumn();
  // The iterator is going: the field stops answering.
  void Detach() {
    m_iterator = nullptr;
    m_recordset = nullptr;
  }

private:
  // Checks a value before it is converted into the column's type: text
  // that is no number, a fraction for a whole number, a number or a date
  // out of the type's range is refused with a message naming the field
  // and the value (false). Blank text for a number becomes NULL.
  bool Admit(Var& value, int32_t type);
  // The same for truth, character, byte and text columns: what they cannot
  // hold as written is refused as a conversion the type does not fit.
  bool AdmitKind(Var& value, int32_t type);
  // A numeric for a database that holds its column's declared precision and
  // scale: more whole digits than it holds are refused, and so are more
  // decimal places in text (what a user types) than the scale, which the
  // database would round away.
  bool AdmitDeclaredDigits(const Var& value);

  int32_t m_index;
  RecordsetIterator* m_iterator;  // not counted
  Recordset* m_recordset;         // not counted
};
