// Script errors: the record, the FatalScriptError event and the dialog.
#include "ScriptTestEnv.h"

#include "core/DT_Fatal.h"
#include "script/DT_ScriptModule.h"
#include "platform/kernel/Kernel.h"

namespace {

class FatalCounter : public EventListener {
public:
  int count = 0;
  void OnEvent(EventRecord& record) override {
    // The name is checked here as well as at registration, and compared without regard to case.
    if (record.GetName().EqualsNoCase(u"FatalScriptError")) ++count;
  }
};

// Reaches the message box hook as its context pointer, so it must outlive the time the hook is
// set.
struct DialogLog {
  std::vector<std::string> texts;
  int answer = 0;
};

// Stands in for the user: keeps a copy of the dialog's text and returns the preset answer as the
// button pressed.
int AnswerDialog(const char* text, const char*, uint32_t, void* context) {
  auto* log = static_cast<DialogLog*>(context);
  log->texts.push_back(text);
  return log->answer;
}

}  // namespace

TEST_F(ScriptTest, SyntaxErrorInAModuleGivesFileLineAndText) {
  FatalCounter listener;
  Engine()->AddListener(&listener, u"FatalScriptError", true);
  Ref<Module> module = DT_NEW Module();
  module->AttachToEngine(Engine());
  module->SetSource(u"var a = 1;\nvar b = ;\n", u"{11111111-2222-3333-4444-555555555555}");
  EXPECT_FALSE(module->Run());
  Ref<ScriptErrorRecord> record = Engine()->GetErrorRecord();
  EXPECT_EQ(Utf8(record->fileName), "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(record->line, 1);  // modules count lines from 0
  EXPECT_EQ(Utf8(record->description), "expected expression, got ';'");
  // A syntax error is reported without the exception flag, which tells it from an uncaught throw.
  EXPECT_EQ(record->reportFlags & kScriptReportException, 0u);
  EXPECT_EQ(listener.count, 1);
  EXPECT_TRUE(Engine()->IsErrorPending());
  EXPECT_FALSE(module->Run());  // compiled once: still no script
  // The listener lives on this test's stack, so it must be removed before the test returns.
  Engine()->RemoveListener(&listener, u"FatalScriptError");
}

TEST_F(ScriptTest, UncaughtExceptionIsMarkedAndRecorded) {
  FatalCounter listener;
  Engine()->AddListener(&listener, u"FatalScriptError", true);
  EXPECT_FALSE(TryEval("var x = 1;\n\nthrow new Error('boom');"));
  Ref<ScriptErrorRecord> record = Engine()->GetErrorRecord();
  EXPECT_EQ(Utf8(record->fileName), "test");
  // Evaluated text counts lines from 1, unlike a module: the throw follows one statement line and
  // one empty line, which gives 3.
  EXPECT_EQ(record->line, 3);
  EXPECT_NE(Utf8(record->description).find("boom"), std::string::npos);
  EXPECT_NE(record->reportFlags & kScriptReportException, 0u);
  EXPECT_EQ(listener.count, 1);
  Engine()->ClearErrorRecord();
  EXPECT_FALSE(Engine()->IsErrorPending());
  // The record is fetched again after the clear, and its line has gone from 3 back to 0.
  EXPECT_EQ(Engine()->GetErrorRecord()->line, 0);
  Engine()->RemoveListener(&listener, u"FatalScriptError");
}

TEST_F(ScriptTest, ErrorDialogNamesTitleModuleAndLineAndYesStopsLaterDialogs) {
  DialogLog log;
  plat::SetMessageBoxHook(AnswerDialog, &log);
  // Dialogs appear only while this setting is false; answering Yes turns it to true, as checked
  // below.
  Engine()->SetNoBreakOnError(false);
  log.answer = plat::IdNo;
  EXPECT_FALSE(TryEval("throw new Error('first')"));
  ASSERT_EQ(log.texts.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix without searching
  // the rest.
  EXPECT_EQ(log.texts[0].rfind("Uncaught Exception Error\n\n", 0), 0u) << log.texts[0];
  EXPECT_NE(log.texts[0].find("Module:\t(unknown)\nLine:\t1"), std::string::npos) << log.texts[0];
  EXPECT_FALSE(TryEval("var ="));
  ASSERT_EQ(log.texts.size(), 2u);  // No lets a second error show again
  log.answer = plat::IdYes;
  EXPECT_FALSE(TryEval("throw 1"));
  // The third error still shows its dialog, and that one gets the Yes. The fourth evaluation fails
  // as well but adds no text, so the count stays at 3.
  EXPECT_EQ(log.texts.size(), 3u);
  EXPECT_TRUE(Engine()->GetNoBreakOnError());
  EXPECT_FALSE(TryEval("throw 2"));
  EXPECT_EQ(log.texts.size(), 3u);
  // The hook holds the address of the local log and must be dropped before log goes out of scope.
  plat::SetMessageBoxHook(nullptr, nullptr);
}

// A plain TEST, as the lookup needs no engine. Tags 2 and 3 share one name, and tags without a
// name, such as 9 and 23, give a placeholder.
TEST(ScriptErrorNames, VarTypeDisplayNames) {
  struct {
    int32_t tag;
    const char* name;
  } cases[] = {{0, "Void"}, {1, "Null"}, {2, "String"}, {3, "String"}, {8, "Int"},
               {13, "Double"}, {16, "Boolean"}, {9, "<Unknown>"}, {23, "<Unknown>"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(VarTypeDisplayName(c.tag)), c.name) << c.tag;
}
