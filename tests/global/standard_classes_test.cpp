// The engine's standard classes on the application's global object, run by
// the morvane program: made when a script first names them, listed among the
// global's own names before that, and never in the way of the application's
// own names.
#include <gtest/gtest.h>

#include <string>

#include "ScriptRun.h"

namespace {

// The names every script may use and what `typeof` tells of each; the global
// lists them all before any of them (but Object, which lists them) is named.
struct StandardName {
  const char* name;
  const char* kind;
};
const StandardName kNames[] = {
    {"Object", "function"}, {"Function", "function"}, {"Array", "function"}, {"String", "function"},
    {"Number", "function"}, {"Boolean", "function"}, {"Symbol", "function"}, {"BigInt", "function"},
    {"JSON", "object"}, {"Math", "object"}, {"Date", "function"}, {"RegExp", "function"},
    {"Map", "function"}, {"Set", "function"}, {"WeakMap", "function"}, {"WeakSet", "function"},
    {"Promise", "function"}, {"Proxy", "function"}, {"Reflect", "object"}, {"Error", "function"},
    {"TypeError", "function"}, {"RangeError", "function"}, {"SyntaxError", "function"},
    {"ArrayBuffer", "function"}, {"DataView", "function"}, {"Int8Array", "function"},
    {"Uint8Array", "function"}, {"Uint8ClampedArray", "function"}, {"Int16Array", "function"},
    {"Uint16Array", "function"}, {"Int32Array", "function"}, {"Uint32Array", "function"},
    {"Float32Array", "function"}, {"Float64Array", "function"}, {"BigInt64Array", "function"},
    {"BigUint64Array", "function"}, {"Intl", "object"}, {"parseInt", "function"}, {"parseFloat", "function"},
    {"isNaN", "function"}, {"isFinite", "function"}, {"encodeURIComponent", "function"},
    {"decodeURIComponent", "function"}, {"escape", "function"}, {"unescape", "function"}, {"eval", "function"},
    {"undefined", "undefined"}, {"NaN", "number"}, {"Infinity", "number"}, {"globalThis", "object"},
};

TEST(StandardClasses, ListedBeforeUseAndWorkingWhenNamed) {
  std::string names, kinds;
  for (const StandardName& n : kNames) {
    names += std::string(names.empty() ? "" : ", ") + "'" + n.name + "'";
    kinds += std::string(kinds.empty() ? "" : " ") + n.kind;
  }
  std::string script = "var g = (function () { return this; })();\nvar own = Object.getOwnPropertyNames(g);\n"
                       "var names = [" + names + "];\n" + R"(
cout.printLine('missing: ' + names.filter(function (n) { return own.indexOf(n) < 0; }).join(','));
var listed = [];
for (var k in g) if (names.indexOf(k) >= 0) listed.push(k);
cout.printLine('enumerable: ' + listed.join(','));
cout.printLine('kinds: ' + names.map(function (n) { return typeof g[n]; }).join(' '));
cout.printLine('uses: ' + [JSON.stringify({a: [1, 2]}), Math.max(2, 7), new Date(0).getTime(), /b+/.exec('abbc')[0],
  new Map([[1, 'x']]).get(1), new Set([1, 1]).size, new Uint8Array([300])[0], new Float64Array(2).length,
  typeof Promise.resolve(1).then, parseInt('12px'), Array.isArray([]), Object.keys({k: 1})[0],
  new Intl.NumberFormat('en-US').format(1234.5), globalThis === g].join(' '));
cout.printLine('again: ' + names.filter(function (n) { return Object.getOwnPropertyNames(g).indexOf(n) < 0; }).join(','));
)" + "shutdown(0);";
  ScriptRun run = RunScript(script);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out,
            "missing: \n"
            "enumerable: \n"
            "kinds: " + kinds + "\n"
            "uses: {\"a\":[1,2]} 7 0 bb x 1 44 2 function 12 true k 1,234.5 true\n"
            "again: \n");
}

// The application's names on the global (the runtime's members and
// instances) are found as before, and a script's global of a standard
// class's name replaces it.
TEST(StandardClasses, TheApplicationsNamesAndTheScriptsOwn) {
  ScriptRun run = RunScript(R"(
var Set = 'mine';
cout.printLine([typeof cout.printLine, typeof shutdown, typeof sys, typeof GlobalTest, Set, typeof Map].join(' '));
shutdown(0);)");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "function function object object mine function\n");
}

}  // namespace
