// Schema objects over schema records: one item per position, appending at
// the count, and items that outlive the schema they were made over.
#include "DbTestSupport.h"

#include "db/DT_DB_SchemaObjects.h"
#include "repository/DT_NativeMember.h"

using namespace dbtest;

namespace {

// The tests address these records by position, so the order of appending matters: table 0 has id,
// name and price as columns 0, 1 and 2, and byName as index 0.
SchemaInfo MakeSchema() {
  SchemaInfo schema;
  schema.Reset(u"db");
  TableInfo* orders = schema.arrTables->Append();
  orders->strName = u"orders";
  ColumnInfo* id = orders->arrColumns->Append();
  id->strName = u"orders.id";
  id->nType = VarTypeInt32;
  id->fPrimaryKey = true;
  ColumnInfo* name = orders->arrColumns->Append();
  name->strName = u"name";
  name->nType = VarTypeStringW;
  name->nSize = 50;
  ColumnInfo* price = orders->arrColumns->Append();
  // Two dots show where a local name is cut: after the first dot, giving "b.c" and not "c".
  price->strName = u"a.b.c";
  price->nType = VarTypeNumeric;
  // nSize serves two purposes: for the StringW column above it is read back as characters (50),
  // for this Numeric one as scale (2).
  price->nSize = 2;
  price->nPrecision = 10;
  IndexInfo* index = orders->arrIndexes->Append();
  index->strName = u"byName";
  index->arrColumns->Append()->strName = u"name";
  return schema;
}

TEST(SchemaObjects, OneItemPerPositionAndTablesAppendAtTheCount) {
  SchemaInfo schema = MakeSchema();
  Ref<Tables> tables(DT_NEW Tables(schema.arrTables.Get()));
  EXPECT_EQ(tables->GetCount(), 1);
  Ref<Table> orders = tables->GetItem(0);
  ASSERT_TRUE(orders);
  // Compares pointers: asking twice for a position must give the same object, not a second one
  // over the same record.
  EXPECT_EQ(orders.Get(), tables->GetItem(0).Get());
  EXPECT_EQ(orders.Get(), tables->FindItem(u"ORDERS").Get());
  EXPECT_FALSE(tables->GetItem(-1));
  // Has to come before the append below: with one table, 2 lies past the count, but once a second
  // table exists it would be the count itself.
  EXPECT_FALSE(tables->GetItem(2));
  Ref<Table> added = tables->GetItem(1);  // at the count: a new empty record
  ASSERT_TRUE(added);
  EXPECT_EQ(schema.arrTables->GetCount(), 2);
  EXPECT_TRUE(added->GetName().IsEmpty());

  Ref<Columns> columns = orders->GetColumns();
  EXPECT_EQ(columns.Get(), orders->GetColumns().Get());
  EXPECT_FALSE(columns->GetItem(3));  // columns never append
  // GetItem(3) asked for the position at the count, so an unchanged 3 shows that no record was
  // added behind the null result.
  EXPECT_EQ(schema.arrTables->At(0)->arrColumns->GetCount(), 3);
  EXPECT_EQ(Utf8(columns->GetItem(0)->GetLocalName()), "id");
  EXPECT_EQ(Utf8(columns->GetItem(1)->GetLocalName()), "name");
  EXPECT_EQ(Utf8(columns->GetItem(2)->GetLocalName()), "b.c");
  EXPECT_EQ(orders->FindPrimaryKeyColumn().Get(), columns->GetItem(0).Get());

  Ref<Indexes> indexes = orders->GetIndexes();
  EXPECT_NE(indexes.Get(), orders->GetIndexes().Get());  // a new collection on every call
  EXPECT_TRUE(indexes->GetItem(1));                       // indexes append at the count too
  EXPECT_EQ(schema.arrTables->At(0)->arrIndexes->GetCount(), 2);
}

TEST(SchemaObjects, ColumnMembersAnswerByType) {
  SchemaInfo schema = MakeSchema();
  Ref<Columns> columns(DT_NEW Columns(schema.arrTables->At(0)->arrColumns.Get()));
  struct Case {
    int32_t position;
    const char16_t* member;
    const char* expected;  // "" for no value
  } cases[] = {
      {1, u"db-Column-type-~get", "StringW"},   {1, u"db-Column-characters-~get", "50"},
      {1, u"db-Column-scale-~get", ""},         {1, u"db-Column-precision-~get", ""},
      {2, u"db-Column-type-~get", "Numeric"},   {2, u"db-Column-characters-~get", ""},
      {2, u"db-Column-scale-~get", "2"},        {2, u"db-Column-precision-~get", "10"},
      {0, u"db-Column-isPrimaryKey-~get", "1"}, {0, u"db-Column-isAutoIncrement-~get", "0"},
  };
  for (const Case& c : cases) {
    const NativeMember* member = FindNativeMember(c.member);
    ASSERT_TRUE(member && member->AsGetter()) << Utf8(c.member);
    Ref<Column> column = columns->GetItem(c.position);
    Var out;
    // The getter takes the object in its script form, so the column is first converted under the
    // class name that also starts the member's name.
    member->AsGetter()(column->AsScriptType(u"db-Column"), out);
    // The type is tested before the value is read: no value becomes "", a Bool becomes "1" or "0"
    // through std::to_string, and the rest, numbers included, are read as text.
    std::string text = out.GetType() == VarTypeUninit ? ""
                       : out.GetType() == VarTypeBool ? std::to_string(out.GetBool())
                                                      : Utf8(out.GetStringW());
    EXPECT_EQ(text, c.expected) << Utf8(c.member) << " " << c.position;
  }
}

TEST(SchemaObjects, ItemsOutliveTheSchemaTheyShow) {
  Ref<Column> column;
  Ref<IndexColumn> indexColumn;
  {
    SchemaInfo schema = MakeSchema();
    Ref<Tables> tables(DT_NEW Tables(schema.arrTables.Get()));
    column = tables->GetItem(0)->GetColumns()->GetItem(1);
    indexColumn = tables->GetItem(0)->GetIndexes()->GetItem(0)->GetColumns()->GetItem(0);
    // Writes through to the shared record, which the next line checks in the schema itself while
    // the schema still holds it.
    indexColumn->SetAscending(false);
    EXPECT_FALSE(schema.arrTables->At(0)->arrIndexes->At(0)->arrColumns->At(0)->fAscending);
    schema.Reset(String());  // as a close or a reopen does
  }
  // By now the schema has been reset and destroyed and the collections are gone, so each item must
  // itself keep alive the record it reads.
  EXPECT_EQ(Utf8(column->GetLocalName()), "name");
  EXPECT_EQ(Utf8(indexColumn->GetName()), "name");
  EXPECT_FALSE(indexColumn->IsAscending());
}

}  // namespace
