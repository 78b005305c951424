// The rules of the database, table, index and column dialogs apart from
// their forms: option words, driver groups, the key column of a new table,
// index rows and their checks, column labels and the type list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TypeLibrary.h"
#include "repository/DT_Node.h"
#include "repository/DT_Repository.h"
#include "studio/database/AP_ColumnDialog.h"
#include "studio/database/AP_DatabaseOptions.h"
#include "types/DT_TypeLookup.h"

namespace {

using namespace dboptions;

// Gives gtest a std::string it can compare with a plain literal and print readably when a check
// fails.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Recurses to put a whole subtree on one line: the name, the attributes as name=value in stored
// order, then each child in brackets. One string comparison therefore also catches an extra
// attribute, a missing child or a changed order.
std::string Describe(Node* node) {
  std::string out = Utf8(node->GetName());
  for (int32_t i = 0; i < node->GetCount(); ++i)
    out += " " + Utf8(node->GetAt(i)->GetName()) + "=" + Utf8(node->GetAt(i)->GetValueString());
  for (Node* c = node->FirstChild(); c; c = c->NextSibling()) out += " [" + Describe(c) + "]";
  return out;
}

// Callers often pass the result straight to InsertChild, so this Ref ends with that statement and
// the parent must keep the child alive from then on.
Ref<Node> Element(const char16_t* type, std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes) {
  Ref<Node> node = Node::Create(type);
  for (const auto& [name, value] : attributes) node->SetString(name, value);
  return node;
}

TEST(DialogRules, OptionWordsReadTrimmedInAnyCaseAndWrittenInOrder) {
  struct Case {
    const char16_t* text;
    const char* written;
  };
  // Words that name no option, such as "Report" and "all", are dropped without an error. The
  // written order is fixed, whatever the order read: IGNORECONFLICTS comes first in the third text
  // and last in its result.
  const std::vector<Case> cases = {
      {u"  createtable | Report ", "CreateTable"},
      {u"", ""},
      {u"IGNORECONFLICTS|createdatabase|connectreport",
       "CreateDatabase|ConnectReport|IgnoreConflicts"},
      {u"createdatabase|createtable|createcolumn|createindex|connectreport|ignoresystables",
       "CreateDatabase|CreateTable|CreateColumn|CreateIndex|ConnectReport|IgnoreSysTables"},
      {u"modifycolumn|deleteindex|deletecolumn|deletetable|all", "DeleteTable|DeleteColumn|DeleteIndex|ModifyColumn"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(WriteOptionWords(ReadOptionWords(c.text))), c.written) << Utf8(c.text);
  // The states run parallel to kOptionBoxes, so index i is the same option in both. Checking every
  // box shows that the stray word "Report" ticks none, not even the one for connectreport.
  OptionStates states = ReadOptionWords(u"  createtable | Report ");
  for (size_t i = 0; i < kOptionBoxes.size(); ++i)
    EXPECT_EQ(states[i], String(kOptionBoxes[i].box) == u"chkCreateTable") << Utf8(kOptionBoxes[i].box);
}

TEST(DialogRules, DriverGroups) {
  struct Case {
    const char16_t* driver;
    bool path, link;
  };
  // Driver names match in any case, and an unknown or empty name shows neither group.
  for (Case c : {Case{u"KVSQL", true, false}, Case{u"kvsql", true, false}, Case{u"DTSQL", true, false},
                 Case{u"ADO", false, true}, Case{u"Other", false, false}, Case{u"", false, false}}) {
    EXPECT_EQ(DriverShowsPath(c.driver), c.path) << Utf8(c.driver);
    EXPECT_EQ(DriverShowsDataLink(c.driver), c.link) << Utf8(c.driver);
  }
}

TEST(DialogRules, TableNamesAndTheKeyColumn) {
  // The check returns the message to show, and an empty string means the name is accepted. Blanks
  // alone count as no name, while blanks around a real name are no error.
  EXPECT_EQ(Utf8(CheckTableName(u"   ")), "Must enter a valid table name.");
  EXPECT_EQ(Utf8(CheckTableName(u"")), "Must enter a valid table name.");
  EXPECT_EQ(Utf8(CheckTableName(u" Orders ")), "");
  Ref<Node> table = Element(u"db-Table", {{u"Name", u"Orders"}});
  (void)table->InsertChild(Element(u"db-Column", {{u"Name", u"Customer"}}).Get(), nullptr, false);
  // The key column's name is the table name plus "ID", so Orders gives OrdersID. It goes after the
  // columns already there, here after Customer.
  AppendKeyColumn(table.Get(), u"Orders");
  EXPECT_EQ(Describe(table.Get()),
            "db-Table Name=Orders [db-Column Name=Customer] "
            "[db-Column Name=OrdersID isAutoIncrement=true isPrimaryKey=true type=Int32]");
}

TEST(DialogRules, IndexRowsChecksAndResult) {
  Ref<Node> table = Element(u"db-Table", {{u"Name", u"Orders"}});
  // This order fixes the row numbers used below: 0 is OrdersID, 1 is Customer and 2 is Placed.
  for (const char16_t* name : {u"OrdersID", u"Customer", u"Placed"})
    (void)table->InsertChild(Element(u"db-Column", {{u"Name", name}}).Get(), nullptr, false);
  Ref<Node> index = Element(u"db-Index", {{u"Name", u"ixOld"}});
  (void)index->InsertChild(Element(u"db-IndexColumn", {{u"Name", u"placed"}, {u"ascending", u"true"}}).Get(), nullptr,
                           false);
  (void)index->InsertChild(Element(u"db-IndexColumn", {{u"Name", u"PLACED"}}).Get(), nullptr, false);

  // There is one row per table column, not per index column: the two entries "placed" and "PLACED"
  // both fall on row 2, which takes the table's spelling, "Placed".
  std::vector<IndexRow> rows = IndexRowsOf(index.Get(), table.Get());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Utf8(rows[2].name), "Placed");
  EXPECT_TRUE(rows[2].use);
  EXPECT_TRUE(rows[2].ascending);  // the first index column of that name counts
  EXPECT_FALSE(rows[0].use);

  // The name is checked first, then the columns.
  std::vector<IndexRow> none = rows;
  for (IndexRow& r : none) r.use = false;
  // Both faults are present here, a blank name and no used column, so the message shows which
  // check runs first.
  EXPECT_EQ(Utf8(CheckIndex(u"  ", none)), "You must enter a name for the index.");
  EXPECT_EQ(Utf8(CheckIndex(u"ix", none)), "You must select at least one column to participate in the index.");
  EXPECT_EQ(Utf8(CheckIndex(u"ix", rows)), "");

  rows[0].use = true;
  rows[2].ascending = false;
  rows[1].ascending = true;  // not used: not written
  // The used rows replace the old index columns in row order, and the name is trimmed. A
  // descending column is written without an ascending attribute rather than with "false", which is
  // why Placed carries only its name.
  ApplyIndexRows(index.Get(), u" ixCustomer ", rows);
  EXPECT_EQ(Describe(index.Get()),
            "db-Index Name=ixCustomer [db-IndexColumn Name=OrdersID] [db-IndexColumn Name=Placed]");
}

TEST(DialogRules, ColumnLabelsAndFields) {
  struct Case {
    std::vector<std::pair<const char16_t*, const char16_t*>> attributes;
    const char* label;
  };
  // The size appears only for string types, matched in any case, and only when one is given; Int32
  // ignores its "50". The type is shown as the document spells it, so "stringw" stays in lower
  // case.
  const std::vector<Case> cases = {
      {{{u"Name", u"CustName"}, {u"type", u"StringA"}, {u"characters", u"50"}}, "CustName - StringA (50)"},
      {{{u"Name", u"Note"}, {u"type", u"stringw"}, {u"characters", u"40"}}, "Note - stringw (40)"},
      {{{u"Name", u"Qty"}, {u"type", u"Int32"}, {u"characters", u"50"}}, "Qty - Int32"},
      {{{u"Name", u"Bare"}}, "Bare"},
      {{{u"Name", u"Text"}, {u"type", u"StringA"}}, "Text - StringA"},
  };
  for (const Case& c : cases) {
    Ref<Node> column = Node::Create(u"db-Column");
    for (const auto& [name, value] : c.attributes) column->SetString(name, value);
    EXPECT_EQ(Utf8(columndialog::LabelOf(column->GetString(u"Name", String()), column->GetString(u"type", String()),
                                         column->GetString(u"characters", String()))),
              c.label);
  }
  EXPECT_TRUE(columndialog::TakesSize(u"stringa"));
  EXPECT_FALSE(columndialog::TakesSize(u"Numeric"));
  EXPECT_TRUE(columndialog::TakesScale(u"NUMERIC"));
  EXPECT_FALSE(columndialog::TakesScale(u"Int32"));
}

TEST(DialogRules, ColumnTypesComeFromTheTypeLibraryInOrder) {
  Repository::Init();
  std::string error;
  ASSERT_TRUE(studiodb::LoadTypeLibrary(&error)) << error;
  // The names are copied into a plain string while the type library is loaded, so the comparison
  // after the teardown touches no library data.
  std::string joined;
  for (const String& type : columndialog::ColumnTypes()) joined += Utf8(type) + " ";
  TermTypeInfo();
  Repository::Term();
  // The order matters outside this test too: StudioDbUserTest picks DateTime by pressing Down
  // thirteen times from StringA, and DateTime is entry 13 when StringA is 0.
  EXPECT_EQ(joined,
            "StringA StringW Char UChar Int16 UInt16 Int32 UInt32 Int64 UInt64 Float Double Numeric DateTime Bool Blob ");
}

}  // namespace
