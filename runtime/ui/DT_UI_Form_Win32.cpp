// The form window: construction, the attributes it reads and its window
// style. Its other areas have files of their own (DT_UI_Form_Geometry,
// _Pages, _Open, _Activation, _WindowMode, _Clipboard, _Paint, _Members).
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Form_Internal.h"

#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "ui/DT_UI_HAL.h"

namespace {

// Builds the form window from its attributes and holds the process-wide slots for the active and
// the modal form. InitForm turns attributes into the size mode, the style and flag bits; Create
// then has ApplyStyle turn those into window style bits before the window is made. ValidateNode
// rewrites an old escape attribute into the form InitForm reads.
ButtonControl* (*g_buttonLookup)(Element*) = nullptr;

}  // namespace

// A plain pointer that keeps no form alive; the destructor clears it when the active form goes.
Form*& ActiveFormSlot() {
  static Form* active = nullptr;
  return active;
}

// Holds a reference, unlike the active slot. Open saves the previous value and puts it back after
// its wait, so nested modal forms unwind in order.
Ref<Form>& ModalFormSlot() {
  static Ref<Form> modal;
  return modal;
}

// Returns the previous hook so that a caller can put it back.
ButtonControlLookup SetButtonControlHook(ButtonControlLookup lookup) {
  ButtonControlLookup previous = g_buttonLookup;
  g_buttonLookup = lookup;
  return previous;
}
ButtonControl* GetButtonControl(Element* element) { return g_buttonLookup && element ? g_buttonLookup(element) : nullptr; }

Form::Form() {
  m_flags |= ElementTopLevel;
  SetBkColorMode(BkModeDefault);
}

Form::~Form() {
  if (ActiveFormSlot() == this)
    ActiveFormSlot() = nullptr;
  if (m_scannerSource)
    SetScannerListening(false);
}

Form* Form::Of(Element* e) {
  Ref<Element> f = e ? e->GetForm(false) : nullptr;
  return f && f->IsKindOf(u"Form") ? static_cast<Form*>(f.Get()) : nullptr;
}

Ref<Form> Form::GetActiveForm() { return Ref<Form>(ActiveFormSlot()); }
Ref<Form> Form::GetModalForm() { return ModalFormSlot(); }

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
  // A missing or unknown Size falls through to SizeDesktop.
  m_sizeMode = size.EqualsNoCase(u"SizeToFit") ? SizeToFit
               : (size.EqualsNoCase(u"FullWorkspace") || size.EqualsNoCase(u"PocketPC")) ? SizeFullWorkspace
               : size.EqualsNoCase(u"Fullscreen") ? SizeFullscreen
               : size.EqualsNoCase(u"Custom") ? SizeCustom
                                               : SizeDesktop;
  m_style = a->GetString(String(u"Style"), String()).EqualsNoCase(u"Popup") ? 1 : 0;
  m_align = a->GetString(String(u"Align"), String()).EqualsNoCase(u"Center") ? 1 : 0;
  // An absent attribute reads as false and clears its bit, so flags set earlier do not survive.
  auto flag = [&](const char16_t* name, uint32_t bit) { SetFormFlag(bit, a->GetBool(String(name), false)); };
  flag(u"IsMain", FormIsMain);
  flag(u"IsSizeable", FormSizeable);
  flag(u"CanMinimize", FormCanMinimize);
  flag(u"CanMaximize", FormCanMaximize);
  flag(u"scanEnabled", FormScanEnabled);
  flag(u"CommitOnClose", FormCommitOnClose);
  SetFormFlag(FormEnterIsTab, a->GetString(String(u"EnterAction"), String()).EqualsNoCase(u"Tab"));
  // The sense is inverted: without escapeEnabled the disabled bit is set.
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
  // The value must be read before the attribute is removed. A true value needs no replacement,
  // since InitForm treats a missing escapeEnabled as disabled; a false value has to become
  // escapeEnabled "true" to keep Escape working.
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
    // Full workspace and fullscreen forms get no caption, though the flags below still add their
    // own bits.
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
  // The owner becomes the parent window unless both forms fill the workspace.
  if (m_owner && !(m_sizeMode == SizeFullWorkspace && m_owner->m_sizeMode == SizeFullWorkspace))
    parent = m_owner.Get();
  CreateWindow(nullptr, parent, 0, 0, m_hal.Get());
}
