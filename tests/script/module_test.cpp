// Script modules run once, in the scope of their owner.
#include "ScriptTestEnv.h"

#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <fstream>

#include "core/DT_Status.h"
#include "core/DT_Stream.h"
#include "repository/DT_Document.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_Repository_XML.h"
#include "script/DT_ScriptModule.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeLookup.h"
#include "values/DT_DateTime.h"

TEST_F(ScriptTest, ModuleRunsItsTopLevelOnce) {
  Eval("var runs = 0;");
  Ref<Module> module = DT_NEW Module();
  module->AttachToEngine(Engine());
  module->SetSource(u"runs++;", u"{AAAAAAAA-0000-0000-0000-000000000001}");
  EXPECT_TRUE(module->Run());
  EXPECT_TRUE(module->Run());
  EXPECT_EQ(Eval("runs").GetInt32(), 1);
  EXPECT_EQ(Engine()->GetCompileCount(), 0u);
  EXPECT_EQ(Engine()->FindModule(u"{aaaaaaaa-0000-0000-0000-000000000001}").Get(), module.Get());
}

TEST_F(ScriptTest, ModuleWithoutPrefixDefinesItsFunctionsOnItsOwner) {
  Ref<Counter> counter = NewCounter(u"c");
  Ref<Module> module = DT_NEW Module();
  module->AttachToEngine(Engine());
  module->SetOwner(counter.Get());
  module->SetSource(u"function onChanged(n) { this.value = n * 2; }\nfunction twice() { return 2; }",
                    u"{AAAAAAAA-0000-0000-0000-000000000002}");
  counter->AddModule(module.Get());
  ASSERT_TRUE(module->InitScript(counter->GetEngineObject(), nullptr, String(), 0));
  EXPECT_TRUE(counter->RunModules());
  EXPECT_EQ(Eval("c.twice()").GetInt32(), 2);
  Var args;
  args.Coerce(VarTypeArray);
  args.AsArray()->Append(u"newValue").SetInt32(21);
  counter->FireEvent(u"Changed", args, 0, true);
  EXPECT_EQ(counter->value, 42);
}

TEST_F(ScriptTest, ModuleErrorNamesTheModuleIdentity) {
  Ref<Module> module = DT_NEW Module();
  module->AttachToEngine(Engine());
  module->SetSource(u"\n\nundefinedFunction();", u"{AAAAAAAA-0000-0000-0000-000000000003}");
  EXPECT_FALSE(module->Run());
  Ref<ScriptErrorRecord> record = Engine()->GetErrorRecord();
  EXPECT_EQ(Utf8(record->fileName), "{AAAAAAAA-0000-0000-0000-000000000003}");
  EXPECT_EQ(record->line, 2);
  EXPECT_NE(record->reportFlags & kScriptReportException, 0u);
}

namespace {

// A counter built from a document node, as applications build their objects.
Ref<Counter> CounterFromDocument(const std::string& xml, Ref<Document>& keep) {
  keep = Document::Create();
  EXPECT_TRUE(keep->ParseBytes(xml.data(), xml.size()));
  Ref<NodeId> node = NodeId_XML::Create(keep->GetRoot());
  Ref<Object> made = CreateInstanceFromNode(node.Get(), Var(), true);
  Ref<Counter> counter;
  if (made) made.CastTo(counter);
  return counter;
}

}  // namespace

// Module nodes under an object's node are made and bound with the object:
// without Prefix their functions and handlers become the object's own, with a
// Prefix they get an object of that name in the owner and hear the owner's
// events in their own handlers; each handler runs once per event.
TEST_F(ScriptTest, ModuleNodesBindWithTheirOwnerAndPrefix) {
  Ref<Document> doc;
  Ref<Counter> counter = CounterFromDocument(
      "<tst-Counter Name=\"c\" GUID=\"0000000000000000000000000000C001\">"
      "<app-ScriptModule Name=\"plain\" GUID=\"0000000000000000000000000000C002\">"
      "var plainRuns = (this.plainRuns || 0) + 1;\n"
      "function onChanged(n) { log.push('plain:' + n); }\n"
      "function twice(n) { return n * 2; }"
      "</app-ScriptModule>"
      "<app-ScriptModule Name=\"extra\" Prefix=\"ext\" GUID=\"0000000000000000000000000000C003\">"
      "function onChanged(n) { log.push('ext:' + n); }\n"
      "function half(n) { return n / 2; }"
      "</app-ScriptModule>"
      "</tst-Counter>",
      doc);
  ASSERT_TRUE(counter);
  Eval("var log = [];");
  ASSERT_TRUE(counter->InitScript(Engine()->GetGlobal(), nullptr, u"c", InitRunModules | InitNewObject | InitNamed))
      << Utf8(Status::GetErrorText());
  ASSERT_EQ(counter->GetModuleCount(), 2);
  EXPECT_EQ(counter->GetModule(1)->GetScriptName(), String(u"ext"));
  EXPECT_EQ(Eval("c.twice(4) + ',' + c.ext.half(4) + ',' + typeof c.half + ',' + c.plainRuns").GetStringW(),
            String(u"8,2,undefined,1"));
  EXPECT_EQ(Engine()->FindModule(counter->GetModule(1)->GetIdentity()).Get(), counter->GetModule(1));

  Var args;
  args.Coerce(VarTypeArray);
  args.AsArray()->Append(u"newValue").SetInt32(5);
  counter->FireEvent(u"Changed", args, 0, true);
  EXPECT_EQ(Utf8(Eval("log.sort().join('|')").GetStringW()), "ext:5|plain:5");
}

TEST_F(ScriptTest, FailingModuleNodeStopsTheBinding) {
  struct Case {
    const char* module;
    const char* errorId;  // in the status, or empty for an error only in the record
  } cases[] = {
      {"<app-ScriptModule Name=\"bad\" GUID=\"0000000000000000000000000000C012\">function (</app-ScriptModule>", ""},
      {"<app-ScriptModule Name=\"gone\" path=\"/nonexistent/morvane/module.js\" "
       "GUID=\"0000000000000000000000000000C013\"/>",
       "DT_ERR_JS_MOD_MISSING"},
  };
  for (const Case& test : cases) {
    Ref<Document> doc;
    Ref<Counter> counter = CounterFromDocument(
        std::string("<tst-Counter Name=\"c\" GUID=\"0000000000000000000000000000C011\">") + test.module +
            "</tst-Counter>",
        doc);
    ASSERT_TRUE(counter);
    Engine()->ClearErrorRecord();
    bool bound = counter->InitScript(Engine()->GetGlobal(), nullptr, u"c", InitNewObject);
    EXPECT_FALSE(bound && Status::IsOK() && !Engine()->IsErrorPending()) << test.module;
    if (*test.errorId) {
      EXPECT_EQ(Utf8(Status::GetErrorId()), test.errorId);
    }
    Status::ClearError();
  }
}

namespace {

// Collects what a compile hook writes.
class ByteSink final : public OutputStream {
public:
  int Write(const void* data, int bytes) override {
    text.append(static_cast<const char*>(data), (size_t)bytes);
    return bytes;
  }
  std::string text;
};

// A module file in the temporary folder, named after the test process, and
// the "path" text that names it through the {tmpdir} macro with a "\".
struct ModuleFile {
  explicit ModuleFile(const std::string& bytes) {
    std::string name = "morvane_module_" + std::to_string(getpid()) + ".js";
    folder = Utf8(MacroExpander().Expand(u"{tmpdir}"));
    full = folder + "/" + name;
    pathAttribute = "{tmpdir}\\" + name;
    std::ofstream(full, std::ios::binary) << bytes;
  }
  ~ModuleFile() { std::remove(full.c_str()); }
  std::string folder, full, pathAttribute;
};

Ref<NodeId> NodeFromDocument(const std::string& xml, Ref<Document>& keep) {
  keep = Document::Create();
  EXPECT_TRUE(keep->ParseBytes(xml.data(), xml.size()));
  return NodeId_XML::Create(keep->GetRoot());
}

}  // namespace

TEST_F(ScriptTest, ModulePathNamesAFileReadWithMacrosExpanded) {
  // Each byte of the file is one character ("\xE9" is e-acute).
  ModuleFile file("var fromFile = 'caf\xE9';");
  Ref<Document> doc;
  Ref<Counter> counter = CounterFromDocument(
      "<tst-Counter Name=\"c\" GUID=\"0000000000000000000000000000C021\">"
      "<app-ScriptModule Name=\"disk\" path=\"" + file.pathAttribute +
          "\" GUID=\"0000000000000000000000000000C022\">var fromFile = 'node text';</app-ScriptModule>"
          "</tst-Counter>",
      doc);
  ASSERT_TRUE(counter);
  Ref<NodeId> moduleNode = counter->GetNode()->GetFirstChild();
  ASSERT_TRUE(moduleNode);
  String text, expanded;
  ASSERT_TRUE(Module::GetSourceText(moduleNode.Get(), text, &expanded));
  EXPECT_EQ(Utf8(expanded), file.full);
  EXPECT_EQ(text, String(u"var fromFile = 'caf\u00E9';"));

  ASSERT_TRUE(counter->InitScript(Engine()->GetGlobal(), nullptr, u"c", InitRunModules | InitNewObject | InitNamed))
      << Utf8(Status::GetErrorText());
  EXPECT_EQ(Eval("c.fromFile").GetStringW(), String(u"caf\u00E9"));
}

TEST_F(ScriptTest, ModuleCompileHooksStoreTheFileAndTellWhenItChanged) {
  const NativeMember* comp = FindNativeMember(u"app-ScriptModule-~comp");
  const NativeMember* compn = FindNativeMember(u"app-ScriptModule-~compn");
  ASSERT_TRUE(comp && comp->AsComp());
  ASSERT_TRUE(compn && compn->AsCompN());

  ModuleFile file("var stored = 1;");
  // The file was last written 1000 seconds ago.
  struct utimbuf times;
  times.actime = times.modtime = time(nullptr) - 1000;
  ASSERT_EQ(utime(file.full.c_str(), &times), 0);
  Ref<Document> withPath, withoutPath, missing;
  Ref<NodeId> pathNode = NodeFromDocument("<app-ScriptModule Name=\"m\" path=\"" + file.pathAttribute + "\"/>", withPath);
  Ref<NodeId> textNode = NodeFromDocument("<app-ScriptModule Name=\"t\">var inline = 1;</app-ScriptModule>", withoutPath);
  Ref<NodeId> goneNode =
      NodeFromDocument("<app-ScriptModule Name=\"g\" path=\"/nonexistent/morvane/module.js\"/>", missing);

  // ~comp: the file's bytes and a terminating zero; nothing for inline text.
  ByteSink stored, none;
  comp->AsComp()(pathNode.Get(), &stored);
  comp->AsComp()(textNode.Get(), &none);
  EXPECT_EQ(stored.text, std::string("var stored = 1;") + '\0');
  EXPECT_EQ(none.text, "");

  // ~compn: whether the compiled data is out of date against a reference time.
  uint32_t now = DateTime::Now().GetSeconds();
  struct Case {
    NodeId* node;
    uint32_t reference;
    bool stale;
  } cases[] = {
      {pathNode.Get(), now, false},         // file older than the reference
      {pathNode.Get(), now - 2000, true},   // file written after it
      {goneNode.Get(), now, true},          // file missing: compile again
      {textNode.Get(), now - 2000, false},  // no file at all
  };
  for (const Case& test : cases) {
    Var reference;
    reference.SetDateTime(test.reference);
    EXPECT_EQ(compn->AsCompN()(test.node, reference), test.stale) << Utf8(test.node->GetAttribute(u"Name", String()));
  }
}
