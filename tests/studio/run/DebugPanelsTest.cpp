// The debug panels' rows and texts from what a debugged application sends:
// the variables tree with demand loading and object cycles, call stack rows,
// the error line and the error report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/run/AP_DebugPanels.h"
#include "values/DT_DateTime.h"

namespace {

std::string U(const String& text) { return text.ToUtf8().GetChars(); }

// A property list entry: flags, name, value, and the object id for objects.
Var Entry(uint32_t flags, const char16_t* name, const Var& value, int64_t object = -1) {
  Var entry;
  entry[0].SetUInt32(flags);
  entry[1].SetStringW(name);
  entry[2].CopyFrom(value);
  if (object >= 0)
    entry[3].SetUInt32(uint32_t(object));
  return entry;
}

Var List(std::initializer_list<Var> entries) {
  Var list;
  int32_t i = 0;
  for (const Var& entry : entries)
    list[i++].CopyFrom(entry);
  return list;
}

// Each row as "<indent by depth>name|type|value".
std::vector<std::string> Show(const std::vector<VariableRow>& rows) {
  std::vector<std::string> out;
  for (const VariableRow& row : rows) {
    int depth = 0;
    for (int32_t p = row.parent; p >= 0; p = rows[size_t(p)].parent)
      ++depth;
    out.push_back(std::string(size_t(depth) * 2, ' ') + U(row.name) + "|" + U(row.type) + "|" + U(row.value));
  }
  return out;
}

TEST(VariableRows, ValuesObjectsCyclesAndDemandLoading) {
  Var nothing, null, number = Var::VarFromInt32(3), text = Var::VarFromString(u"box"), yes = Var::VarFromBool(true),
               object = Var::VarFromString(u"Object"), real;
  null.SetNull();
  real.SetDouble(1.5);
  PropertyCache cache;
  // Scope 1: data (object 4, expanded), size, flag, r, half; object 4 holds
  // a value, a link back to itself, and an object (5) not loaded yet.
  cache[u"00000001"] = List({Entry(0x40 | 0x100, u"data", object, 4), Entry(0, u"size", number),
                             Entry(0, u"flag", yes), Entry(0, u"r", nothing), Entry(0, u"none", null),
                             Entry(0, u"half", real)});
  cache[u"00000004"] = List({Entry(0, u"name", text), Entry(0x40 | 0x100, u"self", object, 4),
                             Entry(0x40 | 0x100, u"nested", object, 5)});
  struct Case {
    ExpandedObjects expanded;
    std::vector<std::string> rows;
    int64_t request;
  } cases[] = {
      // The nested object is collapsed: "Loading..." and no request.
      {{{1, true}, {4, true}},
       {"data|Object|Object", "  name|String|box", "  self|Object|Object", "    (see data)||", "  nested|Object|Object",
        "    Loading...||", "size|Int|3", "flag|Boolean|true", "r|Void|", "none|Null|", "half|Double|1.5"},
       -1},
      // Expanded and not cached: it is asked for.
      {{{1, true}, {4, true}, {5, true}},
       {"data|Object|Object", "  name|String|box", "  self|Object|Object", "    (see data)||", "  nested|Object|Object",
        "    Loading...||", "size|Int|3", "flag|Boolean|true", "r|Void|", "none|Null|", "half|Double|1.5"},
       5},
  };
  for (const Case& c : cases) {
    std::vector<VariableRow> rows;
    int64_t request = 0;
    BuildVariableRows(cache, c.expanded, 1, rows, &request);
    EXPECT_EQ(Show(rows), c.rows);
    EXPECT_EQ(request, c.request);
    EXPECT_TRUE(rows[0].isObject);
    EXPECT_EQ(rows[0].objectId, 4u);
    EXPECT_TRUE(rows[0].expanded);
  }
  // The answer replaces "Loading...".
  cache[u"00000005"] = List({Entry(0, u"deep", yes)});
  std::vector<VariableRow> rows;
  int64_t request = 0;
  BuildVariableRows(cache, {{1, true}, {4, true}, {5, true}}, 1, rows, &request);
  EXPECT_EQ(Show(rows)[5], "    deep|Boolean|true");
  EXPECT_EQ(request, -1);
  // A root not cached yet.
  BuildVariableRows(PropertyCache(), {{2, true}}, 2, rows, &request);
  EXPECT_EQ(Show(rows), std::vector<std::string>{"Loading...||"});
  EXPECT_EQ(request, 2);
}

// A double shows the fewest digits that read back as the same number.
TEST(VariableRows, DoublesShowTheirShortestExactDigits) {
  const struct {
    double value;
    const char* shown;
  } cases[] = {{4.5, "4.5"}, {0.1, "0.1"}, {-2, "-2"}, {1.0 / 3, "0.3333333333333333"}, {1e21, "1e+21"}};
  for (const auto& c : cases) {
    Var real;
    real.SetDouble(c.value);
    PropertyCache cache;
    cache[u"00000001"] = List({Entry(0, u"x", real)});
    std::vector<VariableRow> rows;
    int64_t request = 0;
    BuildVariableRows(cache, {{1, true}}, 1, rows, &request);
    EXPECT_EQ(Show(rows), std::vector<std::string>{std::string("x|Double|") + c.shown});
  }
}

TEST(VariableRows, AnObjectHoldingItsParentEndsInOneSeeRow) {
  Var object = Var::VarFromString(u"Object");
  PropertyCache cache;
  cache[u"00000001"] = List({Entry(0x140, u"a", object, 2)});
  cache[u"00000002"] = List({Entry(0x140, u"b", object, 3)});
  // "top" leads back to the root: the bottom entry names it.
  cache[u"00000003"] = List({Entry(0x140, u"back", object, 2), Entry(0x140, u"top", object, 1)});
  std::vector<VariableRow> rows;
  int64_t request = 0;
  BuildVariableRows(cache, {{1, true}, {2, true}, {3, true}}, 1, rows, &request);
  EXPECT_EQ(Show(rows), (std::vector<std::string>{"a|Object|Object", "  b|Object|Object", "    back|Object|Object",
                                                  "      (see a)||", "    top|Object|Object", "      (see a)||"}));
}

TEST(DebugTexts, CallStackRowsAndErrorCaptions) {
  Var frame;
  frame[0].SetStringW(u"D0000000000000000000000000000002");
  frame[1].SetStringW(u"");
  frame[3].SetStringW(u"DebugSteps");
  EXPECT_EQ(CallStackRowText(frame), String(u"DebugSteps.<initialize>"));
  frame[1].SetStringW(u"onInit");
  EXPECT_EQ(CallStackRowText(frame), String(u"DebugSteps.onInit"));

  Var error;
  error[u"Desc"].SetStringW(u"boom");
  error[u"Num"].SetInt32(0);
  error[u"Line"].SetInt32(9);
  EXPECT_EQ(ErrorCaption(error, u"Main"), String(u"Main(10) : boom"));
  error[u"Num"].SetInt32(5009);
  EXPECT_EQ(ErrorCaption(error, String()), String(u"(unknown)(10) : error 5009: boom"));
  // A long description is cut.
  String big;
  for (int i = 0; i < 3000; ++i)
    big += u"x";
  error[u"Desc"].SetStringW(big);
  EXPECT_LE(ErrorCaption(error, u"Main").Length(), 2048 + 40);
}

TEST(DebugTexts, TheErrorReportIsTheDumpWithCrLf) {
  Var error;
  error[u"Desc"].SetStringW(u"boom");
  error[u"Num"].SetInt32(0);
  error[u"Line"].SetInt32(16);
  DateTime when = DateTime::FromUnixTime(1765791296);  // a fixed moment
  String report = ErrorReport(error,
                              {{u"DebugSteps", u"D0000000000000000000000000000001"},
                               {u"Scripts", u"D0000000000000000000000000000003"},
                               {u"Main", u"D0000000000000000000000000000002"}},
                              {u"DebugSteps", u"D0000000000000000000000000000001"}, when);
  std::string text = U(report);
  std::string stars(62, '*');
  size_t dateEnd = text.find(" ***\r\n");
  ASSERT_NE(dateEnd, std::string::npos);
  std::string header = stars + "\r\n*** Morvane Application Error Dump - ";
  EXPECT_EQ(text.substr(0, header.size()), header);
  EXPECT_EQ(text.substr(dateEnd),
            " ***\r\n" + stars +
                "\r\n\r\nApplication Context\r\n-------------------\r\n"
                "DebugSteps (D0000000000000000000000000000001)\r\n"
                "   Scripts (D0000000000000000000000000000003)\r\n"
                "      Main (D0000000000000000000000000000002), Line 16\r\n\r\n"
                "Error\r\n-----\r\nboom (0)\r\n\r\n");
  // The date: "Dec 15, 2025 09:34:56" in the template's shape.
  std::string date = text.substr(header.size(), dateEnd - header.size());
  EXPECT_TRUE(date.size() >= 19 && date[date.size() - 3] == ':' && date[date.size() - 6] == ':') << date;
  // Without a script node, the application alone.
  std::string plain = U(ErrorReport(error, {}, {u"DebugSteps", u"D0000000000000000000000000000001"}, when));
  EXPECT_NE(plain.find("-------------------\r\nDebugSteps (D0000000000000000000000000000001)\r\n\r\nError"),
            std::string::npos);
}

}  // namespace
