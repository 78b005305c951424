// The build's check of the studio's document on small documents of its
// own: a dialog sized in pixels is refused, one in text units or shares
// passes, and a picture keeps the pixel size of its image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Shell.h"

namespace {

// The check's output on a document holding one dialog (its rc appended).
std::string Check(const std::string& dialog) {
  // A new folder for each call, so no case sees the files of another. If it cannot be made, the
  // text returned matches no expected output and the case fails.
  char folder[] = "/tmp/mrv-dialogcheck-XXXXXX";
  if (!mkdtemp(folder))
    return "no folder";
  const std::string root = folder;
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // script reads it.
  std::ofstream(root + "/studio.xml") << "<?xml version=\"1.0\"?>\n<app-Application Name=\"S\">\n" << dialog
                                      << "\n</app-Application>\n";
  // The script is also given a menu file and a source folder; both are empty here, so that what it
  // reports can only come from the dialog.
  std::ofstream(root + "/menus.xml") << "<?xml version=\"1.0\"?>\n<Menus/>\n";
  std::filesystem::create_directory(root + "/src");
  // ShellOutput hands back text only, so the exit status is printed as the last line: "rc=0" for a
  // pass, "rc=1" after a fault. Error output is merged in, so a crash of the script shows in the
  // comparison too.
  const std::string command = "python3 " MORVANE_ROOT_DIR "/tools/check_studio_doc.py " MORVANE_ROOT_DIR
                              "/resources/typelib.xml " + root + "/studio.xml " + root + "/menus.xml " + root +
                              "/src 2>&1; echo rc=$?";
  const std::string out = testshell::ShellOutput(command);
  // The output is already in memory, so the folder can go before the return.
  std::filesystem::remove_all(root);
  return out;
}

}  // namespace

TEST(DialogCheck, ADialogSizedInPixelsIsRefused) {
  // Left open after a blank: each case adds its size attributes and the closing ">".
  const std::string head =
      "<ui-Form Name=\"frmAsk\" caption=\"Ask\" align=\"Center\" escapeEnabled=\"1\" childMargin=\"8\" ";
  // Closes the group and the form that head opened. Its own sizes are in text units, so the one
  // fault reported is the one the case brings.
  const std::string buttons =
      "<ui-Group Name=\"grpButtons\" Width=\"100%\" Height=\"2ch\" ChildAlign=\"top\">"
      "<ui-PushButton Name=\"btnOK\" Width=\"11.5cw\" Height=\"1.75ch\" caption=\"OK\" isDefault=\"1\" isClose=\"1\"/>"
      "</ui-Group></ui-Form>";
  // A bare number counts as pixels just as "22px" does; the picture's bare 32 passes because the
  // rule spares pictures.
  const struct {
    const char* sizes;  // the dialog's, then its one element's
    const char* element;
    const char* out;
  } cases[] = {
      {"Width=\"40cw\" Height=\"10ch\"", "<ui-EntryField Name=\"efName\" Width=\"100%\" Height=\"1.5ch\"/>", "rc=0\n"},
      {"Width=\"280\" Height=\"10ch\"", "<ui-EntryField Name=\"efName\" Width=\"100%\" Height=\"1.5ch\"/>",
       "check_studio_doc: frmAsk frmAsk: Width 280 is in pixels (a dialog is sized in text units: cw, ch)\nrc=1\n"},
      {"Width=\"40cw\" Height=\"10ch\"", "<ui-EntryField Name=\"efName\" Width=\"100%\" Height=\"22px\"/>",
       "check_studio_doc: frmAsk efName: Height 22px is in pixels (a dialog is sized in text units: cw, ch)\nrc=1\n"},
      {"Width=\"40cw\" Height=\"10ch\"", "<ui-Picture Name=\"pctIcon\" Width=\"32\" Height=\"32\"/>", "rc=0\n"},
  };
  // The whole output is compared, so a second, unexpected message fails the case as much as a
  // missing one.
  for (const auto& c : cases)
    EXPECT_EQ(Check(head + c.sizes + ">" + c.element + buttons), c.out) << c.sizes << " " << c.element;
}

// Each rule of the check on a copy of a sound dialog broken in one place;
// the sound dialog itself, and what the document may hold beside the type
// library's declarations, pass.
TEST(DialogCheck, EachRuleFaultsItsBrokenCopyOfASoundDialog) {
  // Each `from` text below must occur in this dialog exactly as written, blanks included, so a
  // change here may need one there.
  const std::string sound =
      "<ui-Form Name=\"frmAsk\" caption=\"Ask\" align=\"Center\" escapeEnabled=\"1\" childMargin=\"8\" Width=\"40cw\" "
      "Height=\"10ch\">"
      "<ui-ComboBox Name=\"cbKind\" Width=\"100%\" Height=\"1.5ch\">"
      "<ui-ComboBoxValue Name=\"cbvAll\" Caption=\"All\" Data=\"All\"/></ui-ComboBox>"
      "<ui-Group Name=\"grpButtons\" Width=\"100%\" Height=\"2ch\" ChildAlign=\"top\">"
      "<ui-PushButton Name=\"btnOK\" Width=\"11.5cw\" Height=\"1.75ch\" caption=\"OK\" isDefault=\"1\" isClose=\"1\"/>"
      "<ui-PushButton Name=\"btnCancel\" Width=\"11.5cw\" Height=\"1.75ch\" caption=\"Cancel\" isCancel=\"1\" "
      "isClose=\"1\" _TypeInsert=\"ui-Form\"/>"
      "</ui-Group></ui-Form>";
  // Checked first: only if the unbroken dialog passes can a fault below be put down to the one
  // replacement.
  EXPECT_EQ(Check(sound), "rc=0\n");
  // The edges of the ranges matter: Y 480 is the first value past 479, and a childMargin of 2 is
  // refused just like a missing one. The script reports text after XML decoding, so "&amp;OK"
  // comes back as "&OK".
  const struct {
    const char* from;
    const char* to;
    const char* out;
  } cases[] = {
      {"caption=\"Cancel\" isCancel=\"1\" ", "caption=\"Cancel\" ",
       "frmAsk btnCancel: a Cancel button cancels and closes (isCancel=\"1\", isClose=\"1\")"},
      {"caption=\"OK\"", "caption=\"&amp;OK\"",
       "frmAsk btnOK: OK takes no access key (\"&OK\"): Enter and Escape are its keys"},
      {"childMargin=\"8\" ", "", "frmAsk: a dialog keeps its controls off its edges (childMargin=\"4\" or more)"},
      {"childMargin=\"8\" ", "childMargin=\"2\" ",
       "frmAsk: a dialog keeps its controls off its edges (childMargin=\"4\" or more)"},
      {"caption=\"OK\"", "caption=\"OK\" image=\"GoIcon\"",
       "frmAsk btnOK: the picture above the caption is cut at this height (imageAlign=\"left\")"},
      {"Width=\"40cw\" Height=\"10ch\">", "Width=\"100%\" Height=\"10ch\">",
       "frmAsk: Width 100% is a share of the screen (a dialog is sized in text units: cw, ch)"},
      {"<ui-ComboBoxValue ", "<ui-comboboxvalue ", "ui-comboboxvalue cbvAll: the element is spelled ui-ComboBoxValue"},
      {"<ui-ComboBoxValue ", "<ui-NoSuchValue ", "ui-NoSuchValue cbvAll: no type of the type library"},
      {"Caption=\"All\"", "Label=\"All\"", "ui-ComboBoxValue cbvAll: attribute Label is not declared for ui-ComboBoxValue"},
      {"Caption=\"All\"", "caption=\"All\"", "ui-ComboBoxValue cbvAll: attribute caption is spelled Caption"},
      {"align=\"Center\"", "align=\"Center\" X=\"-32000\" Y=\"10\"", "frmAsk: X -32000 puts the form off the screen (0 to 639)"},
      {"align=\"Center\"", "align=\"Center\" X=\"10\" Y=\"480\"", "frmAsk: Y 480 puts the form off the screen (0 to 479)"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that faults do not add up.
    std::string broken = sound;
    // Stops here if the text is not found; replace would throw std::out_of_range on npos.
    ASSERT_NE(broken.find(c.from), std::string::npos) << c.from;
    // Only the first occurrence changes. The ui-ComboBoxValue element closes itself, so renaming
    // its opening tag still leaves well-formed XML, and the script gets as far as its own rules.
    broken.replace(broken.find(c.from), std::string(c.from).size(), c.to);
    // Exactly one message and the status: a broken copy that set off a second rule would fail
    // here.
    EXPECT_EQ(Check(broken), std::string("check_studio_doc: ") + c.out + "\nrc=1\n") << c.to;
  }
}
