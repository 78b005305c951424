// Window: the base of every widget and form (ui-Window). An element with
// bounds in its parent's content, a caption, a background, a word of window
// flags (how the widget class behaves) and a word of window state (what
// changes at run time), the HAL it is shown on, its font, and either a native
// window or none. An element without a native window is windowless: its
// nearest ancestor with one (its host) paints it and tests the mouse for it.
//
// Invariants: a native window's user data is its element until the window's
// destroy message, which forgets the handle on both sides; the focused
// element, the capture stack and the tracking element are plain pointers that
// the element's destructor clears; the hover element is counted. Main thread
// only.
#pragma once

#include <cstdint>

#include "platform/ui/Types.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_GDI.h"

class Font;
class HAL;
class DataTransfer;
class DropHandler;
struct Gradient;
namespace plat {
class DropTarget;
}
struct SplitHit;
struct SplitDragState;

enum WindowFlags : uint32_t {
  WindowFlagTooltip = 0x1,
  WindowFlagRepaintOnSize = 0x2,
  WindowFlagSizeFromCaption = 0x4,
  WindowFlagAutoSizeFromCaption = 0x8,
  WindowFlagRepaintOnMove = 0x10,
  WindowFlagRepaintOnEnable = 0x20,
  WindowFlagLayoutOnFont = 0x40,
  WindowFlagPartOfParent = 0x80,
  WindowFlagTakesEnter = 0x100,
  WindowFlagDoubleClicks = 0x200,
  WindowFlagRepaintOnFocus = 0x400,
  WindowFlagTabStop = 0x800,
  WindowFlagFirstField = 0x1000,
  WindowFlagFixedFont = 0x2000,
  WindowFlagHoverRepaint = 0x4000,
  WindowFlagNoBackground = 0x8000,
  WindowFlagSelfPainted = 0x10000,
  WindowFlagNoFocusChildren = 0x20000,
  WindowFlagRefuseFocus = 0x40000,
  WindowFlagMouseDuringCapture = 0x80000,
  WindowFlagTakesTab = 0x100000,
  WindowFlagTakesHArrows = 0x200000,
  WindowFlagTakesVArrows = 0x400000,
  WindowFlagDefaultMessages = 0x1000000,
};

enum WindowState : uint32_t {
  WindowStyleMask = 0x1FFF,
  WindowStateEnabled = 0x2000,
  WindowStatePositioning = 0x4000,
  WindowStateMouseOver = 0x10000,
  WindowStateCaptured = 0x20000,
  WindowStateSplitting = 0x40000,  // the child before a bar being dragged
  WindowStateVisible = 0x80000,
  WindowStateChild = 0x100000,
  WindowStateDestroyed = 0x200000,
  WindowStateBkModeShift = 25,
  WindowStateBkModeMask = 0x7u << 25,
  WindowStateCursorShift = 28,
  WindowStateCursorMask = 0xFu << 28,
};
constexpr uint32_t WindowStateInitial = 0x82000;

enum WindowStyle : uint32_t {
  WindowStyleUsesSIP = 0x1,
  WindowStyleTopLevel = 0x2,
  WindowStyleCaption = 0x4,
  WindowStyleToolWindow = 0x8,
  WindowStyleTransparent = 0x10,
  WindowStyleLayered = 0x20,
  WindowStyleSizable = 0x40,
  WindowStyleMinimizeBox = 0x80,
  WindowStyleMaximizeBox = 0x100,
  WindowStyleFixed = 0x200,
  WindowStyleNative = 0x400,
  WindowStyleDropShadow = 0x800,
  WindowStylePopup = 0x1000,
};

enum BkMode : uint32_t { BkModeNone = 0, BkModeDefault = 1, BkModeColor = 2, BkModeGradient = 3 };

constexpr int32_t WindowConstCaptureStackMax = 6;

// The button a mouse message is about.
enum MouseButton : int32_t { MouseButtonNone = 0, MouseButtonLeft = 1, MouseButtonRight = 2 };

// A mouse message as the hooks see it: the point in the element's content
// coordinates, the key and button state of the message (plat::MK_*) and the
// button it is about.
struct MouseInput {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t keys = 0;
  MouseButton button = MouseButtonNone;
};

class Window : public Element {
  DT_OBJECT(Window, Element)
  DT_SCRIPT_TYPE("ui-Window", Element)

public:
  Window();
  ~Window() override;

  // --- virtual operations added by Window ---------------------------------
  virtual bool HasFocus();
  // The hooks a widget overrides. The common window procedure calls one per
  // message (DT_UI_Window_Create.cpp); an input hook answers whether it
  // handled the input (false lets default processing run).
  virtual void GetContentRect(plat::Rect& out) { GetClientRect(out); }
  virtual void GetScrollTargetRect(plat::Rect& out) { GetClientRect(out); }
  // The rectangle the element covers on its parent, frame included: a widget
  // whose native control draws outside its own rectangle answers more.
  virtual void GetOuterRect(plat::Rect& out) { GetRect(out); }
  virtual void SetFocus();
  virtual bool IsEnabled() { return (m_state & WindowStateEnabled) != 0; }
  virtual void GetScrollOffset(int32_t& x, int32_t& y) { x = y = 0; }
  virtual ColorRef GetDefaultBkColor() { return NoColor; }
  virtual void GetScreenRect(plat::Rect& out);
  // The rectangle next to which popups are placed for the element, in its
  // HAL's root-window coordinates: the whole element unless a widget points
  // at a part of itself (a grid's selected cell).
  virtual void GetAnchorRect(plat::Rect& out) { GetScreenRect(out); }
  virtual void LayoutContent(int32_t pass, const plat::Rect& content) {}
  virtual bool OnClose();
  virtual void Paint(DC* dc, const plat::Rect& update) {}
  virtual void OnCommand(uint32_t code) {}
  virtual bool OnNotify(const plat::NMHDR* header, plat::LRESULT& result) { return false; }
  virtual void OnSize(bool live) {}
  virtual bool OnMove() { return false; }
  virtual void OnActivate(bool gained) {}
  virtual void OnFocusChanged(bool gained, Element* other);
  virtual bool OnKeyDown(uint32_t key, uint32_t keyData);
  virtual bool OnKeyUp(uint32_t key, uint32_t keyData);
  virtual bool OnChar(uint32_t ch, uint32_t keyData);
  virtual bool OnHScroll(int32_t code, int32_t position) { return false; }
  virtual bool OnVScroll(int32_t code, int32_t position) { return false; }
  virtual bool MouseMove(const MouseInput& mouse) { return false; }
  virtual void MouseEnter(const MouseInput& mouse) {}
  virtual void MouseLeave(const MouseInput& mouse) {}
  virtual void MouseHover() {}
  virtual bool MouseWheel(double notches) { return false; }
  virtual bool LButtonDown(const MouseInput& mouse) { return false; }
  virtual bool RButtonDown(const MouseInput& mouse);
  virtual bool LButtonUp(const MouseInput& mouse) { return false; }
  virtual bool DoubleClick(const MouseInput& mouse) { return false; }
  virtual void OnFocusElementChanged(Element* focused) {}
  virtual bool OnTimer(int32_t id);
  virtual void OnFontChanged() {}
  virtual void OnDisplayChange() {}
  virtual void OnCaptionChanged(const String& oldCaption, const String& newCaption) {}
  virtual void OnFlagsChanged() {}
  virtual void OnShowChanged(bool visible) {}
  virtual void OnMinimize() {}
  virtual void OnRestore() {}
  virtual bool AnimationBegin(intptr_t argument) { return true; }
  virtual bool AnimationStep(intptr_t argument) { return true; }
  virtual void AnimationEnd(intptr_t argument) {}
  virtual void OnAccelerator() { SetFocus(); }
  virtual void OnCaptureCancelled() {}
  // A modal box opens over the element's window: what it tracks ends.
  virtual void OnCancelMode() {}
  virtual void OnEnabledChanged() {}
  // Drag and drop over the element (points in its content coordinates);
  // Drop gets the effect index the drop matched and a transfer that reads
  // the dropped data.
  virtual void DragEnter(plat::Point point) {}
  virtual void DragOver(plat::Point point) {}
  virtual void DragLeave() {}
  virtual void Drop(plat::Point point, int32_t effect, DataTransfer* transfer) {}
  // Draws over the window's content after its own painting.
  virtual void PaintExtra(DC* dc, const plat::Rect& update) {}

  // --- Element operations -------------------------------------------------
  void GetClientRect(plat::Rect& out) override;
  void GetRect(plat::Rect& out) override { out = m_bounds; }
  bool SetRect(const plat::Rect& r) override;
  bool ResizeFromRect(const plat::Rect& r) override;
  void Create() override { CreateWindow(nullptr, nullptr, 0, 0, nullptr); }
  Ref<Font> GetFont() override;
  Ref<HAL> GetHAL() override;
  bool IsWindow() const override { return true; }
  void Invalidate() override;
  void ChildInserted(Element* child, Element* before) override;
  void ChildRemoved(Element* child) override;
  bool AfterLayout() override;
  void OnEvent(EventRecord& record) override;

  // --- model ----------------------------------------------------------------
  uint32_t GetWindowFlags() const { return m_windowFlags; }
  void SetWindowFlags(uint32_t set, uint32_t clear);
  uint32_t GetState() const { return m_state; }
  uint32_t GetStyle() const { return m_state & WindowStyleMask; }
  void SetStyle(uint32_t set, uint32_t clear);
  bool IsTopLevelStyle() const { return (m_state & (WindowStyleTopLevel | WindowStyleToolWindow | WindowStylePopup)) != 0; }
  void SetEnabled(bool enabled);
  void ApplyEnabled();
  void SetVisible(bool visible);
  // Shown or hidden by the page test of the form around it.
  void OnPageChanged() override;
  bool IsVisible(bool all);
  // Shows or hides the native window by the visible bits up to its top-level
  // window, then the native windows below it likewise.
  void ShowNative();
  void ShowNativeChildren();
  const String& GetCaptionText() const { return m_caption; }
  void SetCaption(const String& caption);
  void ReadWindowText();
  // Hands the element's font to its native window (WM_SETFONT with the
  // drawing layer's font, which the control copies) and redraws it.
  void SendSetFont();
  // The colour of a scheme entry of the element's HAL, else of the UI HAL.
  ColorRef SchemeColor(int32_t entry);
  bool HasCaption() const { return !m_caption.IsEmpty(); }
  uint32_t GetBkColorMode() const { return (m_state & WindowStateBkModeMask) >> WindowStateBkModeShift; }
  void SetBkColorMode(uint32_t mode);
  ColorRef GetBkColor();
  void SetBkColor(ColorRef color);
  void SetBkGradient(const String& spec);
  String GetBkColorText();
  void PutBkColorText(const String& text, bool fromAttribute);
  uint32_t GetCursorKind() const { return (m_state & WindowStateCursorMask) >> WindowStateCursorShift; }
  void SetCursorKind(uint32_t kind, bool apply);
  void ApplyCursor();
  void BringToFront(bool topmost, int32_t mode);
  void SetWindowState(int32_t state);
  int32_t GetWindowState();
  bool AdjustWindowRect(plat::Rect& r);
  bool IsActiveWindow();
  void RunAnimation(uint32_t interval, intptr_t parameter, int32_t duration);
  plat::Rect MeasureText(const String* text, Font* font, int32_t width, bool wrap, bool clamp);
  // Where the pointer was at the last mouse message taken from the queue, in
  // the element's coordinates (elementRelative) or the root window's: a press
  // loop that is handled late sees each move and the release where they
  // happened, not where the pointer is by now.
  plat::Point GetMousePosition(bool elementRelative);
  Window* FindDescendant(Element* element);
  Window* GetParentWindowDirect();
  Window* GetChildContainerWindow();
  const plat::Point& GetContentOffset() const { return m_contentOffset; }
  void SetShapeRegion(Region* region) { m_shape = region; }
  // The attribute reader's direct setters (no notices).
  void SetVisibleBit(bool on);
  void SetEnabledBit(bool on);

  // Font inheritance.
  void SetFontSpec(const FontValue& value);
  // Takes the font's value as the window's own, every field of it: an empty
  // field falls back to the inherited one instead of keeping an earlier own.
  void SetFontObject(Font* font);
  void ResolveFont();
  void MarkFontStale();
  void RefreshFonts();

  // --- creation and the window procedure (DT_UI_Window_Create.cpp) ---------
  void CreateWindow(const char* className, Element* owner, uint32_t style, uint32_t exStyle, HAL* hal);
  void CreateWithHAL(HAL* hal) { CreateWindow(nullptr, nullptr, 0, 0, hal); }
  bool CreateNativeWindow(Element* owner, uint32_t style, uint32_t exStyle, const char* className);
  void SetNativeParent(plat::HWND parent);
  void Destroy();
  void DestroyNative();
  void DetachNative();
  plat::HWND GetNativeWindow() const { return m_hwnd; }
  plat::HWND FindHostWindow(Element* start, bool fallback);
  void SetHALRef(HAL* hal);
  static plat::LRESULT CommonWindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
  static void ComputeWindowStyles(uint32_t state, uint32_t flags, HAL* hal, uint32_t& style, uint32_t& exStyle);
  static bool IsLiveWindow(plat::HWND hwnd);
  static Window* FromHandle(plat::HWND hwnd);
  static plat::HWND GetHiddenWindow();
  static void TermWindowModule();
  // The window module's timer limit: OnTimer serves ids up to it.
  static int32_t s_timerLimit;

  // --- painting, geometry, hit testing (DT_UI_Window_Paint.cpp) -------------
  plat::Point MapToHost(plat::Point p, bool pastBoundary);
  plat::Point MapFromHost(plat::Point p, bool pastBoundary);
  plat::Rect MapRectToTop(const plat::Rect& r, bool pastBoundary);
  static plat::Point MapPointBetween(plat::Point p, Element* from, Element* to);
  static plat::Rect MapRectBetween(const plat::Rect& r, Element* from, Element* to);
  plat::Rect MapRectToHost(const plat::Rect& r, plat::HWND* host, bool visibleOnly);
  void InvalidateRect(const plat::Rect& r);
  void UpdateNow();
  void ScrollRect(const plat::Rect& r, int32_t dx, int32_t dy);
  void ScrollContent(int32_t dx, int32_t dy);
  void ScrollContentBy(int32_t dx, int32_t dy) { ScrollContent(dx, dy); }
  plat::Region GetVisibleRegion(const plat::Rect& r, bool hostCoordinates);
  void UpdateVisibleRegion();
  bool HandlePaint();
  bool PaintHost(plat::DC* dc, const plat::Region& region);
  void PaintWindowless(DC* dc, const plat::Region& region, plat::Point origin, const plat::Region& clip);
  void PaintBackground(DC* dc, const plat::Rect& r);
  static Window* HitTestChildren(Window* element, plat::Point p, plat::Point& out);
  static Window* HitTest(Window* receiver, plat::Point p, plat::Point& out);
  Ref<Object> CreatePicture();
  // A screen point in the element's content coordinates.
  plat::Point ScreenToContent(plat::Point screen);
  // The top capture entry's element (null when none) and its redirect flag.
  static Window* GetCaptureTop(bool* redirect);

  // --- focus, keyboard, mouse (DT_UI_Window_Input.cpp) ---------------------
  static Window* GetFocusedElement();
  static void SetFocusElement(Window* target);
  static void ForgetFocus();
  bool CanTakeFocus() const;
  static Window* FindFirstFocusable(Window* element);
  static bool HoldsSystemFocus(const Window* element);
  static Window* GetFocusOwner(Window* element);
  void MoveFocusAway();
  void ScrollIntoView();
  static bool OfferKeyDown(uint32_t key, uint32_t keyData);
  // The drop-down open now: Escape clears its running flag. Answers the one
  // it replaces (drop-downs nest).
  static bool* SetOpenDropDown(bool* open);
  static void MarkKeyConsumed();
  static void ClearKeyConsumed();
  // The top capture entry asks for redirection to the elements inside.
  static bool CaptureRedirects();
  static bool IsKeyConsumed();
  void PushCapture(bool redirect, bool keepOnDeactivation, bool suspendListeners);
  void PopCapture();
  static bool IsCaptureActive();
  static bool TopCaptureKeepsOnDeactivation();
  static void CancelTopCapture();
  // Every element holding a capture entry ends what it tracks (the popups
  // open end), innermost first: a modal box is about to open.
  static void CancelModes();
  bool IsPointerAllowed();
  static bool IsAppActive();
  static void SetAppActive(bool active);
  static bool IsDoubleClick(Window* element, plat::Point p);
  static bool ExceedsDragThreshold(plat::Point a, plat::Point b);
  void UpdateHover(Window* target, int32_t x, int32_t y, uint32_t keys);
  bool IsMouseOver() const { return (m_state & WindowStateMouseOver) != 0; }
  static void ShowTooltip(Window* element);
  static void HideTooltip();
  static Window* GetTooltipWindow();
  // Ends the hover (and hides its tooltip) when the pointer's element is this
  // window or lies below it: one being hidden, taken out of the tree or
  // destroyed hears no mouse leave.
  void EndHoverWithin();
  // Mouse messages of the window procedure; false lets default processing run.
  bool DispatchMouse(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT& result);
  bool DispatchLButtonDown(Window* target, int32_t x, int32_t y, uint32_t keys);
  bool DispatchRButtonDown(Window* target, int32_t x, int32_t y, uint32_t keys);

  bool IsSubclassed() const { return m_savedProc != nullptr; }

  // --- drag and drop (DT_UI_DropSource_Win32.cpp) ----------------------------
  // The accepted drop formats; an empty text removes them.
  void SetDropFormats(const String& text);
  DropHandler* GetDropHandler() const;
  // Runs one drag of the transfer with the effects letters (c, m, l); the
  // effect index it ended with.
  int32_t StartDrag(DataTransfer* transfer, const String& effects);
  // --- splitter bars between this container's children ---------------------
  // (DT_UI_Window_Split_Win32.cpp). Points and bounds are in this window's
  // coordinates.
  void InvalidateSplitters();
  bool SplitHitTest(plat::Point p, const plat::Rect& bounds, SplitHit& hit);
  bool SplitSetCursor(plat::Point p, const plat::Rect& bounds);
  // Runs the drag of the bar under p until the button is released; false
  // when there is no bar there or the container is not live.
  bool SplitDrag(plat::Point p, const plat::Rect& bounds);
  // The drag's parts: its start (lays out into the drag's context), one
  // step to a pointer position, and the resize of the two sides by delta.
  bool SplitDragBegin(SplitDragState& drag, const SplitHit& hit, const plat::Rect& limits);
  void SplitDragStep(SplitDragState& drag, plat::Point pointer);
  void SplitDragEnd(SplitDragState& drag);
  void SplitResize(SplitDragState& drag);
  // The raised bars with their grips.
  void PaintRaisedSplitters(DC* dc);

protected:
  // The common window procedure's handlers (DT_UI_Window_Create.cpp).
  friend struct WindowProcHandlers;
  void SetStateBits(uint32_t set, uint32_t clear) { m_state = (m_state & ~clear) | set; }
  void NotifyShow(bool visible, bool& hadFocus);
  // The element whose events this window's events stand for (an internal
  // client window stands for its owner).
  Window* EventTarget();

  plat::Rect m_bounds{};
  Ref<Region> m_shape;
  plat::Point m_contentOffset{};
  String m_caption;
  uint32_t m_bkValue = NoColor;
  Gradient* m_gradient = nullptr;
  uint32_t m_windowFlags = 0;
  Ref<HAL> m_hal;
  uint32_t m_state = WindowStateInitial;
  Ref<Font> m_font;
  uint32_t m_explicitFont = 0;
  FontValue m_explicitOwn;
  bool m_fontStale = false;
  plat::WNDPROC m_savedProc = nullptr;
  plat::HWND m_hwnd = nullptr;
  Ref<Object> m_dropHandler;  // a DropHandler
  plat::DropTarget* m_dropTarget = nullptr;
};

// Value tests the members share: no value, a text, a number.
inline bool VarIsUninit(const Var& v) { return v.GetType() == VarTypeUninit; }
inline bool VarIsNull(const Var& v) { return v.GetType() == VarTypeNull; }
inline bool VarIsText(const Var& v) { return v.GetType() == VarTypeStringA || v.GetType() == VarTypeStringW; }
inline bool VarIsNumber(const Var& v) { return v.GetType() >= VarTypeChar && v.GetType() <= VarTypeNumeric; }

// Clears the window module's plain pointers to an element that goes.
void ForgetWindowElement(Window* w);
// Takes a window's entries out of the capture stack (its window is torn
// down); the entry left on top gets the mouse.
void DropCaptureEntries(Window* w);
// The window system's part of the wait step (installed at start-up).
void InstallWindowWaitSource();
// Retrieves and dispatches window messages until none is left or one ends
// the pass (a WaitCode); keys go to the focused element first.
int PumpWindowInput(void* trackingWindow);
void RemoveWindowWaitSource();
void ReleaseTooltipWindow();

// The form a window belongs to (its nearest), as a Window; null when none.
Window* NearestFormWindow(Element* e);
// The element flags an element's window state puts into layout.
bool IsWindowFixed(Element* e);
