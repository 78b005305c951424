// Element types of the tests: a box that remembers its rectangle and may
// report a natural size, and a root whose kind test answers "Form".
#pragma once

#include "ui/DT_UI.h"
#include "ui/DT_UI_HAL.h"

class TestBox : public Element {
  DT_OBJECT(TestBox, Element)
  DT_SCRIPT_TYPE("uitest-Box", Element)

public:
  // Starts at -1 so that a box that was never placed differs from one placed at the origin. Its
  // client rectangle is still 0, 0, 0, 0, since only differences are used.
  plat::Rect rect{-1, -1, -1, -1};
  // A negative value means no natural size: the getter returns false and leaves out untouched.
  // Zero counts as a real size.
  double naturalW = -1, naturalH = -1;
  double padding = 0;
  double insets[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int afterLayoutCalls = 0;
  int saves = 0, loads = 0;
  void SaveState() override { ++saves; }
  void LoadState() override { ++loads; }
  // AfterLayout returns true until it has been called this many times. With 3, the first two calls
  // return true and the third false; 0 gives false at once, and a negative value gives true on
  // every call.
  int wantPasses = 0;

  void GetRect(plat::Rect& out) override { out = rect; }
  void GetClientRect(plat::Rect& out) override { out = plat::Rect{0, 0, rect.right - rect.left, rect.bottom - rect.top}; }
  bool SetRect(const plat::Rect& r) override {
    rect = r;
    return true;
  }
  bool ResizeFromRect(const plat::Rect& r) override {
    rect = r;
    return true;
  }
  bool GetNaturalWidth(double& out, double) override {
    if (naturalW < 0) return false;
    out = naturalW;
    return true;
  }
  bool GetNaturalHeight(double& out, double) override {
    if (naturalH < 0) return false;
    out = naturalH;
    return true;
  }
  double GetChildPadding() override { return padding; }
  double GetInsetLeft() override { return insets[0]; }
  double GetInsetTop() override { return insets[1]; }
  double GetInsetRight() override { return insets[2]; }
  double GetInsetBottom() override { return insets[3]; }
  bool AfterLayout() override {
    ++afterLayoutCalls;
    return afterLayoutCalls < wantPasses || wantPasses < 0;
  }
};

class TestForm : public TestBox {
  DT_SCRIPT_TYPE("uitest-Form", TestBox)

public:
  const char16_t* GetClassName() const override { return u"TestForm"; }
  TestForm() { m_flags |= ElementTopLevel; }
  bool IsKindOf(const char16_t* name) const override {
    return KindNameEquals(name, u"Form") || TestBox::IsKindOf(name);
  }
  // A test can put its own HAL in the field below; while that is null, the shared one is used.
  Ref<HAL> GetHAL() override { return hal ? hal : GetUIHAL(); }
  bool IsWindow() const override { return true; }
  Ref<HAL> hal;
};
