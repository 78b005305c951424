// Drag and drop between elements on a headless display: a source tile that
// starts a drag when pressed, a target tile that records its drops, and the
// data a transfer offers the window system.
#include "FormFixture.h"

#include "ui/DT_UI_DropSource_Win32.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/DropData.h"
#include "platform/ui/Keys.h"

using namespace formtest;

namespace {

// A press starts a drag of its transfer with its effect letters.
class DragTile : public Tile {
public:
  DragTile() : Tile(u"source", 0x0000FF, false) {}
  bool LButtonDown(const MouseInput&) override {
    ClearDragStarted();
    result = StartDrag(transfer.Get(), effects);
    started = WasDragStarted();
    return true;
  }
  Ref<DataTransfer> transfer = DT_NEW DataTransfer();
  String effects = u"cml";
  int32_t result = -1;
  bool started = false;
};

// Records the drops it takes; accepts them with the matched effect unless
// told to leave the current effect alone.
class DropTile : public Tile {
public:
  DropTile() : Tile(u"target", 0x00FF00, false) {}
  void DragEnter(plat::Point) override { log.push_back("enter"); }
  void DragLeave() override { log.push_back("leave"); }
  void Drop(plat::Point p, int32_t effect, DataTransfer* dt) override {
    log.push_back("drop " + std::to_string(effect) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    effectBeforeDrop = GetCurrentDropEffect();
    dropped = dt;
    if (accept)
      SetCurrentDropEffect(effect);
  }
  Ref<DataTransfer> dropped;
  int32_t effectBeforeDrop = -1;
  bool accept = true;
};

template <class T>
Ref<T> Add(Element* parent, plat::Rect at) {
  Ref<T> t(DT_NEW T());
  t->X().SetPixels(at.left);
  t->Y().SetPixels(at.top);
  t->Width().SetPixels(at.Width());
  t->Height().SetPixels(at.Height());
  parent->ChildInsert(t.Get(), nullptr, true);
  return t;
}

Var Text(const char16_t* s) {
  Var v;
  v.SetStringW(s);
  return v;
}

class DragDrop : public FormsTest {
protected:
  void SetUp() override {
    FormsTest::SetUp();
    form = MakeForm(300, 200);
    source = Add<DragTile>(form.Get(), plat::Rect{10, 10, 60, 60});
    target = Add<DropTile>(form.Get(), plat::Rect{100, 10, 200, 110});
    Open(form.Get());
  }
  // Presses on the source, moves to the target (x, y in the target) with the
  // keys held, and releases (or presses Escape first).
  void Drag(int32_t x, int32_t y, std::vector<uint32_t> keys = {}, bool escape = false) {
    plat::POINT from = Screen(form.Get(), 20, 20), to = Screen(form.Get(), 100 + x, 10 + y);
    plat::headless::MouseMove(from.x, from.y);
    for (uint32_t k : keys)
      plat::headless::Key(k, true);
    plat::headless::MouseButtonEvent(plat::headless::Left, true);
    plat::headless::MouseMove(to.x, to.y);
    if (escape)
      plat::headless::KeyPress(plat::VK_ESCAPE);
    plat::headless::MouseButtonEvent(plat::headless::Left, false);
    for (uint32_t k : keys)
      plat::headless::Key(k, false);
    Pump();
  }
  Ref<CommonForm> form;
  Ref<DragTile> source;
  Ref<DropTile> target;
};

}  // namespace

TEST_F(DragDrop, AnObjectRowTargetWithMoveTakesTheRowOnlyAsAMoveAndNothingWithCtrl) {
  Var row;
  row.SetArrayCopy(nullptr);
  row.AsArray()->Append(String(u"id"), Text(u"42"));
  source->transfer->SetData(u"object:Row", row);
  target->SetDropFormats(u"object:Row;m");

  Drag(5, 6);
  EXPECT_EQ(source->result, DropEffectMove);
  EXPECT_TRUE(source->started);
  ASSERT_EQ(target->log, (std::vector<std::string>{"enter", "leave", "drop 1 at 5,6"}));
  // The current effect is none when the element's Drop starts.
  EXPECT_EQ(target->effectBeforeDrop, DropEffectNone);
  Var got;
  ASSERT_TRUE(target->dropped->GetData(u"object:Row", got));
  EXPECT_EQ(Utf8(got.GetElementStringW(u"id", u"")), "42");
  EXPECT_TRUE(target->dropped->HasFormat(u"OBJECT:row"));
  EXPECT_FALSE(target->dropped->HasFormat(u"text"));

  target->log.clear();
  Drag(5, 6, {plat::VK_CONTROL});
  EXPECT_EQ(source->result, DropEffectNone);
  EXPECT_TRUE(target->log.empty());
}

TEST_F(DragDrop, ATextTargetTakesTextAsACopyAndRefusesItWithShift) {
  source->transfer->SetData(u"text", Text(u"abc"));
  target->SetDropFormats(u"text");
  Drag(1, 1, {plat::VK_SHIFT});
  EXPECT_EQ(source->result, DropEffectNone);
  EXPECT_TRUE(target->log.empty());

  Drag(1, 1);
  EXPECT_EQ(source->result, DropEffectCopy);
  Var got;
  target->dropped->GetData(u"text", got);
  EXPECT_EQ(got.GetType(), VarTypeStringW);
  EXPECT_EQ(Utf8(got.GetStringW()), "abc");
}

TEST_F(DragDrop, EscapeCancelsTheDragWithNone) {
  source->transfer->SetData(u"text", Text(u"abc"));
  target->SetDropFormats(u"text");
  Drag(1, 1, {}, true);
  EXPECT_EQ(source->result, DropEffectNone);
  EXPECT_TRUE(source->started);
  EXPECT_EQ(target->log, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(DragDrop, AHandlerThatLeavesTheCurrentEffectReportsNone) {
  source->transfer->SetData(u"text", Text(u"abc"));
  target->SetDropFormats(u"text;c");
  target->accept = false;
  Drag(1, 1);
  EXPECT_EQ(target->log.back(), "drop 0 at 1,1");
  EXPECT_EQ(source->result, DropEffectNone);
}

TEST_F(DragDrop, AnElementWithoutDropFormatsOrWithThemRemovedTakesNothing) {
  source->transfer->SetData(u"text", Text(u"abc"));
  target->SetDropFormats(u"text");
  target->SetDropFormats(u"");
  Drag(1, 1);
  EXPECT_EQ(source->result, DropEffectNone);
  EXPECT_TRUE(target->log.empty());
}

// A drop on an element that takes none goes to the nearest one above it
// that does, at the point mapped into it.
TEST_F(DragDrop, ADropOnAnElementWithoutDropFormatsReachesTheNearestContainerWithThem) {
  struct Inner : Tile {
    Inner() : Tile(u"inner", 0xFF0000, false) {}
  };
  Ref<Inner> inner = Add<Inner>(target.Get(), plat::Rect{20, 20, 60, 60});
  form->RunLayout(0);
  Pump();
  target->SetDropFormats(u"text");
  source->transfer->SetData(u"text", Text(u"abc"));
  Drag(30, 35);
  ASSERT_FALSE(target->log.empty());
  EXPECT_EQ(target->log.back(), "drop 0 at 30,35");
  EXPECT_EQ(source->result, DropEffectCopy);
  EXPECT_TRUE(inner->log.empty());
}

// The device's window hook picks the element that receives the drop.
TEST_F(DragDrop, TheWindowHookChoosesTheElementThatReceivesTheDrop) {
  struct Hook : WindowHook {
    Ref<Element> to;
    bool HandleMessage(Element*, uint32_t, uintptr_t, intptr_t) override { return false; }
    Ref<Element> GetInputTarget(Element*) override { return to; }
  };
  Ref<DropTile> other = Add<DropTile>(form.Get(), plat::Rect{10, 120, 50, 160});
  form->RunLayout(0);
  Pump();
  other->SetDropFormats(u"text");
  Ref<Hook> hook = DT_NEW Hook();
  hook->to = other.Get();
  Ref<HAL> hal = form->GetHAL();
  hal->SetWindowHook(hook.Get());
  source->transfer->SetData(u"text", Text(u"abc"));
  Drag(40, 40);
  hal->SetWindowHook(nullptr);
  EXPECT_TRUE(target->log.empty());
  ASSERT_FALSE(other->log.empty());
  // The point is mapped into the chosen element: 140,50 in the form is 130,-70 there.
  EXPECT_EQ(other->log.back(), "drop 0 at 130,-70");
}

TEST(DropFormats, TheListGivesEntriesInOrderWithTheirPreferredEffects) {
  struct Case {
    const char16_t* text;
    std::vector<std::string> entries;  // format:effects
  } cases[] = {
      {u"text;cm|files", {"text:0133", "files:0333"}},
      {u"object:Row;m", {"object:Row:1333"}},
      {u"a;LxMc|b;zzzzcm", {"a:2103", "b:3333"}},
      {u"a;", {"a:0333"}},
      {u"x;mmmm", {"x:1111"}},
      {u"", {":0333"}},
      {u"|", {":0333", ":0333"}},
  };
  for (const Case& c : cases) {
    Ref<DropHandler> h = DT_NEW DropHandler();
    h->SetFormats(c.text);
    std::vector<std::string> got;
    for (const DropHandler::Entry& e : h->GetEntries()) {
      std::string s = Utf8(e.format) + ":";
      for (int32_t x : e.effects)
        s += std::to_string(x);
      got.push_back(s);
    }
    EXPECT_EQ(got, c.entries) << Utf8(String(c.text));
  }
}

TEST(DropFormats, KeysChooseTheRequestedEffect) {
  plat::DataObject data;
  data.SetText(u"x");
  Ref<DropHandler> h = DT_NEW DropHandler();
  h->SetFormats(u"text;mcl");
  const uint32_t all = plat::DROPEFFECT_COPY | plat::DROPEFFECT_MOVE | plat::DROPEFFECT_LINK;
  struct Case {
    uint32_t keys, allowed, want;
  } cases[] = {
      {0, all, plat::DROPEFFECT_MOVE},
      {plat::MK_CONTROL, all, plat::DROPEFFECT_COPY},
      {plat::MK_SHIFT, all, plat::DROPEFFECT_MOVE},
      {plat::MK_CONTROL | plat::MK_SHIFT, all, plat::DROPEFFECT_LINK},
      {0, plat::DROPEFFECT_COPY, plat::DROPEFFECT_COPY},
      {plat::MK_SHIFT, plat::DROPEFFECT_COPY, plat::DROPEFFECT_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(h->Match(data, c.keys, c.allowed), c.want) << c.keys << " " << c.allowed;
  plat::DataObject none;
  EXPECT_EQ(h->Match(none, 0, all), plat::DROPEFFECT_NONE);
}

TEST(DataTransfers, TextIsOfferedAsBothTextFormatsAndEveryOtherSetFormatIsRendered) {
  Ref<DataTransfer> dt = DT_NEW DataTransfer();
  dt->SetData(u"text", Text(u"h\u00e9"));
  Var files;
  files.SetArrayCopy(nullptr);
  files.AsArray()->Append(String(), Text(u"/tmp/a b"));
  files.AsArray()->Append(String(), Text(u"/tmp/c"));
  dt->SetData(u"files", files);
  dt->SetData(u"object", Text(u"plain"));
  dt->SetData(u"object:Row", Text(u"row"));
  std::shared_ptr<plat::DataObject> data = dt->GetDataObject();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(data->Get(plat::CF_TEXT, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("h\xC3\xA9", 3) + '\0');
  std::u16string text;
  ASSERT_TRUE(data->GetText(&text));
  EXPECT_EQ(text, u"h\u00e9");
  // Files are rendered as a path list, not only announced.
  ASSERT_TRUE(data->Get(plat::CF_HDROP, &bytes));
  std::vector<std::u16string> paths;
  bool wide = false;
  ASSERT_TRUE(plat::ReadPathList(bytes.data(), bytes.size(), &paths, &wide));
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"/tmp/a b", u"/tmp/c"}));
  // Object formats are offered under their registered names.
  EXPECT_TRUE(data->Has(plat::RegisterClipboardFormat("MorvaneObject")));
  EXPECT_TRUE(data->Has(plat::RegisterClipboardFormat("MorvaneObject:Row")));

  Ref<DataTransfer> empty = DT_NEW DataTransfer();
  std::shared_ptr<plat::DataObject> nothing = empty->GetDataObject();
  EXPECT_FALSE(nothing->Has(plat::CF_TEXT));
  EXPECT_FALSE(nothing->Has(plat::CF_UNICODETEXT));
  EXPECT_TRUE(nothing->Formats().empty());
}

TEST(DataTransfers, WritingToADroppedTransferMakesItAPlainSetOfValues) {
  Ref<DataTransfer> source = DT_NEW DataTransfer();
  source->SetData(u"text", Text(u"dropped"));
  Ref<DataTransfer> dt = DT_NEW DataTransfer();
  dt->SetDataObject(source->GetDataObject());
  EXPECT_TRUE(dt->HasFormat(u"text"));
  dt->SetData(u"other", Text(u"x"));
  EXPECT_FALSE(dt->HasFormat(u"text"));
  Var got;
  dt->GetData(u"other", got);
  EXPECT_EQ(Utf8(got.GetStringW()), "x");
}

TEST(DataTransfers, DroppedObjectsKeepFunctionTextsAsTextAndDamagedBytesGiveNothing) {
  Var value;
  value.SetArrayCopy(nullptr);
  value.AsArray()->Append(String(u"run")).SetJSFunction(StringA("function run() {}"));
  Ref<DataTransfer> source = DT_NEW DataTransfer();
  source->SetData(u"object:Evil", value);
  Ref<DataTransfer> dt = DT_NEW DataTransfer();
  dt->SetDataObject(source->GetDataObject());
  Var got;
  ASSERT_TRUE(dt->GetData(u"object:Evil", got));
  ASSERT_TRUE(got.IsArray());
  EXPECT_EQ(got.AsArray()->GetValue(0).GetType(), VarTypeStringA);

  auto damaged = std::make_shared<plat::DataObject>();
  damaged->Set(plat::RegisterClipboardFormat("MorvaneObject:Row"), {0xFF, 0xFF, 0xFF, 0x7F, 1});
  dt->SetDataObject(damaged);
  EXPECT_FALSE(dt->GetData(u"object:Row", got));
  EXPECT_EQ(got.GetType(), VarTypeUninit);
  Status::ClearError();
}
