// Copy, cut, paste and drops of nodes: the fragment on the clipboard, text
// from other programs, image files and move requests, over the swatches
// application and a headless display's clipboard.
#include "StudioDoc.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Display.h"
#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "studio/tree/AP_Clipboard.h"
#include "ui/DT_UI_DropSource_Win32.h"

namespace {

using namespace studiotest;

// Adds a headless display, and with it a clipboard, to the node editing fixture. The display is
// opened after the base class is set up and closed before it is torn down.
class Clipboard : public NodeEdit {
protected:
  void SetUp() override {
    NodeEdit::SetUp();
    ASSERT_TRUE(plat::OpenDisplayOfKind(plat::DisplayKind::Headless));
  }
  void TearDown() override {
    plat::CloseDisplay();
    NodeEdit::TearDown();
  }
  // Uses EXPECT and not ASSERT because an ASSERT cannot leave a function that returns a value. On
  // failure the caller gets whatever text was read, and the test goes on.
  static std::u16string ClipboardText() {
    std::u16string text;
    EXPECT_TRUE(plat::GetClipboardText(&text));
    return text;
  }
  static void PutText(const char16_t* text) { ASSERT_TRUE(plat::SetClipboardText(text)); }
  std::vector<std::string> Names(NodeId* parent) { return Children(parent); }
};

TEST_F(Clipboard, CopyingANodeAndItsChildPutsOneFragmentElement) {
  // The column fill lies inside the table swatch. The table's element already contains it, so a
  // second element for it would paste it twice.
  Ref<IdList> ids = Ids({Named(u"swatch").Get(), Named(u"fill").Get()});
  CopyNodesToClipboard(*ids, false);
  String text(ClipboardText().c_str());
  Ref<Document> document = Document::Create();
  ASSERT_TRUE(document->ParseString(text));
  // The XML declaration is exactly 21 characters long.
  EXPECT_EQ(Utf8(text.Left(21)), "<?xml version=\"1.0\"?>");
  Node* root = document->GetRoot();
  EXPECT_EQ(Utf8(root->GetName()), "MorvaneDocument");
  ASSERT_TRUE(root->FirstChild());
  EXPECT_FALSE(root->FirstChild()->NextSibling());
  // The fragment carries the node's identity, which is what lets a paste after a cut restore it.
  EXPECT_EQ(Utf8(root->FirstChild()->GetString(u"GUID", String())), Utf8(Named(u"swatch")->GetGuid().ToString()));
  EXPECT_FALSE(CanUndo());  // a copy changes nothing
}

TEST_F(Clipboard, CutThenPasteRestoresNamesAndIdentitiesThatAreFreeAgain) {
  Ref<NodeId> table = Named(u"swatch");
  // Taken before the cut, since the node cannot be looked up by name while it is gone.
  NodeGuid id = Named(u"fill")->GetGuid();
  CopyNodesToClipboard(*Ids({Named(u"fill").Get(), Named(u"edge").Get()}), true);
  EXPECT_EQ(Names(table.Get()), (std::vector<std::string>{"id", "name"}));
  PasteFromClipboard(At(table.Get()));
  EXPECT_EQ(Names(table.Get()), (std::vector<std::string>{"id", "name", "fill", "edge"}));
  EXPECT_EQ(Named(u"fill")->GetGuid(), id);
  // Pasting again: the names and identities are taken now.
  PasteFromClipboard(At(table.Get()));
  EXPECT_EQ(Names(table.Get()), (std::vector<std::string>{"id", "name", "fill", "edge", "fill1", "edge1"}));
  EXPECT_NE(Named(u"fill1")->GetGuid(), id);
  // One step each for the second paste, the first paste and the cut: the names go from six to
  // four, to two and back to four. Cutting or pasting two nodes is therefore a single step.
  UndoAction(), UndoAction(), UndoAction();
  EXPECT_EQ(Names(table.Get()), (std::vector<std::string>{"id", "name", "fill", "edge"}));
}

TEST_F(Clipboard, TextFromAnotherProgramKeepsItsCharactersWhateverItsRoot) {
  Ref<NodeId> table = Named(u"swatch");
  // The root name is not one the studio writes; only the elements below it matter. The caption
  // mixes accented letters, Chinese characters and an emoji, which takes two UTF-16 units.
  PutText(u"<?xml version=\"1.0\"?><anything><db-Column Name=\"x\" caption=\"Größe ĳ 数据 😀\"/></anything>");
  PasteFromClipboard(At(table.Get()));
  Ref<NodeId> column = Named(u"x");
  ASSERT_TRUE(column);
  EXPECT_EQ(Utf8(column->GetAttribute(u"caption", String())), "Größe ĳ 数据 😀");
}

TEST_F(Clipboard, TextThatIsNotXmlShowsTheParseErrorAndAddsNoHistory) {
  std::string before = Xml();
  PutText(u"just some words");
  PasteFromClipboard(At(Named(u"swatch").Get()));
  EXPECT_EQ(Xml(), before);
  EXPECT_FALSE(CanUndo());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Message ID: "), std::string::npos) << boxes[0];
  // The error has been shown and must not stay behind as the current status.
  EXPECT_TRUE(Status::IsOK());
}

TEST_F(Clipboard, AFragmentWithADocumentTypeIsRefused) {
  std::string before = Xml();
  // Goes straight to the insertion without the clipboard. The document type defines an entity that
  // refers to a local file and the column's name uses it; the whole fragment is refused, not just
  // the entity.
  Ref<IdList> added = InsertFragmentText(
      u"<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
      u"<d><db-Column Name=\"&e;\"/></d>",
      At(Named(u"swatch").Get()));
  EXPECT_FALSE(added);
  EXPECT_EQ(Xml(), before);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Clipboard, DroppingWithTheMoveEffectMovesTheRequestedNodes) {
  Ref<NodeId> table = Named(u"swatch");
  NodeGuid id = Named(u"id")->GetGuid();
  // The data holds both a request to move the node and its fragment, so the same object serves the
  // move and the later copy.
  Ref<DataTransfer> data = CreateNodeDataTransfer(*Ids({Named(u"id").Get()}));
  // The effect name is compared without case. The node moves from the front of the table to its
  // end and keeps its identity.
  DropData(u"MOVE", data.Get(), At(table.Get()));
  EXPECT_EQ(Names(table.Get()), (std::vector<std::string>{"name", "fill", "edge", "id"}));
  EXPECT_EQ(Named(u"id")->GetGuid(), id);
  // With the copy effect the fragment goes in as copies with new identities.
  DropData(u"copy", data.Get(), At(table.Get()));
  EXPECT_EQ(Names(table.Get()), (std::vector<std::string>{"name", "fill", "edge", "id", "id1"}));
  EXPECT_NE(Named(u"id1")->GetGuid(), id);
  EXPECT_EQ(GetCurrentDropEffect(), DropEffectCopy);
  // Other effects, and a move without a request, do nothing.
  std::string before = Xml();
  DropData(u"link", data.Get(), At(table.Get()));
  Ref<DataTransfer> empty = DT_NEW DataTransfer();
  DropData(u"move", empty.Get(), At(table.Get()));
  DropData(u"copy", empty.Get(), At(table.Get()));
  EXPECT_EQ(Xml(), before);
}

TEST_F(Clipboard, DroppedImageFilesBecomeImagesAndInAFormPictures) {
  Ref<NodeId> form = Named(u"frmSwatches");
  Var files;
  // The test puts no files at these paths, so the drop has to work from the names alone. The
  // extension in capitals is recognised too.
  files[0].SetStringW(u"/photos/photo.JPG");
  files[1].SetStringW(u"/photos/shot.png");
  Ref<DataTransfer> data = DT_NEW DataTransfer();
  data->SetData(u"files", files);
  DropData(u"copy", data.Get(), At(form.Get()));
  // The new names are a prefix and the file name without its extension: photo.JPG gives imgphoto
  // and pctphoto. The picture refers to the image by that name.
  Ref<NodeId> image = Find(u"imgphoto");
  ASSERT_TRUE(image) << (boxes.empty() ? std::string() : boxes[0]);
  EXPECT_EQ(Utf8(image->GetAttribute(u"path", String())), "/photos/photo.JPG");
  Ref<NodeId> picture = Find(u"pctphoto");
  ASSERT_TRUE(picture);
  EXPECT_EQ(Utf8(picture->GetAttribute(u"image", String())), "imgphoto");
  EXPECT_TRUE(picture->FindRoot(u"ui-Form"));
  // Of the two files only the first is used.
  EXPECT_FALSE(Find(u"imgshot"));
  // Two undo steps: the picture, then the image.
  UndoAction();
  EXPECT_FALSE(Find(u"pctphoto"));
  EXPECT_TRUE(Find(u"imgphoto"));
  UndoAction();
  EXPECT_FALSE(Find(u"imgphoto"));
  // Outside a form only the image goes in.
  DropData(u"copy", data.Get(), At(Named(u"swatchDb").Get()));
  EXPECT_TRUE(Find(u"imgphoto"));
  EXPECT_FALSE(Find(u"pctphoto"));
}

TEST_F(Clipboard, AnImageInsideTheApplicationFolderIsStoredRelative) {
  // The folder of this document, /work/apps, is the base: /work/apps/art/logo.gif is stored as
  // art/logo.gif. The photo in the test above lies elsewhere and keeps its full path.
  app->SetDocumentPath(u"/work/apps/swatches.xml");
  Var files;
  files[0].SetStringW(u"/work/apps/art/logo.gif");
  Ref<DataTransfer> data = DT_NEW DataTransfer();
  data->SetData(u"files", files);
  DropData(u"copy", data.Get(), At(Named(u"swatchDb").Get()));
  Ref<NodeId> image = Find(u"imglogo");
  ASSERT_TRUE(image);
  EXPECT_EQ(Utf8(image->GetAttribute(u"path", String())), "art/logo.gif");
}

}  // namespace
