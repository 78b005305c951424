// A plug-in library of automation classes for the control host's tests, as
// a vendor would ship one:
//   Test.Swatch  a control: a coloured child window with a caption; its
//                members color (get, put), clicks and rectCalls (get); a
//                click raises event 1 with the point (x, y) on
//                {E1E2E3E4-0001-4000-8000-000000000045}.
//   Test.Plain   an object without a visual side.
#include <cstdint>

#include "platform/automation/AutoConnectionPointContainer.h"
#include "platform/automation/AutoControl.h"
#include "platform/automation/ClassRegistry.h"

namespace {

plat::ClassId Id(const char16_t* text) {
  plat::ClassId id;
  plat::ParseClassId(text, &id);
  return id;
}

// Both ids are parsed while the library is loading, so kSwatch is ready before
// MorvaneCreateAutoObject can compare against it.
const plat::ClassId kSwatch = Id(u"{E1E2E3E4-1000-4000-8000-000000000045}");
const plat::ClassId kEvents = Id(u"{E1E2E3E4-0001-4000-8000-000000000045}");

// Compares names without regard to ASCII letter case: setting bit 0x20 turns 'C' (0x43) into 'c'
// (0x63), so "Color" matches "color".
bool Is(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20))
      return false;
  // The loop ends when either text does, so this is true only if both ended together: "color"
  // against "colors" compares 0 with 's' and fails.
  return *a == *b;
}

class Swatch : public plat::AutoObject, public plat::AutoControl {
public:
  Swatch() { m_points.AddConnectionPoint(kEvents); }
  const char16_t* ClassName() const override { return u"Test.Swatch"; }
  plat::AutoControl* GetControl() override { return this; }
  plat::AutoConnectionPointContainer* GetConnectionPointContainer() override { return &m_points; }

  int32_t Invoke(const char16_t* name, uint32_t kind, const plat::AutoValue* args, size_t argc,
                 plat::AutoValue* result) override {
    // kind is a set of bits, so it is tested with a mask. A put of another member, or with another
    // argument count, falls through to the read path and gets AR_UNKNOWNNAME unless the get bit is
    // set too.
    if (Is(name, u"color") && (kind & plat::AI_PROPERTYPUT) && argc == 1) {
      m_color = uint32_t(args[0].I4());
      // Before the control is shown there is nothing to repaint; the stored colour is then used by
      // the first Paint.
      if (m_site && m_child)
        m_site->InvalidateChildWindow(m_child);
      return plat::AR_OK;
    }
    const int32_t value = Is(name, u"color") ? int32_t(m_color) : Is(name, u"clicks") ? m_clicks
                          : Is(name, u"rectCalls") ? m_rectCalls : -1;
    if (value == -1 || !(kind & plat::AI_PROPERTYGET))
      return plat::AR_UNKNOWNNAME;
    // The caller may pass no result, when it does not want the value.
    if (result)
      result->SetI4(value);
    return plat::AR_OK;
  }

  int32_t SetClientSite(plat::AutoControlSite* site) override {
    m_site = site;
    return plat::AR_OK;
  }
  int32_t SetHostNames(const char16_t*, const char16_t*) override { return plat::AR_OK; }
  int32_t SetContained(bool) override { return plat::AR_OK; }
  // Needs SetClientSite first, because the site creates the window. The handle is kept for the
  // later repaint, move and destroy calls.
  int32_t DoVerbShow(void*, const plat::AutoRect& r) override {
    if (!m_site)
      return plat::AR_FAIL;
    m_child = m_site->CreateChildWindow(r);
    return m_child ? plat::AR_OK : plat::AR_FAIL;
  }
  int32_t SetObjectRects(const plat::AutoRect& position, const plat::AutoRect&) override {
    // Counted even when there is no child window to move, so rectCalls tells how often the host
    // called, not how often the window moved.
    ++m_rectCalls;
    if (m_site && m_child)
      m_site->MoveChildWindow(m_child, position);
    return plat::AR_OK;
  }
  int32_t Close() override {
    if (m_site && m_child)
      m_site->DestroyChildWindow(m_child);
    // Forgetting the handle keeps a second Close, a later move or a colour change from reaching a
    // destroyed window.
    m_child = nullptr;
    return plat::AR_OK;
  }
  void Paint(void*, void* dc, const plat::AutoRect& r) override {
    if (!m_site)
      return;
    // The fill comes first, since it would cover the caption.
    m_site->FillRect(dc, r, m_color);
    m_site->DrawText(dc, r, u"Swatch");
  }
  void Click(void*, int32_t x, int32_t y) override {
    // Counted before the event is raised, so a handler that reads clicks already sees this click.
    ++m_clicks;
    plat::AutoValue point[2];
    point[0].SetI4(x);
    point[1].SetI4(y);
    m_points.Fire(kEvents, 1, point, 2);
  }

private:
  plat::AutoConnectionPointContainer m_points;
  plat::AutoControlSite* m_site = nullptr;
  void* m_child = nullptr;
  // Red is in the lowest byte: 0x00FFFF is blue 00, green FF, red FF.
  uint32_t m_color = 0x00FFFF;  // yellow
  int32_t m_clicks = 0;
  int32_t m_rectCalls = 0;
};

class Plain : public plat::AutoObject {
public:
  const char16_t* ClassName() const override { return u"Test.Plain"; }
  int32_t Invoke(const char16_t*, uint32_t, const plat::AutoValue*, size_t, plat::AutoValue*) override {
    return plat::AR_UNKNOWNNAME;
  }
};

}  // namespace

extern "C" int32_t MorvaneCreateAutoObject(const uint8_t classId[16], plat::AutoObject** out) {
  plat::ClassId id;
  for (int i = 0; i < 16; ++i)
    id.bytes[i] = classId[i];
  // Every id other than kSwatch yields a Plain. The library keeps no pointer to the new object;
  // the caller has the only one.
  if (id == kSwatch)
    *out = new Swatch;
  else
    *out = new Plain;
  return plat::AR_OK;
}
