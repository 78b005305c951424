// Repainting a form of controls against a bare platform-layer window drawing
// the same shapes and texts, in one run: an 800x600 form of 120 controls
// (push buttons, labels, entry fields, check boxes, radio buttons and
// captioned groups, 20 of each, in a grid of 80x50 cells) painted whole into
// a memory DC, against the drawing layer filling each cell's face, framing it
// and drawing its caption into the same kind of DC. The goal: the controls at
// least half as fast as the bare drawing (at most 2x its time).
#include <benchmark/benchmark.h>

#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_HAL.h"
#include "widgets/DT_UI_CheckBox_Win32.h"
#include "widgets/DT_UI_EntryField_Win32.h"
#include "widgets/DT_UI_Group_Win32.h"
#include "widgets/DT_UI_PushButton_Win32.h"
#include "widgets/DT_UI_RadioButton_Win32.h"
#include "widgets/DT_UI_Static_Win32.h"

#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"

#include "UiBench.h"

namespace {

constexpr int kControls = 120;

plat::Rect Cell(int i) { return plat::Rect{(i % 10) * 80 + 2, (i / 10) * 50 + 2, (i % 10) * 80 + 78, (i / 10) * 50 + 46}; }

const char16_t* Caption(int i) {
  static const char16_t* captions[] = {u"Save", u"Name", u"", u"Active", u"Choice", u"Group"};
  return captions[i % 6];
}

Ref<Window> MakeControl(int i) {
  Ref<Window> w;
  switch (i % 6) {
  case 0: w = Ref<Window>(DT_NEW PushButton()); break;
  case 1: w = Ref<Window>(DT_NEW StaticText()); break;
  case 2: w = Ref<Window>(DT_NEW EntryField()); break;
  case 3: w = Ref<Window>(DT_NEW CheckBox()); break;
  case 4: w = Ref<Window>(DT_NEW RadioButton()); break;
  default: {
    Ref<Group> g(DT_NEW Group());
    g->SetEdgeType(GroupEdgeRounded);
    w = Ref<Window>(g.Get());
  }
  }
  w->SetCaption(String(Caption(i)));
  const plat::Rect r = Cell(i);
  w->X().SetPixels(r.left);
  w->Y().SetPixels(r.top);
  w->Width().SetPixels(r.Width());
  w->Height().SetPixels(r.Height());
  w->SetElementFlags(ElementCustomAdjust, 0);
  return w;
}

void BM_ControlsFormRepaint(benchmark::State& state) {
  uibench::StartHeadless();
  Ref<CommonForm> form(DT_NEW CommonForm());
  form->InitFromAttributes(nullptr, nullptr);
  form->Width().SetPixels(800);
  form->Height().SetPixels(600);
  for (int i = 0; i < kControls; ++i) {
    Ref<Window> w = MakeControl(i);
    form->ChildInsert(w.Get(), nullptr, true);
    w->SetRect(Cell(i));
  }
  Var result;
  form->Open(result, false, nullptr, String());
  uibench::Drain();
  uibench::RepaintWhole(state, *form, 800, 600);
  form->Destroy();
  uibench::Drain();
}
BENCHMARK(BM_ControlsFormRepaint)->Unit(benchmark::kMicrosecond);

// The bare peer: the same cells filled, framed and captioned by the drawing
// layer directly.
void BM_BareShapesAndTexts(benchmark::State& state) {
  std::unique_ptr<plat::DC> dc = plat::DC::CreateMemory();
  dc->SelectBitmap(dc->CreateCompatibleBitmap(800, 600));
  const plat::Font font = plat::Font::FromPoints(u"Verdana", 8);
  dc->SelectFont(font);
  dc->SetBkMode(plat::BkMode::Transparent);
  for (auto _ : state) {
    dc->FillRect(plat::Rect{0, 0, 800, 600}, plat::Color(0xF0F0F0));
    for (int i = 0; i < kControls; ++i) {
      plat::Rect r = Cell(i);
      dc->FillRect(r, plat::Color(0xFFFFFF));
      dc->FrameRect(r, plat::Brush::Solid(0x808080));
      const std::u16string text(Caption(i));
      dc->DrawText(text, r, plat::DtSingleLine | plat::DtCenter | plat::DtVCenter | plat::DtNoPrefix);
    }
  }
}
BENCHMARK(BM_BareShapesAndTexts)->Unit(benchmark::kMicrosecond);

}  // namespace
