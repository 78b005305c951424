// Native behaviours: creation, the events they listen to, and the hand-over
// to the application's native handlers.
#include "core/DT_Status.h"
#include "host/DT_App.h"
#include "host/DT_Behavior.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Writes to stderr because that is the stream the death test matches against its pattern.
struct Print : NativeEventHandlerFn {
  void Handle(EventRecord& e, Object*, Object*) override {
    fprintf(stderr, "[%s]", e.GetName().ToUtf8().GetChars());
  }
};

struct Source : EventSource {};

const char* kDoc =
    "<app-Application Name=\"B\" GUID=\"DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD\">\n"
    "  <Element Name=\"plain\"><sys-Behavior Type=\"NATIVE\"/></Element>\n"
    "  <Element Name=\"any\"><sys-Behavior Type=\"native\" Event=\"_aNy\"/></Element>\n"
    "  <Element Name=\"bad\"><sys-Behavior Type=\"ShowForm\"/><sys-Behavior Type=\"native\"/></Element>\n"
    "</app-Application>\n";

// Runs in a child: start the runtime on the document, then, at "Init", attach
// the behaviours of the named element and fire events at it.
struct Probe : NativeEventHandlerFn {
  void Handle(EventRecord&, Object*, Object*) override {
    Ref<NodeId> root = GetApplicationNode();
    const char16_t* names[] = {u"plain", u"any", u"bad"};
    for (const char16_t* name : names) {
      // Each element gets its own source, so behaviours of one cannot answer events fired for the
      // next. The list is declared after the source and therefore released before it.
      Source source;
      std::vector<Ref<Behavior>> list;
      bool ok = AttachBehaviors(&source, root->FindByName(name, u"Element").Get(), list);
      // One line per element: name, result, number of behaviours and error text, followed by the
      // events Print adds.
      fprintf(stderr, "%s:%d:%zu:%s ", String(name).ToUtf8().GetChars(), ok, list.size(),
              Status::GetErrorText().ToUtf8().GetChars());
      Status::ClearError();
      source.FireEvent(u"Clicked", Var(), 0, true);
      source.FireEvent(u"FocusLost", Var(), 0, true);
      fprintf(stderr, "\n");
    }
    // Ends the child's run with code 0, the one the test expects.
    RequestExit(0, true);
  }
};

// The pattern holds the rules. Without an Event attribute the behaviour answers Clicked alone, so
// FocusLost leaves no trace for "plain". The value "_aNy" takes both events, whatever its case.
// One unknown type fails the whole element: "bad" ends with an empty list although its second
// behaviour is valid, and no event is printed. The runtime is started in a child process because
// the entry point sets up state for the whole process.
TEST(BehaviorDeathTest, NativeBehavioursHandEventsToTheApplication) {
  char tmpl[] = "/tmp/mrv_bhv_XXXXXX";
  std::string path = std::string(mkdtemp(tmpl)) + "/b.xml";
  std::ofstream(path) << kDoc;
  EXPECT_EXIT(
      {
        static Print print;
        static Probe probe;
        RegisterNativeEventHandler(nullptr, nullptr, u"Init", &probe);
        RegisterNativeEventHandler(nullptr, nullptr, u"Clicked", &print);
        RegisterNativeEventHandler(nullptr, nullptr, u"FocusLost", &print);
        SetCommandLineText(String::FromUtf8(("prog _file=" + path).c_str()));
        _exit(Entrypoint(nullptr, nullptr, false, nullptr));
      },
      testing::ExitedWithCode(0),
      "plain:1:1: \\[Clicked\\]\n"
      "any:1:1: \\[Clicked\\]\\[FocusLost\\]\n"
      "bad:0:0:Behavior type 'ShowForm' is unknown \n");
}

TEST(Behavior, WithoutApplicationEventsAreDropped) {
  Ref<Behavior> b(DT_NEW Behavior_Native());
  EventRecord record(nullptr, u"Clicked", Var(), 0);
  b->OnEvent(record);  // no application object: nothing happens
  EXPECT_EQ(std::string(b->GetDefaultEvent().ToUtf8().GetChars()), "Clicked");
}

// RegisterNativeEventHandler gives out a pointer to its entry, so the storage must not move
// entries as it grows. A hundred more registrations would force a plain growing array to move.
TEST(NativeEventHandlers, AnEntryStaysValidWhileLaterOnesAreRegistered) {
  NativeEventHandler* first = RegisterNativeEventHandler(u"frmFirst", nullptr, u"AfterOpen", nullptr);
  for (int i = 0; i < 100; ++i)
    RegisterNativeEventHandler(nullptr, nullptr, u"Clicked", nullptr);
  EXPECT_EQ(std::u16string(first->form), u"frmFirst");
  EXPECT_EQ(std::u16string(first->event), u"AfterOpen");
  // The entries end here, so first must not be read after this call.
  FreeNativeEventHandlers();
}

}  // namespace
