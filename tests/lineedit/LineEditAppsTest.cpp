// The line editor as applications see it: a document run by the studio's
// program (which registers the code editor) and by morvane (which does not:
// the element keeps its frame and its members answer from what it stores).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "X11App.h"

namespace {

TEST(LineEditApps, TheStudioProgramRunsTheEditorsMembers) {
  formtest::AppOutcome r = formtest::RunAppHeadless("members.xml", MORVANE_LOADER);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "language javascript wrap false\n"
            "caption true\n"
            "caret 0 0 events BeforeStyle\n"
            "line 1 \u0444\u00e9 \U0001F600 end\n"
            "caret line 1 0 \u0444\u00e9 \U0001F600 end\n"
            "appended 2 function f() {} DocumentModified true\n"
            "language sql\n"
            "language sql\n"
            "wrap true\n"
            "hint ma forms app true 12\n"
            "hint x bar foo 1\n"
            "markers 8 0\n"
            "word x\n");
}

TEST(LineEditApps, WithoutTheEditorMorvaneOpensTheFormAndTheMembersAnswer) {
  formtest::AppOutcome r = formtest::RunAppHeadless("members.xml", MORVANE_PLAIN_LOADER);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "language javascript wrap false\n"
            "caption true\n"
            "caret 0 0 events \n"
            "line 1 \n"
            "caret line 0 0 \n"
            "appended 0   false\n"
            "language sql\n"
            "language sql\n"
            "wrap true\n"
            "hint none\n"
            "hint none\n"
            "markers 0 0\n"
            "word \n");
}

// The control is the studio's: its pop-up class names are in the studio's
// program and neither in morvane nor in the runtime library.
TEST(LineEditApps, OnlyTheStudioProgramCarriesTheCodeEditor) {
  auto carries = [](const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find("CodeEditCompletionList") != std::string::npos;
  };
  EXPECT_TRUE(carries(MORVANE_LOADER));
  EXPECT_FALSE(carries(MORVANE_PLAIN_LOADER));
  EXPECT_FALSE(carries(MORVANE_RUNTIME_LIBRARY));
}

}  // namespace
