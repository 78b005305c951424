// Every way the studio copies or moves nodes takes along the comments and
// processing instructions that stand with them (before an element, inside
// it, at the end of its content): the clipboard, drags in the project tree
// and in the designer, the move commands, an index changed in its dialog.
// The ground is an application whose author keeps notes in the file; each
// way is undone and redone, and the document written after every step is
// compared byte for byte.
#include "StudioDoc.h"

#include <functional>
#include <regex>

#include "platform/ui/Clipboard.h"
#include "platform/ui/Display.h"
#include "repository/DT_Document.h"
#include "studio/database/AP_DatabaseOptions.h"
#include "studio/tree/AP_Action_MoveNode.h"
#include "studio/tree/AP_Clipboard.h"
#include "ui/DT_UI_DropSource_Win32.h"

namespace {

using namespace studiotest;

const char kNotes[] = MORVANE_TEST_DATA "/studio/tree/data/notes.xml";

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Capture : OutputStream {
  std::string bytes;
  int Write(const void* data, int count) override {
    bytes.append(static_cast<const char*>(data), size_t(count));
    return count;
  }
};

// The whole application as a save writes it.
std::string FileOf(NodeId* root) {
  Capture out;
  root->WriteXml(out);
  return out.bytes;
}

// The element as written from column 0 with what stands with it. For a copy,
// the identities and names (a paste makes them unique) and the position (a
// drop offsets it) are left out.
std::string Written(NodeId* node, bool asCopy) {
  Node* element = XmlElementOf(node);
  if (!element)
    return "(no element)";
  Capture out;
  element->WriteXml(out, 0, true);
  if (!asCopy)
    return out.bytes;
  static const std::regex kVarying(" (GUID|Name|x|y)=\"[^\"]*\"");
  return std::regex_replace(out.bytes, kVarying, "");
}

bool Parses(const std::string& bytes) {
  Ref<Document> document = Document::Create();
  return document->ParseBytes(bytes.data(), bytes.size()) && document->GetRoot();
}

class CopiesKeepComments : public NodeEdit {
protected:
  void SetUp() override {
    NodeEdit::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(plat::OpenDisplayOfKind(plat::DisplayKind::Headless));
    other = app;  // the swatches application
    read = ReadFile(kNotes);
    app = Repository::LoadXmlDocument(String(kNotes), 7, nullptr, nullptr);
    ASSERT_TRUE(app);
    // Unedited, the document writes as the file it was read from.
    ASSERT_EQ(FileOf(app.Get()), read);
  }
  void TearDown() override {
    plat::CloseDisplay();
    other = nullptr;
    NodeEdit::TearDown();
  }

  // The last `count` children of the parent, in order.
  static std::vector<Ref<NodeId>> LastChildren(NodeId* parent, size_t count) {
    std::vector<Ref<NodeId>> all;
    for (Ref<NodeId> c = parent->GetFirstChild(); c; c = c->GetNextSibling())
      all.push_back(c);
    if (all.size() < count)
      return {};
    return std::vector<Ref<NodeId>>(all.end() - std::ptrdiff_t(count), all.end());
  }

  Ref<NodeId> other;
  std::string read;
};

// One way of copying or moving: what it takes (by name), where the result
// stands, and how many undo steps it made.
struct Way {
  const char* name;
  const char16_t* source;
  enum Result { CopiesAtEnd, MovedItself } result;
  size_t copies;  // CopiesAtEnd: how many, at the end of the target
  int steps;
  // Carries the way out on the source; answers the parent whose last
  // children are the copies (CopiesAtEnd).
  std::function<Ref<NodeId>(NodeId* source)> run;
};

TEST_F(CopiesKeepComments, EveryWayOfCopyingOrMovingTakesThemAlongAndUndoPutsTheFileBack) {
  auto clipboard = [this](const char16_t* target, bool cut, int pastes) {
    return [this, target, cut, pastes](NodeId* source) {
      CopyNodesToClipboard(*Ids({source}), cut);
      Ref<NodeId> parent = target ? Named(target) : app;
      for (int i = 0; i < pastes; ++i)
        PasteFromClipboard(At(parent.Get()));
      return parent;
    };
  };
  auto drop = [this](const char16_t* effect, const char16_t* target, bool offset) {
    return [this, effect, target, offset](NodeId* source) {
      Ref<DataTransfer> data = CreateNodeDataTransfer(*Ids({source}));
      Ref<NodeId> parent = Named(target);
      InsertionPoint where = At(parent.Get());
      if (offset) {
        where.offsetPosition = true;
        where.dx = 12;
        where.dy = 30;
      }
      DropData(effect, data.Get(), where);
      return parent;
    };
  };
  auto move = [](int32_t direction) {
    return [direction](NodeId* source) {
      InsertionPoint where;
      GetMovePoint(source, direction, where);
      EXPECT_FALSE(where.parent.IsEmpty());
      PerformAction(DT_NEW Action_MoveNode(Ids({source}), where));
      return Ref<NodeId>();
    };
  };
  const Way ways[] = {
      {"copy and paste into another form", u"grpName", Way::CopiesAtEnd, 1, 1, clipboard(u"frmOther", false, 1)},
      {"copy and paste a form", u"frmEntry", Way::CopiesAtEnd, 1, 1, clipboard(nullptr, false, 1)},
      {"cut and paste", u"pbSave", Way::CopiesAtEnd, 1, 2, clipboard(u"frmOther", true, 1)},
      {"paste twice", u"grpName", Way::CopiesAtEnd, 2, 2, clipboard(u"frmOther", false, 2)},
      {"drag-copy in the project tree", u"grpName", Way::CopiesAtEnd, 1, 1, drop(u"copy", u"frmOther", false)},
      {"drag-copy in the designer", u"pbSave", Way::CopiesAtEnd, 1, 1, drop(u"copy", u"frmOther", true)},
      {"drag-move to another form", u"grpName", Way::MovedItself, 0, 1, drop(u"move", u"frmOther", false)},
      {"move up", u"pbSave", Way::MovedItself, 0, 1, move(0)},
      {"move down", u"grpName", Way::MovedItself, 0, 1, move(1)},
      {"move left, out of its group", u"efFirst", Way::MovedItself, 0, 1, move(2)},
      {"move right, into the group before", u"pbSave", Way::MovedItself, 0, 1, move(3)},
      {"move the script module up", u"code", Way::MovedItself, 0, 1, move(0)},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ClearActionHistory();
    ASSERT_EQ(FileOf(app.Get()), read);
    Ref<NodeId> source = Named(way.source);
    ASSERT_TRUE(source);
    const NodeGuid id = source->GetGuid();
    const std::string exact = Written(source.Get(), false), asCopy = Written(source.Get(), true);
    ASSERT_TRUE(exact.find("<!--") != std::string::npos || exact.find("<?") != std::string::npos) << exact;

    Ref<NodeId> target = way.run(source.Get());
    const std::string done = FileOf(app.Get());
    EXPECT_TRUE(Parses(done)) << done;
    EXPECT_NE(done, read);
    if (way.result == Way::CopiesAtEnd) {
      ASSERT_TRUE(target);
      std::vector<Ref<NodeId>> copies = LastChildren(target.Get(), way.copies);
      ASSERT_EQ(copies.size(), way.copies);
      for (const Ref<NodeId>& copy : copies)
        EXPECT_EQ(Written(copy.Get(), true), asCopy);
    } else {
      Ref<NodeId> moved = Repository::FindById(id);
      ASSERT_TRUE(moved);
      EXPECT_EQ(Written(moved.Get(), false), exact);
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    for (int i = 0; i < way.steps; ++i)
      ASSERT_TRUE(UndoAction());
    EXPECT_EQ(FileOf(app.Get()), read);
    for (int i = 0; i < way.steps; ++i)
      RedoAction();
    EXPECT_EQ(FileOf(app.Get()), done);
    for (int i = 0; i < way.steps; ++i)
      ASSERT_TRUE(UndoAction());
    EXPECT_EQ(FileOf(app.Get()), read);
  }
}

// Pasted into another application, a form brings its comments and its
// processing instruction there; the application it came from is as read.
TEST_F(CopiesKeepComments, APasteIntoAnotherApplicationBringsThemThere) {
  const std::string theirs = FileOf(other.Get());
  Ref<NodeId> form = Named(u"frmEntry");
  CopyNodesToClipboard(*Ids({form.Get()}), false);
  PasteFromClipboard(At(other.Get()));
  std::vector<Ref<NodeId>> pasted = LastChildren(other.Get(), 1);
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(Written(pasted[0].Get(), true), Written(form.Get(), true));
  EXPECT_EQ(FileOf(app.Get()), read);
  const std::string done = FileOf(other.Get());
  EXPECT_TRUE(Parses(done));
  ASSERT_TRUE(UndoAction());
  EXPECT_EQ(FileOf(other.Get()), theirs);
  RedoAction();
  EXPECT_EQ(FileOf(other.Get()), done);
}

// The clipboard's text, which other programs and the clipboard history see,
// carries them as XML comments and processing instructions, each where it
// stood; pasted, the text gives the element back as it was.
TEST_F(CopiesKeepComments, TheClipboardTextCarriesThemWhereTheyStood) {
  Ref<NodeId> form = Named(u"frmEntry");
  CopyNodesToClipboard(*Ids({form.Get()}), false);
  std::u16string text;
  ASSERT_TRUE(plat::GetClipboardText(&text));
  const std::string utf8 = Utf8(String(text.c_str()));
  for (const char* markup : {"<!-- The entry form -->", "<?layout keep?>", "<!-- first name, then last -->",
                             "<!-- more fields go here -->", "<!-- saves the record -->"})
    EXPECT_NE(utf8.find(markup), std::string::npos) << markup << "\n" << utf8;
  // Indented by one level inside the fragment's root: the form as written
  // in the application, line for line.
  std::string expected = "<?xml version=\"1.0\"?>\r\n<MorvaneDocument>\r\n";
  std::istringstream lines(Written(form.Get(), false));
  for (std::string line; std::getline(lines, line);)
    expected += "    " + line + "\n";
  expected += "</MorvaneDocument>\r\n";
  EXPECT_EQ(utf8, expected);
}

// A paste at the end of another form: the file gains the button with its
// comment inside, at the depth of its new place, and nothing else changes.
TEST_F(CopiesKeepComments, APastedButtonStandsInTheFileWithItsComment) {
  CopyNodesToClipboard(*Ids({Named(u"pbSave").Get()}), false);
  PasteFromClipboard(At(Named(u"frmOther").Get()));
  // Forms name their elements each for itself: the copy keeps its name.
  std::vector<Ref<NodeId>> pasted = LastChildren(Named(u"frmOther").Get(), 1);
  ASSERT_EQ(pasted.size(), 1u);
  Ref<NodeId> copy = pasted[0];
  std::string expected = read;
  const std::string after = "caption=\"Close\"/>\r\n";
  expected.insert(expected.find(after) + after.size(),
                  "        <ui-PushButton Name=\"pbSave\" GUID=\"" + Utf8(copy->GetGuid().ToString()) +
                      "\" caption=\"Save\">\r\n"
                      "            <!-- saves the record -->\r\n"
                      "        </ui-PushButton>\r\n");
  EXPECT_EQ(FileOf(app.Get()), expected);
}

// The index dialog works on a copy of the index: the columns it keeps stay
// the elements they were, with their identities, the attributes the dialog
// does not show and the comments kept for them; one it drops takes its
// comment along; accepted unchanged, the copy is the index as it was.
TEST_F(CopiesKeepComments, AnIndexChangedInItsDialogKeepsWhatItsColumnsHeld) {
  Ref<NodeId> index = Named(u"ixNote");
  Ref<NodeId> table = Named(u"note");
  ASSERT_TRUE(index && table);
  const std::string exact = Written(index.Get(), false);
  Ref<Document> fragment = MakeFragment({index});
  Node* copy = fragment->GetRoot()->FirstChild();
  ASSERT_TRUE(copy);
  Ref<Node> tableCopy = table->Duplicate(true);
  std::vector<dboptions::IndexRow> rows = dboptions::IndexRowsOf(copy, tableCopy.Get());
  ASSERT_EQ(rows.size(), 2u);
  dboptions::ApplyIndexRows(copy, u"ixNote", rows);
  Capture unchanged;
  copy->WriteXml(unchanged, 0, true);
  EXPECT_EQ(unchanged.bytes, exact);
  // The id column dropped: its comment goes with it; title stays as it was.
  rows[0].use = false;
  dboptions::ApplyIndexRows(copy, u"ixNote", rows);
  Capture dropped;
  copy->WriteXml(dropped, 0, true);
  EXPECT_EQ(dropped.bytes,
            "<db-Index Name=\"ixNote\" GUID=\"7A1C0E5B3D9F4B28A6C4E2F0B8D6A013\">\r\n"
            "    <db-IndexColumn Name=\"title\" GUID=\"7A1C0E5B3D9F4B28A6C4E2F0B8D6A015\" ascending=\"true\"/>\r\n"
            "</db-Index>\r\n");
}

}  // namespace
