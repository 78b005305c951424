// What an automation class offers when it can be shown on a form: the
// control side (AutoControl) and the host side (AutoControlSite).
//
// A control does not see the window system (a plug-in links its own copy of
// the platform libraries): it reaches its host's windows only through the
// site, which makes child windows inside the host window (opaque handles),
// forwards their painting and clicks to the control, and draws for it with
// the device context it hands over while a child window paints. The steps of
// showing a control, in order: SetClientSite, SetHostNames, SetContained,
// DoVerbShow; then SetObjectRects on every resize; Close at the end.
#pragma once

#include <cstdint>

namespace plat {

struct AutoRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool IsEmpty() const { return left >= right || top >= bottom; }
};

class AutoControlSite {
public:
  virtual ~AutoControlSite() = default;
  // The host window and its client rectangle.
  virtual void* GetHostWindow() = 0;
  virtual AutoRect GetHostRect() = 0;
  // A child window of the host window at r; null on failure.
  virtual void* CreateChildWindow(const AutoRect& r) = 0;
  virtual void MoveChildWindow(void* window, const AutoRect& r) = 0;
  virtual void DestroyChildWindow(void* window) = 0;
  virtual void InvalidateChildWindow(void* window) = 0;
  // Drawing while a child window paints (dc as AutoControl::Paint got it).
  virtual void FillRect(void* dc, const AutoRect& r, uint32_t color) = 0;
  virtual void DrawText(void* dc, const AutoRect& r, const char16_t* text) = 0;
};

class AutoControl {
public:
  virtual ~AutoControl() = default;
  // The site the control lives in; null detaches it.
  virtual int32_t SetClientSite(AutoControlSite* site) = 0;
  virtual int32_t SetHostNames(const char16_t* container, const char16_t* object) = 0;
  virtual int32_t SetContained(bool contained) = 0;
  // Shows the control in the host window at r (its client rectangle).
  virtual int32_t DoVerbShow(void* window, const AutoRect& r) = 0;
  virtual int32_t SetObjectRects(const AutoRect& position, const AutoRect& clip) = 0;
  // Hides the control and lets its windows go.
  virtual int32_t Close() = 0;
  // A child window the control made paints, or is clicked (client coordinates).
  virtual void Paint(void* window, void* dc, const AutoRect& r) = 0;
  virtual void Click(void* window, int32_t x, int32_t y) = 0;
};

}  // namespace plat
