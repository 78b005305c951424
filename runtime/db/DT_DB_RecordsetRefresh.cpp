// Recordset refresh and sort order. A refresh runs the query again; when it
// preserves changes, every pending change is first written down keyed by the
// row's primary key and applied again to the fresh rows, so the reloaded
// values become the base values of the next optimistic check. The sort order
// is the SQL's last ORDER BY clause, read into a sort list and written back.
#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_RecordsetIterator.h"
#include "values/DT_RegEx.h"

namespace {

// Turns a name/value array into text such as "id=7,code=A" for the report lines; a value that is
// no array gives an empty string.
String FormatKeyValues(const Var& values) {
  String out;
  Ref<VarArray> elements = values.AsArray();
  for (int32_t i = 0; elements && i < elements->GetValueCount(); ++i) {
    if (i) out += u",";
    out += elements->GetName(i) + u"=" + elements->GetValue(i).GetStringW();
  }
  return out;
}

}  // namespace

// Returns one line for each change that found no row again, or an empty string. An empty string
// also comes back when nothing was to be preserved or when collecting failed, so the status tells
// those cases apart.
String Recordset::Refresh(bool preserveChanges) {
  Status::ClearError();
  // The RefreshRequest handlers may release the recordset.
  KeepAlive<Recordset> keep(this);
  FireSync(u"RefreshRequest");
  Var changes;
  if (preserveChanges) {
    // Must run after the RefreshRequest handlers, so edits they write into rows are included, and
    // before the rows are cleared. If it fails, the old rows are still in place and no reload
    // happens.
    changes = CollectChanges();
    if (!Status::IsOK()) return String();
  }
  m_columns.clear();
  m_data.Clear();
  m_dirty = false;
  Open(m_connection.Get(), m_sql);
  FireSync(u"RefreshComplete");
  if (!preserveChanges) return String();
  Status::Push();  // a failed reload keeps its error; the report still describes the dropped changes
  String report = ApplyChanges(changes);
  Status::Pop();
  return report;
}

// Leaves in keys one element, for example id=7, holding the current row's primary key. A write
// table without a primary key is an error, which stops the whole collection.
bool Recordset::CollectKeyValues(RecordsetIterator& it, Var& keys) {
  keys.Coerce(VarTypeArray);
  String table = GetWriteTable();
  if (table.IsEmpty()) return true;
  String key = GetPrimaryKeyName(table);
  if (key.IsEmpty()) DT_FAIL(false, DT_ERR_DB_NO_PK, {u"tbl", table});
  if (Ref<Field> field = it.FindField(key, true)) keys.GetArray()->Append(key, field->GetValue());
  return Status::IsOK();
}

// Each flagged row is recorded once: deletion is tested first, then new, then modified. A failure
// breaks out with a partial list, so the caller has to check the status before using it.
Var Recordset::CollectChanges() {
  Status::ClearError();
  Var changes;
  changes.Coerce(VarTypeArray);
  // Deleted rows are hidden under an iterator's default options and would be missed here.
  Ref<RecordsetIterator> it = OpenIterator(-1, RecordsetShowDeleted | RecordsetShowNew);
  it->MoveFirst();
  for (; it->RecordExists(); it->MoveNext(false)) {
    uint32_t flags = it->GetRecordFlags();
    Var change;
    if (flags & RecordFlagDeleted) {
      change[u"Flag"].SetStringA("Del");
      if (!CollectKeyValues(*it, change[u"PKVals"])) break;
    } else if (flags & RecordFlagNew) {
      change[u"Flag"].SetStringA("New");
      if (!CollectKeyValues(*it, change[u"PKVals"])) break;
      Var& values = change[u"ColVals"];
      // A new row stores all its columns by position, the way ApplyChanges writes them back.
      for (int32_t c = 0; c < it->GetFieldCount(); ++c) values.ElementAt(c) = it->GetField(c)->GetValue();
    } else if (flags & RecordFlagModified) {
      change[u"Flag"].SetStringA("Mod");
      if (!CollectKeyValues(*it, change[u"PKVals"])) break;
      Var& values = change[u"ColVals"];
      values.Coerce(VarTypeArray);
      // The base values only supply the names of the columns to record; the values stored are the
      // row's current ones.
      Ref<VarArray> base = GetBaseValues(it->GetCurrentRow()).AsArray();
      for (int32_t i = 0; base && i < base->GetValueCount(); ++i) {
        Ref<Field> field = it->FindField(base->GetName(i), true);
        if (field) values.GetArray()->Append(base->GetName(i), field->GetValue());
      }
    } else {
      continue;
    }
    changes.GetArray()->Append(String(), change);
  }
  return changes;
}

// Walks from the first row and, on success, leaves the iterator on the match, where the caller
// deletes or writes at once. A key column that cannot be found counts as a mismatch.
bool Recordset::FindRowByKeys(RecordsetIterator& it, const Var& keys) {
  it.MoveFirst();
  Ref<VarArray> elements = keys.AsArray();
  for (; it.RecordExists(); it.MoveNext(false)) {
    bool all = true;
    for (int32_t i = 0; all && elements && i < elements->GetValueCount(); ++i) {
      Ref<Field> field = it.FindField(elements->GetName(i), true);
      all = field && elements->GetValue(i).Equals(field->GetValue());
    }
    if (all) return true;
  }
  return false;
}

// Writes to the row the iterator stands on, so the caller must position it first. Columns that
// cannot be found are skipped silently.
void Recordset::ApplyColumnValues(RecordsetIterator& it, const Var& values, bool byName) {
  Ref<VarArray> elements = values.AsArray();
  for (int32_t i = 0; elements && i < elements->GetValueCount(); ++i) {
    Ref<Field> field = byName ? it.FindField(elements->GetName(i), true) : it.GetField(i);
    if (field) field->SetValue(elements->GetValue(i));
  }
}

// Replays the changes in recorded order through one iterator. If row id=7 has vanished, its change
// is dropped and a report line names the key; the remaining changes are still applied.
String Recordset::ApplyChanges(const Var& changes) {
  std::vector<String> lines;
  Ref<RecordsetIterator> it = OpenIterator(-1, RecordsetShowDeleted | RecordsetShowNew);
  Ref<VarArray> records = changes.AsArray();
  for (int32_t i = 0; records && i < records->GetValueCount(); ++i) {
    const Var& change = records->GetValue(i);
    String flag = change.GetElementString(u"Flag", u"");
    // Indexing a Var can create the element, so its presence is checked first to leave the const
    // input unaltered.
    Var keys = change.HasElement(u"PKVals") ? Var(const_cast<Var&>(change)[u"PKVals"]) : Var();
    Var values = change.HasElement(u"ColVals") ? Var(const_cast<Var&>(change)[u"ColVals"]) : Var();
    String line;
    if (flag.EqualsNoCase(u"Del")) {
      if (FindRowByKeys(*it, keys))
        it->DeleteCurrent();
      else
        lines.push_back(line.Format(u"Could not apply DELETE as row is now missing (%s), change discarded",
                                    FormatKeyValues(keys).GetWChars()));
    } else if (flag.EqualsNoCase(u"New")) {
      it->MoveNew();
      ApplyColumnValues(*it, values, false);
    } else if (flag.EqualsNoCase(u"Mod")) {
      if (FindRowByKeys(*it, keys))
        ApplyColumnValues(*it, values, true);
      else
        lines.push_back(line.Format(u"Could not apply MODIFICATION (%s) as row is now missing (%s), changed discarded",
                                    FormatKeyValues(values).GetWChars(), FormatKeyValues(keys).GetWChars()));
    }
  }
  String report;
  for (size_t i = 0; i < lines.size(); ++i) report += (i ? u"\n" : u"") + lines[i];
  return report;
}

// --- Sort order ------------------------------------------------------------------------------------------

namespace {

// Where the LIMIT keyword starts (the last one), or the text's length.
int LimitStart(const String& sql) {
  // The greedy first group pushes the match to the last LIMIT. In "SELECT a FROM t LIMIT 5" the
  // result is 16, so the space before the keyword stays with the text on the left.
  RegEx limit;
  if (limit.Compile(u"(.+)([Ll][Ii][Mm][Ii][Tt])(.+)") && limit.Match(sql) > 2) return limit.GetCaptureStart(2);
  return sql.Length();
}

}  // namespace

// With "ORDER BY name DESC,id LIMIT 5" the clause is cut to "name DESC,id " and gives name
// descending and id ascending. Without an ORDER BY the list ends up empty.
void Recordset::ParseSortList() {
  RegEx orderBy;
  String clause;
  if (orderBy.Compile(u".+ +[Oo][Rr][Dd][Ee][Rr] +[Bb][Yy] +(.+)") && orderBy.Match(m_sql) > 1)
    clause = orderBy.GetCapture(1, String());
  RegEx unionPart;
  if (unionPart.Compile(u"(.+) +[Uu][Nn][Ii][Oo][Nn] +.+") && unionPart.Match(clause) > 1)
    clause = unionPart.GetCapture(1, String());
  int limit = LimitStart(clause);
  if (limit < clause.Length()) clause = clause.Left(limit);
  m_sort.clear();
  RegEx comma;
  if (!comma.Compile(u",")) return;
  int tokens = comma.Split(clause);
  for (int t = 0; t < tokens; ++t) {
    String token = comma.GetCapture(t, String());
    if (token.IsEmpty()) continue;
    int space = -1;
    String column = token.FindChar(u' ', 0, &space) ? token.Left(space) : token;
    String direction = space >= 0 ? token.Mid(space + 1) : String(u"asc");
    // Items written by RewriteOrderBy end in a space, so "DESC " must be trimmed before the
    // comparison. A direction left empty means ascending.
    direction.Trim();
    m_sort.push_back(SortItem{column, direction.IsEmpty() || direction.EqualsNoCase(u"asc")});
  }
  Status::ClearError();
}

// The SQL is parsed only when the list is first needed after being marked stale.
void Recordset::EnsureSortList() {
  if (!m_sortStale) return;
  m_sortStale = false;
  ParseSortList();
}

// Keeps the SQL before position a and from position b on, and puts the new clause between them.
// Without an ORDER BY both are the start of LIMIT, or the end of the text.
void Recordset::RewriteOrderBy() {
  RegEx orderBy;
  int a = -1;
  if (orderBy.Compile(u"(.+)( +[Oo][Rr][Dd][Ee][Rr] +[Bb][Yy])(.+)") && orderBy.Match(m_sql) > 2)
    a = orderBy.GetCaptureStart(2);
  int b = LimitStart(m_sql);
  if (a == -1) a = b;
  String items;
  for (size_t i = 0; i < m_sort.size(); ++i) {
    if (i) items += u",";
    // The trailing space also separates the last item from a following LIMIT.
    items += m_sort[i].column + (m_sort[i].ascending ? u" ASC " : u" DESC ");
  }
  String sql = m_sql.Left(a);
  if (!m_sort.empty()) sql += u" ORDER BY " + items;
  // Without items nothing separates the text before the clause from LIMIT.
  if (m_sort.empty() && b < m_sql.Length() && !sql.IsEmpty() && sql.GetAt(sql.Length() - 1) != u' ') sql += u" ";
  sql += m_sql.Mid(b);
  m_sql = sql;
  Status::ClearError();
}

// A column already listed keeps its place and only changes direction; a new one goes last, as the
// least significant. Asking for the order already in force returns without a rewrite or refresh.
void Recordset::AddSortColumn(const String& column, bool ascending, bool refresh) {
  // Without this, columns already in the SQL's clause would be lost when it is rewritten from the
  // list.
  EnsureSortList();
  bool found = false;
  for (SortItem& item : m_sort) {
    if (!item.column.EqualsNoCase(column)) continue;
    if (item.ascending == ascending) return;
    item.ascending = ascending;
    found = true;
    break;
  }
  if (!found) m_sort.push_back(SortItem{column, ascending});
  RewriteOrderBy();
  if (refresh) (void)Refresh(true);
}

// A list still marked stale needs no parsing here: it is later read from the rewritten SQL.
void Recordset::ClearSortColumns(bool refresh) {
  m_sort.clear();
  RewriteOrderBy();
  if (refresh) (void)Refresh(true);
}

// Returns 0 for ascending, 1 for descending and 2 for a column that is unsorted or out of range.
int32_t Recordset::GetSortDirection(int32_t column) {
  EnsureSortList();
  if (column < 0 || column >= GetFieldCount()) return 2;
  String name = GetHeaderRow().ElementAt(column).GetStringW();
  for (const SortItem& item : m_sort)
    if (item.column.EqualsNoCase(name)) return item.ascending ? 0 : 1;
  return 2;
}
