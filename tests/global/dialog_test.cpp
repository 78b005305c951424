// The file and folder choosers of the global object, answered by the dialog
// hook: what the dialog is asked and what the script receives.
#include <gtest/gtest.h>

#include <algorithm>

#include "GlobalFixture.h"
#include "ui/DT_UI_GDI.h"
#include "platform/ui/Dialogs.h"

namespace {

// Carries data both ways between a test and the hook: the test sets `paths` and `confirm`, and the
// hook stores the requests it receives and counts them in `asked`.
struct Answers {
  plat::FileDialogRequest file;
  plat::FolderDialogRequest folder;
  std::vector<std::u16string> paths;
  bool confirm = true;
  int asked = 0;
};

// Stands in for the user. The request is copied so that a test can look at it after the call has
// returned. The paths are filled in even for a cancel; the returned `confirm` alone decides
// whether they count.
bool Answer(plat::DialogKind kind, const void* request, plat::DialogAnswer* answer, void* context) {
  Answers& a = *static_cast<Answers*>(context);
  ++a.asked;
  if (kind == plat::DialogKind::File)
    a.file = *static_cast<const plat::FileDialogRequest*>(request);
  else if (kind == plat::DialogKind::Folder)
    a.folder = *static_cast<const plat::FolderDialogRequest*>(request);
  answer->paths = a.paths;
  return a.confirm;
}

class Browse : public Global {
protected:
  void SetUp() override {
    Global::SetUp();
    // The hook keeps a pointer to this fixture's `answers`, so TearDown takes it out again before
    // the fixture goes.
    plat::SetDialogHook(&Answer, &answers);
  }
  void TearDown() override {
    plat::SetDialogHook(nullptr, nullptr);
    Global::TearDown();
  }
  Answers answers;
};

// Option words are separated by '|', and neither their case nor blanks around them matter. "
// EXISTS |prompt" sets both the must-exist and the overwrite flag, with "exists" taken like
// "exist", while the unknown word "other" sets none.
TEST_F(Browse, OptionsFlagsFilterAndTitleReachTheFileDialog) {
  struct Case {
    const char16_t* options;
    uint32_t flags;
  } cases[] = {
      {u"save", plat::FileDialogSave},
      {u"multi", plat::FileDialogMulti},
      {u"exist", plat::FileDialogMustExist},
      {u" EXISTS |prompt", plat::FileDialogMustExist | plat::FileDialogPromptOverwrite},
      {u"other", 0},
  };
  answers.paths = {u"/data/a.txt"};
  for (const Case& c : cases) {
    Call(u"browseForFile", {Var(), Text(u"/data/"), Text(u"Pick"), Text(u"Text files;*.txt;*.csv|All;*"), Text(u"txt"),
                            Text(c.options)});
    EXPECT_EQ(answers.file.flags, c.flags) << Utf8(c.options);
  }
  // These look at the request of the last case; apart from the options, each case passes the same
  // arguments.
  EXPECT_EQ(answers.file.title, u"Pick");
  EXPECT_EQ(answers.file.defaultExt, u"txt");
  EXPECT_EQ(answers.file.path, u"/data");  // a folder that does not exist loses its separator
  EXPECT_EQ(answers.file.owner, nullptr);  // no form given and none open
  ASSERT_EQ(answers.file.filters.size(), 2u);
  EXPECT_EQ(answers.file.filters[0].desc, u"Text files");
  EXPECT_EQ(answers.file.filters[0].patterns, (std::vector<std::u16string>{u"*.txt", u"*.csv"}));
  EXPECT_EQ(answers.file.filters[1].desc, u"All");
  EXPECT_EQ(answers.file.filters[1].patterns, (std::vector<std::u16string>{u"*"}));
}

// The option decides the shape of the result, not the number of files: one path with "multi" gives
// an array of one, and the same path without it gives plain text. A cancel leaves the result
// uninitialized.
TEST_F(Browse, MultiGivesAnArrayEvenForOneFileAndCancelGivesNothing) {
  answers.paths = {u"/data/one.txt"};
  Var single = Call(u"browseForFile", {Var(), Text(u""), Text(u""), Text(u""), Text(u""), Text(u"multi")});
  ASSERT_TRUE(single.IsArray());
  ASSERT_EQ(single.GetValueCount(), 1);
  EXPECT_EQ(Utf8(single.AsArray()->GetValue(0).GetStringW()), "/data/one.txt");
  Var text = Call(u"browseForFile");
  EXPECT_EQ(Utf8(text.GetStringW()), "/data/one.txt");
  answers.confirm = false;
  EXPECT_EQ(Call(u"browseForFile").GetType(), VarTypeUninit);
  // The cancelled call reached the hook too, so this is its request, made without a filter
  // argument.
  EXPECT_TRUE(answers.file.filters.empty());
}

TEST_F(Browse, TheFolderDialogGetsItsOptionsAndAnswersThePath) {
  answers.paths = {u"/srv/chosen"};
  Var chosen = Call(u"browseForFolder", {Var(), Text(u"Where"), Text(u"edit|new"), Text(u"/srv")});
  EXPECT_EQ(Utf8(chosen.GetStringW()), "/srv/chosen");
  EXPECT_TRUE(answers.folder.editBox);
  EXPECT_TRUE(answers.folder.newFolderButton);
  EXPECT_EQ(answers.folder.title, u"Where");
  EXPECT_EQ(answers.folder.path, u"/srv");
  // Called without arguments, the dialog gets neither extra, so the two flags above came from
  // "edit|new" and are not defaults.
  Call(u"browseForFolder");
  EXPECT_FALSE(answers.folder.editBox);
  EXPECT_FALSE(answers.folder.newFolderButton);
  answers.confirm = false;
  EXPECT_EQ(Call(u"browseForFolder").GetType(), VarTypeUninit);
}

// The position in the filter list decides, not the order in `defs`: {2, 1} marks filters 1 and 2,
// and 2 is shown. With none marked the first filter, 0, is shown.
TEST_F(Browse, TheLastFilterMarkedDefIsShownFirst) {
  struct Case {
    std::vector<int> defs;  // the filters whose "def" is true (the key's case varies)
    size_t shown;
  } cases[] = {{{}, 0}, {{1}, 1}, {{0, 2}, 2}, {{2, 1}, 2}};
  answers.paths = {u"/data/a.txt"};
  for (const Case& c : cases) {
    Var filters;
    filters.SetArrayCopy(nullptr);
    for (int i = 0; i < 3; ++i) {
      Var& item = filters.AsArray()->Append(String());
      item[u"Desc"].SetStringW(String(u"F") + char16_t(u'0' + i));
      item[i % 2 ? u"DEF" : u"def"].SetBool(std::find(c.defs.begin(), c.defs.end(), i) != c.defs.end());
    }
    FileDialogOptions options;
    options.filters = &filters;
    // This calls the dialog function directly with an options record instead of going through the
    // script member; the same hook answers it. `filters` is passed by pointer and has to live
    // until the call returns.
    ASSERT_TRUE(ShowFileDialog(options, nullptr));
    EXPECT_EQ(answers.file.initialFilter, c.shown) << c.defs.size();
  }
}

}  // namespace
