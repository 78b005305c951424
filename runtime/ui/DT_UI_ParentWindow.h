// ParentWindow: the container window (ui-ParentWindow). Its children live in
// an internal ClientWindow that the layout engine lays out by the document's
// alignment, direction, margins and padding; content that does not fit is
// kept reachable by the overflow mode: scroll bars, small scroll buttons,
// clipping, or nothing.
//
// Invariants: the client window is the parent window's first direct child
// from ~pinit on and carries ElementUnbound | ElementInternalClient; the two
// side objects (a bar or a button each) are direct children out of layout;
// the client window's content offset lies in [-overflow, 0] on each axis
// after every overflow step.
#pragma once

#include "ui/DT_UI_Scrollbar.h"
#include "ui/DT_UI_Unit.h"
#include "ui/DT_UI_Window.h"

class ParentWindow;

class ClientWindow : public Window {
  DT_OBJECT(ClientWindow, Window)
  DT_SCRIPT_TYPE("ui-ClientWindow", Window)

public:
  ClientWindow() = default;
  ParentWindow* GetOwner() const { return m_owner; }
  void SetOwner(ParentWindow* owner) { m_owner = owner; }
  double GetChildPadding() override;
  int32_t GetSplitterThickness() override;
  bool LButtonDown(const MouseInput& mouse) override;
  bool MouseMove(const MouseInput& mouse) override;
  void Paint(DC* dc, const plat::Rect& r) override;
  void PaintExtra(DC* dc, const plat::Rect& r) override;

private:
  ParentWindow* m_owner = nullptr;  // not counted: the owner holds this window
};

class MinScrollButton : public Window {
  DT_OBJECT(MinScrollButton, Window)

public:
  MinScrollButton(ParentWindow* owner, int32_t direction) : m_owner(owner), m_direction(direction) {}
  void SetDirection(int32_t direction) { m_direction = direction; }
  int32_t GetDirection() const { return m_direction; }
  void Paint(DC* dc, const plat::Rect& r) override;
  bool LButtonDown(const MouseInput& mouse) override;
  void Step();

private:
  ParentWindow* m_owner;
  int32_t m_direction;
  bool m_pressed = false;
};

enum ParentFlags : uint32_t {
  ParentVScroll = 0x01,
  ParentHScroll = 0x02,
  ParentLeftButton = 0x04,
  ParentRightButton = 0x08,
  ParentTopButton = 0x10,
  ParentBottomButton = 0x20,
  ParentSplitterFlat = 0x40,
  ParentSplitterRaised = 0x80,
  ParentShownMask = 0x1FFFFFFF & ~0xC0u,
  ParentOverflowShift = 29,
};

enum OverflowMode : uint32_t { OverflowAllow = 0, OverflowScroll = 1, OverflowScrollMin = 2, OverflowFixed = 3 };

class ParentWindow : public Window {
  DT_OBJECT(ParentWindow, Window)
  DT_SCRIPT_TYPE("ui-ParentWindow", Window)

public:
  ParentWindow();
  ~ParentWindow() override;

  double GetChildPadding() override { return 0; }
  double GetInsetTop() override { return Inset(1); }
  double GetInsetBottom() override { return Inset(3); }
  double GetInsetLeft() override { return Inset(0); }
  double GetInsetRight() override { return Inset(2); }
  Element* GetChildContainer() override;
  bool AfterLayout() override;
  void SaveState() override {}
  void LoadState() override {}
  void OnEvent(EventRecord& record) override;

  virtual bool GetExtraLeftInset(double&) { return false; }
  virtual bool GetExtraRightInset(double&) { return false; }
  virtual bool GetExtraTopInset(double&) { return false; }
  virtual bool GetExtraBottomInset(double&) { return false; }
  virtual void Flash() {}

  // ~init: makes and realises the client window and applies the attributes.
  bool InitFromAttributes(AttributeSet* attributes, NodeId* node);
  // ~pinit: the client window becomes the first direct child.
  bool PostInit();
  void ApplyAttributes(AttributeSet* attributes);
  static bool ValidateNode(NodeId* node, bool fix, OutputStream* out);

  bool ScrollIntoView(Element* element);
  MinScrollButton* GetMinScrollButton(int32_t direction);
  void StepButton(int32_t direction);
  ClientWindow* GetClient() const { return m_client.Get(); }
  uint32_t GetParentFlags() const { return m_parentFlags; }
  uint32_t GetOverflowMode() const { return m_parentFlags >> ParentOverflowShift; }
  void SetOverflowMode(uint32_t mode);
  int32_t GetVerticalOverflow() const { return m_vOverflow; }
  int32_t GetHorizontalOverflow() const { return m_hOverflow; }
  Window* GetFirstSide() const { return m_firstSide.Get(); }
  Window* GetSecondSide() const { return m_secondSide.Get(); }
  void ApplyChildAlign(const String& text);
  void ApplyChildDirection(const String& text);
  void ApplySplitterStyle(const String& text);
  String GetSplitterStyleText() const;
  Unit& MarginUnit(int32_t which) { return m_units[which]; }
  double UnitPixels(Unit& u);

  enum MarginIndex { MarginAll = 0, MarginTop, MarginLeft, MarginRight, MarginBottom, Padding };

protected:
  double Inset(int32_t side);  // 0 left, 1 top, 2 right, 3 bottom
  void OverflowStep();
  Scrollbar* TakeScrollbar(Ref<Window>& side, bool horizontal);

  uint32_t m_parentFlags = 0;
  int32_t m_vOverflow = 0;
  int32_t m_hOverflow = 0;
  Ref<ClientWindow> m_client;
  Ref<Window> m_firstSide;
  Ref<Window> m_secondSide;
  Unit m_units[6];
};
