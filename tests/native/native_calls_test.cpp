// Native library calls as an application sees them: documents that declare
// functions of the test library, run by the morvane program.
#include <gtest/gtest.h>

#include <string>

#include "NativeTestSupport.h"

namespace {

std::string TestDocument(const char* name) { return std::string(MORVANE_TEST_DATA) + "/native/" + name; }

TEST(NativeCalls, ScriptsCallNumbersStructuresReferencesAndTexts) {
  AppRun run = RunDocument(TestDocument("calls.xml"));
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output,
            "add 42 40 2\n"
            "mul 10 -0.625\n"
            "halve 2.5\n"
            // 2 * 2^32 + 5, and 3 * 2^32 + (2^32 - 1): both halves arrive.
            "join 8589934597 17179869183\n"
            // Unsigned stays unsigned, both ways.
            "u32 4294967295 4294967295 3000000000\n"
            "s8 A 1000 67\n"
            "s12 1 20 300 321\n"
            // 24 bytes come back through the hidden return buffer.
            "s24 1.5 2.25 7 T 94.75\n"
            "fill undefined 6 -4 6 F\n"
            "ref 42 2.5\n"
            // Int32 5 given to a StringA parameter passes the text "5".
            "stringA 1 string 5\n"
            // "abcdef" into a Char array of 4: "abc" and a NUL.
            "char4 99 0 abc 3\n"
            "pointers hello 42\n"
            "wide Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 9157 GR\xC3\x9C\xC3\x9F" "E\n"
            // jsType Date: day 2 after the automation epoch.
            "date true 1900 0 1\n"
            "bool boolean true false\n"
            // 1 + 4 + (2 + 10) + (3 + 20) + (0 + 30) = 70; the callee's writes read back.
            "items 70 3 100 200 300 Z\n"
            // A name of five characters keeps four and a NUL.
            "named 7004 1002\n"
            "weigh 656305279 -6345680\n"
            "calls 36\n");
}

// Int16, UInt16 and UChar results, arguments and by-reference cells reach
// scripts as numbers ("#"); 8-bit texts cross as UTF-8 both ways, and a
// library's bytes that are not UTF-8 read as Latin-1.
TEST(NativeCalls, SmallIntegersAreNumbersAndEightBitTextIsUtf8) {
  AppRun run = RunDocument(TestDocument("values.xml"));
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output,
            "int16 #-300 #300\n"
            "uint16 #65535\n"
            "uchar #200 #190 #10\n"
            "uint16 ref #60000\n"
            // strlen counts the UTF-8 bytes the library received.
            "strlen abc #3 true\n"
            "strlen %E9 #2 true\n"
            "strlen %u20AC #3 true\n"
            "strlen %u5730%u5740 #6 true\n"
            "strlen a%u20AC%u5730 #7 true\n"
            "strlen  #0 true\n"
            // A Char array of 4 holds the euro sign's three bytes; "a" and the
            // euro sign do not fit, and the sign is left out rather than cut.
            "char4 #226 #172 %u20AC a\n"
            "results %u20AC5%20%u5730%u5740 %u20AC5%20%u5730%u5740 caf%E9\n");
}

TEST(NativeCalls, FailedBindingsReportOnEveryInvokeAndCallNothing) {
  AppRun run = RunDocument(TestDocument("failures.xml"));
  EXPECT_EQ(run.code, 0) << run.output;
  std::string lib = std::string(NATIVE_TEST_DIR);
  struct Case {
    const char* name;
    std::string line;
  };
  // The Windows error text ends in a line break (written as "/" here), as its
  // template is written.
  const Case cases[] = {
      {"otherTarget",
       "DT_ERR_BAD_DLL_REF Unable to locate a suitable DLL reference for Windows Call 'otherTarget', target 'WIN32'."},
      {"noLibrary", "DT_ERR_WIN32_GENERAL Windows error calling function:/LoadLibraryW/Error: " + lib +
                        "/libnosuchlibrary.so: cannot open shared object file: No such file or directory(2)/"},
      {"noFunction", "DT_ERR_WIN32_GENERAL Windows error calling function:/GetProcAddress/Error: " + lib +
                         "/libnativecalls.so: undefined symbol: nc_no_such_function(0)/"},
      {"unknownType", "DT_ERR_MISSING_TYPE Unknown type 'noSuchType'"},
      {"unknownReturn", "DT_ERR_MISSING_TYPE Unknown type 'noSuchType'"},
      {"badArray", "DT_ERR_TYPE_LAYOUT The type 'badLength' cannot be laid out: the array length is not a decimal number"},
      {"tooLarge", "DT_ERR_TYPE_LAYOUT The type 'hugeArray' cannot be laid out: the array is too large"},
      {"selfContained", "DT_ERR_TYPE_LAYOUT The type 'loop' cannot be laid out: the structure contains itself"},
      {"mutual", "DT_ERR_TYPE_LAYOUT The type 'ping' cannot be laid out: the structure contains itself"},
  };
  for (const Case& c : cases) {
    for (int round = 1; round <= 2; round++) {
      std::string expected = std::string(c.name) + " " + std::to_string(round) + " " + c.line + "\n";
      EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\nin\n" << run.output;
    }
  }
  // None of the failed declarations reached the library.
  EXPECT_NE(run.output.find("calls 0\n"), std::string::npos) << run.output;
  // A structure that points to its own kind is written and read to its end.
  EXPECT_NE(run.output.find("linked 0 1 2 null\n"), std::string::npos) << run.output;
}

}  // namespace
