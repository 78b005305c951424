// Reads of native properties in an application run by the morvane program:
// read sites run often enough for the engine to compile them give, for every
// kind of receiver, what a single read gives.
#include <gtest/gtest.h>

#include <string>

#include "ScriptRun.h"

namespace {

// A form with an entry field and two buttons; the timer's handler reads
// caption and value of each receiver once, then many times at one site, then
// all of them in turn, and prints a line per round ("!" marks a receiver whose
// repeated reads changed).
constexpr char kDocument[] = R"(<?xml version="1.0"?>
<app-Application Name="Reads" GUID="B7800000000000000000000000000011" Target="WIN32" defaultForm="frmMain">
  <sys-Timer Name="tmr" AutoCreate="1" Initial="1" Interval="0" AutoStart="true">
    <app-ScriptModule Name="code"><![CDATA[
function read(r) { return r.caption + '|' + r.value; }
function word(r) {
  try { return read(r); } catch (e) { return 'threw ' + e.message; }
}
function round(receivers, times) {
  var words = [];
  for (var k = 0; k < receivers.length; k++) {
    var first = word(receivers[k]), same = true;
    for (var i = 0; i < times; i++) if (word(receivers[k]) !== first) same = false;
    words.push(first + (same ? '' : '!'));
  }
  var mixed = [];
  for (var i = 0; i < times; i++) mixed[i % receivers.length] = word(receivers[i % receivers.length]);
  return words.join(' / ') + ' ; ' + (mixed.join(' / ') === words.join(' / ').replace(/!/g, ''));
}
function onTimer() {
  var f = frmMain.fld0, b = frmMain.btn0, p = Object.getPrototypeOf(f);
  var heir = Object.create(f), moved = frmMain.btn1;
  Object.setPrototypeOf(moved, p);
  var receivers = [f, b, p, heir, moved, frmMain];
  cout.printLine(round(receivers, 3000));
  f.value = 'typed';
  cout.printLine(round(receivers, 300));
  var get = Object.getOwnPropertyDescriptor(p, 'value').get;
  cout.printLine([f, b, p, heir, moved, {}].map(function (r) {
    try { return String(get.call(r)); } catch (e) { return 'threw ' + e.message; }
  }).join(' / '));
  delete p.value;
  cout.printLine(round(receivers, 300));
  shutdown(0);
}
]]></app-ScriptModule>
  </sys-Timer>
  <ui-Form Name="frmMain" caption="Entry" IsMain="1" X="0" Y="0" Width="320" Height="280">
    <ui-EntryField Name="fld0" caption="first" value="one" X="100" Y="10" Width="200" Height="24"/>
    <ui-PushButton Name="btn0" caption="Button 0" X="10" Y="240" Width="70" Height="30"/>
    <ui-PushButton Name="btn1" caption="Button 1" X="90" Y="240" Width="70" Height="30"/>
  </ui-Form>
</app-Application>
)";

TEST(CompiledReads, AnApplicationReadsEveryReceiverAsASingleReadDoes) {
  ScriptRun run = RunDocument(kDocument, "", "MORVANE_DISPLAY=headless");
  ASSERT_EQ(run.code, 0) << run.err;
  // Each line: every receiver's caption|value read alone and then at one
  // site (the field, a button, the field's prototype, an object inheriting
  // from the field, a button given the field's prototype, the form), and
  // whether reading them in turn gave the same; then the field's value
  // getter called on each receiver; then the rounds after the prototype's
  // value was deleted (the field answers from its own member).
  const std::string row =
      " / Button 0|false / undefined|undefined / undefined|undefined / Button 1|false / Entry|undefined ; true\n";
  EXPECT_EQ(run.out, "first|first" + row + "typed|typed" + row +
                         "typed / false / undefined / undefined / false / undefined\n"
                         "typed|typed" + row);
}

}  // namespace
