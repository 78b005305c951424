// Arguments the type library types with an enumeration, as scripts pass
// them, run by the morvane program: the enumeration's member and the number
// or text it stands for reach the member alike.
#include <gtest/gtest.h>

#include <string>

#include "ScriptRun.h"

namespace {

class EnumArgs : public testing::Test {
protected:
  void SetUp() override { root = MakeScratch(); }
  void TearDown() override { RemoveTree(root); }
  std::string root;
};

TEST_F(EnumArgs, MembersAndTheirValuesReachTheMemberAlike) {
  // Each line: what is called, with the member, then with its value. A
  // headless box writes its caption and text and answers with its first
  // button (the response tells the buttons asked for).
  const char* const script = R"(
function both(what, byMember, byValue) {
  cout.printLine(what + ' ' + byMember() + ' ' + byValue());
}
both('yes/no', function () { return msgBox('Save?', 'Tally', sys.MsgBoxTypeQuestion, sys.MsgBoxOptionYesNo); },
     function () { return msgBox('Save?', 'Tally', 2, 2); });
both('abort/retry/ignore', function () { return msgBox('Disk', 'Tally', sys.MsgBoxTypeError, sys.MsgBoxOptionIgnoreAbortRetry); },
     function () { return msgBox('Disk', 'Tally', 0, 4); });
both('ok', function () { return msgBox('Done', 'Tally', sys.MsgBoxTypeInformation, sys.MsgBoxOptionOK); },
     function () { return msgBox('Done', 'Tally'); });
both('desktop', function () { return getSpecialFolder(sys.SpecialFolderDesktop, false) == getSpecialFolder(1, false); },
     function () { return getSpecialFolder('desktop', false) == getSpecialFolder(1, false); });
var w = openFileAsStream('made.txt', sys.StreamWrite);
w.printLine('written');
var r = openFileAsStream('made.txt', 'read');
cout.printLine('stream ' + r.readLine().replace(/\r/g, ''));
)";
  ScriptRun run = RunScript(std::string(script) + "\nshutdown(0);", root, "MORVANE_DISPLAY=headless");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "yes/no 2 2\nabort/retry/ignore 5 5\nok 0 0\ndesktop true true\nstream written\n");
  // The boxes as they were shown, the member's and the value's alike.
  EXPECT_EQ(run.err, "Tally: Save?\nTally: Save?\nTally: Disk\nTally: Disk\nTally: Done\nTally: Done\n");
}

}  // namespace
