// The ADO provider's text rules: reading data links, and the SQL that
// differs between the databases it reaches.
//
// "Other" links are refined by the server they reach:
//   PostgreSQL  names in double quotes ('"' doubled); the key index is
//               table + "_pkey", since index names are unique per schema;
//               both text tags count as one type.
//   SQLite      names in brackets (double quotes when the name holds "]",
//               which brackets cannot carry); the key index is "PrimaryKey";
//               both text tags count as one type.
// Every dialect doubles its closing quote inside a name, so a name read from
// a server never ends its quotes early.
#include "db/DT_DB_ADO_Provider.h"

#include "platform/automation/ado/AdoClasses.h"
#include "types/DT_Macro.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Where the key starts in the text, ignoring case; -1 when it is missing.
int FindKey(const String& text, const char16_t* key, int start = 0) {
  int at = -1;
  return text.FindNoCase(key, start, &at) ? at : -1;
}

int KeyLength(const char16_t* key) {
  int n = 0;
  while (key[n]) ++n;
  return n;
}

}  // namespace

String Provider_ADO::ConnectionStringValue(const String& link, const char16_t* key) {
  // key, blanks, "=", blanks, quotes, then the value up to a quote or ";".
  for (int at = FindKey(link, key); at >= 0; at = FindKey(link, key, at + 1)) {
    int i = at + KeyLength(key);
    while (i < link.Length() && link.GetAt(i) == u' ') ++i;
    if (i >= link.Length() || link.GetAt(i) != u'=') continue;
    ++i;
    while (i < link.Length() && link.GetAt(i) == u' ') ++i;
    while (i < link.Length() && link.GetAt(i) == u'\'') ++i;
    int end = i;
    while (end < link.Length() && link.GetAt(end) != u'\'' && link.GetAt(end) != u';') ++end;
    return link.Mid(i, end - i);
  }
  return String();
}

int32_t Provider_ADO::DialectOfLink(const String& link) {
  String provider = ConnectionStringValue(link, u"Provider");
  provider.Trim();
  if (provider.EqualsNoCase(u"Microsoft.Jet.OLEDB.3.51")) return Jet351;
  if (provider.EqualsNoCase(u"Microsoft.Jet.OLEDB.4.0")) return Jet40;
  if (provider.EqualsNoCase(u"SQLOLEDB")) return SqlServer;
  if (provider.EqualsNoCase(u"SQLOLEDB.1")) return SqlServer1;
  if (provider.EqualsNoCase(u"MSDASQL.1") && FindKey(link, u"MySQL") >= 0) return MySql;
  return Other;
}

String Provider_ADO::MaskLink(const String& link) {
  String out;
  int i = 0;
  const int n = link.Length();
  while (i < n) {
    int keyLength = 0;
    for (const char16_t* key : {u"Password", u"PWD"}) {
      int at = -1;
      if (link.FindNoCase(key, i, &at) && at == i) keyLength = KeyLength(key);
    }
    bool startsKey = keyLength > 0 && (i == 0 || link.GetAt(i - 1) == u';' || link.GetAt(i - 1) == u'"' ||
                                       link.GetAt(i - 1) == u'\'' || IsBlank(link.GetAt(i - 1)));
    int j = i + keyLength;
    while (startsKey && j < n && IsBlank(link.GetAt(j))) ++j;
    if (!startsKey || j >= n || link.GetAt(j) != u'=') {
      out += link.GetAt(i);
      ++i;
      continue;
    }
    out += link.Mid(i, j + 1 - i);
    out += u"****";
    int k = j + 1;
    while (k < n && IsBlank(link.GetAt(k))) ++k;
    char16_t open = k < n ? link.GetAt(k) : 0;
    if (open == u'{' || open == u'\'') {
      char16_t close = open == u'{' ? u'}' : u'\'';
      ++k;
      while (k < n) {
        if (link.GetAt(k) == close && !(k + 1 < n && link.GetAt(k + 1) == close)) break;
        k += link.GetAt(k) == close ? 2 : 1;
      }
      if (k < n) ++k;
    } else {
      while (k < n && link.GetAt(k) != u';' && link.GetAt(k) != u'"') ++k;
    }
    i = k;
  }
  return out;
}

String Provider_ADO::LinkWithoutCatalog(const String& link, int32_t dialect) {
  const char16_t* key = (dialect == SqlServer || dialect == SqlServer1) ? u"Initial Catalog"
                        : dialect == MySql                              ? u"Database"
                                                                        : nullptr;
  int at = key ? FindKey(link, key) : -1;
  if (at < 0) return link;
  int semi = -1;
  if (!link.FindChar(u';', at, &semi)) return link.Left(at);
  return link.Left(at) + link.Mid(semi + 1);
}

// --- Column types ------------------------------------------------------------------

namespace {

enum Action { Unsupported, Lossy, Numeric, WideText, NarrowText, DateAsText, Type };
struct Rule {
  Action action;
  int32_t type;
};

// By Var tag (0..23) and dialect column: Jet 3.51, Jet 4.0, SQL Server and MySQL, other.
Rule RuleFor(int32_t tag, int32_t dialect) {
  int col = dialect == Provider_ADO::Jet351 ? 0 : dialect == Provider_ADO::Jet40 ? 1
            : dialect == Provider_ADO::Other ? 3 : 2;
  switch (tag) {
    case 2: return col == 1 ? Rule{WideText, 0} : Rule{NarrowText, 0};
    case 3: return col == 0 ? Rule{Lossy, 0} : Rule{WideText, 0};
    case 4: return {Type, col == 1 ? 130 : 129};
    case 5: return {Type, 17};
    case 6: return {Type, 2};
    case 7: return {Type, 18};
    case 8: return {Type, 3};
    case 9: return {Type, 19};
    case 10: return col <= 1 ? Rule{Lossy, 0} : Rule{Type, 20};
    case 11: return col <= 1 ? Rule{Lossy, 0} : Rule{Type, 21};
    case 12: return {Type, 4};
    case 13: return {Type, 5};
    case 14: return col == 0 ? Rule{Lossy, 0} : Rule{Numeric, 0};
    case 15: return col == 2 ? Rule{DateAsText, 0} : Rule{Type, 7};
    case 16: return {Type, 11};
    case 17: return {Type, 128};
    case 21:
    case 22:
    case 23: return {Type, 0};
    default: return {Unsupported, 0};
  }
}

}  // namespace

Provider_ADO::ColumnType Provider_ADO::ColumnTypeFor(int32_t dialect, const ColumnInfo& column) {
  ColumnType t;
  Rule rule = RuleFor(column.nType, dialect);
  switch (rule.action) {
    case Unsupported: t.error = 1; break;
    case Lossy: t.error = 2; break;
    case Numeric:
      t.adoType = 131;
      t.numericScale = column.nSize & 0xFF;
      t.precision = column.nPrecision;
      break;
    // Text columns are of varying length whatever their size: a server pads
    // a fixed-length column with blanks and takes them off again, so the
    // blanks a user typed at the end could not be told from the padding and
    // were lost. Fixed-length columns made before read as they always did.
    case WideText:
      t.adoType = 202;
      t.definedSize = column.nSize;
      break;
    case NarrowText:
      t.adoType = 200;
      t.definedSize = column.nSize;
      break;
    case DateAsText:
      t.adoType = 129;
      t.definedSize = 40;
      break;
    case Type: t.adoType = rule.type; break;
  }
  return t;
}

void Provider_ADO::ColumnTypeFromAdo(int32_t dialect, int32_t adoType, int32_t numericScale, int32_t definedSize,
                                     int32_t* tag, int32_t* size) {
  *size = numericScale;
  switch (adoType) {
    case 2: case 3: case 16: *tag = VarTypeInt32; return;
    case 4: *tag = VarTypeFloat; return;
    case 5: *tag = VarTypeDouble; return;
    case 6: case 14: case 131: case 139: *tag = VarTypeNumeric; return;
    case 7: case 64: case 133: case 134: case 135: *tag = VarTypeDateTime; return;
    case 11: *tag = VarTypeBool; return;
    case 17: case 19: *tag = VarTypeUInt32; return;
    case 18: *tag = VarTypeUInt16; return;
    case 20: *tag = VarTypeInt64; return;
    case 21: *tag = VarTypeUInt64; return;
    case 72: case 129: *tag = VarTypeStringA; *size = definedSize; return;
    case 200: *tag = VarTypeStringA; *size = (dialect == MySql && definedSize == 21845) ? 0 : definedSize; return;
    case 201: *tag = VarTypeStringA; *size = 0; return;
    case 8: case 130: *tag = VarTypeStringW; *size = definedSize; return;
    case 202: *tag = VarTypeStringW; *size = (dialect == MySql && definedSize == 21845) ? 0 : definedSize; return;
    case 203: *tag = VarTypeStringW; *size = 0; return;
    case 128: case 204: *tag = VarTypeBlob; *size = definedSize; return;
    case 205: *tag = VarTypeBlob; *size = 0; return;
    default: *tag = VarTypeUninit; return;
  }
}

// --- SQL text ------------------------------------------------------------------------------

String& Provider_ADO::QuoteName(String& out, const String& name) {
  int dot = -1;
  String table, column = name;
  if (name.FindChar(u'.', 0, &dot)) {
    table = name.Left(dot + 1);
    column = name.Mid(dot + 1);
  }
  char16_t open = u'[', close = u']';
  if (m_dialect == MySql) {
    open = close = u'`';
  } else if (IsPostgreSQL() || (IsSQLite() && column.FindChar(u']'))) {
    open = close = u'"';
  }
  auto quote = [&](const String& part) {
    out += open;
    for (int i = 0; i < part.Length(); ++i) {
      out += part.GetAt(i);
      if (part.GetAt(i) == close) out += close;
    }
    out += close;
  };
  out = String();
  // A table part that is no plain word is quoted too (a plain one stands as
  // it is, so servers that fold unquoted names keep doing so).
  if (!table.IsEmpty()) {
    const String tableName = table.Left(table.Length() - 1);
    if (IsPlainWord(tableName)) out = table;
    else {
      quote(tableName);
      out += u".";
    }
  }
  quote(column);
  return out;
}

// A name that is no plain word is quoted; plain names stand as they are, so
// that servers which fold unquoted names keep doing so.
String Provider_ADO::QuoteTable(const String& table) {
  if (IsPlainWord(table)) return table;
  String out;
  return QuoteName(out, table);
}

String& Provider_ADO::GetPrimaryKeyIndexName(String& out, const TableInfo& table) {
  if (IsSqlServer()) {
    out = String(u"PK_") + table.strName;
    return out.ReplaceChar(u' ', u'_');
  }
  if (m_dialect == MySql) return out = u"PRIMARY";
  if (IsPostgreSQL()) return out = table.strName + u"_pkey";
  return out = u"PrimaryKey";
}

String& Provider_ADO::FormatDate(String& out, const DateTime& date) {
  if (!date.IsValid()) return out = u"NULL";
  if (IsJet()) {
    MacroContext context;
    context.date = &date;
    MacroExpander expander;
    return out = expander.Expand(
               u"#{MonthNum=%d}/{DayNum=%d}/{LongYearNum=%d} {Hour=%d}:{Minute=%d}:{Second=%d} {AMPM}#", &context);
  }
  return out = String(u"'") + date.FormatIso() + u"'";
}

String& Provider_ADO::FormatIsNull(String& out, const String& fieldName, int32_t columnType) {
  QuoteName(out, fieldName);
  if (m_dialect != MySql || columnType != VarTypeDateTime) return out += u" IS NULL";
  // MySQL's zero date reads as no value: it must count as one here too. In
  // parentheses, so that the OR stays inside the condition it is joined to.
  String quoted = out;
  return out = u"(" + quoted + u" IS NULL OR " + quoted + u" = '0000-00-00 00:00:00')";
}

void Provider_ADO::ConvertValue(Var& value, int32_t type) {
  if (value.GetType() != type && value.CanCoerce(type)) value.CoerceUtf8(type);  // 8-bit text is UTF-8
}

// The declared type and the type read back from the database. A column
// the provider made reads back as what the server made of it: a server
// without a small integer type stores an Int16 column as an integer, MySQL's
// dates are made as text, and PostgreSQL's, SQLite's and MariaDB's drivers
// report text columns as the text type they choose. Such a column is the
// declared one; any other difference makes the table again.
bool Provider_ADO::IsSameType(int32_t declared, int32_t actual) {
  if (declared == actual) return true;
  bool oneText = IsPostgreSQL() || IsSQLite() || m_dialect == MySql;
  auto same = [oneText, actual](int32_t tag) {
    bool textTag = tag == VarTypeStringA || tag == VarTypeStringW;
    bool textActual = actual == VarTypeStringA || actual == VarTypeStringW;
    return tag == actual || (oneText && textTag && textActual);
  };
  if (same(declared)) return true;
  Ref<ColumnInfo> column(DT_NEW ColumnInfo());
  column->nType = declared;
  ColumnType made = ColumnTypeFor(m_dialect, *column);
  if (made.error || made.adoType == 0) return false;
  for (int32_t adoType : plat::AdoTypesReadBackFor(made.adoType)) {
    int32_t tag = 0, size = 0;
    ColumnTypeFromAdo(m_dialect, adoType, 0, 0, &tag, &size);
    if (same(tag)) return true;
  }
  return false;
}
