// The members of a type's shared prototype, run by the morvane program: they
// are defined when the prototype is first reached, and scripts see the same
// prototype however it is first reached: by a name read through one of its
// objects, a name asked of it, a listing of its names, a call, or a write.
#include <gtest/gtest.h>

#include <string>

#include "ScriptRun.h"

namespace {

// A form of an entry field and a button whose timer runs `first`, then prints
// each prototype's own names, its enumerable names, and whether a for-in over
// the object reaches each of them.
std::string Document(const std::string& first) {
  return R"(<?xml version="1.0"?>
<app-Application Name="Protos" GUID="B7800000000000000000000000000003" Target="WIN32" defaultForm="frmMain">
  <sys-Timer Name="tmr" AutoCreate="1" Initial="1" Interval="0" AutoStart="true">
    <app-ScriptModule Name="code">function onTimer() {
var f = frmMain.fld0, b = frmMain.btn0, p = Object.getPrototypeOf(f);
)" + first + R"(
function list(o) {
  var proto = Object.getPrototypeOf(o), own = Object.getOwnPropertyNames(proto), seen = {};
  for (var k in o) seen[k] = true;
  var missed = own.filter(function (n) { return !seen[n]; });
  return own.join(',') + ' | ' + Object.keys(proto).join(',') + ' | ' + missed.join(',');
}
cout.printLine(list(f));
cout.printLine(list(b));
cout.printLine(list(frmMain));
cout.printLine([typeof f.caption, typeof f.setFocus, 'value' in p, p.hasOwnProperty('value')].join(' '));
shutdown(0); }</app-ScriptModule>
  </sys-Timer>
  <ui-Form Name="frmMain" caption="Entry" IsMain="1" X="0" Y="0" Width="320" Height="280">
    <ui-EntryField Name="fld0" caption="value 0" X="100" Y="10" Width="200" Height="24"/>
    <ui-PushButton Name="btn0" caption="Button 0" X="10" Y="240" Width="70" Height="30"/>
  </ui-Form>
</app-Application>
)";
}

ScriptRun RunFirst(const std::string& first) { return RunDocument(Document(first), "", "MORVANE_DISPLAY=headless"); }

TEST(PrototypeMembers, TheSameHoweverThePrototypeIsFirstReached) {
  // Listing the names first: every member, each enumerable, each reached by
  // a for-in over the object.
  ScriptRun listed = RunFirst("");
  ASSERT_EQ(listed.code, 0) << listed.err;
  const std::string entryLine = listed.out.substr(0, listed.out.find('\n'));
  for (const char* member : {"caption,", "value,", "setFocus,", "selectAll,", "maxLength,"})
    EXPECT_NE(entryLine.find(member), std::string::npos) << member;
  const std::string own = entryLine.substr(0, entryLine.find(" | "));
  EXPECT_EQ(entryLine, own + " | " + own + " | ");
  EXPECT_NE(listed.out.find("\nstring function true true\n"), std::string::npos) << listed.out;

  const char* firsts[] = {
      "var c = p.caption;",                               // a name read on the prototype itself
      "var c = b.caption;",                               // through an object of another type
      "var h = ('noSuchName' in f);",                     // a name no member has
      "p.hasOwnProperty('x');",                           // asked of the prototype
      "Object.getOwnPropertyDescriptor(p, 'value');",     // a descriptor
      "b.setFocus();",                                    // a call
      "for (var k in b) break;",                          // a for-in begun
      "JSON.stringify(Object.keys(b));",                  // the object's own names
  };
  for (const char* first : firsts) {
    ScriptRun run = RunFirst(first);
    ASSERT_EQ(run.code, 0) << first << ": " << run.err;
    EXPECT_EQ(run.out, listed.out) << first;
  }
}

// A member deleted from the prototype stays deleted: reaching the prototype
// again does not define it anew.
TEST(PrototypeMembers, ADeletedMemberStaysDeleted) {
  ScriptRun run = RunFirst("cout.printLine([delete p.caption, delete p.setFocus].join(' '));");
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.out.substr(0, 10), "true true\n");
  const std::string entryLine = run.out.substr(10, run.out.find('\n', 10) - 10);
  EXPECT_EQ(entryLine.find("caption,"), std::string::npos) << entryLine;
  EXPECT_EQ(entryLine.find("setFocus,"), std::string::npos) << entryLine;
  EXPECT_NE(entryLine.find("value,"), std::string::npos) << entryLine;
  // The object still answers its caption from its node; the method is gone.
  EXPECT_NE(run.out.find("\nstring undefined true true\n"), std::string::npos) << run.out;
}

}  // namespace
