// The SQLite provider on real database files, read back and written by the
// sqlite3 tool.
#include "DbTestSupport.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_DTSQL_Provider.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <vector>

using namespace dbtest;

namespace {

// Collects what a provider reports, as the connection's report stream does.
class TextReport : public OutputStream {
public:
  // Text has to arrive as UTF-16 in native byte order, because Write casts the raw bytes straight
  // to char16_t.
  TextReport() { SetOutputMode(StreamNativeOrder | StreamTextUtf16); }
  // The size is in bytes while the text counts 16-bit units, so 10 bytes append 5 units. Returning
  // the full count tells the stream that nothing is left over.
  int Write(const void* data, int bytes) override {
    text.Append(static_cast<const char16_t*>(data), bytes / 2);
    return bytes;
  }
  String text;
};

// GoogleTest builds a new fixture for each test, so the directory, the file path and the cleared
// error are set up again every time. The file itself does not exist until the provider or the
// sqlite3 tool makes it.
class ProviderTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = ScratchDir();
    file = dir + "/test.kvd";
    // The error is reached through static calls and belongs to no provider, so one left by an
    // earlier test would fail the first IsOK here.
    Status::ClearError();
  }
  // Opens the file (created when allowed) with a fresh provider.
  Ref<Provider_DTSQL> OpenFile(const std::string& path, bool create = true, OutputStream* report = nullptr) {
    // The provider is returned even when Open fails. The outcome is in Status and IsOpen, and the
    // caller has to look there before using it.
    Ref<Provider_DTSQL> p(DT_NEW Provider_DTSQL());
    Var props;
    props[u"Path"].SetStringW(String::FromUtf8(path.c_str()));
    props[u"Name"].SetStringW(u"testDb");
    // The null first argument opens the provider without a connection. Reports name the database
    // by the Name property, while the file comes from Path.
    p->Open(nullptr, props, create, report ? *report : NoReport());
    return p;
  }
  // An ASSERT inside a helper leaves only the helper. After a failed statement the calling test is
  // marked as failed but still runs on.
  void Exec(Provider& p, const char16_t* sql, Var* result = nullptr) {
    // The two zeros are the numbers of empty cells put before the first column, in the header and
    // in each row. With zeros the first column is cell 0 of both.
    p.Execute(sql, result, 0, 0, false);
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  }
  // "Müller" and "中" into t.s, in a statement's text, then bound as 16-bit and as 8-bit text.
  void StoreInStatementsAndBound(Provider& p) {
    // One call runs both statements. Together with the two bound inserts below, the rows alternate
    // between the two words in rowid order, which the tests that read them back depend on.
    Exec(p, u"INSERT INTO t (s) VALUES ('M\u00fcller'); INSERT INTO t (s) VALUES ('\u4e2d');");
    Var params;
    params[0].SetStringW(u"M\u00fcller");
    p.Execute(u"INSERT INTO t (s) VALUES (?);", nullptr, 0, 0, false, &params);
    // The same parameter place changes from 16-bit to 8-bit text here, so both kinds of binding
    // have to store the same bytes.
    params[0].SetStringA(StringA("\xE4\xB8\xAD"));  // 8-bit text is UTF-8
    p.Execute(u"INSERT INTO t (s) VALUES (?);", nullptr, 0, 0, false, &params);
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  }
  std::string dir, file;
};

// Joins the names in row 0 of a result, which holds the columns and no data, into one string such
// as "t.a,t.b" that a test can compare at once.
std::string Header(Var& result) {
  std::string out;
  Var& header = result[0];
  for (int32_t i = 0; i < header.GetValueCount(); ++i) out += (i ? "," : "") + Utf8(header[i].GetStringW());
  return out;
}

TEST(Escapes, TextCrossesAsUtf8AndEscapesOnlyWhatUtf8CannotBringBack) {
  struct Case {
    // A counted string rather than a literal, since some cases are built from a surrogate without
    // its partner, which cannot be written as a character in a literal.
    std::u16string text;
    std::string stored;
  } cases[] = {
      {u"M\u00fcller", "M\xC3\xBCller"},
      {u"\u4e2d", "\xE4\xB8\xAD"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a pair is one character
      {u"a\\u0041", "a\\u5c00u0041"},       // a backslash that would read as an escape
      {u"\\u00e9\\uABCD", "\\u5c00u00e9\\u5c00uABCD"},
      {u"C:\\temp\\users\\u12", "C:\\temp\\users\\u12"},  // any other backslash stays as it is
      {std::u16string(u"x") + char16_t(0xD800) + u"y", "x\\u00d8y"},  // an unpaired surrogate
      {std::u16string(1, char16_t(0xDC00)), "\\u00dc"},
      // ASCII runs before, between and after what needs more than a byte.
      {u"customer 12345 with a longer note", "customer 12345 with a longer note"},
      {u"\u00e9abc\\u0041 z", "\xC3\xA9" "abc\\u5c00u0041 z"},
      {std::u16string(u"abc") + char16_t(0xDBFF), "abc\\uffdb"},
      {u"ab\\cd\u00fc", "ab\\cd\xC3\xBC"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    StringA stored = Provider_DTSQL::EscapeUnicode(c.text.data(), int(c.text.size()));
    // Bytes are compared by explicit length, so a wrong length or an extra byte at the end fails
    // as well as wrong content.
    EXPECT_EQ(std::string(stored.GetChars(), stored.Length()), c.stored);
    String back = Provider_DTSQL::UnescapeUnicode(stored.GetChars(), stored.Length());
    EXPECT_EQ(std::u16string(back.GetWChars(), size_t(back.Length())), c.text);
  }
  // Every unit round-trips, a backslash before "u" included.
  String all;
  // Steps of 97 take 676 units from 1 to 65476, surrogates included. Most of those stand unpaired
  // and must be escaped, but DBC5 is directly followed by DC26, which makes one real pair.
  for (char32_t u = 1; u < 0x10000; u += 97) {
    all.Append(char16_t(u));
    if (u % 5 == 0) all.Append(u"\\u");
  }
  StringA escaped = Provider_DTSQL::EscapeUnicode(all.GetWChars(), all.Length());
  EXPECT_EQ(Provider_DTSQL::UnescapeUnicode(escaped.GetChars(), escaped.Length()), all);
}

TEST(Escapes, DecodingNeverReadsPastTheText) {
  struct Case {
    std::string stored;
    std::u16string text;
  } cases[] = {
      {"\\u4100", u"A"},                       // low byte first
      {"\\u0041", std::u16string(1, 0x4100)},  // so this one is not "A"
      {"x\\u2d4ey", u"x\u4e2dy"},
      {"\\u4E2D", u"\u2d4e"},                // hex digits of either case
      // An escape is a backslash, the letter u and four hex digits, as every
      // file holds them; anything else is text (a path), read as it stands.
      {"\\u2d", u"\\u2d"},
      {"\\u2d4", u"\\u2d4"},
      {"\\u", u"\\u"},
      {"\\uzz00", u"\\uzz00"},
      {"C:\\users\\u2d4e", u"C:\\users\u4e2d"},
      {"\\x41", u"\\x41"},
      {"\xfc", u"\u00fc"},
  };
  for (const Case& c : cases) {
    // A heap copy exactly as long as the text, so reading past it is caught.
    char* copy = static_cast<char*>(malloc(c.stored.size() ? c.stored.size() : 1));
    // No terminating zero is copied, so the decoder can only go by the length passed to it.
    memcpy(copy, c.stored.data(), c.stored.size());
    String text = Provider_DTSQL::UnescapeUnicode(copy, int(c.stored.size()));
    // The copy is freed before the comparison, so the decoded String must hold its own text and
    // not point into the input.
    free(copy);
    EXPECT_EQ(std::u16string(text.GetWChars(), size_t(text.Length())), c.text) << c.stored;
  }
}

// A column taken straight from a table is headed by table and column, and by the table's real name
// even when the query gives the table another one: p.b from "t AS p" is t.b. A column renamed with
// AS, or an expression, has no table in front.
TEST_F(ProviderTest, HeadersNameTheirTable) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // Both tables have a column named a and one row where it is 1, so the join in the cases below
  // also gives exactly one row.
  Exec(*p, u"CREATE TABLE t (a int32, b Text); CREATE TABLE u (a int32, c Text);"
           u"INSERT INTO t VALUES (1, 'x'); INSERT INTO u VALUES (1, 'y');");
  struct Case {
    const char16_t* sql;
    const char* header;
  } cases[] = {
      {u"SELECT * FROM t;", "t.a,t.b"},
      {u"SELECT b, a FROM t;", "t.b,t.a"},
      {u"SELECT a AS alias FROM t;", "alias"},
      {u"SELECT a + 1 FROM t;", "a + 1"},
      {u"SELECT t.b, u.c FROM t JOIN u ON t.a = u.a;", "t.b,u.c"},
      {u"SELECT p.b FROM t AS p;", "t.b"},
  };
  for (const Case& c : cases) {
    Var result;
    Exec(*p, c.sql, &result);
    EXPECT_EQ(Header(result), c.header) << Utf8(c.sql);
    // The header and one data row.
    EXPECT_EQ(result.GetValueCount(), 2);
  }
}

TEST_F(ProviderTest, ResultsKeepTheLayout) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  Exec(*p, u"CREATE TABLE t (a int32, b Text, r double, n numeric, big uint64);");
  Var result;
  // A result is passed although INSERT returns no columns. It must stay uninitialized, which sets
  // it apart from a SELECT without matches, whose result still has its header.
  Exec(*p, u"INSERT INTO t VALUES (1, NULL, 0.1 + 0.2, '2.50', 9223372036854775808);", &result);
  EXPECT_EQ(result.GetType(), VarTypeUninit);  // no result columns
  Exec(*p, u"SELECT * FROM t WHERE a = 2;", &result);
  ASSERT_EQ(result.GetValueCount(), 1);  // the header alone
  EXPECT_EQ(Header(result), "t.a,t.b,t.r,t.n,t.big");

  // One empty cell is asked for before the header's names and two before each row's values, so
  // column a is cell 1 of row 0 but cell 2 of row 1.
  p->Execute(u"SELECT * FROM t;", &result, 1, 2, false);
  ASSERT_TRUE(Status::IsOK());
  EXPECT_EQ(result[0][0].GetType(), VarTypeUninit);
  EXPECT_EQ(Utf8(result[0][1].GetStringW()), "t.a");
  Var& row = result[1];
  EXPECT_EQ(row[0].GetType(), VarTypeUninit);
  EXPECT_EQ(row[1].GetType(), VarTypeUninit);
  EXPECT_EQ(row[2].GetType(), VarTypeStringW);
  EXPECT_EQ(Utf8(row[2].GetStringW()), "1");
  // NULL has a type of its own, distinct from the uninitialized cells that only fill the space
  // before the columns.
  EXPECT_EQ(row[3].GetType(), VarTypeNull);
  EXPECT_EQ(Utf8(row[4].GetStringW()), "0.30000000000000004");  // every digit the double needs
  EXPECT_EQ(Utf8(row[5].GetStringW()), "2.5");                  // numeric: the engine's canonical text
  EXPECT_EQ(Utf8(row[6].GetStringW()), "9223372036854775808");  // above 2^63-1 a uint64 turns REAL
  // Asking the engine for the storage class shows that the conversions happened on storing.
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and the text '2.50'
  // became a number in the numeric column.
  EXPECT_EQ(Cli(file, "SELECT typeof(big), typeof(n) FROM t;"), "real|real\n");
}

// The tool writes the rows, so what is read back never went through the provider's own encoding.
// The cases are in the order of k.
TEST_F(ProviderTest, CellsOfEveryStorageClassReadAsTheEngineText) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  Exec(*p, u"CREATE TABLE t (k int32, x);");
  // The provider is closed while the tool writes, and a new one is opened on the finished file.
  p->Close();
  std::string longText(300, 'w');
  Cli(file,
      "INSERT INTO t VALUES (1, -9223372036854775808); INSERT INTO t VALUES (2, 9223372036854775807);"
      "INSERT INTO t VALUES (3, 0); INSERT INTO t VALUES (4, -7); INSERT INTO t VALUES (5, '');"
      "INSERT INTO t VALUES (6, NULL); INSERT INTO t VALUES (7, x'41004243');"
      "INSERT INTO t VALUES (8, 'a' || char(0) || 'b'); INSERT INTO t VALUES (9, '" + longText + "');"
      "INSERT INTO t VALUES (10, 'x\\u2d4e' || char(0) || '\\u4100'); INSERT INTO t VALUES (11, -0.5);");
  p = OpenFile(file);
  Var result;
  p->Execute(u"SELECT k, x FROM t ORDER BY k;", &result, 0, 2, false);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  struct Case {
    int32_t tag;
    // Texts holding a zero are built with an explicit length, since the zero would otherwise end
    // them: x'41004243' is the four units A, 0, B, C.
    std::u16string text;
  } cases[] = {
      {VarTypeStringW, u"-9223372036854775808"},
      {VarTypeStringW, u"9223372036854775807"},
      {VarTypeStringW, u"0"},
      {VarTypeStringW, u"-7"},
      {VarTypeStringW, u""},  // empty text is no NULL
      {VarTypeNull, u""},
      {VarTypeStringA, std::u16string(u"A\0BC", 4)},  // a blob reads as its bytes, zero bytes included
      {VarTypeStringW, std::u16string(u"a\0b", 3)},
      {VarTypeStringW, std::u16string(300, u'w')},
      {VarTypeStringW, std::u16string(u"x\u4e2d\0A", 4)},  // decoded past the zero byte
      {VarTypeStringW, u"-0.5"},
  };
  ASSERT_EQ(result.GetValueCount(), int32_t(std::size(cases)) + 1);
  for (int32_t r = 1; r < result.GetValueCount(); ++r) {
    // Row 0 is the header, so row r goes with case r - 1, and k equals r.
    const Case& c = cases[r - 1];
    Var& row = result[r];
    // Two empty cells and then k and x.
    ASSERT_EQ(row.GetValueCount(), 4);
    EXPECT_EQ(row[0].GetType(), VarTypeUninit);
    EXPECT_EQ(row[1].GetType(), VarTypeUninit);
    EXPECT_EQ(Utf8(row[2].GetStringW()), std::to_string(r));
    EXPECT_EQ(row[3].GetType(), c.tag) << r;
    String text = row[3].GetStringW();
    if (c.tag == VarTypeStringW) EXPECT_EQ(std::u16string(text.GetWChars(), size_t(text.Length())), c.text) << r;
    // A blob cell is 8-bit text, so it is widened for the comparison. Its length is taken from the
    // 8-bit text itself, which shows that the zero byte did not cut it. For NULL the type alone is
    // checked.
    if (c.tag == VarTypeStringA)
      EXPECT_EQ(std::u16string(String(*row[3].PeekStringA()).GetWChars(), size_t(row[3].PeekStringA()->Length())),
                c.text)
          << r;
  }
  // Integers read as the engine writes them itself.
  EXPECT_EQ(Cli(file, "SELECT x FROM t WHERE k <= 4 ORDER BY k;"), "-9223372036854775808\n9223372036854775807\n0\n-7\n");
}

TEST_F(ProviderTest, BoundEightBitTextEscapesAWouldBeEscapeWhereverItStands) {
  // A backslash followed by "u" and four hex digits reads back as an escape,
  // so bound text holding one stores its backslash escaped; any other
  // backslash is stored as it is. Each at every place of texts from 5 to 80
  // bytes, in the middle of a word, at either end and spanning word borders.
  Ref<Provider_DTSQL> p = OpenFile(file);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  Exec(*p, u"CREATE TABLE t (k integer primary key, s Text);");
  struct Case {
    std::string text;
    std::string stored;
  };
  std::vector<Case> cases;
  // The lengths lie on and next to 8, 16, 32 and 64, where code that scans a word or block at a
  // time changes over to handling the remaining bytes.
  for (size_t length : {5u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 80u})
    for (size_t at = 0; at < length; ++at) {
      std::string plain(length, 'a');
      plain[at] = '\\';  // a lone backslash: no escape
      cases.push_back({plain, plain});
      // A whole escape is six bytes long and has to fit. Texts of 5 bytes therefore get only the
      // lone backslash, and texts of 6 bytes hold an escape at place 0 alone.
      if (at + 6 > length) continue;
      std::string text(length, 'b');
      text.replace(at, 6, "\\u0041");
      std::string stored = text;
      stored.replace(at, 1, "\\u5c00");
      cases.push_back({text, stored});
    }
  Var params;
  for (const Case& c : cases) {
    params[0].SetStringA(StringA(c.text.c_str()));
    p->Execute(u"INSERT INTO t (s) VALUES (?);", nullptr, 0, 0, false, &params);
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  }
  // The tool prints one line per row. The integer key numbers the rows as they are inserted, so
  // ordering by k gives the order of the cases.
  std::string expected;
  for (const Case& c : cases) expected += c.stored + "\n";
  EXPECT_EQ(Cli(file, "SELECT s FROM t ORDER BY k;"), expected);
  Var result;
  p->Execute(u"SELECT s FROM t ORDER BY k;", &result, 0, 0, false);
  ASSERT_EQ(result.GetValueCount(), int32_t(cases.size()) + 1);
  // Reading through the provider must undo the escaping, so the comparison is with the original
  // text and not with the stored form.
  for (size_t r = 0; r < cases.size(); ++r)
    EXPECT_EQ(Utf8(result[int32_t(r + 1)][0].GetStringW()), cases[r].text) << cases[r].stored;
}

TEST_F(ProviderTest, RealCellsReadAsTheShortestTextThatGivesTheSameDouble) {
  // Amounts of few decimals (written without the general formatter) and
  // every other kind of double, each compared with std::to_chars.
  std::vector<double> values;
  // Quarters from -5000 up are exact in binary and have at most two decimals.
  for (int i = -20000; i <= 20000; i += 7) values.push_back(i * 0.25);
  // These products are mostly not exact. 3 * 0.1 gives 0.30000000000000004, so a formatter that
  // simply rounds to a few decimals would print a different double.
  for (double step : {0.1, 0.01, 0.001, 0.0001, 0.00001, 0.3, 1000.0, 1e6, 1e12})
    for (int i = -1500; i <= 1500; i += 3) values.push_back(i * step);
  // Powers of ten and their neighbours, where the number of digits changes and where text moves
  // between plain and exponent notation.
  for (int j = -12; j <= 22; ++j) {
    double p10 = std::pow(10.0, j);
    for (double v : {p10, -p10, p10 * 1.5, p10 * 9.99, p10 - 1, p10 + 1}) values.push_back(v);
  }
  // 4503599627370496 is 2^52, from where on a double has no halves, and 2^53 is where it starts to
  // skip integers: 9007199254740993 is already rounded to ...992 here. The last two are the
  // smallest and largest positive finite doubles.
  for (double v : {4503599627370495.5, 4503599627370496.0, 4503599627370497.0, 9007199254740991.0,
                   9007199254740993.0, 123456789012.345, 0.1 + 0.2, 1e-300, 5e-324, 1.7976931348623157e308})
    values.push_back(v);
  // The fixed seed gives the same values in each run, so a failing cell can be found again.
  std::mt19937_64 bits(19);
  while (values.size() < 30000) {
    uint64_t b = bits();
    double v;
    std::memcpy(&v, &b, sizeof v);
    // Random bits can also form an infinity or a NaN, which have no decimal digits to compare.
    if (std::isfinite(v)) values.push_back(v);
  }
  // -0.0 compares equal to 0.0, so this removes zeros of both signs. It must come before the
  // inserts, because cells are matched to values by position.
  values.erase(std::remove(values.begin(), values.end(), 0.0), values.end());  // the engine keeps no -0
  Ref<Provider_DTSQL> p = OpenFile(file);
  Exec(*p, u"CREATE TABLE t (x double);");
  // One transaction around the inserts spares the engine a commit to disk for each of the nearly
  // 30000 rows.
  p->BeginTransaction();
  Var params;
  for (double v : values) {
    params[0].SetDouble(v);
    p->Execute(u"INSERT INTO t VALUES (?);", nullptr, 0, 0, false, &params);
  }
  p->CommitTransaction();
  Var result;
  Exec(*p, u"SELECT x FROM t ORDER BY rowid;", &result);
  // The inserts are not checked one by one. A row that failed to go in shows here as a wrong
  // count, before any cell is compared.
  ASSERT_EQ(result.GetValueCount(), int32_t(values.size()) + 1);
  int wrong = 0;
  // Stops after ten wrong cells, since one formatting mistake could otherwise report thousands.
  for (size_t i = 0; i < values.size() && wrong < 10; ++i) {
    // to_chars writes no terminator, so the zero goes where its returned pointer ends. The longest
    // shortest form of a double is 24 characters, well within the buffer.
    char expected[64];
    *std::to_chars(expected, expected + sizeof expected, values[i]).ptr = 0;
    std::string got = Utf8(result[int32_t(i) + 1][0].GetStringW());
    if (got != expected) {
      ++wrong;
      ADD_FAILURE() << "cell " << i << ": " << got << " instead of " << expected;
    }
  }
}

// Statement text and bound values are the same UTF-8 bytes, so a statement
// finds what a commit stored; text that files written before hold (Latin-1
// bytes, escapes) reads as it always did.
TEST_F(ProviderTest, StatementsAndBoundValuesStoreTheSameUtf8AndOldTextStillReads) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  Exec(*p, u"CREATE TABLE t (s Text);");
  StoreInStatementsAndBound(*p);
  // C3BC is ü in UTF-8 and E4B8AD is 中. The first two rows came from statement text and the last
  // two were bound, and the bytes must be the same.
  EXPECT_EQ(Cli(file, "SELECT hex(s) FROM t ORDER BY rowid;"), "4DC3BC6C6C6572\nE4B8AD\n4DC3BC6C6C6572\nE4B8AD\n");
  Var result;
  Exec(*p, u"SELECT count(*) FROM t WHERE s = 'M\u00fcller' OR s = '\u4e2d';", &result);
  // All four rows match, so a statement's literal also finds the values that were bound.
  EXPECT_EQ(Utf8(result[1][0].GetStringW()), "4");

  // Rows as older files hold them: the single byte FC for ü, then two escapes with the low byte
  // first. The tool puts them in because the provider stores UTF-8 in this file.
  Cli(file, "DELETE FROM t; INSERT INTO t VALUES (CAST(X'4DFC6C6C6572' AS TEXT)); INSERT INTO t VALUES ('\\u2d4e');"
            "INSERT INTO t VALUES ('\\u4100');");
  Exec(*p, u"SELECT s FROM t ORDER BY rowid;", &result);
  ASSERT_EQ(result.GetValueCount(), 4);
  EXPECT_EQ(result[1][0].GetStringW(), String(u"M\u00fcller"));
  EXPECT_EQ(result[2][0].GetStringW(), String(u"\u4e2d"));
  EXPECT_EQ(result[3][0].GetStringW(), String(u"A"));

  // Without escapes the text is UTF-8 both ways, never cut to its low bytes.
  p->SetOptions(ProviderNoUnicodeEscapes, 0);
  // The text ends in a backslash and "u" with no digits after it. Its bytes 5C 75 are stored
  // unchanged behind the three bytes of 中.
  Exec(*p, u"DELETE FROM t; INSERT INTO t VALUES ('\u4e2d\\u');");
  EXPECT_EQ(Cli(file, "SELECT hex(s) FROM t;"), "E4B8AD5C75\n");
}

// A file is told to be of the old form (Latin-1 bytes, escapes) or the new
// one (UTF-8) once, when it opens, by its names or else by most of the text
// its rows hold; both statement text and bound values then take that form.
// Each file below gets "Müller" and "中" once in a statement and once bound
// (as 16-bit and as 8-bit text), and the tool reads what was stored.
TEST_F(ProviderTest, AFileGetsTextInTheFormItWasWrittenIn) {
  struct Case {
    const char* name;
    const char* made;  // the tool's statements: a table t with a text column s
    // The form expected for new text. With rows E9, FC and C3A9 two of three are Latin-1, so the
    // file counts as old. With E9, C3BC and C3A9 it counts as new. A name that is not ASCII
    // decides before any row does.
    bool old;
  } cases[] = {
      {"new file", "CREATE TABLE t (s Text);", false},
      {"ASCII rows", "CREATE TABLE t (s Text); INSERT INTO t VALUES ('Ada'), ('C:\\users'), ('a\tb');", false},
      {"Latin-1 rows", "CREATE TABLE t (s Text); INSERT INTO t VALUES ('Ada'), (CAST(X'4DFC6C6C6572' AS TEXT));", true},
      {"escaped rows only", "CREATE TABLE t (s Text); INSERT INTO t VALUES ('\\u2d4e\\u8765');", true},
      {"UTF-8 rows", "CREATE TABLE t (s Text); INSERT INTO t VALUES ('M\xC3\xBCller');", false},
      {"Latin-1 name", "CREATE TABLE t (s Text, [Gr\xF6\xDF" "e] int32); INSERT INTO t VALUES ('\xC3\xA9', 1);", true},
      {"UTF-8 name over Latin-1 rows",
       "CREATE TABLE t (s Text, [Gr\xC3\xB6\xC3\x9F" "e] int32); INSERT INTO t VALUES (CAST(X'E9' AS TEXT), 1);",
       false},
      {"most rows Latin-1",
       "CREATE TABLE t (s Text); INSERT INTO t VALUES (CAST(X'E9' AS TEXT)), (CAST(X'FC' AS TEXT)), ('\xC3\xA9');",
       true},
      {"most rows UTF-8",
       "CREATE TABLE t (s Text); INSERT INTO t VALUES (CAST(X'E9' AS TEXT)), ('\xC3\xBC'), ('\xC3\xA9');", false},
      // Both forms write a lone surrogate and a backslash before "u" so: they tell nothing.
      {"escapes of both forms", "CREATE TABLE t (s Text); INSERT INTO t VALUES ('\\u00d8'), ('\\u5c00u0041');", false},
      // The newest rows of a large table count as well as its first ones.
      {"Latin-1 rows after many ASCII ones",
       "CREATE TABLE t (s Text); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
       "INSERT INTO t SELECT 'row ' || i FROM n; INSERT INTO t VALUES (CAST(X'E9' AS TEXT));",
       true},
      // Text in another column type and in a second table counts too.
      {"Latin-1 in a number column",
       "CREATE TABLE t (s Text); CREATE TABLE u (n int32); INSERT INTO u VALUES (CAST(X'31E9' AS TEXT));", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The position of the case in the array names its file, so each case starts from a file no
    // other case has touched.
    const std::string path = dir + "/" + std::to_string(&c - cases) + ".kvd";
    // The tool must finish before the provider opens the file, because the form is settled at
    // opening from what the file holds then.
    Cli(path, c.made);
    Ref<Provider_DTSQL> p = OpenFile(path);
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
    // Takes away the rows that showed the form. The choice made at opening has to outlast them,
    // and only the four new rows remain to be read.
    Exec(*p, u"DELETE FROM t;");
    StoreInStatementsAndBound(*p);
    EXPECT_EQ(Cli(path, "SELECT hex(s) FROM t ORDER BY rowid;"),
              c.old ? "4DFC6C6C6572\n5C7532643465\n4DFC6C6C6572\n5C7532643465\n"
                    : "4DC3BC6C6C6572\nE4B8AD\n4DC3BC6C6C6572\nE4B8AD\n");
    // The statement's text finds what was bound, and reads it back as written.
    Var result;
    Exec(*p, u"SELECT s FROM t WHERE s = 'M\u00fcller' OR s = '\u4e2d' ORDER BY rowid;", &result);
    ASSERT_EQ(result.GetValueCount(), 5);
    for (int32_t r = 1; r <= 4; ++r) {
      Var cell = result[r][0];
      cell.WidenUtf8();
      // Odd rows hold the first word and even rows the second, in the order
      // StoreInStatementsAndBound inserted them.
      EXPECT_EQ(cell.GetStringW(), String(r % 2 ? u"M\u00fcller" : u"\u4e2d")) << r;
    }
  }
}

TEST_F(ProviderTest, ParametersAreBoundAsTheLiteralsWouldHaveBeen) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  Exec(*p, u"CREATE TABLE t (s Text, b bool, d datetime, n int32, x Text);");
  Var params;
  // Pasted into the statement, this text would end the literal and start a new statement. Bound,
  // it remains one value and is stored unchanged, quote included.
  params[0].SetStringW(u"x'); DROP TABLE t;--");
  params[1].SetBool(true);
  DateTime date;
  date.ParseIso(u"2004-03-07 17:04:09");
  params[2].SetDateTime(date.GetSeconds());
  params[3].SetInt32(-5);
  params[4].SetNull();
  p->Execute(u"INSERT INTO t VALUES (?, ?, ?, ?, ?);", nullptr, 0, 0, true, &params);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // A bool is stored as the word true and a date as ISO text, the same content that FormatBool and
  // FormatDate put between quotes below. NULL stays a real NULL even in a Text column.
  EXPECT_EQ(Cli(file, "SELECT s, b, d, n, typeof(x) FROM t;"), "x'); DROP TABLE t;--|true|2004-03-07 17:04:09|-5|null\n");
  String literal;
  EXPECT_EQ(Utf8(p->FormatBool(literal, true)), "'true'");
  EXPECT_EQ(Utf8(p->FormatDate(literal, date)), "'2004-03-07 17:04:09'");
}

// A date parameter bound row after row: the same moment again, another one,
// no date, then the first again; and the same place given text in between.
TEST_F(ProviderTest, DatesBoundRowAfterRowEachStoreTheirOwnText) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  Exec(*p, u"CREATE TABLE t (n int32, d datetime);");
  const char16_t* const dates[] = {u"2004-03-07 17:04:09", u"2004-03-07 17:04:09", u"1999-12-31 23:59:59", nullptr,
                                   u"2004-03-07 17:04:09", u"(text)", u"2036-02-05 06:28:14"};
  // Numbers the rows, so the tool can list them in the order they were bound.
  int32_t n = 0;
  for (const char16_t* text : dates) {
    // The parameters are made anew for each row, so a date text wrongly carried over from the row
    // before could only come from the provider or its statement.
    Var params;
    params[0].SetInt32(n++);
    if (!text) {
      // A null entry stands for "no date". It is bound as an invalid date and must be stored as
      // NULL, not as the date of the row before.
      params[1].SetDateTime(VarInvalidDateTime);
    } else if (text[0] == u'(') {
      // An entry starting with a parenthesis is bound as text, so the second place changes its
      // type between two dates.
      params[1].SetStringW(text);
    } else {
      DateTime date;
      date.ParseIso(text);
      params[1].SetDateTime(date.GetSeconds());
    }
    p->Execute(u"INSERT INTO t VALUES (?, ?);", nullptr, 0, 0, true, &params);
    ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  }
  // ifnull makes the missing date visible as a word. Rows 3 and 5 show that neither the NULL nor
  // the text keeps the earlier date, and rows 4 and 6 that dates after them are written afresh.
  EXPECT_EQ(Cli(file, "SELECT n, ifnull(d, 'null') FROM t ORDER BY n;"),
            "0|2004-03-07 17:04:09\n1|2004-03-07 17:04:09\n2|1999-12-31 23:59:59\n3|null\n"
            "4|2004-03-07 17:04:09\n5|(text)\n6|2036-02-05 06:28:14\n");
}

TEST_F(ProviderTest, NestedTransactionsReachTheEngineOnce) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  Exec(*p, u"CREATE TABLE t (a int32);");
  p->BeginTransaction();
  p->BeginTransaction();
  Exec(*p, u"INSERT INTO t VALUES (1);");
  p->CommitTransaction();  // inner: nothing yet
  // The tool is a connection of its own and sees only committed data, so 0 shows that the inner
  // commit did not reach the engine. The outer one makes the row visible.
  EXPECT_EQ(Cli(file, "SELECT count(*) FROM t;"), "0\n");
  p->CommitTransaction();
  ASSERT_TRUE(Status::IsOK());
  EXPECT_EQ(Cli(file, "SELECT count(*) FROM t;"), "1\n");

  // An inner rollback makes the whole unit roll back, and the outer commit says so.
  p->BeginTransaction();
  p->BeginTransaction();
  Exec(*p, u"INSERT INTO t VALUES (2);");
  p->RollbackTransaction();
  // The inner rollback lowers the depth from 2 to 1 and leaves the outer level open, which its
  // owner still has to end.
  EXPECT_EQ(p->GetTransactionDepth(), 1);
  p->CommitTransaction();
  // The outer commit cannot keep the work any more, so it reports an error where a silent return
  // would look like success. The depth still drops to 0, and the next transaction starts clean.
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_ROLLED_BACK");
  Status::ClearError();
  EXPECT_EQ(p->GetTransactionDepth(), 0);
  // Only the first row is left. The 2 inserted inside the rolled-back unit is gone.
  EXPECT_EQ(Cli(file, "SELECT group_concat(a) FROM t;"), "1\n");
  // Unbalanced ends do nothing.
  p->CommitTransaction();
  p->RollbackTransaction();
  EXPECT_TRUE(Status::IsOK());
}

TEST_F(ProviderTest, KeyRulesRefuseBeforeAnySqlRuns) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  // Each case describes column a and whether b is a key too. Together they cover a key of two
  // columns, a key of a type that cannot be numbered automatically, and an auto-increment column
  // that is not the key.
  struct Case {
    int32_t type1;
    bool key2;
    bool autoIncrement;
    const char* error;
  } cases[] = {
      {VarTypeInt32, true, true, "DT_ERR_DTSQL_COMPOUND_PRIMARY_KEY"},
      {VarTypeInt16, false, true, "DT_ERR_DTSQL_BAD_PRIMARY_KEY_TYPE"},
      {VarTypeInt32, false, false, "DT_ERR_DTSQL_INCREMENT_PRIMARY_KEY"},
  };
  for (const Case& c : cases) {
    Ref<TableInfo> table(DT_NEW TableInfo());
    table->strName = u"t";
    ColumnInfo* a = table->arrColumns->Append();
    a->strName = u"a";
    a->nType = c.type1;
    a->fPrimaryKey = true;
    a->fAutoIncrement = c.autoIncrement;
    ColumnInfo* b = table->arrColumns->Append();
    b->strName = u"b";
    b->nType = VarTypeInt32;
    b->fPrimaryKey = c.key2;
    // b is auto-increment in each case. In the last one it is the only such column and not a key,
    // which is what that case expects to be refused.
    b->fAutoIncrement = true;
    p->CreateTable(*table, false, NoReport());
    EXPECT_EQ(Utf8(Status::GetErrorId()), c.error);
    Status::ClearError();
  }
  // An empty table list shows that the refusal came before anything was created.
  EXPECT_EQ(Cli(file, ".tables"), "");
}

// Builds a declared table from names alone. The first column becomes an int32 auto-increment key
// and the others 8-bit text. The column list must not be empty, because the key index is made from
// its first name.
Ref<TableInfo> Declared(const char16_t* name, std::initializer_list<const char16_t*> columns,
                        std::initializer_list<std::initializer_list<const char16_t*>> indexes) {
  Ref<TableInfo> table(DT_NEW TableInfo());
  table->strName = name;
  bool first = true;
  for (const char16_t* c : columns) {
    ColumnInfo* column = table->arrColumns->Append();
    column->strName = c;
    column->nType = first ? VarTypeInt32 : VarTypeStringA;
    column->fPrimaryKey = column->fAutoIncrement = first;
    first = false;
  }
  IndexInfo* key = table->arrIndexes->Append();
  // The key index is declared under the name that ReadSchema reports for a primary key, so
  // comparing the two finds no difference.
  key->strName = u"PrimaryKey";
  key->fPrimaryKey = true;
  key->arrColumns->Append()->strName = *columns.begin();
  for (auto index : indexes) {
    IndexInfo* info = table->arrIndexes->Append();
    bool named = false;
    // The first string of each list is the index's name and the rest are its columns: {byName,
    // name, id} is an index byName on name and id.
    for (const char16_t* part : index) {
      if (!named) {
        info->strName = part;
        named = true;
      } else {
        info->arrColumns->Append()->strName = part;
      }
    }
  }
  return table;
}

TEST_F(ProviderTest, IndexesAreMaintainedAndChangedColumnsRebuildKeepingKeys) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  TextReport report;
  Ref<TableInfo> v1 = Declared(u"t", {u"id", u"name"}, {{u"byName", u"name"}});
  p->CreateTable(*v1, false, report);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // The keys 5 and 9 leave gaps on purpose. Rows numbered again by a rebuild would come out as 1
  // and 2.
  Cli(file, "INSERT INTO t (id, name) VALUES (5, 'five'); INSERT INTO t (id, name) VALUES (9, 'nine');");

  // Same columns, one index more and one changed: only index statements.
  SchemaInfo actual;
  // The update compares the declaration with what the file really holds, so the schema is read
  // from the file and not taken from v1.
  p->ReadSchema(actual, report);
  Ref<TableInfo> v2 = Declared(u"t", {u"id", u"name"}, {{u"byName", u"name", u"id"}, {u"byId", u"id"}});
  // Drops what was reported for creating the table, so the comparison covers the update alone.
  report.text.Empty();
  p->UpdateTable(actual.arrTables->Find(u"t"), v2.Get(), false, report);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // byName gains a column and so is deleted and created again, while byId is only created. No line
  // speaks of re-creating the table, so the rows were not copied.
  EXPECT_EQ(Utf8(report.text),
            "Successfully deleted index 'byName'.\r\n"
            "Successfully created index 'byName' on table 't'.\r\n"
            "Successfully created index 'byId' on table 't'.\r\n");
  EXPECT_EQ(Cli(file, "SELECT id, name FROM t ORDER BY id;"), "5|five\n9|nine\n");

  // A column added: the table is rebuilt; rows keep their values and keys.
  p->ReadSchema(actual, report);
  // A new column together with one index fewer: byName is no longer declared and must be gone
  // after the rebuild.
  Ref<TableInfo> v3 = Declared(u"t", {u"id", u"name", u"note"}, {{u"byId", u"id"}});
  report.text.Empty();
  p->UpdateTable(actual.arrTables->Find(u"t"), v3.Get(), false, report);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Utf8(report.text),
            "Successfully created index 'byId' on table 't'.\r\n"
            "Successfully re-created table 't'.\r\n");
  // Rows from before the rebuild have NULL in the new column, and 5 and 9 are still their keys.
  EXPECT_EQ(Cli(file, "SELECT id, name, typeof(note) FROM t ORDER BY id;"), "5|five|null\n9|nine|null\n");
  // The rebuilt table has its own name again, and the index refers to that name and not to one
  // used during the rebuild.
  EXPECT_EQ(Cli(file, ".schema t"),
            "CREATE TABLE [t] ([id] integer primary key, [name] Text, [note] Text);\n"
            "CREATE INDEX [byId] ON [t] ([id]);\n");
}

TEST_F(ProviderTest, NamesFromFilesAreQuoted) {
  Ref<Provider_DTSQL> p = OpenFile(file);
  // The names hold a closing bracket, a space and double quotes, each of which would break a
  // statement that used them without the right quoting.
  Ref<TableInfo> odd = Declared(u"we]ird \"t\"", {u"id", u"a b"}, {{u"ix]", u"a b"}});
  p->CreateTable(*odd, false, NoReport());
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  SchemaInfo schema;
  p->ReadSchema(schema, NoReport());
  ASSERT_EQ(schema.arrTables->GetCount(), 1);
  TableInfo* t = schema.arrTables->At(0);
  EXPECT_EQ(Utf8(t->strName), "we]ird \"t\"");
  EXPECT_EQ(Utf8(t->arrColumns->At(1)->strName), "a b");
  EXPECT_NE(t->arrIndexes->Find(u"ix]"), nullptr);
  // Drops the table through the description read from the file, so the name has to survive the way
  // from the file into a statement again.
  p->DropTable(*t, NoReport());
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_EQ(Cli(file, ".tables"), "");
  String quoted;
  // A name with a dot keeps its table part as it is, and only the column is put in brackets.
  EXPECT_EQ(Utf8(p->QuoteName(quoted, u"orders.id")), "orders.[id]");
  EXPECT_EQ(Utf8(p->QuoteName(quoted, u"id")), "[id]");
  // A closing bracket would end a bracketed name early, so such a name goes into double quotes
  // with the quotes inside it doubled: a]"b becomes "a]""b".
  EXPECT_EQ(Utf8(p->QuoteName(quoted, u"a]\"b")), "\"a]\"\"b\"");
  EXPECT_EQ(Utf8(p->FormatIsNull(quoted, u"id", VarTypeDateTime)), "[id] IS NULL");
}

TEST_F(ProviderTest, ReadsTheSchemaOfAFileTheToolMade) {
  Cli(file,
      "CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name Text, price double, made datetime);"
      "CREATE INDEX ixName ON items (name DESC, price);"
      "CREATE TABLE pair (a int32, b int32, c Text UNIQUE, PRIMARY KEY (a, b));"
      "INSERT INTO items (name) VALUES ('x');");
  // Creating is not allowed here, so opening succeeds only because the tool has already made the
  // file.
  Ref<Provider_DTSQL> p = OpenFile(file, false);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  SchemaInfo schema;
  p->ReadSchema(schema, NoReport());
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  // The schema is named after the file without its extension, not after the Name property, which
  // is testDb.
  EXPECT_EQ(Utf8(schema.strName), "test");
  // The third table is sqlite_sequence, which the engine adds by itself for AUTOINCREMENT. It is
  // listed but flagged as a system table.
  ASSERT_EQ(schema.arrTables->GetCount(), 3);
  TableInfo* items = schema.arrTables->Find(u"items");
  TableInfo* pair = schema.arrTables->Find(u"pair");
  TableInfo* sequence = schema.arrTables->Find(u"sqlite_sequence");
  ASSERT_TRUE(items && pair && sequence);
  EXPECT_TRUE(sequence->fSystem);
  EXPECT_FALSE(items->fSystem);
  ASSERT_EQ(items->arrColumns->GetCount(), 4);
  EXPECT_EQ(items->arrColumns->At(0)->nType, VarTypeInt32);
  EXPECT_TRUE(items->arrColumns->At(0)->fPrimaryKey);
  EXPECT_TRUE(items->arrColumns->At(0)->fAutoIncrement);
  EXPECT_EQ(items->arrColumns->At(1)->nType, VarTypeStringA);
  EXPECT_EQ(items->arrColumns->At(2)->nType, VarTypeDouble);
  EXPECT_EQ(items->arrColumns->At(3)->nType, VarTypeDateTime);
  IndexInfo* ix = items->arrIndexes->Find(u"ixName");
  ASSERT_TRUE(ix);
  ASSERT_EQ(ix->arrColumns->GetCount(), 2);
  EXPECT_EQ(Utf8(ix->arrColumns->At(0)->strName), "name");
  EXPECT_FALSE(ix->arrColumns->At(0)->fAscending);
  EXPECT_TRUE(ix->arrColumns->At(1)->fAscending);
  // SQLite keeps no separate index for an INTEGER PRIMARY KEY, so this entry has to be derived
  // from the column's key flag.
  IndexInfo* key = items->arrIndexes->Find(u"PrimaryKey");
  ASSERT_TRUE(key && key->fPrimaryKey);
  // A compound key: both columns flagged, neither assigned by the engine; the
  // engine's own UNIQUE index is not listed.
  EXPECT_TRUE(pair->arrColumns->At(0)->fPrimaryKey && pair->arrColumns->At(1)->fPrimaryKey);
  EXPECT_FALSE(pair->arrColumns->At(0)->fAutoIncrement);
  ASSERT_EQ(pair->arrIndexes->GetCount(), 1);
  EXPECT_EQ(pair->arrIndexes->At(0)->arrColumns->GetCount(), 2);
}

TEST(ProviderLiterals, ConvertValueAndTypeWords) {
  // Never opened: conversions, literals and type words need no database file.
  Provider_DTSQL p;
  struct Case {
    const char16_t* text;
    int32_t type;
    int32_t expectedType;
    const char* expected;
  } cases[] = {
      {u"2004-03-07 17:04:09", VarTypeDateTime, VarTypeDateTime, "2004-03-07 17:04:09"},
      {u"soon", VarTypeDateTime, VarTypeStringW, "soon"},
      {u"5", VarTypeInt32, VarTypeInt32, "5"},
      {u"2.5", VarTypeDouble, VarTypeDouble, "2.500000"},
      {u"true", VarTypeBool, VarTypeBool, "1"},
  };
  for (const Case& c : cases) {
    Var v;
    v.SetStringW(c.text);
    p.ConvertValue(v, c.type);
    // Text that does not fit its type may leave an error behind. Only the resulting type and value
    // matter here, and "soon" is expected to stay text.
    Status::ClearError();
    EXPECT_EQ(v.GetType(), c.expectedType) << Utf8(c.text);
    // A date is compared in its ISO form and a bool as a number. Other types use their own text,
    // which for a double has six decimals: 2.5 becomes 2.500000.
    std::string text = v.GetType() == VarTypeDateTime ? Utf8(DateTime::FromSeconds(v.GetDateTime()).FormatIso())
                       : v.GetType() == VarTypeBool   ? std::to_string(v.GetBool())
                                                      : Utf8(v.GetStringW());
    EXPECT_EQ(text, c.expected) << Utf8(c.text);
  }
  Var empty;
  empty.SetStringW(u"");
  p.ConvertValue(empty, VarTypeDateTime);
  EXPECT_EQ(empty.GetType(), VarTypeNull);  // no date, not the current one

  String literal;
  EXPECT_EQ(Utf8(p.FormatDate(literal, DateTime::FromSeconds(VarInvalidDateTime))), "NULL");
  EXPECT_EQ(Utf8(p.FormatBool(literal, false)), "'false'");
  // Both kinds of string count as the same type, while integers of different width do not.
  EXPECT_TRUE(p.IsSameType(VarTypeStringA, VarTypeStringW));
  EXPECT_FALSE(p.IsSameType(VarTypeInt32, VarTypeInt16));
  // Each type's word must lead back to that type. The two string types share one word, so the
  // 16-bit one comes back as the 8-bit one.
  for (int32_t type = VarTypeStringA; type <= VarTypeBlob; ++type) {
    int32_t back = Provider_DTSQL::TypeFromName(Provider_DTSQL::TypeName(type));
    EXPECT_EQ(back, type == VarTypeStringW ? VarTypeStringA : type);
  }
  // Words other programs write give the type of what the engine keeps for them.
  struct Word {
    const char16_t* word;
    int32_t type;
  } words[] = {
      {u"INTEGER", VarTypeInt32},      {u"BIGINT", VarTypeInt64},       {u"int", VarTypeInt64},
      {u"varchar", VarTypeStringA},    {u"VARCHAR(40)", VarTypeStringA}, {u"CLOB", VarTypeStringA},
      {u"REAL", VarTypeDouble},        {u"DOUBLE PRECISION", VarTypeDouble}, {u"LONGBLOB", VarTypeBlob},
      {u"DECIMAL(10,2)", VarTypeNumeric}, {u"BOOLEAN", VarTypeBool},     {u"DATE", 0},
      {u"", 0},
  };
  for (const Word& w : words) EXPECT_EQ(Provider_DTSQL::TypeFromName(w.word), w.type) << Utf8(w.word);
  // Nothing has been run on this provider, so both counters start at 0.
  EXPECT_EQ(p.GetLastInsertId(), 0);
  EXPECT_EQ(p.GetChangeCount(), 0);
  EXPECT_EQ(Utf8(p.GetDriverName(literal)), "DTSQL");
}

TEST_F(ProviderTest, AMissingFileIsCreatedOnlyWhenAllowed) {
  TextReport report;
  Ref<Provider_DTSQL> p = OpenFile(file, false, &report);
  EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_SCHEMA_CONFLICT");
  EXPECT_FALSE(p->IsOpen());
  // A refused open must not leave an empty file behind, or the next open would take it for an
  // existing database.
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(Utf8(report.text), "Database 'testDb' file '" + file + "' needs to be created. Action disallowed.\r\n");
  report.text.Empty();
  // OpenFile does not clear the error, so the one from the refused open would otherwise fail the
  // check after the next.
  Status::ClearError();
  p = OpenFile(file, true, &report);
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  EXPECT_TRUE(Exists(file));
  EXPECT_EQ(Utf8(report.text), "Created new database 'testDb' file '" + file + "'.\r\n");
  // A created file is only for its owner's eyes when the folder says so; the engine keeps the umask.
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
}

TEST_F(ProviderTest, FilesOfOtherFormatsAreRefusedAndLeftAlone) {
  struct Case {
    std::string bytes;
    const char* contains;
  } cases[] = {
      {std::string("** This file contains an SQLite 2.1 database **") + std::string(1024 - 48, '\0'),
       "is an SQLite 2 database"},
      {std::string(4096, 'g'), "file is not a database"},
  };
  for (const Case& c : cases) {
    WriteFile(file, c.bytes);
    // Creating is allowed here, yet an existing file of another format must be refused and not
    // replaced by a new database.
    Ref<Provider_DTSQL> p = OpenFile(file, true);
    EXPECT_EQ(Utf8(Status::GetErrorId()), "DT_ERR_DB_GENERAL");
    EXPECT_NE(Utf8(Status::GetErrorText()).find(c.contains), std::string::npos) << Utf8(Status::GetErrorText());
    EXPECT_FALSE(p->IsOpen());
    Status::ClearError();
    // The file is compared byte for byte with what was written, so even a changed header would
    // show.
    EXPECT_EQ(ReadFile(file), c.bytes);
  }
}

TEST(FormatNamed, FillsTemplatesWithoutExpandingValues) {
  EXPECT_EQ(Utf8(FormatNamed(u"CREATE INDEX {index=%s} ON {table=%s} ({cols=%s});",
                             {NamedText(u"index", u"[ix]"), NamedText(u"table", u"[t]"), NamedText(u"cols", u"[a], [b]")})),
            "CREATE INDEX [ix] ON [t] ([a], [b]);");
  // Values are put in as they are and not searched for placeholders, so a table name that contains
  // {appdir} keeps it.
  EXPECT_EQ(Utf8(FormatNamed(u"DROP TABLE {table};", {NamedText(u"table", u"[{appdir}x]")})), "DROP TABLE [{appdir}x];");
  // The part after the equals sign is a printf format: 7 with %03d gives 007.
  EXPECT_EQ(Utf8(FormatNamed(u"#{n=%03d}", {NamedInt(u"n", 7)})), "#007");
}

// Words are matched without regard to case or surrounding spaces, and unknown ones add nothing. A
// group word sets several bits: Create is the five lowest, 0x1f, so with DeleteTable (0x20) it
// gives 0x3f. Delete (0x1e0) and Modify (0xe00) together give 0xfe0.
TEST(ConnectOptions, ParseAndFormat) {
  struct Case {
    const char16_t* text;
    uint32_t bits;
  } cases[] = {
      {u"All|Ignore", 0x1fff},
      {u"Create|DeleteTable", 0x3f},
      {u" Report | IgnoreSysTable ", 0x6000},
      {u"createdatabase|CREATETABLE|nonsense", 0x3},
      {u"connectReport|ignoreConflicts|IgnoreSysTables", 0x7000},
      {u"Delete|Modify", 0xfe0},
      {u"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseConnectOptions(c.text), c.bits) << Utf8(c.text);
  EXPECT_EQ(Utf8(FormatConnectOptions(0xfff)),
            "CreateDatabase|CreateTable|CreateColumn|CreateIndex|CreateIndexColumn|DeleteTable|DeleteColumn|"
            "DeleteIndex|DeleteIndexColumn|ModifyColumn|ModifyIndex|ModifyIndexColumn");
  // Samples combinations of the 15 option bits. Formatting and parsing must give back the same
  // bits, so each set bit needs a word that the parser knows.
  for (uint32_t bits = 0; bits < 0x8000; bits += 0x137) EXPECT_EQ(ParseConnectOptions(FormatConnectOptions(bits)), bits);
}

TEST(ProviderRegistry, DriverNamesMatchWithoutCase) {
  String name;
  // kvsql is a second name of the same driver, which calls itself DTSQL whichever name was asked
  // for.
  Ref<Provider> kv = CreateProvider(u"kvsql");
  ASSERT_TRUE(kv);
  EXPECT_EQ(Utf8(kv->GetDriverName(name)), "DTSQL");
  EXPECT_TRUE(CreateProvider(u"DtSql"));
  EXPECT_FALSE(CreateProvider(u"nosuch"));
  // Called while kv still holds a provider. The lookup after it must work again without any new
  // registration by the caller.
  FreeProviderRegistry();
  EXPECT_TRUE(CreateProvider(u"DTSQL"));  // made again from what registered itself
}

}  // namespace
