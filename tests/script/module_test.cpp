// Script modules run once, in the scope of their owner.
#include "ScriptTestEnv.h"

#include "DT_ScriptModule.h"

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
