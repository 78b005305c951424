// Activation and focus: the last activated form, the focus given back on
// activation, the scanner a form claims while active, and the on-screen
// keyboard shown for the focused element.
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Form_Internal.h"

#include "ui/DT_UI_FormElement.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_SIP_Win32.h"

#include "platform/ui/Input.h"

// Activated, the form gives the keyboard back to the element that had it,
// or, with none remembered, moves it in as on opening (a form without fields
// takes it itself), so its keys (Escape, Enter) work after any activation.
// A form that is not open hears neither change: "Close" is the last event of
// an opening (the deactivation that its hiding brings still releases the
// scanner).
void Form::OnActivate(bool gained) {
  if (gained) {
    if (!IsOpen())
      return;
    ActiveFormSlot() = this;
    m_formFlags |= FormActivationHeard;
    if (m_formFlags & FormScanEnabled)
      SetScannerListening(true);
    RestoreFocus();
  } else {
    m_formFlags &= ~FormActivationHeard;
    if (m_formFlags & FormScanEnabled)
      SetScannerListening(false);
    if (!IsOpen())
      return;
  }
  Var args;
  args[u"Gained"].SetBool(gained);
  FireEvent(String(u"Activate"), args, false, false);
}

// A device form's activation follows the focus between the forms shown in
// the emulator's screen: the emulated HAL tells the form that lost it, then
// the one that gained it. A form told already (by its own window's
// activation) hears no second notice.
void Form::NoticeEmulatedActivation(Element* element, bool active) {
  if (!element || !element->IsKindOf(u"Form"))
    return;
  Form* form = static_cast<Form*>(element);
  if (((form->m_formFlags & FormActivationHeard) != 0) == active)
    return;
  form->OnActivate(active);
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
