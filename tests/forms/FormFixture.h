// The forms tests' fixture and element types: a headless display, the event
// system, the desktop HAL and the open-form registry, without the script
// engine; forms are built from C++. Test elements record what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DT_Status.h"
#include "system/DT_Event.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_HAL.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace formtest {

std::string Utf8(const String& s);

// A windowless data field: fills itself with its colour, keeps a text value
// and logs its input.
class Tile : public FormDataElementSIP {
public:
  Tile(const char16_t* name, ColorRef color, bool tabStop);
  ColorRef color;
  String value;
  std::vector<std::string> log;
  void Paint(DC* dc, const plat::Rect& r) override;
  void GetValue(Var& out) override { out.SetStringW(value); }
  void SetValue(const Var& in) override { value = VarIsNull(in) ? String(u"<null>") : in.GetStringW(); }
  bool LButtonDown(const MouseInput& mouse) override;
  bool DoubleClick(const MouseInput& mouse) override;
  bool MouseWheel(double notches) override;
  void OnShowChanged(bool visible) override { log.push_back(visible ? "show" : "hide"); }
  bool OnChar(uint32_t ch, uint32_t data) override;
  void OnFocusChanged(bool gained, Element* other) override;
};

// A tile at `at` in the parent, a tab stop when asked.
Ref<Tile> AddTile(Element* parent, const char16_t* name, ColorRef color, plat::Rect at, bool tabStop = false);

// A push button as the widgets will make one.
class TestButton : public FormElement, public ButtonControl {
public:
  TestButton(const char16_t* name, bool isDefault, bool isCancel);
  bool IsKindOf(const char16_t* name) const override {
    return KindNameEquals(name, u"PushButton") || FormElement::IsKindOf(name);
  }
  void ResetPush() override {}
  void Click() override { ++presses; }
  bool IsDefault() override { return m_default; }
  bool IsCancel() override { return m_cancel; }
  void SetImage(Image*) override {}
  void LoadImage(const String&) override {}
  int presses = 0;

private:
  bool m_default, m_cancel;
};

class FormsTest : public ::testing::Test {
protected:
  // The display the forms are shown on; X11 tests start a server first.
  virtual plat::DisplayKind DisplayKind() const { return plat::DisplayKind::Headless; }
  void SetUp() override;
  void TearDown() override;
  // What SetUp does once the display is open, and what TearDown undoes
  // (the display closed last).
  void SetUpForms();
  void TearDownForms();
  // A form of the client size, laid out, shown and painted.
  Ref<CommonForm> MakeForm(int32_t width, int32_t height);
  void Open(CommonForm* form);
  // Retrieves and dispatches until the queue is empty.
  void Pump();
  // The colour (0x00BBGGRR) of a point of the form's client area as shown.
  uint32_t PixelAt(Form* form, int32_t x, int32_t y);
  // A point of the form's client area on the screen.
  plat::POINT Screen(Form* form, int32_t x, int32_t y);
  std::vector<Ref<CommonForm>> m_forms;
};

// Records the names (and selected arguments) of the events a source fires.
struct EventLog : EventListener {
  std::vector<std::string> names;
  std::vector<Var> args;
  std::function<void(EventRecord&)> action;
  void OnEvent(EventRecord& r) override;
};

}  // namespace formtest
