// The automation control host: loading the control step by step, the site
// it lives in, its placeholder and its script members.
#include "widgets/DT_UI_ActiveXHost_Win32.h"

#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "system/DT_COM.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_Utility.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/gfx/DC.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace {

// Loads an automation control into a form element and paints a placeholder when that fails. Create
// makes the native window, then LoadControl creates the object, hands it this host as its site and
// shows it, so the identifiers must be set before Create. A non-null m_object is the sign that a
// control is present: Paint draws only without one, and CreateChildWindow refuses to work without
// one. The child windows hold the control's bare pointer, so CloseControl clears those pointers
// before it releases the object.
constexpr char kChildClass[] = "MorvaneControlWindow";

plat::Rect ToRect(const plat::AutoRect& r) { return plat::Rect{r.left, r.top, r.right, r.bottom}; }

// A control's child window: its painting and clicks go to the control whose
// pointer it holds (cleared before the control goes).
plat::LRESULT ChildProc(plat::HWND h, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
  // Null until CreateChildWindow has stored the pointer and again once the window is being
  // destroyed, so messages arriving at those times find no control.
  auto* control = reinterpret_cast<plat::AutoControl*>(plat::GetWindowLongPtr(h, plat::GWLP_USERDATA));
  if (msg == plat::WM_PAINT) {
    plat::PAINTSTRUCT ps;
    // The begin and end pair runs even without a control, because it marks the area as painted;
    // otherwise WM_PAINT would keep coming back.
    plat::BeginPaint(h, &ps);
    plat::RECT rc;
    plat::GetClientRect(h, &rc);
    if (control)
      control->Paint(h, ps.dc.get(), plat::AutoRect{0, 0, rc.right, rc.bottom});
    plat::EndPaint(h, ps);
    return 0;
  }
  if (msg == plat::WM_LBUTTONDOWN && control) {
    control->Click(h, plat::GetXParam(l), plat::GetYParam(l));
    return 0;
  }
  return plat::DefWindowProc(h, msg, w, l);
}

// Registers the class when the first child window is wanted. A failure leaves the flag false, so
// the next call tries again.
bool RegisterChildClass() {
  static bool registered = false;
  if (!registered) {
    plat::WNDCLASS c;
    c.lpfnWndProc = ChildProc;
    c.lpszClassName = kChildClass;
    registered = plat::RegisterClass(c);
  }
  return registered;
}

}  // namespace

ActiveXHost::~ActiveXHost() {
  const char16_t line[] = u"dropping\n";
  // The count leaves out the closing null: the array has 10 elements, so 9 characters are printed.
  DebugStream().Print(line, int(sizeof line / sizeof line[0]) - 1);
  SetWindowFlags(WindowFlagDefaultMessages, 0);
  // The control still has this host as its site, so it is closed here, while the members and the
  // site overrides still exist.
  CloseControl();
}

void ActiveXHost::Create() {
  SetStyle(WindowStyleNative, 0);
  SetWindowFlags(WindowFlagRepaintOnSize | WindowFlagTabStop, 0);
  Widget<FormElement>::Create();
  // Shown within its parent window, which may not be shown yet: the form
  // opens hidden and shows itself, with its native children, once placed.
  if (GetNativeWindow() && (GetState() & WindowStateVisible))
    plat::ShowWindow(GetNativeWindow(), plat::SW_SHOWNA);
  // The window has to exist by now: LoadControl passes it to the control, and CreateChildWindow
  // returns null without it.
  LoadControl();
}

// The caller owes one Release for a non-null result. That reference is separate from the host's
// own, which CloseControl drops.
plat::AutoObject* ActiveXHost::GetControlObject() {
  if (m_object)
    m_object->AddRef();
  return m_object;
}

// Any code other than AR_OK counts as a failure. The method name goes into the error, so the
// placeholder's reason can tell which step stopped the load.
bool ActiveXHost::Step(const char16_t* method, int32_t hr) {
  if (hr == plat::AR_OK)
    return true;
  const String desc = GetComErrorDescription();
  DT_SET_ERROR(DT_ERR_COM_METHOD_FAILED, {u"method", method}, {u"hr", uint32_t(hr)}, {u"desc", desc});
  return false;
}

// The steps of showing a control; a failing step's error becomes the
// placeholder's reason and is cleared, so the form opens normally.
void ActiveXHost::LoadControl() {
  // A repeated load starts from a null m_object; otherwise the old object would be overwritten
  // without its Release.
  CloseControl();
  // A host that names no control says so; there is nothing to fail.
  if (m_progId.IsEmpty() && m_clsid.IsEmpty())
    return;
  // Both error stores are emptied first, so the reason taken on failure belongs to this load and
  // not to an earlier call.
  Status::ClearError();
  plat::ClearAutoErrorInfo();
  plat::ClassId id;
  const std::u16string clsid(m_clsid.GetWChars(), size_t(m_clsid.Length()));
  const std::u16string progId(m_progId.GetWChars(), size_t(m_progId.Length()));
  // The class id wins. The ProgId is looked up only when the class id is empty or does not parse;
  // with no ProgId either, the step fails as not registered.
  bool ok = !m_clsid.IsEmpty() && plat::ParseClassId(clsid.c_str(), &id);
  if (!ok)
    ok = Step(u"CLSIDFromProgID", progId.empty() ? plat::AR_CLASSNOTREG : plat::ClassIdFromProgId(progId.c_str(), &id));
  plat::AutoControl* control = nullptr;
  if (ok) {
    plat::AutoObject* object = nullptr;
    int32_t hr = plat::CreateAutoObject(id, plat::AC_INPROC, &object);
    if (hr == plat::AR_OK) {
      // Stored before the remaining steps, so that CloseControl releases it if one of them fails
      // and CreateChildWindow accepts calls the control makes while it is being shown.
      m_object = object;
      control = object->GetControl();
      // An object without a visual side cannot be hosted and fails this step, so control is
      // non-null wherever ok is still true below.
      hr = control ? control->SetClientSite(this) : plat::AR_NOINTERFACE;
    }
    ok = Step(u"OleCreate", hr);
  }
  if (ok)
    ok = Step(u"SetHostNames", control->SetHostNames(u"W4ActiveXHost", u"W4ActiveXElement"));
  if (ok)
    ok = Step(u"OleSetContainedObject", control->SetContained(true));
  if (ok)
    ok = Step(u"DoVerb", control->DoVerbShow(GetNativeWindow(), GetHostRect()));
  if (!ok) {
    // The text is copied before ClearError empties the status. Closing comes in between, so an
    // error it leaves behind is cleared too.
    m_loadError = Status::GetErrorText();
    CloseControl();
    Status::ClearError();
    Invalidate();
    return;
  }
  // Attached only after every step has passed, so the element is not connected to a control that
  // failed halfway.
  AttachCOMObject(m_object, m_eventsIID);
  m_loadError = String();
  UpdateObjectRects();
}

void ActiveXHost::CloseControl() {
  if (!m_object)
    return;
  if (plat::AutoControl* control = m_object->GetControl()) {
    // The control is closed while its windows still exist, since it may remove them itself through
    // DestroyChildWindow. The loop below destroys those that are left.
    control->Close();
    control->SetClientSite(nullptr);
  }
  for (void* w : m_children) {
    // Cleared before the window goes, because destroying it can still send messages to ChildProc.
    plat::SetWindowLongPtr(static_cast<plat::HWND>(w), plat::GWLP_USERDATA, 0);
    plat::DestroyWindow(static_cast<plat::HWND>(w));
  }
  m_children.clear();
  DetachCOMObject();
  m_object->Release();
  m_object = nullptr;
}

// A zero-sized host sets no rectangles until it is resized.
void ActiveXHost::UpdateObjectRects() {
  plat::AutoControl* control = m_object ? m_object->GetControl() : nullptr;
  const plat::AutoRect r = GetHostRect();
  if (control && !r.IsEmpty())
    control->SetObjectRects(r, r);
}

void ActiveXHost::OnSize(bool) {
  if (m_object)
    UpdateObjectRects();
}

// The element's own size: its native window may not be placed yet.
plat::AutoRect ActiveXHost::GetHostRect() { return plat::AutoRect{0, 0, m_bounds.Width(), m_bounds.Height()}; }

void* ActiveXHost::CreateChildWindow(const plat::AutoRect& r) {
  if (!GetNativeWindow() || !m_object || !RegisterChildClass())
    return nullptr;
  // The rectangle holds edges, while the window wants a size: 10, 20, 110, 50 gives a window of
  // 100 by 30 at 10, 20.
  plat::HWND h = plat::CreateWindowEx(0, kChildClass, u"", plat::WS_CHILD | plat::WS_VISIBLE, r.left, r.top,
                                      r.right - r.left, r.bottom - r.top, GetNativeWindow(), 0, nullptr);
  if (!h)
    return nullptr;
  plat::SetWindowLongPtr(h, plat::GWLP_USERDATA, reinterpret_cast<intptr_t>(m_object->GetControl()));
  m_children.push_back(h);
  return h;
}

// Only windows listed in m_children are touched; an unknown or already destroyed handle is
// ignored.
void ActiveXHost::MoveChildWindow(void* window, const plat::AutoRect& r) {
  for (void* w : m_children)
    if (w == window)
      plat::SetWindowPos(static_cast<plat::HWND>(w), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

void ActiveXHost::DestroyChildWindow(void* window) {
  for (auto it = m_children.begin(); it != m_children.end(); ++it)
    if (*it == window) {
      plat::SetWindowLongPtr(static_cast<plat::HWND>(window), plat::GWLP_USERDATA, 0);
      plat::DestroyWindow(static_cast<plat::HWND>(window));
      m_children.erase(it);
      // The erase has invalidated the iterator, so the loop must end here.
      return;
    }
}

void ActiveXHost::InvalidateChildWindow(void* window) {
  for (void* w : m_children)
    if (w == window)
      plat::InvalidateRect(static_cast<plat::HWND>(w), nullptr, true);
}

// The dc is the pointer ChildProc passed to the control's Paint, handed back here; it must point
// to a plat::DC.
void ActiveXHost::FillRect(void* dc, const plat::AutoRect& r, uint32_t color) {
  if (dc)
    static_cast<plat::DC*>(dc)->FillRect(ToRect(r), plat::Color(color));
}

void ActiveXHost::DrawText(void* dc, const plat::AutoRect& r, const char16_t* text) {
  if (!dc || !text)
    return;
  auto* p = static_cast<plat::DC*>(dc);
  Ref<Font> font = GetFont();
  const plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
  p->SetBkMode(plat::BkMode::Transparent);
  plat::Rect rect = ToRect(r);
  p->DrawText(std::u16string_view(text), rect, plat::DtCenter | plat::DtVCenter | plat::DtSingleLine | plat::DtNoPrefix);
  // The dc belongs to the caller, so its earlier font is put back.
  p->SelectFont(previous);
}

// Without a control: the reason in a frame.
void ActiveXHost::Paint(DC* dc, const plat::Rect& update) {
  plat::DC* p = dc->GetPlatformDC();
  if (m_object || !p)
    return;
  const ColorRef background = SchemeColorNamed(this, u"FormBackground");
  p->FillRect(update, background);
  plat::Rect client;
  GetClientRect(client);
  Ref<Font> font = GetFont();
  const plat::Font previous = p->SelectFont(font ? font->GetPlatformFont() : plat::Font());
  p->SetBkMode(plat::BkMode::Transparent);
  DrawDoubleFrame(*dc, client, SchemeColorNamed(this, u"EntryfieldBorder"), background, background);
  String text;
  if (m_loadError.IsEmpty()) {
    text = String(u"No ActiveX object specified");
  } else {
    text = String(u"Failed to load ProgId '");
    text += m_progId;
    text += u"' with the following error:\n";
    text += m_loadError;
  }
  // Two pixels are kept free on each side for the frame: a client area of 0, 0, 200, 100 leaves 2,
  // 2, 198, 98 for the text.
  plat::Rect r{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
  dc->DrawText(text, r, plat::DtCenter | plat::DtVCenter | plat::DtWordBreak | plat::DtNoPrefix);
  p->SelectFont(previous);
}

namespace {

// The pointer must have been made from an Object*. The class has two bases, so a direct cast from
// void* could give a wrong address.
ActiveXHost* AX(void* self) { return static_cast<ActiveXHost*>(static_cast<Object*>(self)); }

Object* HostCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW ActiveXHost(); }
bool HostInit(void* self, AttributeSet* a, NodeId*) { return AX(self)->InitHost(a); }
void GetProgIdP(void* self, Var& out) { out.SetStringW(AX(self)->GetProgId()); }

}  // namespace

// Without attributes the identifiers stay as they are; with them, a missing attribute sets its
// identifier to the empty string. Nothing is loaded here.
bool ActiveXHost::InitHost(AttributeSet* a) {
  if (!a)
    return true;
  m_progId = a->GetString(String(u"ProgId"), String());
  m_clsid = a->GetString(String(u"clsid"), String());
  m_defaultIID = a->GetString(String(u"defaultIID"), String());
  m_eventsIID = a->GetString(String(u"eventsIID"), String());
  return true;
}

DT_NATIVE_BEGIN(UiCOMControl)
  DT_NATIVE(u"ui-COMControl", u"~ctor", HostCtor);
  DT_NATIVE(u"ui-COMControl", u"~init", HostInit);
  DT_NATIVE(u"ui-COMControl", u"progid-~get", GetProgIdP);
DT_NATIVE_END(UiCOMControl)
