// The form window: style, size modes and placement, pages, the open, modal,
// popup and close life cycle, activation, the window mode kept between runs,
// the clipboard, painting, and the script members of ui-Form.
#include "ui/DT_UI_Form.h"

#include <cstring>

#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_MulDiv.h"
#include "ui/DT_UI_SIP_Win32.h"
#include "ui/DT_UI_Utility.h"

#include "platform/gfx/DC.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"

namespace {

Form* g_activeForm = nullptr;
Ref<Form> g_modalForm;
ButtonControl* (*g_buttonLookup)(Element*) = nullptr;

}  // namespace

void SetButtonControlHook(ButtonControl* (*lookup)(Element* element)) { g_buttonLookup = lookup; }
ButtonControl* GetButtonControl(Element* element) { return g_buttonLookup && element ? g_buttonLookup(element) : nullptr; }

Form::Form() {
  m_flags |= ElementTopLevel;
  SetBkColorMode(BkModeDefault);
}

Form::~Form() {
  if (g_activeForm == this)
    g_activeForm = nullptr;
  if (m_scannerSource)
    SetScannerListening(false);
}

Form* Form::Of(Element* e) {
  Ref<Element> f = e ? e->GetForm(false) : nullptr;
  return f && f->IsKindOf(u"Form") ? static_cast<Form*>(f.Get()) : nullptr;
}

Ref<Form> Form::GetActiveForm() { return Ref<Form>(g_activeForm); }
Ref<Form> Form::GetModalForm() { return g_modalForm; }

bool Form::IsDesignMode() {
  Ref<HAL> hal = GetHAL();
  return hal && hal->IsDesignMode();
}

// --- attributes -------------------------------------------------------------------------

bool Form::InitForm(AttributeSet* a, NodeId*) {
  Status::SetProgress(u"Creating Form");
  if (!a)
    return true;
  String size = a->GetString(String(u"Size"), String());
  m_sizeMode = size.EqualsNoCase(u"SizeToFit") ? SizeToFit
               : (size.EqualsNoCase(u"FullWorkspace") || size.EqualsNoCase(u"PocketPC")) ? SizeFullWorkspace
               : size.EqualsNoCase(u"Fullscreen") ? SizeFullscreen
               : size.EqualsNoCase(u"Custom") ? SizeCustom
                                               : SizeDesktop;
  m_style = a->GetString(String(u"Style"), String()).EqualsNoCase(u"Popup") ? 1 : 0;
  m_align = a->GetString(String(u"Align"), String()).EqualsNoCase(u"Center") ? 1 : 0;
  auto flag = [&](const char16_t* name, uint32_t bit) { SetFormFlag(bit, a->GetBool(String(name), false)); };
  flag(u"IsMain", FormIsMain);
  flag(u"IsSizeable", FormSizeable);
  flag(u"CanMinimize", FormCanMinimize);
  flag(u"CanMaximize", FormCanMaximize);
  flag(u"scanEnabled", FormScanEnabled);
  flag(u"CommitOnClose", FormCommitOnClose);
  SetFormFlag(FormEnterIsTab, a->GetString(String(u"EnterAction"), String()).EqualsNoCase(u"Tab"));
  SetFormFlag(FormEscapeDisabled, !a->GetBool(String(u"escapeEnabled"), false));
  if (a->Has(String(u"pageFilter")))
    ChangePage(a->GetString(String(u"pageFilter"), String()));
  m_dataSource = a->GetString(String(u"DataSource"), String());
  return true;
}

bool Form::ValidateNode(NodeId* node, bool fix, OutputStream* out) {
  Ref<AttributeSet> a = node ? node->GetAttributes() : nullptr;
  if (!fix || !a || !a->Has(String(u"escapeDisabled")))
    return false;
  bool disabled = a->GetBool(String(u"escapeDisabled"), false);
  a->Remove(String(u"escapeDisabled"));
  String line;
  if (disabled) {
    line = String(u"Deprecated attribute 'escapeDisabled' removed (behavior maintained, see escapeEnabled)");
  } else {
    a->SetString(String(u"escapeEnabled"), String(u"true"));
    line = String(u"Deprecated attribute 'escapeDisabled' replaced with 'escapeEnabled' set to 'true'");
  }
  if (out)
    out->PrintLine(line.GetWChars());
  return true;
}

void Form::ApplyStyle() {
  Ref<HAL> hal = GetHAL();
  bool pocket = hal && hal->IsPocketPC();
  uint32_t style = 0;
  if (m_style == 1) {
    style = WindowStylePopup | WindowStyleDropShadow;
    if (!IsDesignMode())
      style |= WindowStyleToolWindow;
    SetWindowFlags(WindowFlagRepaintOnSize, 0);
  } else {
    style = WindowStyleTopLevel;
    if (m_sizeMode != SizeFullWorkspace && m_sizeMode != SizeFullscreen)
      style |= WindowStyleCaption;
    if (m_formFlags & FormSizeable)
      style |= WindowStyleSizable;
    if (!pocket && (m_formFlags & FormCanMinimize))
      style |= WindowStyleMinimizeBox;
    if (!pocket && (m_formFlags & FormCanMaximize))
      style |= WindowStyleMaximizeBox;
    SetWindowFlags(WindowFlagTabStop, WindowFlagRepaintOnSize);
  }
  SetStyle(style, WindowStyleMask);
}

void Form::Create() {
  if (!m_hal)
    m_hal = GetUIHAL();
  ApplyStyle();
  Element* parent = nullptr;
  if (m_owner && !(m_sizeMode == SizeFullWorkspace && m_owner->m_sizeMode == SizeFullWorkspace))
    parent = m_owner.Get();
  CreateWindow(nullptr, parent, 0, 0, m_hal.Get());
}

// --- geometry -----------------------------------------------------------------------------

namespace {

plat::Rect WorkArea(Form* f, bool minusSIP) {
  Ref<HAL> hal = f->GetHAL();
  return hal ? hal->GetWorkArea(minusSIP) : plat::Rect{0, 0, 800, 600};
}

}  // namespace

bool Form::GetNaturalWidth(double& out, double) {
  plat::Rect work = WorkArea(this, true);
  switch (m_sizeMode) {
  case SizeFullWorkspace:
  case SizeFullscreen:
    out = work.Width();
    return true;
  case SizeDesktop:
    if (m_formFlags & FormFirstPlacement) {
      out = MulDiv(work.Width(), 80, 100);
    } else {
      plat::Rect c;
      GetClientRect(c);
      out = c.Width();
    }
    return true;
  default:
    return false;
  }
}

bool Form::GetNaturalHeight(double& out, double) {
  plat::Rect work = WorkArea(this, true);
  int32_t h = 0;
  switch (m_sizeMode) {
  case SizeFullWorkspace:
  case SizeFullscreen:
    h = work.Height();
    break;
  case SizeDesktop:
    if (m_formFlags & FormFirstPlacement) {
      h = MulDiv(work.Height(), 80, 100);
    } else {
      plat::Rect c;
      GetClientRect(c);
      h = c.Height();
    }
    break;
  default:
    return false;
  }
  if ((m_sizeMode == SizeFullWorkspace || m_sizeMode == SizeDesktop) && m_style != 1 &&
      (m_formFlags & FormFirstPlacement)) {
    plat::Rect r{0, 0, 10, h};
    AdjustWindowRect(r);
    h -= r.Height() - h;
  }
  out = h;
  return true;
}

void Form::PushInsideWorkArea(plat::Rect& n, const plat::Rect& work) { n = KeepInside(n, work); }

void Form::SetSize(int32_t w, int32_t h) {
  if (GetWindowState() != 2)
    return;
  Ref<HAL> hal = GetHAL();
  Ref<SIP> sip = hal ? hal->GetSIP() : nullptr;
  SetFormFlag(FormSIPVisible, sip && sip->IsVisible());
  plat::Rect work = WorkArea(this, true);
  if (w == 0)
    w = MulDiv(work.Width(), 80, 100);
  if (h == 0)
    h = MulDiv(work.Height(), 80, 100);
  plat::Rect r{0, 0, w, h};
  AdjustWindowRect(r);
  m_clientOffset = plat::Point{-r.left, -r.top};
  plat::Rect n{0, 0, r.Width(), r.Height()};
  bool first = (m_formFlags & FormFirstPlacement) != 0;
  if (X().IsSet())
    n = n.Offset(int32_t(X().ToPixels(0, 0, nullptr) + 0.5), 0);
  else if (m_align == 1 && first)
    n = n.Offset(work.left + (work.Width() - n.Width()) / 2, 0);
  else
    n = n.Offset(m_bounds.left, 0);
  if (Y().IsSet())
    n = n.Offset(0, int32_t(Y().ToPixels(0, 0, nullptr) + 0.5));
  else if (m_align == 1 && first)
    n = n.Offset(0, work.top + (work.Height() - n.Height()) / 2);
  else
    n = n.Offset(0, m_bounds.top);
  if (first)
    PushInsideWorkArea(n, work);
  m_formFlags &= ~FormFirstPlacement;
  SetRect(n);
}

bool Form::ResizeFromRect(const plat::Rect& client) {
  plat::Rect r = client;
  AdjustWindowRect(r);
  m_clientOffset = plat::Point{client.left - r.left, client.top - r.top};
  return SetRect(r);
}

void Form::OnDisplayChange() {
  if (m_sizeMode == SizeFullWorkspace || m_sizeMode == SizeFullscreen)
    m_formFlags |= FormFirstPlacement;
  RequestLayout();
}

// --- pages --------------------------------------------------------------------------------

String Form::GetPageFilter() const {
  String out;
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (i)
      out = out + u"|";
    out = out + m_pages[i];
  }
  return out;
}

namespace {

std::vector<String> SplitBars(const String& text) {
  std::vector<String> parts;
  if (text.IsEmpty())
    return parts;
  const char16_t* s = text.GetWChars();
  int32_t n = text.Length(), start = 0;
  for (int32_t i = 0; i <= n; ++i)
    if (i == n || s[i] == u'|') {
      parts.push_back(String(s + start, i - start));
      start = i + 1;
    }
  return parts;
}

}  // namespace

bool Form::IsPageVisible(const String& page) const {
  if (page.IsEmpty())
    return true;
  for (const String& part : SplitBars(page))
    for (const String& entry : m_pages)
      if (part.EqualsNoCase(entry))
        return true;
  return false;
}

void Form::ApplyPages(Element* element) {
  if (!(m_flags & ElementCreated))
    return;
  bool hasPage = element != this && (element->GetFlags() & ElementHasPage);
  if (hasPage && element->IsWindow()) {
    Window* w = static_cast<Window*>(element);
    if (!IsPageVisible(element->GetPage())) {
      w->SetVisible(false);
      return;
    }
    element->EnsureCreated();
    w->SetVisible(true);
  } else {
    element->EnsureCreated();
  }
  for (int32_t i = 0; i < element->GetChildCount(); ++i) {
    Element* c = element->GetChild(i);
    if (c->GetFlags() & ElementBoundary) {
      c->EnsureCreated();
      continue;
    }
    ApplyPages(c);
  }
}

void Form::ChangePage(const String& filter) {
  m_pages = SplitBars(filter);
  if (m_flags & ElementCreated) {
    ApplyPages(this);
    if (IsVisible(false))
      RequestLayout();
  }
  FireEvent(String(u"PageChanged"), Var(), false, true);
}

void Form::SwapPage(const String& add, const String& remove) {
  bool changed = false;
  for (auto it = m_pages.begin(); it != m_pages.end();) {
    if (it->EqualsNoCase(remove)) {
      it = m_pages.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (!add.IsEmpty()) {
    bool present = false;
    for (const String& p : m_pages)
      present = present || p.EqualsNoCase(add);
    if (!present) {
      m_pages.push_back(add);
      changed = true;
    }
  }
  if (!changed)
    return;
  if (m_flags & ElementCreated) {
    ApplyPages(this);
    if (IsVisible(false))
      RequestLayout();
  }
  FireEvent(String(u"PageChanged"), Var(), false, true);
}

void Form::DescendantAdded(Element* e) {
  m_formFlags |= FormFocusOrderStale | FormAccelStale;
  if (m_flags & ElementCreated)
    ApplyPages(e);
}

void Form::DescendantRemoved(Element* e) {
  (void)e;
  m_formFlags |= FormFocusOrderStale | FormAccelStale;
  if (m_lastFocus && (m_lastFocus == e || (e->IsWindow() && static_cast<Window*>(e)->FindDescendant(m_lastFocus))))
    m_lastFocus = nullptr;
}

// --- open, popup, close -------------------------------------------------------------------

void Form::ShowWindowForOpen() {
  if (m_formFlags & FormOpenMaximized)
    BringToFront(false, 1);
  else if (m_formFlags & FormOpenMinimized)
    BringToFront(false, 0);
  else
    BringToFront(false, 2);
  m_formFlags &= ~(FormOpenMaximized | FormOpenMinimized);
}

void Form::Open(Var& result, bool modal, Form* owner, const String& filterIn) {
  Status::ClearError();
  Ref<Form> keep(this);
  if (IsOpen()) {
    result = m_result;
    return;
  }
  String filter = filterIn.IsEmpty() ? GetPageFilter() : filterIn;
  m_result.Clear();
  m_customAccels.clear();
  Ref<Form> savedModal;
  if (modal) {
    if (owner)
      m_owner = owner;
    if (!m_owner)
      m_owner = GetDialogOwnerForm();
    if (m_owner.Get() == this)
      m_owner = nullptr;
    SetVisibleBit(false);
    EnsureCreated();
    savedModal = g_modalForm;
    m_formFlags |= FormLoopRunning;
    if (m_owner)
      m_owner->SetEnabled(false);
    if (Ref<HAL> hal = GetHAL())
      hal->BeginModal(m_caption);
  } else {
    SetVisibleBit(false);
    EnsureCreated();
  }
  if (!(m_flags & ElementCreated)) {
    if (modal) {
      m_formFlags &= ~FormLoopRunning;
      if (m_owner)
        m_owner->SetEnabled(true);
      if (Ref<HAL> hal = GetHAL())
        hal->EndModal();
    }
    return;
  }
  ChangePage(filter);
  m_formFlags &= ~(FormClosing | FormCancelled);
  if (modal)
    g_modalForm = this;
  StartOpening();
  if (IsOpen()) {
    ShowWindowForOpen();
    MoveFocusFirst();
    FireEvent(String(u"AfterOpen"), Var(), true, false);
  }
  if (!modal) {
    result.Clear();
    return;
  }
  Ref<PlatformApp> app = GetPlatformApp();
  while (app && (m_formFlags & FormLoopRunning)) {
    if (app->Wait(plat::Infinite, -1, nullptr) == WaitEnd)
      break;
  }
  g_modalForm = savedModal;
  if (Ref<HAL> hal = GetHAL())
    hal->EndModal();
  if (m_owner && m_owner->IsVisible(false)) {
    m_owner->SetEnabled(true);
    m_owner->BringToFront(false, 2);
    m_owner->RestoreFocus();
  }
  result = m_result;
}

// What every opening shares: the data binding, the open flags, "Open", and
// the first layout while "Open" left the form open.
void Form::StartOpening() {
  if (!GetDataIterator())
    BindAtOpenHook();
  m_formFlags |= FormOpen | FormFirstPlacement;
  FireEvent(String(u"Open"), Var(), true, true);
  m_flags &= ~ElementOutOfLayout;
  if (IsOpen()) {
    m_state |= WindowStateVisible;
    RunLayout(0);
  }
}

void Form::Popup(Var& result, int32_t position, Element* relativeTo) {
  Ref<Form> keep(this);
  Ref<Window> focused(GetFocusedElement());
  m_result.Clear();
  m_customAccels.clear();
  EnsureCreated();
  m_formFlags &= ~(FormClosing | FormCancelled);
  m_formFlags |= FormLoopRunning | FormPopupLoop;
  ChangePage(String());
  StartOpening();
  if (IsOpen()) {
    PositionPopup(position, relativeTo ? relativeTo : static_cast<Element*>(focused.Get()));
    BringToFront(false, 2);
    PushCapture(false, false, false);
    FireEvent(String(u"AfterOpen"), Var(), true, false);
    MoveFocusFirst();
    Ref<PlatformApp> app = GetPlatformApp();
    while (app && (m_formFlags & FormLoopRunning)) {
      int r = app->Wait(plat::Infinite, -1, m_hwnd);
      if (r == WaitEnd || r == WaitCaptureCancelled || r == WaitPopupEnd)
        break;
    }
    PopCapture();
  }
  m_formFlags &= ~FormPopupLoop;
  if (IsOpen())
    Close();
  if (focused)
    focused->SetFocus();
  result = m_result;
}

void Form::PositionPopup(int32_t position, Element* relativeTo) {
  plat::Rect w;
  GetRect(w);
  plat::Rect a = WorkArea(this, false);
  Window* rel = relativeTo && relativeTo->IsWindow() ? static_cast<Window*>(relativeTo) : nullptr;
  if (!rel)
    position = 5;
  plat::Rect e{};
  if (rel)
    rel->GetScreenRect(e);
  int32_t width = w.Width(), height = w.Height();
  plat::Point tl;
  switch (position) {
  case 0: tl = {e.left, e.bottom}; break;
  case 1: tl = {e.right - width, e.bottom}; break;
  case 2: tl = {e.right, e.top}; break;
  case 3: tl = {e.left - width, e.top}; break;
  case 4: tl = {e.right - width, e.top - height}; break;
  case 6: tl = {a.left + (a.Width() - width) / 2, a.top + (a.Height() - height) / 2}; break;
  default: tl = GetMousePosition(false); break;
  }
  plat::Rect n{tl.x, tl.y, tl.x + width, tl.y + height};
  PushInsideWorkArea(n, a);
  SetRect(n);
}

bool Form::Close() {
  if (m_formFlags & FormClosing)
    return true;
  Ref<Form> keep(this);
  m_formFlags |= FormClosing;
  Var args;
  args[u"byUser"].SetBool(!(m_formFlags & FormCloseFromScript));
  m_formFlags &= ~FormCloseFromScript;
  FireEvent(String(u"Close"), args, true, true);
  return (m_formFlags & FormClosing) != 0;
}

void Form::OnCloseEvent() {
  if (!(m_formFlags & FormClosing))
    return;
  m_formFlags &= ~FormOpen;
  if (m_formFlags & FormLoopRunning) {
    if (m_owner)
      m_owner->SetEnabled(true);
    m_formFlags &= ~FormLoopRunning;
  }
  SaveStateTree(true);
  SetVisible(false);
  if ((m_formFlags & FormIsMain) && !IsDesignMode())
    RequestExit(0, false);
}

void Form::OnOwnEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"Close"))
    OnCloseEvent();
  else if (name.EqualsNoCase(u"Open") && !(m_formFlags & FormClosing))
    m_formFlags |= FormOpen;
}

void Form::OnListenerEvent(EventRecord& record) {
  ParentWindow::OnEvent(record);
  if (record.GetName().EqualsNoCase(u"GotScan"))
    FireEvent(String(u"GotScan"), record.GetArgs(), false, false);
}

void Form::OnEvent(EventRecord& record) {
  if (record.GetSource() == static_cast<EventSource*>(this))
    OnOwnEvent(record);
  else
    OnListenerEvent(record);
}

void Form::SetMain(bool on) {
  SetFormFlag(FormIsMain, on);
  if (m_hwnd) {
    uint32_t ex = uint32_t(plat::GetWindowLongPtr(m_hwnd, plat::GWL_EXSTYLE));
    ex = on ? (ex | plat::WS_EX_APPWINDOW) : (ex & ~plat::WS_EX_APPWINDOW);
    plat::SetWindowLongPtr(m_hwnd, plat::GWL_EXSTYLE, intptr_t(ex));
  }
}

// --- activation, focus, scanner, on-screen keyboard ----------------------------------------

// Activated, the form gives the keyboard back to the element that had it,
// or, with none remembered, moves it in as on opening (a form without fields
// takes it itself), so its keys (Escape, Enter) work after any activation.
void Form::OnActivate(bool gained) {
  if (gained) {
    if (!IsOpen())
      return;
    g_activeForm = this;
    m_formFlags |= FormActivationHeard;
    if (m_formFlags & FormScanEnabled)
      SetScannerListening(true);
    RestoreFocus();
  } else {
    m_formFlags &= ~FormActivationHeard;
    if (m_formFlags & FormScanEnabled)
      SetScannerListening(false);
  }
  Var args;
  args[u"Gained"].SetBool(gained);
  FireEvent(String(u"Activate"), args, false, false);
}

bool Form::HeardActivation() const {
  return (m_formFlags & FormActivationHeard) && m_hwnd && plat::GetActiveWindow() == m_hwnd;
}

void Form::OnMinimize() { FireEvent(String(u"Minimize"), Var(), false, false); }
void Form::OnRestore() { FireEvent(String(u"Restore"), Var(), false, false); }

bool Form::OnMove() {
  FireEvent(String(u"Move"), Var(), false, false);
  if (Ref<HAL> hal = GetHAL())
    hal->OnFormLayoutComplete(this);
  return false;
}

void Form::OnLayoutComplete() {
  if (Ref<HAL> hal = GetHAL())
    hal->OnFormLayoutComplete(this);
}

void Form::RestoreFocus() {
  if (m_lastFocus) {
    Window* found = m_lastFocus == this ? this : FindDescendant(m_lastFocus);
    if (found) {
      found->SetFocus();
      return;
    }
  }
  MoveFocusFirst();
}

void Form::SetScannerListening(bool on) {
  if (on == ((m_formFlags & FormListensToScanner) != 0))
    return;
  Ref<HAL> hal = GetHAL();
  Ref<Scanner> scanner = hal ? hal->GetScanner() : nullptr;
  if (on) {
    m_formFlags |= FormListensToScanner;
    if (scanner) {
      scanner->SetReady(true);
      scanner->AddListener(this, u"", false);
      m_scannerSource = scanner.Get();
    }
  } else {
    m_formFlags &= ~FormListensToScanner;
    if (m_scannerSource) {
      Ref<Object> held = m_scannerSource;
      m_scannerSource = nullptr;
      Scanner* s = static_cast<Scanner*>(held.Get());
      s->RemoveListener(this, u"");
      s->SetReady(false);
    }
  }
}

void Form::TriggerScanner(bool on) {
  if (on) {
    SetScannerListening(true);
    if (m_scannerSource)
      static_cast<Scanner*>(m_scannerSource.Get())->SetTrigger(true);
  } else if ((m_formFlags & FormListensToScanner) && m_scannerSource) {
    static_cast<Scanner*>(m_scannerSource.Get())->SetTrigger(false);
  }
}

void Form::OnFocusElementChanged(Element* e) {
  if (IsDesignMode() || !IsVisible(false))
    return;
  bool wants = e && e->IsWindow() && (static_cast<Window*>(e)->GetStyle() & WindowStyleUsesSIP);
  Ref<HAL> hal = GetHAL();
  Ref<SIP> sip = hal ? hal->GetSIP() : nullptr;
  if (!sip)
    return;
  bool shown = sip->IsVisible();
  if (wants) {
    if (e->IsKindOf(u"FormDataElementSIP")) {
      auto* se = static_cast<FormDataElementSIP*>(e);
      sip->SetLayoutType(se->IsNumeric() ? 1 : 0);
      sip->SetPage(se->GetSIPLayout());
    }
    if (!shown) {
      sip->Show(true, true);
      FireEvent(String(u"SIPShow"), Var(), true, false);
      RequestLayout();
    } else if (m_formFlags & FormSIPVisible) {
      sip->Show(true, true);
    } else {
      RequestLayout();
    }
    return;
  }
  if (shown) {
    sip->Show(false, true);
    FireEvent(String(u"SIPHide"), Var(), true, false);
    RequestLayout();
  } else if (m_formFlags & FormSIPVisible) {
    RequestLayout();
  }
}

// --- window mode --------------------------------------------------------------------------

namespace {

Var TextVar(const String& text) {
  Var v;
  v.SetStringW(text);
  return v;
}

}  // namespace

void Form::SaveState() {
  if (IsDesignMode())
    return;
  Ref<NodeId> node = GetNode();
  if (!node)
    return;
  Unit units[4] = {X(), Y(), Width(), Height()};
  plat::WINDOWPLACEMENT wp;
  if (m_hwnd)
    plat::GetWindowPlacement(m_hwnd, &wp);
  else
    wp.showCmd = plat::SW_SHOWNORMAL;
  if (wp.showCmd == plat::SW_SHOWNORMAL) {
    Settings::Save(node.Get(), String(u"_winmode"), TextVar(String(u"normal")));
  } else if (wp.showCmd == plat::SW_SHOWMAXIMIZED || wp.showCmd == plat::SW_SHOWMINIMIZED) {
    Settings::Save(node.Get(), String(u"_winmode"),
                   TextVar(String(wp.showCmd == plat::SW_SHOWMAXIMIZED ? u"maximized" : u"minimized")));
    plat::Rect c;
    GetClientRect(c);
    plat::Rect r = c;
    AdjustWindowRect(r);
    const plat::RECT& n = wp.rcNormalPosition;
    units[0] = Unit::FromPixels(n.left - r.left);
    units[1] = Unit::FromPixels(n.top - r.top);
    units[2] = Unit::FromPixels(n.Width() - (r.Width() - c.Width()));
    units[3] = Unit::FromPixels(n.Height() - (r.Height() - c.Height()));
  }
  static const char16_t* keys[4] = {u"l", u"t", u"w", u"h"};
  for (int i = 0; i < 4; ++i) {
    if (units[i].IsSet())
      Settings::Save(node.Get(), String(keys[i]), TextVar(units[i].Format(true)));
    else
      Settings::Delete(node.Get(), String(keys[i]));
  }
}

// Reads a stored window mode: only the three mode names mean anything; any
// other stored text (a damaged or foreign value) leaves the form as it is.
int32_t ReadWindowMode(const String& text) {
  if (text.EqualsNoCase(u"maximized"))
    return 1;
  if (text.EqualsNoCase(u"minimized"))
    return 0;
  return 2;
}

void Form::LoadState() {
  if (IsDesignMode())
    return;
  Ref<NodeId> node = GetNode();
  if (!node)
    return;
  int32_t mode = ReadWindowMode(Settings::Load(node.Get(), String(u"_winmode"), Var()).GetStringW());
  if (mode == 1)
    m_formFlags |= FormOpenMaximized;
  else if (mode == 0)
    m_formFlags |= FormOpenMinimized;
  static const char16_t* keys[4] = {u"l", u"t", u"w", u"h"};
  Unit* units[4] = {&X(), &Y(), &Width(), &Height()};
  for (int i = 0; i < 4; ++i) {
    Var v = Settings::Load(node.Get(), String(keys[i]), Var());
    if (!VarIsUninit(v) && !VarIsNull(v))
      units[i]->Parse(v.GetStringW());
  }
}

// --- clipboard ----------------------------------------------------------------------------

void Form::SetClipboardText(const Var& value) {
  if (!plat::OpenClipboard(m_hwnd)) {
    ReportGfxError(u"OpenClipboard");
    return;
  }
  plat::EmptyClipboard();
  String wide = value.GetStringW();
  StringA narrow = wide.ToUtf8();
  bool ok = plat::SetClipboardData(plat::CF_TEXT, narrow.GetChars(), size_t(narrow.Length()) + 1) &&
            plat::SetClipboardData(plat::CF_UNICODETEXT, wide.GetWChars(), (size_t(wide.Length()) + 1) * 2);
  plat::CloseClipboard();
  if (!ok)
    ReportGfxError(u"SetClipboardData");
}

void Form::GetClipboardText(Var& out) {
  out.Clear();
  if (!plat::OpenClipboard(m_hwnd)) {
    ReportGfxError(u"OpenClipboard");
    return;
  }
  std::vector<uint8_t> bytes;
  if (plat::IsClipboardFormatAvailable(plat::CF_UNICODETEXT) && plat::GetClipboardData(plat::CF_UNICODETEXT, &bytes)) {
    size_t units = bytes.size() / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), bytes.data(), units * 2);
    while (!text.empty() && text.back() == u'\0')
      text.pop_back();
    out.SetStringW(String(text.c_str()));
  } else if (plat::IsClipboardFormatAvailable(plat::CF_TEXT) && plat::GetClipboardData(plat::CF_TEXT, &bytes)) {
    size_t n = 0;
    while (n < bytes.size() && bytes[n])
      ++n;
    out.SetStringW(String::FromUtf8(reinterpret_cast<const char*>(bytes.data()), int32_t(n)));
  }
  plat::CloseClipboard();
}

// --- painting -----------------------------------------------------------------------------

ColorRef Form::GetDefaultBkColor() {
  Ref<HAL> hal = GetHAL();
  if (!hal)
    hal = GetUIHAL();
  if (!hal)
    return NoColor;
  int32_t index = m_style == 1 ? FindColorName(String(u"GroupShadeBoxBackground")) : int32_t(ColorIdFormBackground);
  return index >= 0 ? hal->GetSchemeColor(index) : NoColor;
}

void Form::SetGridSpacing(uint32_t& grid, int32_t x, int32_t y) {
  grid = (grid & 0x10000) | (uint32_t(x) & 0xFF) | ((uint32_t(y) & 0xFF) << 8);
}

void Form::SetDesignGrid(int32_t x, int32_t y) {
  SetGridSpacing(m_designGrid, x, y);
  Invalidate();
}

void Form::ShowDesignGrid(bool on) {
  m_designGrid = on ? (m_designGrid | 0x10000) : (m_designGrid & ~0x10000u);
  Invalidate();
}

void Form::Paint(DC* dc, const plat::Rect& r) {
  plat::DC* pdc = dc->GetPlatformDC();
  int32_t sx = int32_t(m_designGrid & 0xFF), sy = int32_t((m_designGrid >> 8) & 0xFF);
  // A spacing of 0 draws no grid (there would be no second point).
  if ((m_designGrid & 0x10000) && sx > 0 && sy > 0) {
    plat::Rect c;
    GetClientRect(c);
    plat::Rect inner{c.left + int32_t(GetInsetLeft()), c.top + int32_t(GetInsetTop()), c.right - int32_t(GetInsetRight()),
                     c.bottom - int32_t(GetInsetBottom())};
    plat::Rect area = inner.Intersect(r);
    for (int32_t y = area.top; y < area.bottom; ++y) {
      if ((y - inner.top) % sy)
        continue;
      for (int32_t x = area.left; x < area.right; ++x)
        if ((x - inner.left) % sx == 0)
          pdc->SetPixel(plat::Point{x, y}, 0);
    }
  }
  if (m_style == 1) {
    plat::Rect c;
    GetClientRect(c);
    dc->FrameRectColor(c, 0);
  }
}

// --- script members -----------------------------------------------------------------------

namespace {

Form* F(void* self) { return static_cast<Form*>(static_cast<Object*>(self)); }

Object* FormCtor(const Var& args, NodeId*, AttributeSet*, const String&) {
  CommonForm* form = DT_NEW CommonForm();
  Ref<HAL> hal;
  Ref<Object> owner;
  Var copy(args);
  Ref<VarArray> list = copy.IsArray() ? copy.GetArray() : Ref<VarArray>();
  for (int32_t i = 0; list && i < list->GetValueCount(); ++i) {
    const String& name = list->GetName(i);
    if (name.EqualsNoCase(u"HAL")) {
      Ref<Object> o = list->GetValue(i).GetObject();
      if (o && o->IsKindOf(u"HAL"))
        hal = Ref<HAL>(static_cast<HAL*>(o.Get()));
    } else if (name.EqualsNoCase(u"Owner")) {
      owner = list->GetValue(i).GetObject();
    }
  }
  form->SetHAL(hal ? hal.Get() : GetUIHAL().Get());
  if (owner && owner->IsKindOf(u"Form"))
    form->SetOwner(static_cast<Form*>(owner.Get()));
  return form;
}
bool FormInit(void* self, AttributeSet* a, NodeId* node) { return F(self)->InitForm(a, node); }
bool FormValidate(NodeId* node, int32_t fix, OutputStream* out) { return Form::ValidateNode(node, fix != 0, out); }

const char16_t* const kSizeNames[5] = {u"Desktop", u"FullWorkspace", u"Fullscreen", u"SizeToFit", u"Custom"};

void GetSizeP(void* self, Var& out) {
  int32_t m = F(self)->GetSizeMode();
  out.SetStringW(String(m >= 0 && m < 5 ? kSizeNames[m] : u""));
}
void PutSizeP(void* self, const Var& in) {
  if (VarIsText(in)) {
    String t = in.GetStringW();
    int32_t m = t.EqualsNoCase(u"SizeToFit") ? SizeToFit
                : (t.EqualsNoCase(u"FullWorkspace") || t.EqualsNoCase(u"PocketPC")) ? SizeFullWorkspace
                : t.EqualsNoCase(u"Fullscreen") ? SizeFullscreen
                : t.EqualsNoCase(u"Custom") ? SizeCustom
                                             : SizeDesktop;
    F(self)->SetSizeMode(m);
  } else {
    F(self)->SetSizeMode(in.GetInt32());
  }
  F(self)->ApplyStyle();
  F(self)->RequestLayout();
}
void GetAlignP(void* self, Var& out) { out.SetUInt32(uint32_t(F(self)->GetAlign())); }
void PutAlignP(void* self, const Var& in) {
  F(self)->SetAlign(in.GetInt32());
  F(self)->RequestLayout();
}
template <uint32_t Bit, bool Inverted>
void GetFormFlagP(void* self, Var& out) { out.SetBool(((F(self)->GetFormFlags() & Bit) != 0) != Inverted); }
template <uint32_t Bit, bool Inverted>
void PutFormFlagP(void* self, const Var& in) { F(self)->SetFormFlag(Bit, in.GetBool() != Inverted); }

void PutIsMainP(void* self, const Var& in) { F(self)->SetMain(in.GetBool()); }
void PutIsSizeableP(void* self, const Var& in) {
  Form* f = F(self);
  bool on = in.GetBool();
  if (plat::HWND h = f->GetNativeWindow()) {
    uint32_t st = uint32_t(plat::GetWindowLongPtr(h, plat::GWL_STYLE));
    st = on ? (st | plat::WS_THICKFRAME) : (st & ~plat::WS_THICKFRAME);
    plat::SetWindowLongPtr(h, plat::GWL_STYLE, intptr_t(st));
  }
  f->SetFormFlag(FormSizeable, on);
  f->ApplyStyle();
}
template <uint32_t Bit, uint32_t Style>
void PutBoxP(void* self, const Var& in) {
  Form* f = F(self);
  Ref<HAL> hal = f->GetHAL();
  if (hal && hal->IsPocketPC())
    return;
  bool on = in.GetBool();
  if (plat::HWND h = f->GetNativeWindow()) {
    uint32_t st = uint32_t(plat::GetWindowLongPtr(h, plat::GWL_STYLE));
    st = on ? (st | Style) : (st & ~Style);
    plat::SetWindowLongPtr(h, plat::GWL_STYLE, intptr_t(st));
  }
  f->SetFormFlag(Bit, on);
  f->ApplyStyle();
}
void GetPageFilterP(void* self, Var& out) { out.SetStringW(F(self)->GetPageFilter()); }
void PutPageFilterP(void* self, const Var& in) { F(self)->ChangePage(in.GetStringW()); }
void GetDataSourceP(void* self, Var& out) { out.SetStringW(F(self)->GetDataSourceText()); }
void PutDataSourceP(void* self, const Var& in) {
  Form* f = F(self);
  if (VarIsText(in)) {
    String t = in.GetStringW();
    if (!t.EqualsNoCase(f->GetDataSourceText())) {
      f->SetDataSourceText(t);
      f->OnDataSourceChanged();
    }
  } else if (in.GetObject()) {
    f->SetValue(in);
  }
}
void GetStyleP(void* self, Var& out) { out.SetInt32(F(self)->GetFormStyle()); }
void PutStyleP(void* self, const Var& in) {
  if (VarIsText(in))
    F(self)->SetFormStyle(in.GetStringW().EqualsNoCase(u"Popup") ? 1 : 0);
  else
    F(self)->SetFormStyle(in.GetInt32());
  F(self)->ApplyStyle();
}
void GetStateP(void* self, Var& out) {
  int32_t s = F(self)->GetWindowState();
  out.SetStringW(String(s == 0 ? u"minimized" : s == 1 ? u"maximized" : u"normal"));
}
void PutStateP(void* self, const Var& in) {
  String t = in.GetStringW();
  if (t.EqualsNoCase(u"normal"))
    F(self)->SetWindowState(2);
  else if (t.EqualsNoCase(u"minimized"))
    F(self)->SetWindowState(0);
  else if (t.EqualsNoCase(u"maximized"))
    F(self)->SetWindowState(1);
}
void GetFocusElementP(void*, Var& out) {
  Window* f = Window::GetFocusedElement();
  if (f)
    out.SetObject(Window::GetFocusOwner(f));
}
void PutFocusElementP(void*, const Var& in) {
  Ref<Object> o = in.GetObject();
  if (o && o->IsKindOf(u"Window"))
    static_cast<Window*>(o.Get())->SetFocus();
}
void GetResultP(void* self, Var& out) { F(self)->GetResult(out); }
void PutResultP(void* self, const Var& in) { F(self)->SetResult(in); }

void OpenM(void* self, Var& named, Var&, Var&) {
  bool modal = named.HasElement(u"RunModal") && named[u"RunModal"].GetBool();
  String filter = named.HasElement(u"pageFilter") ? named[u"pageFilter"].GetStringW() : String();
  Ref<Object> owner = named.HasElement(u"Owner") ? named[u"Owner"].GetObject() : Ref<Object>();
  Var result;
  F(self)->Open(result, modal, owner && owner->IsKindOf(u"Form") ? static_cast<Form*>(owner.Get()) : nullptr, filter);
}
void CloseM(void* self, Var&, Var&, Var&) {
  F(self)->SetFormFlag(FormCloseFromScript, true);
  F(self)->Close();
}
void FindFormElementM(void* self, Var& named, Var&, Var& result) {
  Ref<Element> e = F(self)->FindElement(named.GetElementStringW(u"ElementName", u""));
  if (e)
    result.SetObject(e.Get());
}
void RefreshM(void* self, Var& named, Var&, Var&) {
  F(self)->RefreshHook(named.HasElement(u"RefetchData") && named[u"RefetchData"].GetBool());
}
void TriggerScannerM(void* self, Var& named, Var&, Var&) {
  F(self)->TriggerScanner(named.HasElement(u"scannerOn") && named[u"scannerOn"].GetBool());
}
void AbortCloseM(void* self, Var&, Var&, Var&) { F(self)->AbortClose(); }
void TransferDataM(void* self, Var& named, Var&, Var&) {
  String option = named.HasElement(u"option") ? named[u"option"].GetStringW() : String();
  F(self)->TransferData(!option.EqualsNoCase(u"toform"));
}
void PopupM(void* self, Var& named, Var&, Var& result) {
  String pos = named.HasElement(u"position") ? named[u"position"].GetStringW() : String();
  int32_t p = pos.EqualsNoCase(u"bottomleft") ? 0 : pos.EqualsNoCase(u"bottomright") ? 1 : pos.EqualsNoCase(u"right") ? 2
              : pos.EqualsNoCase(u"left") ? 3 : pos.EqualsNoCase(u"top") ? 4 : pos.EqualsNoCase(u"centerscreen") ? 6 : 5;
  Ref<Object> rel = named.HasElement(u"relativeTo") ? named[u"relativeTo"].GetObject() : Ref<Object>();
  F(self)->Popup(result, p, rel && rel->IsKindOf(u"Element") ? static_cast<Element*>(rel.Get()) : nullptr);
}
void SetCustomAcceleratorM(void* self, Var& named, Var&, Var&) {
  F(self)->SetCustomAccelerator(named.GetElementStringW(u"command", u""), named.GetElementStringW(u"key", u""));
}
void AbortCustomAcceleratorM(void* self, Var&, Var&, Var&) { F(self)->AbortCustomAccelerator(); }
void MoveFocusFirstM(void* self, Var&, Var&, Var&) { F(self)->MoveFocusFirst(); }

}  // namespace

DT_NATIVE_BEGIN(UiForm)
  DT_NATIVE(u"ui-Form", u"~ctor", FormCtor);
  DT_NATIVE(u"ui-Form", u"~init", FormInit);
  DT_NATIVE(u"ui-Form", u"~val", FormValidate);
  DT_NATIVE(u"ui-Form", u"size-~get", GetSizeP);
  DT_NATIVE(u"ui-Form", u"size-~put", PutSizeP);
  DT_NATIVE(u"ui-Form", u"align-~get", GetAlignP);
  DT_NATIVE(u"ui-Form", u"align-~put", PutAlignP);
  DT_NATIVE(u"ui-Form", u"escapeEnabled-~get", (GetFormFlagP<FormEscapeDisabled, true>));
  DT_NATIVE(u"ui-Form", u"escapeEnabled-~put", (PutFormFlagP<FormEscapeDisabled, true>));
  DT_NATIVE(u"ui-Form", u"isMain-~get", (GetFormFlagP<FormIsMain, false>));
  DT_NATIVE(u"ui-Form", u"isMain-~put", PutIsMainP);
  DT_NATIVE(u"ui-Form", u"isSizeable-~get", (GetFormFlagP<FormSizeable, false>));
  DT_NATIVE(u"ui-Form", u"isSizeable-~put", PutIsSizeableP);
  DT_NATIVE(u"ui-Form", u"wasCancelled-~get", (GetFormFlagP<FormCancelled, false>));
  DT_NATIVE(u"ui-Form", u"pageFilter-~get", GetPageFilterP);
  DT_NATIVE(u"ui-Form", u"pageFilter-~put", PutPageFilterP);
  DT_NATIVE(u"ui-Form", u"canMinimize-~get", (GetFormFlagP<FormCanMinimize, false>));
  DT_NATIVE(u"ui-Form", u"canMinimize-~put", (PutBoxP<FormCanMinimize, plat::WS_MINIMIZEBOX>));
  DT_NATIVE(u"ui-Form", u"canMaximize-~get", (GetFormFlagP<FormCanMaximize, false>));
  DT_NATIVE(u"ui-Form", u"canMaximize-~put", (PutBoxP<FormCanMaximize, plat::WS_MAXIMIZEBOX>));
  DT_NATIVE(u"ui-Form", u"scanEnabled-~get", (GetFormFlagP<FormScanEnabled, false>));
  DT_NATIVE(u"ui-Form", u"scanEnabled-~put", (PutFormFlagP<FormScanEnabled, false>));
  DT_NATIVE(u"ui-Form", u"commitOnClose-~get", (GetFormFlagP<FormCommitOnClose, false>));
  DT_NATIVE(u"ui-Form", u"commitOnClose-~put", (PutFormFlagP<FormCommitOnClose, false>));
  DT_NATIVE(u"ui-Form", u"dataSource-~get", GetDataSourceP);
  DT_NATIVE(u"ui-Form", u"dataSource-~put", PutDataSourceP);
  DT_NATIVE(u"ui-Form", u"style-~get", GetStyleP);
  DT_NATIVE(u"ui-Form", u"style-~put", PutStyleP);
  DT_NATIVE(u"ui-Form", u"paintEnabled-~get", (GetFormFlagP<FormPaintEnabled, false>));
  DT_NATIVE(u"ui-Form", u"paintEnabled-~put", (PutFormFlagP<FormPaintEnabled, false>));
  DT_NATIVE(u"ui-Form", u"state-~get", GetStateP);
  DT_NATIVE(u"ui-Form", u"state-~put", PutStateP);
  DT_NATIVE(u"ui-Form", u"focusElement-~get", GetFocusElementP);
  DT_NATIVE(u"ui-Form", u"focusElement-~put", PutFocusElementP);
  DT_NATIVE(u"ui-Form", u"result-~get", GetResultP);
  DT_NATIVE(u"ui-Form", u"result-~put", PutResultP);
  DT_NATIVE(u"ui-Form", u"open", OpenM);
  DT_NATIVE(u"ui-Form", u"close", CloseM);
  DT_NATIVE(u"ui-Form", u"findFormElement", FindFormElementM);
  DT_NATIVE(u"ui-Form", u"refresh", RefreshM);
  DT_NATIVE(u"ui-Form", u"triggerScanner", TriggerScannerM);
  DT_NATIVE(u"ui-Form", u"abortClose", AbortCloseM);
  DT_NATIVE(u"ui-Form", u"transferData", TransferDataM);
  DT_NATIVE(u"ui-Form", u"popup", PopupM);
  DT_NATIVE(u"ui-Form", u"setCustomAccelerator", SetCustomAcceleratorM);
  DT_NATIVE(u"ui-Form", u"abortCustomAccelerator", AbortCustomAcceleratorM);
  DT_NATIVE(u"ui-Form", u"moveFocusFirst", MoveFocusFirstM);
DT_NATIVE_END(UiForm)
