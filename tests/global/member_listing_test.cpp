// The members of the application's, the root's and the global instance's
// prototypes in a console application run by the morvane program: each is
// defined when a script first names it, and every listing of them (for-in,
// Object.keys, getOwnPropertyNames, descriptors, `in`, hasOwnProperty) is the
// same whichever member a script reached first, and however it reached it.
#include <gtest/gtest.h>

#include <string>

#include "ScriptRun.h"

namespace {

// Runs `first`, then prints, for the application, the global instance and
// cout: the prototype's own names, its enumerable names, those of them a
// for-in reaches through it, and what `in`, hasOwnProperty and the descriptors
// tell of a read-only property, a read-write one, a method and a name no
// member has.
std::string Listing(const std::string& first) {
  // `first` runs in a function of its own: the module's variables are the
  // application's own properties, which the listing leaves out.
  return "(function () { " + first + " })();" + R"(
var objects = {app: GlobalTest, global: global, cout: cout,
               root: Object.getPrototypeOf((function () { return this; })())};
function kind(o, n) {
  var d = Object.getOwnPropertyDescriptor(o, n);
  if (!d) return n + ':none';
  return n + ':' + [typeof d.get, typeof d.set, typeof d.value, d.enumerable, d.configurable, d.writable].join('/');
}
for (var name in objects) {
  var o = objects[name], p = name == 'root' ? o : Object.getPrototypeOf(o), walked = [];
  // A member a script read through the object may be the object's own too:
  // the for-in runs over a fresh object that inherits from the prototype.
  for (var k in Object.create(p)) if (p.hasOwnProperty(k)) walked.push(k);
  cout.printLine(name + ' own ' + Object.getOwnPropertyNames(p).join(','));
  cout.printLine(name + ' keys ' + Object.keys(p).join(','));
  cout.printLine(name + ' for-in ' + walked.join(','));
  cout.printLine(name + ' json ' + JSON.stringify(Object.keys(p)));
}
var ap = Object.getPrototypeOf(GlobalTest), cp = Object.getPrototypeOf(cout);
cout.printLine([kind(ap, 'appDir'), kind(ap, 'name'), kind(ap, 'loadSetting'), kind(ap, 'noSuchName'),
                kind(cp, 'printLine'), kind(cp, 'position')].join(' '));
cout.printLine(['appDir' in GlobalTest, 'loadSetting' in ap, 'noSuchName' in ap, ap.hasOwnProperty('version'),
                GlobalTest.hasOwnProperty('version'), 'printLine' in cout, cp.hasOwnProperty('print'),
                typeof GlobalTest.appDir, typeof GlobalTest.loadSetting, typeof cout.printLine,
                typeof getCmdLineArgCount].join(' '));
shutdown(0);
)";
}

TEST(MemberListing, TheSameWhicheverMemberIsReachedFirst) {
  ScriptRun listed = RunScript(Listing(""));
  ASSERT_EQ(listed.code, 0) << listed.err;
  // Every member of each prototype, in the type's order, each enumerable.
  for (const char* line : {"app own _dispCall,appDir,appPath,closeDefaultDatabase,",
                           "app keys _dispCall,appDir,appPath,closeDefaultDatabase,",
                           "cout own _dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,"
                           "readByte,readLine,waitUntil,writeByte\n",
                           "global own _dispCall,addFileExtension,browseForFile,"})
    EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
  EXPECT_NE(listed.out.find("appDir:function/undefined/undefined/true/true/ "
                            "name:function/function/undefined/true/true/ "
                            "loadSetting:undefined/undefined/function/true/true/true noSuchName:none "
                            "printLine:undefined/undefined/function/true/true/true "
                            "position:function/function/undefined/true/true/\n"
                            "true true false true true true true string function function function\n"),
            std::string::npos)
      << listed.out;

  // What a script may do first: read a getter, write a setter, read or call a
  // method, ask `in` or hasOwnProperty, take a descriptor, begin a for-in,
  // list one prototype's names, name a member through the global's chain.
  const char* firsts[] = {
      "var v = GlobalTest.version;",
      "GlobalTest.name = GlobalTest.name;",
      "var f = GlobalTest.loadSetting;",
      "cout.print('');",
      "var h = 'waitUntil' in Object.getPrototypeOf(GlobalTest);",
      "var h = Object.getPrototypeOf(cout).hasOwnProperty('readLine');",
      "var h = 'noSuchName' in GlobalTest;",
      "Object.getOwnPropertyDescriptor(Object.getPrototypeOf(cout), 'writeByte');",
      "for (var k in cout) break;",
      "Object.keys(Object.getPrototypeOf(global));",
      "var n = getCmdLineArgCount();",
      "var m = typeof shutdown + typeof sleep;",
  };
  for (const char* first : firsts) {
    ScriptRun run = RunScript(Listing(first));
    ASSERT_EQ(run.code, 0) << first << ": " << run.err;
    EXPECT_EQ(run.out, listed.out) << first;
  }
}

// Deleting a member takes its name out of every listing, whether or not a
// script had named the member before; a property a script then adds under
// that name is listed where any added property is, after the members. A
// member made not enumerable keeps its place among the own names and leaves
// the enumerable ones.
TEST(MemberListing, DeletedAndRedefinedMembersAreListedAsDefined) {
  struct Case {
    const char* script;
    const char* own;   // the cout prototype's own names
    const char* keys;  // its enumerable names
  };
  const Case cases[] = {
      {"delete cp.readLine;",
       "_dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,readByte,waitUntil,writeByte",
       "_dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,readByte,waitUntil,writeByte"},
      {"cout.readLine; delete cp.readLine;",
       "_dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,readByte,waitUntil,writeByte",
       "_dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,readByte,waitUntil,writeByte"},
      {"delete cp.readLine; cp.readLine = 5;",
       "_dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,readByte,waitUntil,writeByte,"
       "readLine",
       "_dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,readByte,waitUntil,writeByte,"
       "readLine"},
      {"delete cp.position; cp.isEOS; Object.defineProperty(cp, 'position', {value: 1, enumerable: true});",
       "_dispCall,id,isEOS,length,name,print,printLine,readAll,readBinary,readByte,readLine,waitUntil,writeByte,"
       "position",
       "_dispCall,id,isEOS,length,name,print,printLine,readAll,readBinary,readByte,readLine,waitUntil,writeByte,"
       "position"},
      {"Object.defineProperty(cp, 'print', {enumerable: false});",
       "_dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,readByte,readLine,waitUntil,"
       "writeByte",
       "_dispCall,id,isEOS,length,name,position,printLine,readAll,readBinary,readByte,readLine,waitUntil,writeByte"},
      {"cp.extra = 1; cout.name;",
       "_dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,readByte,readLine,waitUntil,"
       "writeByte,extra",
       "_dispCall,id,isEOS,length,name,position,print,printLine,readAll,readBinary,readByte,readLine,waitUntil,"
       "writeByte,extra"},
  };
  for (const Case& c : cases) {
    ScriptRun run = RunScript(std::string("var cp = Object.getPrototypeOf(cout);\n") + c.script + R"(
var walked = [];
for (var k in cp) walked.push(k);
cout.printLine(Object.getOwnPropertyNames(cp).join(','));
cout.printLine(Object.keys(cp).join(','));
cout.printLine(walked.join(','));
cout.printLine(['readLine' in cp, cp.hasOwnProperty('readLine')].join(' '));
shutdown(0);
)");
    ASSERT_EQ(run.code, 0) << c.script << ": " << run.err;
    const bool readLineKept = std::string(c.own).find("readLine") != std::string::npos;
    const std::string kept = readLineKept ? "true true" : "false false";
    EXPECT_EQ(run.out, std::string(c.own) + "\n" + c.keys + "\n" + c.keys + "\n" + kept + "\n") << c.script;
  }
}

}  // namespace
