// Schema objects: the items' answers and the script members of db-Column and
// db-IndexColumn, and the load-time repair of the deprecated column attribute.
#include "db/DT_DB_SchemaObjects.h"

#include "core/DT_Stream.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"

// Answers script reads of column and index-column members from the shared schema records, and
// finds a table's columns and primary key through cached wrappers. The native table at the end
// binds each member name to a small function that casts self back to its wrapper and copies one
// record field into a Var. Separately, the db-Column "~val" hook rewrites an outdated attribute on
// the node itself and touches no record.
String Column::GetLocalName() const {
  int dot = -1;
  // For "orders.id" the dot is at 6 and Mid(7) gives "id"; "a.b.c" gives "b.c".
  if (m_record->strName.FindChar(u'.', 0, &dot)) return m_record->strName.Mid(dot + 1);
  return m_record->strName;
}

bool Column::UpgradeAutoIncrement(NodeId* node, bool repair, OutputStream* report) {
  Ref<AttributeSet> attributes = node ? node->GetAttributes() : Ref<AttributeSet>();
  if (!attributes || !attributes->Has(u"AutoIncrement")) return false;
  bool open = report && report->CanWrite();
  // Without repair the node stays as it is, so the answer is false even though the old attribute
  // was found.
  if (!repair) {
    if (open) report->PrintLine(u"Attribute 'AutoIncrement' is deprecated, replace with 'isAutoIncrement'");
    return false;
  }
  // The value must be read before Remove, or the old setting would be lost and false written in
  // its place.
  bool on = attributes->GetBool(u"AutoIncrement", false);
  attributes->Remove(u"AutoIncrement");
  if (!attributes->Has(u"isAutoIncrement")) attributes->SetString(u"isAutoIncrement", on ? u"1" : u"0");
  if (open) report->PrintLine(u"Replaced deprecated attribute 'AutoIncrement' with 'isAutoIncrement'");
  return true;
}

Ref<Columns> Table::GetColumns() {
  // The wrapper keeps the column array it was made over; the cache also lets repeated calls return
  // the same Column objects.
  if (!m_columns) m_columns = DT_NEW Columns(m_record->arrColumns.Get());
  return m_columns;
}

Ref<Column> Table::FindPrimaryKeyColumn() {
  Ref<Columns> columns = GetColumns();
  for (int32_t i = 0; i < columns->GetCount(); ++i) {
    // Going through GetItem returns the cached wrapper a script gets for that position, not a
    // second one. With a key of several columns, the first in order is returned.
    Ref<Column> column = columns->GetItem(i);
    if (column && column->IsPrimaryKey()) return column;
  }
  return nullptr;
}

namespace {

// self is read as an Object pointer first, since a void pointer must return to the type it came
// from before the downcast.
const ColumnInfo& Info(void* self) { return static_cast<Column*>(static_cast<Object*>(self))->Record(); }
bool IsText(int32_t type) { return type == VarTypeStringA || type == VarTypeStringW; }

void GetType(void* self, Var& out) { out.SetStringW(String(VarTypeToName(Info(self).nType, true))); }
void GetCharacters(void* self, Var& out) {
  // nSize means characters for text and scale for numerics, so each getter checks the type and
  // otherwise leaves out untouched.
  if (IsText(Info(self).nType)) out.SetInt32(Info(self).nSize);
}
void GetScale(void* self, Var& out) {
  if (Info(self).nType == VarTypeNumeric) out.SetInt32(Info(self).nSize);
}
void GetPrecision(void* self, Var& out) {
  if (Info(self).nType == VarTypeNumeric) out.SetInt32(Info(self).nPrecision);
}
void GetIsPrimaryKey(void* self, Var& out) { out.SetBool(Info(self).fPrimaryKey); }
void GetIsAutoIncrement(void* self, Var& out) { out.SetBool(Info(self).fAutoIncrement); }
void GetCaption(void* self, Var& out) { out.SetStringW(Info(self).strCaption); }
bool ColumnVal(NodeId* node, int32_t repair, OutputStream* report) {
  return Column::UpgradeAutoIncrement(node, repair != 0, report);
}

IndexColumn* IndexColumnSelf(void* self) { return static_cast<IndexColumn*>(static_cast<Object*>(self)); }
void GetAscending(void* self, Var& out) { out.SetBool(IndexColumnSelf(self)->IsAscending()); }
// Writes into the shared record, so other wrappers over the same index column see the new order
// too.
void PutAscending(void* self, const Var& in) { IndexColumnSelf(self)->SetAscending(in.GetBool()); }

}  // namespace

DT_NATIVE_BEGIN(DbSchemaObjects)
  DT_NATIVE(u"db-Column", u"type-~get", GetType);
  DT_NATIVE(u"db-Column", u"characters-~get", GetCharacters);
  DT_NATIVE(u"db-Column", u"scale-~get", GetScale);
  DT_NATIVE(u"db-Column", u"precision-~get", GetPrecision);
  DT_NATIVE(u"db-Column", u"isPrimaryKey-~get", GetIsPrimaryKey);
  DT_NATIVE(u"db-Column", u"isAutoIncrement-~get", GetIsAutoIncrement);
  DT_NATIVE(u"db-Column", u"caption-~get", GetCaption);
  DT_NATIVE(u"db-Column", u"~val", ColumnVal);
  DT_NATIVE(u"db-IndexColumn", u"ascending-~get", GetAscending);
  DT_NATIVE(u"db-IndexColumn", u"ascending-~put", PutAscending);
DT_NATIVE_END(DbSchemaObjects)
