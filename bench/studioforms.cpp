// The form designer, headless, in one run:
//  - the size drag: one step over 20 selected elements of a 200-element form
//    (a layout pass keeping its values, then the new width of each element
//    worked out and given to it), against a plain layout pass of the same
//    form. The goal is a step of at least 0.5x the speed of the plain pass
//    (at most twice its time);
//  - the mirroring: 1,000 attribute changes of the document reaching an open
//    500-element design form (the studio's form node built the page in a
//    device emulator from its own document), against setting the same
//    properties on the live elements. The goal is at least 0.2x the speed
//    (at most five times the time).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Designer.h"
#include "UiBench.h"
#include "repository/DT_Node.h"
#include "repository/DT_Repository_XML.h"
#include "studio/forms/AP_FormSizing.h"
#include "ui/DT_UI_Adjust.h"
#include "ui/DT_UI_Unit.h"

namespace {

constexpr int kElements = 200;
constexpr int kSelected = 20;

plat::Rect TileRect(int i) { return plat::Rect{(i % 20) * 40, (i / 20) * 30, (i % 20) * 40 + 36, (i / 20) * 30 + 26}; }

Ref<CommonForm> MakeForm() {
  uibench::StartHeadless();
  return uibench::TileForm(nullptr, 800, 600, kElements, TileRect, 0);
}

void BM_PlainLayout(benchmark::State& state) {
  Ref<CommonForm> form = MakeForm();
  for (auto _ : state) {
    AdjustContext layout;
    form->LayoutForm(&layout);
    benchmark::DoNotOptimize(layout.passCount);
  }
}
BENCHMARK(BM_PlainLayout)->Unit(benchmark::kMicrosecond);

// The elements without children (the tiles), wherever the form keeps them.
void CollectTiles(Element* e, std::vector<Element*>& out) {
  if (e->GetChildCount() == 0)
    out.push_back(e);
  for (int32_t i = 0; i < e->GetChildCount(); ++i)
    CollectTiles(e->GetChild(i), out);
}

void BM_SizeDragStep(benchmark::State& state) {
  Ref<CommonForm> form = MakeForm();
  std::vector<Element*> tiles;
  CollectTiles(form.Get(), tiles);
  if (tiles.size() < size_t(kElements)) {
    state.SkipWithError("the form lacks its tiles");
    return;
  }
  int32_t delta = 0;
  for (auto _ : state) {
    AdjustContext layout;
    form->LayoutForm(&layout);
    delta = (delta + 1) % 40;
    for (int i = 0; i < kSelected; ++i) {
      Element* e = tiles[size_t(i * (kElements / kSelected))];
      SizeMeasure m;
      m.current = 36;
      m.layout = layout.Value(e, AdjustW);
      m.parentPerc = layout.Value(form.Get(), AdjustPercW);
      m.parentAvail = layout.Value(form.Get(), AdjustAvailW);
      e->Width().Parse(SizeOneDimension(u"36px", 1, delta, m, true));
    }
  }
}
BENCHMARK(BM_SizeDragStep)->Unit(benchmark::kMicrosecond);

// --- mirroring ------------------------------------------------------------

constexpr int kDesigned = 500;
constexpr int kChanges = 1000;

// The studio with an application whose form holds 500 buttons, that form's
// design page open in a frame of the headless display; its elements in the
// document and on the surface.
struct Bench {
  designtest::Designer designer;
  std::vector<Ref<NodeId>> nodes;
  std::vector<Ref<Element>> live;
  std::string error;
  bool Ready() const { return !live.empty(); }
};

Bench& OpenDesigner() {
  // Kept for the whole run: its elements outlive the framework's statics.
  static Bench& d = *new Bench();
  if (d.Ready() || !d.error.empty())
    return d;
  uibench::StartHeadless();
  if (!designtest::StartStudioGround(&d.error))
    return d;
  std::string doc = "<?xml version=\"1.0\"?>\n<app-Application Name=\"Bench\" GUID=\"6E0A6B3C2E1F40718293A4B5C6D7E8F9\">"
                    "<ui-Form Name=\"frmMain\" GUID=\"6E0A6B3C2E1F40718293A4B5C6D7E800\" Width=\"800\" Height=\"600\">";
  for (int i = 0; i < kDesigned; ++i) {
    char guid[40];
    std::snprintf(guid, sizeof guid, "6E0A6B3C2E1F40718293A4B5C6D7%04X", 0x100 + i);
    doc += "<ui-PushButton Name=\"pb" + std::to_string(i) + "\" GUID=\"" + guid + "\" caption=\"b\" x=\"" +
           std::to_string((i % 25) * 32) + "\" y=\"" + std::to_string((i / 25) * 28) +
           "\" Width=\"30\" Height=\"24\"/>";
  }
  doc += "</ui-Form></app-Application>\n";
  if (!d.designer.Open(doc, &d.error))
    return d;
  uibench::Drain();
  Ref<Form> design = d.designer.form->GetDesignForm();
  for (Ref<NodeId> n = d.designer.app->GetFirstChild()->GetFirstChild(); n; n = n->GetNextSibling()) {
    d.nodes.push_back(n);
    d.live.push_back(design->FindByNodeId(n->GetGuid()));
  }
  if (d.live.size() != size_t(kDesigned) || !d.live.back()) {
    d.error = "the design form lacks its buttons";
    d.live.clear();
  }
  return d;
}

// The captions the changes give, in turn.
const String& CaptionOf(int i) {
  static const std::vector<String> texts = [] {
    std::vector<String> t;
    for (int j = 0; j < 2 * kChanges; ++j)
      t.push_back(String::FromUtf8(("c" + std::to_string(j)).c_str()));
    return t;
  }();
  return texts[size_t(i) % texts.size()];
}

// The 1,000 changes, each given to change (element number, caption), over
// and over; the captions alternate between rounds so every change is one.
template <class Change>
void RunChanges(benchmark::State& state, Change change) {
  Bench& d = OpenDesigner();
  if (!d.Ready()) {
    state.SkipWithError(d.error.c_str());
    return;
  }
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < kChanges; ++i)
      change(d, size_t((i * 7) % kDesigned), CaptionOf(i + round));
    round = (round + 1) % 2;
  }
}

void BM_MirrorAttributeChanges(benchmark::State& state) {
  // Each change goes to the document; the studio's handlers carry it to the
  // live element.
  RunChanges(state, [](Bench& d, size_t i, const String& text) {
    static_cast<NodeId_XML*>(d.nodes[i].Get())->GetNode()->SetString(u"caption", text);
  });
  Bench& d = OpenDesigner();
  Var caption;
  if (d.Ready() && (!d.live[0]->GetProperty(String(u"caption"), caption) ||
                 caption.GetStringW() != d.nodes[0]->GetAttribute(u"caption", String())))
    state.SkipWithError("the live element did not follow the document");
}
BENCHMARK(BM_MirrorAttributeChanges)->Unit(benchmark::kMicrosecond);

void BM_SetLiveProperties(benchmark::State& state) {
  RunChanges(state, [](Bench& d, size_t i, const String& text) {
    SetElementText(d.live[i].Get(), u"caption", text);
  });
}
BENCHMARK(BM_SetLiveProperties)->Unit(benchmark::kMicrosecond);

}  // namespace
