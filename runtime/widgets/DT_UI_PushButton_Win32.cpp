// The push button's model: its value, the user's click, the own handling of
// "Clicked", and its image (see DT_UI_PushButton_Win32.h).
#include "widgets/DT_UI_PushButton_Win32.h"

#include "core/DT_KeepAlive.h"
#include "core/DT_Status.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeLookup.h"

namespace {

// The application root, from the button's own node, else its form's.
Ref<NodeId> ApplicationRoot(PushButton* button) {
  const String type(u"app-Application");
  if (Ref<NodeId> node = button->GetNode())
    if (Ref<NodeId> root = node->FindRoot(type))
      return root;
  if (Ref<Element> form = button->GetForm(false))
    if (Ref<NodeId> node = form->GetNode())
      return node->FindRoot(type);
  return nullptr;
}

ButtonControl* LookupButtonControl(Element* element) {
  return element && element->IsKindOf(u"PushButton") ? static_cast<PushButton*>(element) : nullptr;
}

// The forms press push buttons through this lookup (Enter, Escape).
struct InstallButtonControlHook {
  InstallButtonControlHook() { SetButtonControlHook(&LookupButtonControl); }
} g_installButtonControlHook;

}  // namespace

bool IsFormResultSet(const Var& value) {
  switch (value.GetType()) {
  case VarTypeUninit:
  case VarTypeNull:
    return false;
  case VarTypeBool:
    return value.GetBool();
  case VarTypeChar:
  case VarTypeUChar:
  case VarTypeInt16:
  case VarTypeUInt16:
  case VarTypeInt32:
  case VarTypeUInt32:
    return value.GetInt32() != 0;
  default:
    return true;
  }
}

PushButton::PushButton() {
  SetWindowFlags(WindowFlagRepaintOnSize | WindowFlagAutoSizeFromCaption | WindowFlagRepaintOnMove |
                     WindowFlagRepaintOnEnable | WindowFlagLayoutOnFont | WindowFlagRepaintOnFocus | WindowFlagTabStop,
                 0);
}

PushButton::~PushButton() = default;

void PushButton::ResetPush() {
  m_style &= ~ButtonDown;
  Invalidate();
}

void PushButton::Click() {
  bool value = true;
  if (m_style & ButtonDown) {
    if (!(m_style & ButtonToggle) || (m_style & ButtonRadio))
      return;
    value = false;
  }
  // The click's handlers may remove the button.
  KeepAlive<PushButton> keep(this);
  m_style |= ButtonClicking;
  Var v;
  v.SetBool(value);
  SetValue(v);
  m_style &= ~ButtonClicking;
}

void PushButton::GetValue(Var& out) { out.SetBool((m_style & ButtonDown) != 0); }

void PushButton::SetValue(const Var& in) {
  const bool value = in.GetBool();
  if (value == ((m_style & ButtonDown) != 0))
    return;
  // The value's change events run handlers that may remove the button.
  KeepAlive<PushButton> keep(this);
  m_style = value ? (m_style | ButtonDown) : (m_style & ~ButtonDown);
  if ((m_style & ButtonRadio) && value)
    ClearRadioGroup(m_radioGroup);
  if ((m_style & ButtonToggle) && (m_style & ButtonClicking))
    SetDirty(true);
  Invalidate();
  Var args;
  args[u"ByUser"].SetBool((m_style & ButtonClicking) != 0);
  FireEvent(String(u"Clicked"), args, true, true);
}

// After every listener of "Clicked" (script handlers included): an auto
// button pops up; a click by the user then gives the form its result, marks
// it cancelled and closes it as the button says.
void PushButton::OnOwnEvent(EventRecord& record) {
  if (!record.GetName().EqualsNoCase(u"Clicked"))
    return;
  if (m_style & ButtonAuto)
    ResetPush();
  Ref<Element> found = GetForm(false);
  if (!found || !found->IsKindOf(u"Form"))
    return;
  Form* form = static_cast<Form*>(found.Get());
  if (!record.GetArgs().GetElementBool(u"ByUser", false))
    return;
  if (IsFormResultSet(m_formResult))
    form->SetResult(m_formResult);
  if (m_style & ButtonCancel)
    form->SetCancelled(true);
  if (m_style & ButtonClose)
    form->Close();
}

void PushButton::SetImage(Image* image) {
  if (image == m_image.Get())
    return;
  m_image = image;
  Invalidate();
  RequestLayout();
}

void PushButton::LoadImage(const String& name) {
  Status::ClearError();
  Ref<NodeId> root = ApplicationRoot(this);
  if (!root)
    return;
  SetImage(CreateImageFromResource(root.Get(), name, Unit(), Unit()).Get());
  Status::ClearError();
}

void PushButton::SetRadioGroup(const String& group) {
  m_radioGroup = group;
  m_style = group.IsEmpty() ? (m_style & ~ButtonRadio) : (m_style | ButtonRadio);
}

void PushButton::SetSubCaption(const String& text) {
  m_subCaption = text;
  RequestLayout();
  Invalidate();
}

void PushButton::SetImageWidthPad(int32_t pad) {
  m_imageWidthPad = pad;
  RequestLayout();
  Invalidate();
}
