// The SQLite provider. The engine is reached through prepare/step over every
// statement of a text; schema work is done in SQL, with every name that
// comes from a database file or a document quoted (QuoteIdentifier) and every
// looked-up name bound as a parameter.
//
// Column types are written as type words ("int32", "Text", ...) that SQLite 3
// maps to its affinities: INTEGER for every word holding "int", TEXT for
// "Text", "char" and "uchar", REAL for "float" and "double", NUMERIC for
// "numeric", "datetime" and "bool", BLOB for "blob". Values read back as text
// in the engine's canonical form; REAL cells are written with as many digits
// as it takes to read back the same double (at most 17).
#include "db/DT_DB_DTSQL_Provider.h"

#include "core/DT_Status.h"
#include "values/DT_Buffer.h"
#include "repository/DT_NodeId.h"
#include "types/DT_Macro.h"
#include "platform/kernel/SharedLibrary.h"
#include "platform/kernel/Utf8.h"
#include "platform/ui/MessageQueue.h"
#include "system/DT_Path.h"

#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace {

// The first bytes of a file written by the SQLite 2 engine.
constexpr char kSqlite2Header[] = "** This file contains an SQLite 2";

// Statements kept prepared, at most; the cache empties when full.
constexpr size_t kStatementCacheLimit = 128;

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Whether an escape starts at text[i]: a backslash, "u" and four hex digits.
template <class Char>
bool IsEscapeAt(const Char* text, int count, int i) {
  if (i + 6 > count || text[i] != '\\' || text[i + 1] != 'u') return false;
  for (int k = 2; k < 6; ++k)
    if (HexDigit(char16_t(text[i + k])) < 0) return false;
  return true;
}

// The unit an escape at text[i] stands for: the low byte first, then the high byte.
char16_t EscapedUnit(const char* text, int i) {
  auto byte = [text](int at) { return unsigned(HexDigit(char16_t(text[at])) << 4 | HexDigit(char16_t(text[at + 1]))); };
  return char16_t(byte(i + 2) | byte(i + 4) << 8);
}

struct TypeWord {
  int32_t type;
  const char16_t* word;
};
constexpr TypeWord kTypeWords[] = {
    {VarTypeStringA, u"Text"}, {VarTypeChar, u"char"},      {VarTypeUChar, u"uchar"},
    {VarTypeInt16, u"int16"},  {VarTypeUInt16, u"uint16"},  {VarTypeInt32, u"int32"},
    {VarTypeUInt32, u"uint32"}, {VarTypeInt64, u"int64"},   {VarTypeUInt64, u"uint64"},
    {VarTypeFloat, u"float"},  {VarTypeDouble, u"double"},  {VarTypeNumeric, u"numeric"},
    {VarTypeDateTime, u"datetime"}, {VarTypeBool, u"bool"}, {VarTypeBlob, u"blob"},
};

// A value of few decimals (most stored amounts) as its own digits: when
// value is n / 10^k with |n| < 2^52 and k as small as it can be, no other
// text of as few significant digits reads back as value (such a text lies
// at least 10^-k from n / 10^k, and the value's spacing is below 10^-k), so
// these digits are the shortest, written in the fixed or the exponent form,
// whichever is shorter (fixed on a tie), as std::to_chars writes them.
// Answers the length, or 0 when the value is not of that kind.
int FormatFewDecimals(double value, char* out) {
  constexpr double kPowers[] = {1, 10, 100, 1000, 10000};
  constexpr double kLimit = 4503599627370496.0;  // 2^52
  if (!(std::fabs(value) < kLimit) || value == 0) return 0;
  int k = 0;
  long long n = 0;
  for (;; ++k) {
    if (k == int(std::size(kPowers))) return 0;
    double scaled = value * kPowers[k];
    if (!(std::fabs(scaled) < kLimit)) return 0;
    n = std::llround(scaled);
    if (double(n) / kPowers[k] == value) break;
  }
  char digits[24];
  int d = int(std::to_chars(digits, digits + sizeof digits, n < 0 ? -n : n).ptr - digits);
  int m = d;  // significant digits
  while (m > 1 && digits[m - 1] == '0') --m;
  int exponent = d - 1 - k;
  int fixedLength = exponent >= 0 ? d + (k > 0 ? 1 : 0) : 2 + k;
  int exponentLength = m + (m > 1 ? 1 : 0) + 4;  // "e+XX": |exponent| < 100 here
  char* p = out;
  if (n < 0) *p++ = '-';
  if (fixedLength <= exponentLength) {
    if (exponent < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int z = 0; z < -exponent - 1; ++z) *p++ = '0';
      std::memcpy(p, digits, size_t(d));
      p += d;
    } else {
      std::memcpy(p, digits, size_t(d - k));
      p += d - k;
      if (k > 0) {
        *p++ = '.';
        std::memcpy(p, digits + d - k, size_t(k));
        p += k;
      }
    }
  } else {
    *p++ = digits[0];
    if (m > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, size_t(m - 1));
      p += m - 1;
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    int e = exponent < 0 ? -exponent : exponent;
    *p++ = char('0' + e / 10);
    *p++ = char('0' + e % 10);
  }
  *p = 0;
  return int(p - out);
}

// The shortest text of a double that reads back as the same double; answers
// its length.
int FormatReal(double value, char* out, size_t size) {
  if (int length = FormatFewDecimals(value, out)) return length;
  auto done = std::to_chars(out, out + size - 1, value);
  *done.ptr = 0;
  return int(done.ptr - out);
}

String FileTitle(const String& path) {
  int slash = -1;
  for (int i = 0; i < path.Length(); ++i)
    if (path.GetAt(i) == u'/') slash = i;
  String name = path.Mid(slash + 1);
  int dot = -1;
  for (int i = 0; i < name.Length(); ++i)
    if (name.GetAt(i) == u'.') dot = i;
  return dot > 0 ? name.Left(dot) : name;
}

bool StartsWithSqlite2Header(const String& path) {
  FILE* file = fopen(path.ToUtf8().GetChars(), "rb");
  if (!file) return false;
  char head[sizeof kSqlite2Header - 1] = {};
  size_t got = fread(head, 1, sizeof head, file);
  fclose(file);
  return got == sizeof head && memcmp(head, kSqlite2Header, sizeof head) == 0;
}

String Join(const std::vector<String>& names, const char16_t* separator) {
  String out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += separator;
    out += names[i];
  }
  return out;
}

}  // namespace

Provider_DTSQL::~Provider_DTSQL() { Close(); }

// --- Escapes ------------------------------------------------------------------------

namespace {

// The engine form of text: UTF-8, the one encoding of statement text and of
// bound values alike. Two things keep the escape notation that files have
// always held, so that reading (UnescapeUnicode) gives back every text
// exactly: an unpaired surrogate, which has no UTF-8 form, is written as "\u"
// and four hex digits, low byte first; and a backslash that would read as
// the start of an escape (followed by "u" and four hex digits) is written as
// the escape of the backslash ("\u5c00").
void AppendEscaped(const char16_t* text, int count, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  // Most text is ASCII without a backslash: each unit is its own byte,
  // written straight into place. The walk below takes over at the first
  // unit that is not so.
  const size_t base = out.size();
  out.resize(base + size_t(count));
  char* bytes = out.data() + base;
  int start = 0;  // the first unit not written yet
  for (; start < count; ++start) {
    const char16_t unit = text[start];
    if (unit >= 0x80 || unit == u'\\') break;
    bytes[start] = char(unit);
  }
  out.resize(base + size_t(start));
  if (start == count) return;
  auto flush = [&](int end) {
    if (end <= start) return;
    size_t at = out.size();
    out.resize(at + size_t(end - start) * plat::kUtf8BytesPerUnit);
    out.resize(at + plat::EncodeUtf8(text + start, size_t(end - start), out.data() + at, out.size() - at,
                                     plat::Utf8Bad::Replace));
  };
  for (int i = start; i < count; ++i) {
    char16_t unit = text[i];
    if (unit == u'\\') {
      if (!IsEscapeAt(text, count, i)) continue;
    } else if (unit >= 0xD800 && unit < 0xDC00) {
      if (i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        ++i;  // a pair: written as UTF-8
        continue;
      }
    } else if (unit < 0xDC00 || unit >= 0xE000) {
      continue;
    }
    flush(i);
    unsigned low = unit & 0xFF, high = unit >> 8;
    char escape[6] = {'\\', 'u', kHex[low >> 4], kHex[low & 15], kHex[high >> 4], kHex[high & 15]};
    out.append(escape, 6);
    start = i + 1;
  }
  flush(count);
}

// Whether the bytes hold a backslash: eight at a time (a byte of the word
// that equals it becomes zero, and the borrow marks it), the last eight
// overlapping the word before; fewer than eight one by one.
bool HoldsBackslash(const char* text, int count) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto holds = [text](int at) {
    uint64_t word;
    memcpy(&word, text + at, 8);
    const uint64_t x = word ^ (kOnes * uint8_t('\\'));
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  if (count < 8) {
    for (int i = 0; i < count; ++i)
      if (text[i] == '\\') return true;
    return false;
  }
  for (int i = 0; i + 8 < count; i += 8)
    if (holds(i)) return true;
  return holds(count - 8);
}

// EscapeBytes past its first look: the escapes, if any, written.
[[gnu::noinline]] bool EscapeFoundBytes(const char* text, int count, std::string& out) {
  const char* p = text;
  while ((p = static_cast<const char*>(memchr(p, '\\', size_t(text + count - p)))) && !IsEscapeAt(text, count, int(p - text)))
    ++p;
  if (!p) return false;
  out.clear();
  for (int i = 0; i < count; ++i) {
    if (IsEscapeAt(text, count, i))
      out.append("\\u5c00", 6);
    else
      out.push_back(text[i]);
  }
  return true;
}

// 8-bit text (UTF-8, or bytes kept as a file held them) in engine form: its
// own bytes, with a backslash that would read as an escape escaped as in
// AppendEscaped. Answers false (out untouched) when the bytes need nothing.
bool EscapeBytes(const char* text, int count, std::string& out) {
  // An escape takes six bytes; a short text (most values) without a
  // backslash is passed over without a call.
  if (count < 6 || (count <= 64 && !HoldsBackslash(text, count))) return false;
  return EscapeFoundBytes(text, count, out);
}

// Whether the units from i on, taken as bytes, start a UTF-8 sequence of more
// than one byte.
bool StartsUtf8Sequence(const char16_t* text, int count, int i) {
  unsigned lead = text[i];
  int length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > count) return false;
  char bytes[4];
  for (int k = 0; k < length; ++k) {
    if (text[i + k] >> 8) return false;
    bytes[k] = char(text[i + k]);
  }
  return plat::IsValidUtf8(bytes, size_t(length));
}

// The old form of text, for files written in it: a unit below 0x100 as its
// byte (unless it would read back as part of a UTF-8 sequence), any other as
// its escape; a backslash that would read as an escape is escaped, as in
// AppendEscaped (the escape of a backslash reads back as one in either form).
// Without escapes a unit the old form has no byte for is written as UTF-8,
// the one form that keeps it.
void AppendOldForm(const char16_t* text, int count, bool escapes, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < count; ++i) {
    char16_t unit = text[i];
    if ((unit >> 8) == 0 && (unit < 0x80 || !StartsUtf8Sequence(text, count, i)) &&
        !(escapes && unit == u'\\' && IsEscapeAt(text, count, i))) {
      out.push_back(char(unit));
      continue;
    }
    if (!escapes) {
      const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
                        text[i + 1] < 0xE000;
      const int units = pair ? 2 : 1;
      size_t at = out.size();
      out.resize(at + size_t(units) * plat::kUtf8BytesPerUnit);
      out.resize(at + plat::EncodeUtf8(text + i, size_t(units), out.data() + at, out.size() - at,
                                       plat::Utf8Bad::Replace));
      i += units - 1;
      continue;
    }
    unsigned low = unit & 0xFF, high = unit >> 8;
    char escape[6] = {'\\', 'u', kHex[low >> 4], kHex[low & 15], kHex[high >> 4], kHex[high & 15]};
    out.append(escape, 6);
  }
}

bool IsAscii(const char* text, int count) {
  for (int i = 0; i < count; ++i)
    if (uint8_t(text[i]) >= 0x80) return false;
  return true;
}

// Which form of text some stored bytes show. Bytes that are not UTF-8, or an
// escape of a character beyond Latin-1 that is no surrogate, were written in
// the old form (the new one writes such characters as UTF-8); a character of
// more than one UTF-8 byte in the new one. ASCII and the escapes both forms
// write (a lone surrogate, a backslash) tell nothing.
enum class TextForm { Neither, Old, New };

TextForm FormOf(const char* text, int count) {
  if (!plat::IsValidUtf8(text, size_t(count))) return TextForm::Old;
  TextForm form = TextForm::Neither;
  for (int i = 0; i < count; ++i) {
    if (uint8_t(text[i]) >= 0x80) {
      form = TextForm::New;
      continue;
    }
    if (!IsEscapeAt(text, count, i)) continue;
    char16_t unit = EscapedUnit(text, i);
    if ((unit >> 8) != 0 && (unit < 0xD800 || unit >= 0xE000)) return TextForm::Old;
    i += 5;
  }
  return form;
}

}  // namespace

StringA Provider_DTSQL::EscapeUnicode(const char16_t* text, int count) {
  std::string out;
  out.reserve(size_t(count));
  AppendEscaped(text, count, out);
  return StringA(out.data(), int(out.size()));
}

String Provider_DTSQL::UnescapeUnicode(const char* text, int count) {
  // Stored bytes are UTF-8; a byte that is not reads as Latin-1 (text written
  // before). The text is read to its length: a zero character is kept.
  if (count <= 0) return String();
  // Most text holds no backslash at all: decoded in one step.
  if (!memchr(text, '\\', size_t(count))) return String::FromUtf8OrLatin1(text, count);
  // Decoded text is never longer than its bytes.
  String out;
  char16_t* units = out.GetWriteBuffer(count);
  int n = 0;
  for (int i = 0; i < count;) {
    if (IsEscapeAt(text, count, i)) {
      units[n++] = EscapedUnit(text, i);
      i += 6;
      continue;
    }
    int end = i + 1;
    while (end < count && text[end] != '\\') ++end;
    n += int(plat::DecodeUtf8(text + i, size_t(end - i), units + n, plat::Utf8Bad::Latin1));
    i = end;
  }
  out.SetWrittenLength(n);
  return out;
}

StringA Provider_DTSQL::StatementToEngine(const String& text) const {
  if (!m_oldForm) {
    if (m_options & ProviderNoUnicodeEscapes) return text.ToUtf8();
    return EscapeUnicode(text.GetWChars(), text.Length());
  }
  std::string out;
  out.reserve(size_t(text.Length()));
  AppendOldForm(text.GetWChars(), text.Length(), !(m_options & ProviderNoUnicodeEscapes), out);
  return StringA(out.data(), int(out.size()));
}

bool Provider_DTSQL::IsWrittenInOldForm() {
  // The names of tables, indexes and columns as the file holds them: a file
  // whose names are in the old form must get its statements so, whatever its
  // rows hold.
  static const char kNames[] =
      "SELECT name FROM sqlite_master UNION ALL "
      "SELECT p.name FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p WHERE m.type = 'table';";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(m_db, kNames, -1, &stmt, nullptr) != SQLITE_OK) return false;
  TextForm names = TextForm::Neither;
  while (names != TextForm::Old && sqlite3_step(stmt) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (!name) continue;
    TextForm form = FormOf(name, sqlite3_column_bytes(stmt, 0));
    if (form != TextForm::Neither) names = form;
  }
  sqlite3_finalize(stmt);
  if (names != TextForm::Neither) return names == TextForm::Old;

  // Otherwise the text of the rows tells, cell by cell: the form most of the
  // cells that show one are in; a file of ASCII text takes the new form. So
  // that opening a large file stays quick, the first and the last kSample
  // rows of each table are looked at (the oldest and the newest).
  constexpr int kSample = 2048;
  Var list;
  Query(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\';", &list);
  if (!Status::IsOK()) {
    Status::ClearError();
    return false;
  }
  int old = 0, fresh = 0;
  auto count = [&](const String& sql) {
    const StringA text = sql.ToUtf8();
    // A table without row ids has no last rows to pick: its first ones count.
    if (sqlite3_prepare_v2(m_db, text.GetChars(), text.Length(), &stmt, nullptr) != SQLITE_OK) return;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        if (sqlite3_column_type(stmt, i) != SQLITE_TEXT) continue;
        const char* cell = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const int bytes = sqlite3_column_bytes(stmt, i);
        if (!cell || (IsAscii(cell, bytes) && !memchr(cell, '\\', size_t(bytes)))) continue;
        switch (FormOf(cell, bytes)) {
          case TextForm::Old: ++old; break;
          case TextForm::New: ++fresh; break;
          case TextForm::Neither: break;
        }
      }
    }
    sqlite3_finalize(stmt);
  };
  for (int32_t r = 1; r < list.GetValueCount(); ++r) {
    const String table = QuoteIdentifier(list[r][0].GetStringW());
    String first, last;
    first.Format(u"SELECT * FROM %s LIMIT %d;", table.GetWChars(), kSample);
    last.Format(u"SELECT * FROM %s WHERE rowid > (SELECT rowid FROM %s ORDER BY rowid LIMIT 1 OFFSET %d) "
                u"ORDER BY rowid DESC LIMIT %d;",
                table.GetWChars(), table.GetWChars(), kSample - 1, kSample);
    count(first);
    count(last);
  }
  return old > fresh;
}

void Provider_DTSQL::ToEngine(const char16_t* text, int count, std::string& out) const {
  out.clear();
  if (m_oldForm) {
    AppendOldForm(text, count, !(m_options & ProviderNoUnicodeEscapes), out);
    return;
  }
  if (m_options & ProviderNoUnicodeEscapes) {
    // Without escapes the text is UTF-8: no unit is cut to its low byte.
    out.resize(size_t(count) * plat::kUtf8BytesPerUnit);
    out.resize(plat::EncodeUtf8(text, size_t(count), out.data(), out.size(), plat::Utf8Bad::Replace));
    return;
  }
  AppendEscaped(text, count, out);
}

String Provider_DTSQL::FromEngine(const char* text, int count) const {
  if (m_options & ProviderNoUnicodeEscapes) return String::FromUtf8OrLatin1(text, text ? count : 0);
  return UnescapeUnicode(text, count);
}

// --- Types and literals ---------------------------------------------------------------

int32_t Provider_DTSQL::TypeFromName(const String& word) {
  if (word.EqualsNoCase(u"integer")) return VarTypeInt32;
  for (const TypeWord& t : kTypeWords)
    if (word.EqualsNoCase(t.word)) return t.type;
  // A type word another program wrote ("INTEGER", "VARCHAR(40)", "REAL"):
  // the type of the value the engine keeps for it, by the engine's own
  // rules, in their order. A word that tells nothing gives 0.
  struct Affinity {
    const char16_t* part;
    int32_t type;
  };
  static const Affinity kAffinities[] = {
      {u"int", VarTypeInt64},      {u"char", VarTypeStringA}, {u"clob", VarTypeStringA}, {u"text", VarTypeStringA},
      {u"blob", VarTypeBlob},      {u"real", VarTypeDouble},  {u"floa", VarTypeDouble},  {u"doub", VarTypeDouble},
      {u"dec", VarTypeNumeric},    {u"numeric", VarTypeNumeric}, {u"bool", VarTypeBool},
  };
  for (const Affinity& a : kAffinities)
    if (word.FindNoCase(a.part)) return a.type;
  return 0;
}

const char16_t* Provider_DTSQL::TypeName(int32_t type) {
  if (type == VarTypeStringW) return u"Text";
  for (const TypeWord& t : kTypeWords)
    if (t.type == type) return t.word;
  return u"";
}

String Provider_DTSQL::QuoteIdentifier(const String& name) {
  if (!name.FindChar(u']')) return String(u"[") + name + u"]";
  String doubled = name;
  doubled.ReplaceAll(u"\"", u"\"\"");
  return String(u"\"") + doubled + u"\"";
}

namespace {

// Whether the engine reads the name as it stands: a plain word that is no
// keyword.
bool IsPlainName(const String& name) {
  if (!IsPlainWord(name)) return false;
  const StringA ascii = name.ToUtf8();
  return !sqlite3_keyword_check(ascii.GetChars(), ascii.Length());
}

}  // namespace

String Provider_DTSQL::QuoteTable(const String& table) {
  return IsPlainName(table) ? table : QuoteIdentifier(table);
}

String& Provider_DTSQL::QuoteName(String& out, const String& name) {
  int dot = -1;
  if (name.FindChar(u'.', 0, &dot)) return out = QuoteTable(name.Left(dot)) + u"." + QuoteIdentifier(name.Mid(dot + 1));
  return out = QuoteIdentifier(name);
}

String& Provider_DTSQL::FormatIsNull(String& out, const String& fieldName, int32_t) {
  QuoteName(out, fieldName);
  return out += u" IS NULL";
}

String& Provider_DTSQL::FormatDate(String& out, const DateTime& date) {
  if (!date.IsValid()) return out = u"NULL";
  return out = String(u"'") + date.FormatIso() + u"'";
}

void Provider_DTSQL::ConvertValue(Var& value, int32_t type) {
  int32_t tag = value.GetType();
  if (type == VarTypeDateTime && (tag == VarTypeStringA || tag == VarTypeStringW)) {
    String text = value.GetStringW();
    if (text.IsEmpty()) {
      value.SetNull();  // no date, not the current one
      return;
    }
    DateTime date;
    date.ParseIso(text);
    if (!date.IsValid() && !date.ParseString(text)) return;
    if (!date.IsValid()) return;
    value.SetDateTime(date.GetSeconds());
    return;
  }
  if (value.CanCoerce(type)) value.CoerceUtf8(type);  // 8-bit text is UTF-8
}

bool Provider_DTSQL::IsSameType(int32_t a, int32_t b) {
  bool textA = a == VarTypeStringA || a == VarTypeStringW;
  bool textB = b == VarTypeStringA || b == VarTypeStringW;
  return (textA && textB) || a == b;
}

// --- Open and close -------------------------------------------------------------------

bool Provider_DTSQL::OpenHandle(StringA& error) {
  // SQLite is loaded with the first database a run opens.
  std::string missing;
  if (!plat::LoadSharedLibrary(plat::SharedLibrary::Sqlite, &missing)) {
    error = missing.c_str();
    return false;
  }
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(m_path.ToUtf8().GetChars(), &m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    error = m_db ? sqlite3_errmsg(m_db) : "Unknown error opening database";
    sqlite3_close(m_db);
    m_db = nullptr;
    return false;
  }
  sqlite3_busy_timeout(m_db, 5000);
  sqlite3_extended_result_codes(m_db, 0);
  return true;
}

void Provider_DTSQL::Open(Ref<NodeId> appNode, const Var& properties, bool createAllowed, OutputStream& report) {
  Status::ClearError();
  MacroContext context;
  context.scope = appNode.Get();
  MacroExpander expander;
  String path = expander.Expand(properties.GetElementString(u"Path", u""), &context);
  path.ReplaceChar(u'\\', u'/');
  String name = properties.GetElementString(u"Name", u"");
  Close();
  if (path.IsEmpty()) DT_FAIL(, DT_ERR_DB_GENERAL, {u"err", u"No db path"});
  std::string native;
  if (!ToNativePath(path, &native)) return;

  bool isNew = access(path.ToUtf8().GetChars(), F_OK) != 0;
  if (isNew && !createAllowed) {
    ReportLine(report, u"Database '%s' file '%s' needs to be created. Action disallowed.", name.GetWChars(),
               path.GetWChars());
    DT_FAIL(, DT_ERR_DB_SCHEMA_CONFLICT, {u"db", name});
  }
  if (!isNew && StartsWithSqlite2Header(path)) {
    String err;
    err.Format(u"File '%s' is an SQLite 2 database, which cannot be read", path.GetWChars());
    DT_FAIL(, DT_ERR_DB_GENERAL, {u"err", err});
  }

  m_path = path;
  StringA error;
  if (!OpenHandle(error)) {
    m_path.Empty();
    DT_FAIL(, DT_ERR_DB_GENERAL, {u"err", String::FromUtf8(error.GetChars())});
  }
  if (isNew)
    ReportLine(report, u"Created new database '%s' file '%s'.", name.GetWChars(), path.GetWChars());
  m_name = FileTitle(path);
  m_options &= ~uint32_t(ProviderNoUnicodeEscapes);
  // Headers name their table ("t.col"); the second pragma is needed for SELECT *.
  Execute(u"PRAGMA full_column_names = ON;", nullptr, 0, 0, false);
  if (Status::IsOK()) Execute(u"PRAGMA short_column_names = OFF;", nullptr, 0, 0, false);
  // Reading the schema makes the engine read the file's header: a file that
  // is no database fails here, before anything is written to it.
  if (Status::IsOK()) Execute(u"SELECT count(*) FROM sqlite_master;", nullptr, 0, 0, false);
  if (!Status::IsOK()) return Close();
  m_oldForm = IsWrittenInOldForm();
}

void Provider_DTSQL::ClearStatementCache() {
  for (auto& entry : m_statements) sqlite3_finalize(entry.second);
  m_statements.clear();
  m_lastStatement = nullptr;
  m_rowStatement = nullptr;
  if (m_schemaVersion) sqlite3_finalize(m_schemaVersion);
  m_schemaVersion = nullptr;
  m_queryCookieValid = false;
}

void Provider_DTSQL::Close() {
  ClearStatementCache();
  if (m_db) sqlite3_close(m_db);
  m_db = nullptr;
  m_depth = 0;
  m_rollbackOnly = false;
  m_oldForm = false;
  m_lastSql.Empty();  // its engine text depends on the file
}

void Provider_DTSQL::SetOptions(uint32_t set, uint32_t clear) {
  m_options = (m_options & ~clear) | set;
  // Only a pair that asks for the bulk-insert bit one way changes the engine.
  if (((set & ProviderBulkInsert) != 0) == ((clear & ProviderBulkInsert) != 0)) return;
  Execute((m_options & ProviderBulkInsert) ? u"PRAGMA synchronous = OFF;" : u"PRAGMA synchronous = ON;", nullptr, 0,
          0, false);
}

// --- Transactions ------------------------------------------------------------------------

void Provider_DTSQL::BeginTransaction() {
  if (m_depth++ > 0) return;
  m_rollbackOnly = false;
  Execute(u"BEGIN TRANSACTION;", nullptr, 0, 0, false);
  if (!Status::IsOK()) m_depth = 0;
}

void Provider_DTSQL::CommitTransaction() {
  if (m_depth == 0) return;
  if (--m_depth > 0) return;
  if (m_rollbackOnly) {
    m_rollbackOnly = false;
    Execute(u"ROLLBACK TRANSACTION;", nullptr, 0, 0, false);
    DT_SET_ERROR(DT_ERR_DB_ROLLED_BACK);
    return;
  }
  Execute(u"COMMIT TRANSACTION;", nullptr, 0, 0, false);
  if (Status::IsOK() || sqlite3_get_autocommit(m_db)) return;
  // A commit the engine refused leaves the transaction open: end it, keeping the error.
  Status::Push();
  Execute(u"ROLLBACK TRANSACTION;", nullptr, 0, 0, false);
  Status::Pop();
}

void Provider_DTSQL::RollbackTransaction() {
  if (m_depth == 0) return;
  if (--m_depth > 0) {
    m_rollbackOnly = true;
    return;
  }
  m_rollbackOnly = false;
  Execute(u"ROLLBACK TRANSACTION;", nullptr, 0, 0, false);
}

// --- Statements -----------------------------------------------------------------------------

namespace {

// A tag no value holds.
constexpr int32_t kNoValueTag = -1;

// The handle's lock for a scope (the engine's locks are recursive).
struct HandleLock {
  sqlite3_mutex* mutex;
  explicit HandleLock(sqlite3* db) : HandleLock(db ? sqlite3_db_mutex(db) : nullptr) {}
  explicit HandleLock(sqlite3_mutex* held) : mutex(held) { sqlite3_mutex_enter(mutex); }
  ~HandleLock() { sqlite3_mutex_leave(mutex); }
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;
};

// The digits of a decimal's text from its first non-zero one to its last non-zero one.
int SignificantDigits(const std::string& text) {
  int first = -1, last = -1, n = 0;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (c != '0') {
      if (first < 0) first = n;
      last = n;
    }
    ++n;
  }
  return first < 0 ? 0 : last - first + 1;
}

}  // namespace

bool Provider_DTSQL::Bind(sqlite3_stmt* stmt, int count, const Var* params, int32_t& next, StringA& error) {
  // The caller holds the list while its statement runs: no reference is taken.
  const VarArray* values = params ? params->PeekArray() : nullptr;
  const int32_t given = values ? values->GetValueCount() : 0;
  const VarElement* elements = given ? &values->GetElement(0) : nullptr;
  // Buffers are made before any is bound: growing the list later would move them.
  if (m_bindText.size() < size_t(given)) {
    m_bindText.resize(size_t(given));
    m_bindDates.resize(size_t(given));
  }
  for (int i = 1; i <= count; ++i, ++next) {
    if (next >= given) {
      sqlite3_bind_null(stmt, i);
      continue;
    }
    if (!BindOne(stmt, i, elements[next].value, size_t(next), error)) return false;
  }
  return true;
}

const char* Provider_DTSQL::DateText(uint32_t seconds, size_t slot, int& length) {
  BoundDate& bound = m_bindDates[slot];
  if (bound.length == 0 || bound.seconds != seconds) {
    DateTime date = DateTime::FromSeconds(seconds);
    if (!date.IsValid()) return nullptr;
    // ASCII: the same bytes with or without the engine's escapes.
    bound.length = date.FormatIso(bound.text);
    bound.seconds = seconds;
  }
  length = bound.length;
  return bound.text;
}

std::string_view Provider_DTSQL::BytesToEngine(const StringA& text, size_t slot) {
  // 8-bit text is UTF-8 (or bytes read back as they were stored): its
  // engine form is its own bytes, bound where the value holds them (the
  // value lives while the statement steps).
  std::string& engine = m_bindText[slot];
  if (!(m_options & ProviderNoUnicodeEscapes) && EscapeBytes(text.GetChars(), text.Length(), engine)) return engine;
  return std::string_view(text.GetChars(), size_t(text.Length()));
}

bool Provider_DTSQL::BindOne(sqlite3_stmt* stmt, int index, const Var& v, size_t slot, StringA& error) {
  int rc = SQLITE_OK;
  switch (v.GetType()) {
    case VarTypeUninit:
    case VarTypeNull:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case VarTypeBool:
      rc = sqlite3_bind_text(stmt, index, v.GetBool() ? "true" : "false", -1, SQLITE_STATIC);
      break;
    case VarTypeDateTime: {
      int length = 0;
      const char* text = DateText(v.GetDateTime(), slot, length);
      rc = text ? sqlite3_bind_text(stmt, index, text, length, SQLITE_STATIC) : sqlite3_bind_null(stmt, index);
      break;
    }
    case VarTypeChar: {
      // A character column: the character itself (its byte widened as
      // Latin-1), as text.
      const char16_t unit = char16_t(uint8_t(v.GetChar()));
      std::string& text = m_bindText[slot];
      ToEngine(&unit, 1, text);
      rc = sqlite3_bind_text(stmt, index, text.data(), int(text.size()), SQLITE_STATIC);
      break;
    }
    // Each whole number read as its own type (reading it as another
    // converts a copy).
    case VarTypeUChar:
      rc = sqlite3_bind_int64(stmt, index, v.GetUChar());
      break;
    case VarTypeInt16:
      rc = sqlite3_bind_int64(stmt, index, v.GetInt16());
      break;
    case VarTypeUInt16:
      rc = sqlite3_bind_int64(stmt, index, v.GetUInt16());
      break;
    case VarTypeInt32:
      rc = sqlite3_bind_int64(stmt, index, *v.PeekInt32());
      break;
    case VarTypeUInt32:
      rc = sqlite3_bind_int64(stmt, index, *v.PeekUInt32());
      break;
    case VarTypeInt64:
      rc = sqlite3_bind_int64(stmt, index, v.GetInt64());
      break;
    case VarTypeUInt64: {
      const uint64_t u = v.GetUInt64();
      if (u <= uint64_t(INT64_MAX)) {
        rc = sqlite3_bind_int64(stmt, index, int64_t(u));
        break;
      }
      // Beyond the engine's integers a whole number is kept as a real: one
      // the real does not hold exactly is refused, never rounded behind the
      // user's back (18446744073709551000 was stored as 2^64 and read back
      // as 18446744073709551615). The largest is kept as 2^64, as files
      // have always held it, and reads back as itself.
      const double real = double(u);
      if (u != UINT64_MAX && (real >= 18446744073709551616.0 || uint64_t(real) != u)) {
        error = StringA("The value ") + StringA(std::to_string(u).c_str()) +
                " is beyond the whole numbers an SQLite file keeps exactly (9223372036854775807, and beyond it "
                "multiples of 2048).";
        return false;
      }
      rc = sqlite3_bind_double(stmt, index, real);
      break;
    }
    case VarTypeFloat:
      rc = sqlite3_bind_double(stmt, index, v.GetDouble());
      break;
    case VarTypeDouble:
      rc = sqlite3_bind_double(stmt, index, *v.PeekDouble());
      break;
    case VarTypeBlob: {
      Ref<Buffer> bytes = v.GetBlob();
      // An empty blob is a blob of no bytes, not NULL (a null pointer would bind NULL).
      rc = bytes && bytes->GetUsedSize() > 0
               ? sqlite3_bind_blob(stmt, index, bytes->GetData(), int(bytes->GetUsedSize()), SQLITE_TRANSIENT)
               : sqlite3_bind_zeroblob(stmt, index, 0);
      break;
    }
    case VarTypeStringA: {
      const StringA& text = *v.PeekStringA();
      std::string& engine = m_bindText[slot];
      if (m_oldForm && plat::IsValidUtf8(text.GetChars(), size_t(text.Length())) &&
          !IsAscii(text.GetChars(), text.Length())) {
        // A file written in the old form gets its text so, values as
        // statements: the UTF-8 of the value in that form.
        const String wide = String::FromUtf8(text.GetChars(), text.Length());
        ToEngine(wide.GetWChars(), wide.Length(), engine);
        rc = sqlite3_bind_text(stmt, index, engine.data(), int(engine.size()), SQLITE_STATIC);
        break;
      }
      const std::string_view bytes = BytesToEngine(text, slot);
      rc = sqlite3_bind_text(stmt, index, bytes.data(), int(bytes.size()), SQLITE_STATIC);
      break;
    }
    case VarTypeNumeric: {
      // The engine keeps a decimal as an integer or a double: 15 significant digits are kept exactly.
      // More are refused, never rounded behind the user's back ("...432.19" was stored as "...432.20").
      String digits = v.GetStringW();
      std::string& engine = m_bindText[slot];
      ToEngine(digits.GetWChars(), digits.Length(), engine);
      if (SignificantDigits(engine) > 15) {
        error = StringA("The value ") + StringA(engine.c_str()) +
                " has more significant digits than an SQLite file keeps exactly (15).";
        return false;
      }
      rc = sqlite3_bind_text(stmt, index, engine.data(), int(engine.size()), SQLITE_STATIC);
      break;
    }
    default: {
      const String* held = v.PeekStringW();
      String converted = held ? String() : v.GetStringW();
      const String& text = held ? *held : converted;
      std::string& engine = m_bindText[slot];
      ToEngine(text.GetWChars(), text.Length(), engine);
      rc = sqlite3_bind_text(stmt, index, engine.data(), int(engine.size()), SQLITE_STATIC);
      break;
    }
  }
  if (rc == SQLITE_OK) return true;
  error = sqlite3_errmsg(m_db);
  return false;
}

// Each cell is read through its engine value: one call into the statement
// per cell. The caller holds the handle's lock, which keeps the values the
// statement hands out valid while they are read.
void Provider_DTSQL::CollectRow(sqlite3_stmt* stmt, VarArray& rows, int32_t dataOffset, const Var* rowPrefix) {
  int columns = sqlite3_column_count(stmt);
  Var& row = rows.Append();
  Ref<VarArray> cells = row.GetArray();
  cells->Reserve(dataOffset + columns);  // sizes the row once
  for (int32_t i = 0; i < dataOffset; ++i) cells->Append();
  if (rowPrefix) FillRowPrefix(row, dataOffset, rowPrefix);
  for (int i = 0; i < columns; ++i) {
    Var& cell = cells->Append();
    sqlite3_value* value = sqlite3_column_value(stmt, i);
    switch (sqlite3_value_type(value)) {
      case SQLITE_NULL:
        cell.SetNull();
        break;
      case SQLITE_INTEGER:
        ReadCell(RowBlock::Cell{{sqlite3_value_int64(value)}, 0, RowBlock::CellInteger}, nullptr, m_options, cell);
        break;
      case SQLITE_FLOAT: {
        RowBlock::Cell real{};
        real.kind = RowBlock::CellReal;
        real.real = sqlite3_value_double(value);
        ReadCell(real, nullptr, m_options, cell);
        break;
      }
      case SQLITE_BLOB: {
        const char* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        ReadCell(RowBlock::Cell{{0}, uint32_t(sqlite3_value_bytes(value)), RowBlock::CellBytes}, bytes, m_options, cell);
        break;
      }
      default:
        ReadText(reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value), m_options,
                 cell);
        break;
    }
  }
}

// The same cells packed: numbers as the engine holds them, text as its bytes;
// values are made from them when the row is read (ReadCell).
void Provider_DTSQL::PackRow(sqlite3_stmt* stmt, RowBlock& block) {
  int columns = sqlite3_column_count(stmt);
  block.BeginRow();
  for (int i = 0; i < columns; ++i) {
    sqlite3_value* value = sqlite3_column_value(stmt, i);
    switch (sqlite3_value_type(value)) {
      case SQLITE_NULL:
        block.AddNull();
        break;
      case SQLITE_INTEGER:
        block.AddInteger(sqlite3_value_int64(value));
        break;
      case SQLITE_FLOAT:
        block.AddReal(sqlite3_value_double(value));
        break;
      case SQLITE_BLOB:
        // Bytes stay bytes: never read as text, which would decode them.
        block.AddBytes(sqlite3_value_blob(value), uint32_t(sqlite3_value_bytes(value)));
        break;
      default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        block.AddText(text, text ? uint32_t(sqlite3_value_bytes(value)) : 0);
        break;
      }
    }
  }
}

void Provider_DTSQL::ReadCell(const RowBlock::Cell& cell, const char* text, uint32_t options, Var& out) {
  switch (cell.kind) {
    case RowBlock::CellNull:
      out.SetNull();
      return;
    case RowBlock::CellInteger: {
      // The engine's own text of an integer is its decimal digits: written
      // here, without the engine converting the cell in place.
      char digits[24];
      auto done = std::to_chars(digits, digits + sizeof digits, cell.integer);
      out.SetStringW(String(digits, int(done.ptr - digits)));
      return;
    }
    case RowBlock::CellReal: {
      char digits[40];
      int length = FormatReal(cell.real, digits, sizeof digits);
      out.SetStringW(String(digits, length));
      return;
    }
    case RowBlock::CellText:
      ReadText(text, int(cell.bytes), options, out);
      return;
    case RowBlock::CellBytes:
      out.SetStringA(StringA::FromBytes(text, int(cell.bytes)));
      return;
  }
}

void Provider_DTSQL::ReadText(const char* text, int bytes, uint32_t options, Var& out) {
  if (text && ((options & ProviderNoUnicodeEscapes) || !memchr(text, '\\', size_t(bytes))) &&
      !plat::IsValidUtf8(text, size_t(bytes))) {
    // 8-bit text written before it was UTF-8 keeps its bytes: read as
    // Latin-1 where it is shown, and a commit's guard finds the row by the
    // bytes it holds.
    out.SetStringA(StringA(text, bytes));
    return;
  }
  if (!text) bytes = 0;
  if (options & ProviderNoUnicodeEscapes)
    out.SetStringW(String::FromUtf8OrLatin1(text ? text : "", bytes));
  else
    out.SetStringW(UnescapeUnicode(text ? text : "", bytes));
}

bool Provider_DTSQL::FindStatement(const char* p, const char* end, bool first, sqlite3_stmt*& stmt, const char*& tail,
                                   bool& cached, EngineError& error) {
  // A text that is one statement is kept prepared under its text.
  std::string_view key;
  if (first) {
    key = std::string_view(p, size_t(end - p));
    auto found = m_statements.find(key);
    if (found != m_statements.end()) {
      stmt = found->second;
      cached = true;
      return true;
    }
  }
  int rc = sqlite3_prepare_v2(m_db, p, int(end - p), &stmt, &tail);
  if (rc != SQLITE_OK) {
    error.code = rc;
    error.text = sqlite3_errmsg(m_db);
    return false;
  }
  if (!stmt) return true;
  const char* rest = tail;
  while (rest < end && (*rest == ' ' || *rest == '\t' || *rest == '\r' || *rest == '\n')) ++rest;
  if (first && rest == end) {
    if (m_statements.size() >= kStatementCacheLimit) ClearStatementCache();
    m_statements.emplace(std::string(key), stmt);
    cached = true;
  }
  return true;
}

int Provider_DTSQL::ReadResult(sqlite3_stmt* stmt, const Sink& sink, int columns, int rc) {
  Var* result = sink.result;
  const int32_t headerOffset = sink.headerOffset;
  if (result->GetType() == VarTypeUninit) {
    Var& header = result->ElementAt(0);
    header.ElementAt(headerOffset + columns - 1);
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      header.ElementAt(headerOffset + i).SetStringW(FromEngine(name, int(strlen(name))));
    }
  }
  RowBlock* block = sink.block;
  Ref<VarArray> rows = !block ? result->GetArray() : Ref<VarArray>();
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
    if (block)
      PackRow(stmt, *block);
    else
      CollectRow(stmt, *rows, sink.dataOffset, sink.rowPrefix);
    plat::KeepDisplayAlive();  // a window exposed while a large result loads shows again
  }
  return rc;
}

bool Provider_DTSQL::Run(const StringA& text, const Sink& sink, const Var* params, EngineError& error) {
  Var* result = sink.result;
  // The handle's lock is held for the whole text: the engine values rows are
  // read through stay consistent, and the engine's own calls inside take the
  // lock again without waiting on it.
  HandleLock lock(m_db);
  // Whatever this text holds, the cookie read for an earlier query no longer
  // stands (a text that runs no statement, one the engine refuses).
  m_queryCookieValid = false;
  const char* p = text.GetChars();
  const char* end = p + text.Length();
  int32_t nextParam = 0;
  bool first = true;
  while (p < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = end;
    bool cached = false;
    // The last text run again (a commit's insert, row after row): its
    // statement without a lookup.
    const bool lastText = first && &text == &m_lastEngineText;
    int paramCount = -1;
    if (lastText && m_lastStatement) {
      stmt = m_lastStatement;
      paramCount = m_lastParamCount;
      cached = true;
    } else if (!FindStatement(p, end, first, stmt, tail, cached, error)) {
      return false;
    } else if (!stmt) {  // blanks or a comment
      p = tail;
      first = false;
      continue;
    }
    if (paramCount < 0) paramCount = sqlite3_bind_parameter_count(stmt);
    if (lastText && cached) {
      m_lastStatement = stmt;
      m_lastParamCount = paramCount;
    }
    first = false;
    bool ok = Bind(stmt, paramCount, params, nextParam, error.text);
    if (!ok) error.code = sqlite3_errcode(m_db);
    // The columns are counted after the first step: a kept statement whose
    // tables changed since it was prepared ("SELECT *" over a table that got
    // a column) is prepared again by that step and has its new columns only
    // then.
    int rc = ok ? sqlite3_step(stmt) : SQLITE_DONE;
    // Nowhere to put rows (a commit's insert, row after row): not asked.
    int columns = result ? sqlite3_column_count(stmt) : 0;
    // Any statement may change the schema: the cookie is known after a
    // recordset's query only, read while the query holds its lock, for the
    // lookups of its columns that follow.
    m_queryCookieValid = rc == SQLITE_ROW && sink.block && ReadCookie(m_queryCookie);
    if (ok && result && columns > 0) rc = ReadResult(stmt, sink, columns, rc);
    // Rows nobody keeps are stepped through.
    for (; ok && rc == SQLITE_ROW; rc = sqlite3_step(stmt)) plat::KeepDisplayAlive();
    if (ok && rc != SQLITE_DONE) {
      error.code = rc;
      error.text = sqlite3_errmsg(m_db);
      ok = false;
    }
    if (cached) {
      sqlite3_reset(stmt);
    } else {
      sqlite3_finalize(stmt);
    }
    if (!ok) return false;
    p = tail;
  }
  return true;
}

void Provider_DTSQL::Execute(const String& sql, Var* result, int32_t headerOffset, int32_t dataOffset,
                             bool sqlInError, const Var* params, const Var* rowPrefix) {
  ExecuteInto(sql, Sink{result, headerOffset, dataOffset, rowPrefix, nullptr}, sqlInError, params);
}

bool Provider_DTSQL::ExecuteRows(const String& sql, Var& header, RowBlock& rows, const Var* params) {
  Var result;
  ExecuteInto(sql, Sink{&result, 0, 0, nullptr, &rows}, false, params);
  rows.EndFill();
  header = result.GetValueCount() ? result.ElementAt(0) : Var();
  return true;
}

void Provider_DTSQL::ExecuteInto(const String& sql, const Sink& sink, bool sqlInError, const Var* params,
                                 bool retried) {
  Var* result = sink.result;
  if (result) result->Clear();
  if (sink.block) sink.block->Reset(&ReadCell, m_options & ProviderNoUnicodeEscapes);
  if (!m_db) return;
  // Row after row of a commit this loop runs once, with the text it ran
  // last: what else it may do (a new text, a failure) lies outside it.
  for (;; retried = true) {
    EngineError error;
    const uint32_t escapes = m_options & ProviderNoUnicodeEscapes;
    if (!(sql == m_lastSql) || escapes != m_lastEngineOptions) TakeText(sql, escapes);
    if (m_lastRollsBack) ++m_rollbacks;
    if (Run(m_lastEngineText, sink, params, error)) return;
    if (!Failed(sql, sink, sqlInError, retried, error)) return;
  }
}

bool Provider_DTSQL::ExecuteRow(const String& sql, const int32_t* types, const Var* const* values, int32_t count) {
  // Row after row of a commit: the statement kept, each value bound by its
  // marker's kind, one step and a reset. Everything else (the text taken,
  // a value of another type, a failure) lies outside this code.
  // The caller hands the same text row after row: the same block of units,
  // told apart without comparing them.
  const bool sameText = sql.GetWChars() == m_rowSql.GetWChars() || sql == m_rowSql;
  if (!m_rowStatement || count != int32_t(m_rowMarkers.size()) || !sameText ||
      (m_options & ProviderNoUnicodeEscapes) != m_rowOptions) {
    if (!TakeRowText(sql, types, count)) {
      ExecuteRowAsList(sql, values, count, false);
      return true;
    }
  }
  // Kept between rows: written only when a row fails.
  EngineError& error = m_rowError;
  {
    HandleLock lock(m_rowMutex);
    m_queryCookieValid = false;
    sqlite3_stmt* const stmt = m_rowStatement;
    const RowMarker* const markers = m_rowMarkers.data();
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
      const Var& v = *values[i];
      const int index = i + 1;
      if (v.GetType() != markers[i].tag) {
        ok = BindOne(stmt, index, v, size_t(i), error.text);
        continue;
      }
      int rc = SQLITE_OK;
      switch (markers[i].bind) {
        case RowBind::Int32:
          rc = sqlite3_bind_int64(stmt, index, *v.PeekInt32());
          break;
        case RowBind::Double:
          rc = sqlite3_bind_double(stmt, index, *v.PeekDouble());
          break;
        case RowBind::Date: {
          int length = 0;
          const char* text = DateText(v.GetDateTime(), size_t(i), length);
          rc = text ? sqlite3_bind_text(stmt, index, text, length, SQLITE_STATIC) : sqlite3_bind_null(stmt, index);
          break;
        }
        case RowBind::Bytes: {
          const std::string_view bytes = BytesToEngine(*v.PeekStringA(), size_t(i));
          rc = sqlite3_bind_text(stmt, index, bytes.data(), int(bytes.size()), SQLITE_STATIC);
          break;
        }
        case RowBind::Text: {
          const String& text = *v.PeekStringW();
          std::string& engine = m_bindText[size_t(i)];
          ToEngine(text.GetWChars(), text.Length(), engine);
          rc = sqlite3_bind_text(stmt, index, engine.data(), int(engine.size()), SQLITE_STATIC);
          break;
        }
      }
      if (rc != SQLITE_OK) [[unlikely]] {
        error.text = sqlite3_errmsg(m_db);
        ok = false;
      }
    }
    int rc = SQLITE_DONE;
    if (!ok) [[unlikely]] {
      error.code = sqlite3_errcode(m_db);
    } else {
      rc = sqlite3_step(stmt);
      if (rc != SQLITE_DONE) [[unlikely]] {
        error.code = rc;
        error.text = sqlite3_errmsg(m_db);
        ok = false;
      }
    }
    sqlite3_reset(stmt);
    if (ok) return true;
  }
  RowFailed(sql, values, count, error);
  return true;
}

bool Provider_DTSQL::TakeRowText(const String& sql, const int32_t* types, int32_t count) {
  m_rowStatement = nullptr;
  // A text that may roll back is counted as it runs (GetSchemaStamp).
  if (!m_db || count < 0 || (StatementEffects(sql) & StatementRollsBack)) return false;
  const StringA text = StatementToEngine(sql);
  const char* p = text.GetChars();
  const char* end = p + text.Length();
  HandleLock lock(m_db);
  sqlite3_stmt* stmt = nullptr;
  const char* tail = end;
  bool cached = false;
  EngineError error;
  // Not kept (more than one statement): finalised, and the text runs as Execute runs it.
  if (!FindStatement(p, end, true, stmt, tail, cached, error) || !stmt) return false;
  if (!cached) {
    sqlite3_finalize(stmt);
    return false;
  }
  if (sqlite3_bind_parameter_count(stmt) != count || sqlite3_column_count(stmt) != 0) return false;
  m_rowMarkers.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    RowMarker& marker = m_rowMarkers[size_t(i)];
    marker = RowMarker{kNoValueTag, RowBind::Int32};  // every value goes to BindOne
    switch (types ? types[i] : 0) {
      case VarTypeInt32:
        marker = RowMarker{VarTypeInt32, RowBind::Int32};
        break;
      case VarTypeDouble:
        marker = RowMarker{VarTypeDouble, RowBind::Double};
        break;
      case VarTypeDateTime:
        marker = RowMarker{VarTypeDateTime, RowBind::Date};
        break;
      case VarTypeStringA:
        // A file in the old form converts 8-bit text that is UTF-8 (BindOne).
        if (!m_oldForm) marker = RowMarker{VarTypeStringA, RowBind::Bytes};
        break;
      case VarTypeStringW:
        marker = RowMarker{VarTypeStringW, RowBind::Text};
        break;
      default:
        break;
    }
  }
  // Buffers are made before any is bound: growing them later would move them.
  if (m_bindText.size() < size_t(count)) {
    m_bindText.resize(size_t(count));
    m_bindDates.resize(size_t(count));
  }
  m_rowSql = sql;
  m_rowOptions = m_options & ProviderNoUnicodeEscapes;
  m_rowStatement = stmt;
  m_rowMutex = sqlite3_db_mutex(m_db);
  return true;
}

void Provider_DTSQL::ExecuteRowAsList(const String& sql, const Var* const* values, int32_t count, bool retried) {
  Var params;
  Ref<VarArray> list = params.GetArray();
  for (int32_t i = 0; i < count; ++i) list->Append(String(), *values[i]);
  ExecuteInto(sql, Sink(), true, &params, retried);
}

void Provider_DTSQL::RowFailed(const String& sql, const Var* const* values, int32_t count, const EngineError& error) {
  // Reported as Execute reports it; after a schema change the row runs once more, as Execute runs it.
  if (Failed(sql, Sink(), true, false, error)) ExecuteRowAsList(sql, values, count, true);
}

void Provider_DTSQL::TakeText(const String& sql, uint32_t escapes) {
  m_lastEngineText = StatementToEngine(sql);
  m_lastStatement = nullptr;
  m_lastSql = sql;
  m_lastEngineOptions = escapes;
  m_lastRollsBack = (StatementEffects(sql) & StatementRollsBack) != 0;
}

bool Provider_DTSQL::Failed(const String& sql, const Sink& sink, bool sqlInError, bool retried,
                            const EngineError& error) {
  String err = String::FromUtf8(error.text.GetChars());
  // The one retry when another connection changed the schema under us
  // (the engine retries a few times itself before it answers so).
  if (!retried && error.code == SQLITE_SCHEMA) {
    if (sink.result) sink.result->Clear();
    if (sink.block) sink.block->Clear();
    ClearStatementCache();
    sqlite3_close(m_db);
    m_db = nullptr;
    StringA openError;
    if (!OpenHandle(openError))
      DT_FAIL(false, DT_ERR_DB_GENERAL, {u"err", String::FromUtf8(openError.GetChars())});
    EngineError pragmaError;
    Run("PRAGMA full_column_names = ON; PRAGMA short_column_names = OFF;", Sink(), nullptr, pragmaError);
    return true;
  }
  if (sqlInError) DT_FAIL(false, DT_ERR_DB_GENERAL_SQL, {u"err", err}, {u"sql", sql});
  DT_FAIL(false, DT_ERR_DB_GENERAL, {u"err", err});
}

int64_t Provider_DTSQL::GetLastInsertId() { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

int32_t Provider_DTSQL::GetChangeCount() { return m_db ? sqlite3_changes(m_db) : 0; }

void Provider_DTSQL::Query(const String& sql, Var* result, std::initializer_list<String> values) {
  Var params;
  for (const String& v : values) params.GetArray()->Append(String()).SetStringW(v);
  Execute(sql, result, 0, 0, false, values.size() ? &params : nullptr);
}

// --- Schema reading ----------------------------------------------------------------------------

bool Provider_DTSQL::ReadCookie(int64_t& version) {
  if (!m_schemaVersion && sqlite3_prepare_v2(m_db, "PRAGMA schema_version;", -1, &m_schemaVersion, nullptr) != SQLITE_OK)
    return false;
  if (!m_schemaVersion) return false;
  const bool read = sqlite3_step(m_schemaVersion) == SQLITE_ROW;
  if (read) version = sqlite3_value_int64(sqlite3_column_value(m_schemaVersion, 0));
  sqlite3_reset(m_schemaVersion);
  return read;
}

int64_t Provider_DTSQL::GetSchemaStamp() {
  if (!m_db) return kUnknownSchemaStamp;
  int64_t version = m_queryCookie;
  bool read = m_queryCookieValid;
  if (!read) {
    sqlite3_mutex* mutex = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(mutex);
    read = ReadCookie(version);
    sqlite3_mutex_leave(mutex);
  }
  // The cookie is a 32-bit number in the file's header; the stamp stays positive.
  if (!read) return kUnknownSchemaStamp;
  return ((m_rollbacks & 0x7FFFFFFF) << 32) | (version & 0xFFFFFFFF);
}

void Provider_DTSQL::ReadSchema(SchemaInfo& schema, OutputStream&) {
  schema.Reset(m_name);
  Var rows;
  Query(u"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;", &rows);
  if (!Status::IsOK()) return;
  for (int32_t i = 1; i < rows.GetValueCount(); ++i) {
    TableInfo* table = schema.arrTables->Append();
    table->strName = rows[i][0].GetStringW();
    // The engine's own tables (sqlite_sequence, sqlite_stat1, ...) are system tables.
    table->fSystem = CompareNoCase(table->strName.GetWChars(), u"sqlite_", 7) == 0;
    if (Status::IsOK()) ReadColumns(*table);
    if (Status::IsOK()) ReadIndexes(*table);
  }
}

void Provider_DTSQL::ReadColumns(TableInfo& table) {
  Var rows;
  Query(u"SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid;", &rows, {table.strName});
  if (!Status::IsOK()) return;
  int keys = 0;
  for (int32_t i = 1; i < rows.GetValueCount(); ++i) {
    ColumnInfo* column = table.arrColumns->Append();
    column->strName = rows[i][0].GetStringW();
    column->nType = TypeFromName(rows[i][1].GetStringW());
    column->fPrimaryKey = rows[i][2].GetInt32() > 0;
    keys += column->fPrimaryKey ? 1 : 0;
  }
  // A single key column of type integer is the row id: the engine assigns it.
  for (int32_t i = 0; i < table.arrColumns->GetCount(); ++i) {
    ColumnInfo* column = table.arrColumns->At(i);
    Var type = rows[i + 1][1];
    column->fAutoIncrement = column->fPrimaryKey && keys == 1 && type.GetStringW().EqualsNoCase(u"integer");
  }
}

void Provider_DTSQL::ReadIndexes(TableInfo& table) {
  Var rows;
  // Indexes the engine makes for UNIQUE constraints have no SQL and cannot be dropped: not ours.
  Query(u"SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL ORDER BY name;",
        &rows, {table.strName});
  if (!Status::IsOK()) return;
  for (int32_t i = 1; i < rows.GetValueCount(); ++i) {
    IndexInfo* index = table.arrIndexes->Append();
    index->strName = rows[i][0].GetStringW();
    Var columns;
    Query(u"SELECT name, desc FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno;", &columns,
          {index->strName});
    if (!Status::IsOK()) return;
    for (int32_t c = 1; c < columns.GetValueCount(); ++c) {
      IndexColumnInfo* column = index->arrColumns->Append();
      column->strName = columns[c][0].GetStringW();
      column->fAscending = columns[c][1].GetInt32() == 0;
    }
  }
  // The key, as the declared schema lists it: one index named "PrimaryKey".
  Var keys;
  Query(u"SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk;", &keys, {table.strName});
  if (!Status::IsOK() || keys.GetValueCount() < 2) return;
  IndexInfo* key = table.arrIndexes->Append();
  key->strName = u"PrimaryKey";
  key->fPrimaryKey = true;
  for (int32_t i = 1; i < keys.GetValueCount(); ++i) key->arrColumns->Append()->strName = keys[i][0].GetStringW();
}

// --- Schema changes --------------------------------------------------------------------------------

void Provider_DTSQL::CreateTable(const TableInfo& table, bool recreated, OutputStream& report) {
  const ColumnInfo* key = nullptr;
  for (int32_t i = 0; i < table.arrColumns->GetCount(); ++i) {
    const ColumnInfo* column = table.arrColumns->At(i);
    if (!column->fPrimaryKey) continue;
    if (key) DT_FAIL(, DT_ERR_DTSQL_COMPOUND_PRIMARY_KEY, {u"tbl", table.strName});
    if (column->nType != VarTypeInt32)
      DT_FAIL(, DT_ERR_DTSQL_BAD_PRIMARY_KEY_TYPE, {u"tbl", table.strName}, {u"col", column->strName});
    if (!column->fAutoIncrement)
      DT_FAIL(, DT_ERR_DTSQL_INCREMENT_PRIMARY_KEY, {u"tbl", table.strName}, {u"col", column->strName});
    key = column;
  }
  String sql = String(u"CREATE TABLE ") + QuoteIdentifier(table.strName) + u" (";
  for (int32_t i = 0; i < table.arrColumns->GetCount(); ++i) {
    const ColumnInfo* column = table.arrColumns->At(i);
    if (i) sql += u", ";
    sql += QuoteIdentifier(column->strName);
    sql += u" ";
    sql += column->fPrimaryKey ? u"integer primary key" : TypeName(column->nType);
  }
  sql += u");";
  Execute(sql, nullptr, 0, 0, false);
  for (int32_t i = 0; Status::IsOK() && i < table.arrIndexes->GetCount(); ++i)
    if (!table.arrIndexes->At(i)->fPrimaryKey) CreateIndex(table, *table.arrIndexes->At(i), report);
  if (Status::IsOK())
    ReportLine(report, u"Successfully %s table '%s'.", recreated ? u"re-created" : u"created",
               table.strName.GetWChars());
}

void Provider_DTSQL::CreateIndex(const TableInfo& table, const IndexInfo& index, OutputStream& report) {
  std::vector<String> columns;
  for (int32_t i = 0; i < index.arrColumns->GetCount(); ++i) {
    const IndexColumnInfo* column = index.arrColumns->At(i);
    columns.push_back(QuoteIdentifier(column->strName) + (column->fAscending ? u"" : u" DESC"));
  }
  Execute(FormatNamed(u"CREATE INDEX {index=%s} ON {table=%s} ({cols=%s});",
                      {NamedText(u"index", QuoteIdentifier(index.strName)),
                       NamedText(u"table", QuoteIdentifier(table.strName)), NamedText(u"cols", Join(columns, u", "))}),
          nullptr, 0, 0, false);
  if (Status::IsOK())
    ReportLine(report, u"Successfully created index '%s' on table '%s'.", index.strName.GetWChars(),
               table.strName.GetWChars());
}

void Provider_DTSQL::DropIndex(const IndexInfo& index, OutputStream& report) {
  Execute(FormatNamed(u"DROP INDEX {index=%s};", {NamedText(u"index", QuoteIdentifier(index.strName))}), nullptr, 0,
          0, false);
  if (Status::IsOK()) ReportLine(report, u"Successfully deleted index '%s'.", index.strName.GetWChars());
}

void Provider_DTSQL::DropTable(const TableInfo& table, OutputStream& report) {
  Execute(FormatNamed(u"DROP TABLE {table=%s};", {NamedText(u"table", QuoteIdentifier(table.strName))}), nullptr, 0,
          0, false);
  if (Status::IsOK()) ReportLine(report, u"Successfully deleted table '%s'.", table.strName.GetWChars());
}

namespace {

std::vector<String> ColumnNames(const TableInfo& table) {
  std::vector<String> names;
  for (int32_t i = 0; i < table.arrColumns->GetCount(); ++i) names.push_back(table.arrColumns->At(i)->strName);
  return names;
}

String KeyName(const TableInfo& table) {
  const ColumnInfo* key = table.FindPrimaryKeyColumn();
  return key ? key->strName : String();
}

bool SameNames(const std::vector<String>& a, const std::vector<String>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].EqualsNoCase(b[i])) return false;
  return true;
}

std::vector<String> IndexColumnNames(const IndexInfo& index) {
  std::vector<String> names;
  for (int32_t i = 0; i < index.arrColumns->GetCount(); ++i) names.push_back(index.arrColumns->At(i)->strName);
  return names;
}

}  // namespace

void Provider_DTSQL::UpdateTable(const TableInfo* actual, const TableInfo* declared, bool rebuild,
                                 OutputStream& report) {
  if (!declared) return;
  if (!actual) {
    CreateTable(*declared, false, report);
    return;
  }
  std::vector<String> actualColumns = ColumnNames(*actual), declaredColumns = ColumnNames(*declared);
  String actualKey = KeyName(*actual), declaredKey = KeyName(*declared);
  if (rebuild || !SameNames(actualColumns, declaredColumns) || !actualKey.EqualsNoCase(declaredKey)) {
    // Rows keep their keys when the key column stays the key; a column that
    // becomes the key is left to the engine to number.
    bool keepKey = !declaredKey.IsEmpty() && actualKey.EqualsNoCase(declaredKey);
    std::vector<String> copy;
    for (const String& name : actualColumns) {
      if (!declared->arrColumns->Find(name)) continue;
      if (!keepKey && name.EqualsNoCase(declaredKey)) continue;
      copy.push_back(name);
    }
    RebuildTable(*actual, *declared, copy, report);
    return;
  }
  // Index maintenance: drop what is gone or changed, create what is new or changed.
  std::vector<const IndexInfo*> drops, creates;
  for (int32_t i = 0; i < actual->arrIndexes->GetCount(); ++i) {
    const IndexInfo* index = actual->arrIndexes->At(i);
    const IndexInfo* wanted = declared->arrIndexes->Find(index->strName);
    if (!wanted || !SameNames(IndexColumnNames(*index), IndexColumnNames(*wanted))) drops.push_back(index);
  }
  for (int32_t i = 0; i < declared->arrIndexes->GetCount(); ++i) {
    const IndexInfo* index = declared->arrIndexes->At(i);
    const IndexInfo* existing = actual->arrIndexes->Find(index->strName);
    if (!existing || !SameNames(IndexColumnNames(*index), IndexColumnNames(*existing))) creates.push_back(index);
  }
  for (const IndexInfo* index : drops) {
    if (!Status::IsOK()) return;
    if (!index->fPrimaryKey) DropIndex(*index, report);
  }
  for (const IndexInfo* index : creates) {
    if (!Status::IsOK()) return;
    if (!index->fPrimaryKey) CreateIndex(*declared, *index, report);
  }
}

void Provider_DTSQL::RebuildTable(const TableInfo& actual, const TableInfo& declared, const std::vector<String>& copy,
                                  OutputStream& report) {
  std::vector<String> quoted;
  for (const String& name : copy) quoted.push_back(QuoteIdentifier(name));
  String cols = Join(quoted, u", ");
  String temp = QuoteIdentifier(actual.strName + u"_temp");
  const char16_t* insert = u"INSERT INTO {dst=%s} ({cols=%s}) SELECT {cols=%s} FROM {src=%s};";
  if (!copy.empty()) {
    Execute(FormatNamed(u"CREATE TEMPORARY TABLE {table=%s} ({cols=%s});",
                        {NamedText(u"table", temp), NamedText(u"cols", cols)}),
            nullptr, 0, 0, false);
    if (Status::IsOK())
      Execute(FormatNamed(insert, {NamedText(u"dst", temp), NamedText(u"cols", cols),
                                   NamedText(u"src", QuoteIdentifier(actual.strName))}),
              nullptr, 0, 0, false);
    if (!Status::IsOK()) return;
  }
  Execute(FormatNamed(u"DROP TABLE {table=%s};", {NamedText(u"table", QuoteIdentifier(actual.strName))}), nullptr, 0,
          0, false);
  if (!Status::IsOK()) return;
  CreateTable(declared, true, report);
  if (!Status::IsOK() || copy.empty()) return;
  Execute(FormatNamed(insert, {NamedText(u"dst", QuoteIdentifier(declared.strName)), NamedText(u"cols", cols),
                               NamedText(u"src", temp)}),
          nullptr, 0, 0, false);
  if (Status::IsOK())
    Execute(FormatNamed(u"DROP TABLE {table=%s};", {NamedText(u"table", temp)}), nullptr, 0, 0, false);
}

// --- Registration --------------------------------------------------------------------------------------

namespace {
Ref<Provider> MakeDTSQL() { return Ref<Provider>(DT_NEW Provider_DTSQL()); }

struct DTSQLRegistrar {
  DTSQLRegistrar() {
    RegisterProvider(u"DTSQL", &MakeDTSQL);
    RegisterProvider(u"KVSQL", &MakeDTSQL);
  }
} const dtsqlRegistrar;
}  // namespace
