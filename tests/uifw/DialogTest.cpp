// The file dialog and the colour chooser over the window system's dialogs,
// answered by the test hook; the picture cache.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/DT_Status.h"
#include "platform/ui/Dialogs.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_Image.h"
#include "values/DT_Var.h"

namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Carries data both ways between a test and the callback. The test sets answer, color and confirm
// before it opens a dialog; Answer writes seen and initial, which the test reads afterwards.
struct Hook {
  plat::FileDialogRequest seen;
  std::vector<std::u16string> answer;
  plat::Color color = 0;
  plat::Color initial = 0;
  bool confirm = true;
};

// The type behind request depends on kind, so each cast must stay inside its own branch. The
// answer is filled in even when confirm is false, so a cancelled dialog still offers paths that
// the caller has to ignore.
bool Answer(plat::DialogKind kind, const void* request, plat::DialogAnswer* answer, void* context) {
  Hook& h = *static_cast<Hook*>(context);
  if (kind == plat::DialogKind::File) {
    h.seen = *static_cast<const plat::FileDialogRequest*>(request);
    answer->paths = h.answer;
  } else if (kind == plat::DialogKind::Color) {
    h.initial = *static_cast<const plat::Color*>(request);
    answer->color = h.color;
  }
  return h.confirm;
}

class Dialogs : public testing::Test {
protected:
  // The hook gets the address of a fixture member, so TearDown must unset it before the fixture is
  // destroyed.
  void SetUp() override { plat::SetDialogHook(&Answer, &hook); }
  void TearDown() override { plat::SetDialogHook(nullptr, nullptr); }
  Hook hook;
};

TEST_F(Dialogs, AFolderPathStartsThereAndFiltersAndFlagsPassThrough) {
  // One filter entry holds a description and a list of two patterns; the request is expected to
  // keep that shape, one filter with two patterns.
  Var filters;
  Var& text = filters[0];
  text[u"Desc"].SetStringW(u"Text files");
  text[u"ext"][0].SetStringW(u"*.txt");
  text[u"ext"][1].SetStringW(u"*.csv");
  FileDialogOptions options;
  options.flags = FileDialogSave | FileDialogOverwritePrompt;
  options.filters = &filters;
  options.path = String::FromUtf8(std::filesystem::temp_directory_path().c_str());
  options.title = u"Save as";
  hook.answer = {u"/tmp/out.txt"};
  ASSERT_TRUE(ShowFileDialog(options, nullptr));
  EXPECT_EQ(hook.seen.title, u"Save as");
  EXPECT_EQ(hook.seen.flags, uint32_t(plat::FileDialogSave | plat::FileDialogPromptOverwrite));
  ASSERT_EQ(hook.seen.filters.size(), 1u);
  EXPECT_EQ(hook.seen.filters[0].patterns.size(), 2u);
  // The path is input and output: it went in as the temporary directory and comes back as the
  // chosen file.
  EXPECT_EQ(Utf8(options.path), "/tmp/out.txt");
  ASSERT_EQ(options.results.size(), 1u);
}

TEST_F(Dialogs, SeveralChosenFilesGiveSeveralResultsAndCancelChangesNothing) {
  FileDialogOptions options;
  options.flags = FileDialogMultiple;
  options.path = u"/tmp/start.txt/";
  hook.answer = {u"/data/a.txt", u"/data/b.txt", u"/data/c.txt"};
  ASSERT_TRUE(ShowFileDialog(options, nullptr));
  EXPECT_EQ(hook.seen.path, u"/tmp/start.txt");  // trailing separators dropped
  EXPECT_EQ(options.results.size(), 3u);
  // hook.answer still holds the three paths from above, so empty results show that the return
  // value decides, not the answer.
  FileDialogOptions cancelled;
  cancelled.path = u"/keep";
  hook.confirm = false;
  EXPECT_FALSE(ShowFileDialog(cancelled, nullptr));
  EXPECT_EQ(Utf8(cancelled.path), "/keep");
  EXPECT_TRUE(cancelled.results.empty());
}

TEST_F(Dialogs, TheColourChooserStartsAtTheTextsColour) {
  hook.color = 0x00FF00;
  String text(u"#ff0000");
  ASSERT_TRUE(ChooseColorDialog(0, text));
  // The text puts red first, but a colour value keeps red in its low byte, so "#ff0000" becomes
  // 0x0000FF. Green reads the same in both orders, so only this check would notice a swap.
  EXPECT_EQ(hook.initial, 0x0000FFu);
  EXPECT_EQ(Utf8(text), "#00ff00");
  String bad(u"red");
  hook.confirm = false;
  EXPECT_FALSE(ChooseColorDialog(0, bad));
  // The first call left 0x0000FF here, so the 1 proves that the hook was asked again for a text
  // that is not in the "#rrggbb" form.
  EXPECT_EQ(hook.initial, 1u);
  EXPECT_EQ(Utf8(bad), "red");
}

TEST(PictureCache, ASecondRequestForANodeGetsTheFirstPictureWhateverItsSize) {
  InitEvents();
  ASSERT_TRUE(InitTypeInfo());
  Repository::Init();
  std::string path = std::string(MORVANE_EXAMPLES) + "/pictures/icons.ico";
  std::string xml = "<app-Application Name=\"c\" GUID=\"CAC4E000CAC4E000CAC4E000CAC4E001\">"
                    "<rsc-Image Name=\"pic\" GUID=\"CAC4E000CAC4E000CAC4E000CAC4E002\" Path=\"" + path + "\"/></app-Application>";
  Ref<Document> doc = Document::Create();
  ASSERT_TRUE(doc->ParseBytes(xml.data(), xml.size()));
  uint32_t result = 0;
  Ref<NodeId> root = Repository::AddXmlDocument(doc.Get(), 0x5, &result, nullptr);
  ASSERT_TRUE(root);
  Ref<Image> a = CreateImageFromResource(root.Get(), u"pic", Unit::FromPixels(32), Unit::FromPixels(32));
  ASSERT_TRUE(a) << Utf8(Status::GetErrorText());
  EXPECT_EQ(a->GetWidth().GetNumber(), 32);
  // Differs from the first request in letter case and size. Getting the same pointer back means
  // that neither takes part in the lookup.
  Ref<Image> b = CreateImageFromResource(root.Get(), u"PIC", Unit::FromPixels(16), Unit());
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_FALSE(CreateImageFromResource(root.Get(), u"nothing", Unit(), Unit()));
  EXPECT_FALSE(CreateImageFromResource(root.Get(), u"", Unit(), Unit()));
  // Released by hand because the destructors would run only at the end of the scope, after the
  // caches, the repository and the type information are gone.
  a.Release();
  b.Release();
  ReleaseGDICaches();
  root.Release();
  doc.Release();
  Repository::Term();
  TermTypeInfo();
  TermEvents();
}

}  // namespace
