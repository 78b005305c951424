/*
 * Lets the user edit a column element through a form and holds the rules for how column types
 * behave. ShowColumnDialog runs the form with an OptionsHandler listening: "open" copies the
 * element's attributes into the controls, changes of type or key adjust other controls meanwhile,
 * and "close" writes everything back unless the user cancelled. The element is not touched between
 * those two events. The functions in columndialog know nothing of the form, so the tree label uses
 * them too.
 */
#include "studio/database/AP_ColumnDialog.h"
#include "studio/tree/AP_NewObjectWizard.h"

#include "repository/DT_Node.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "system/DT_Event.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"

namespace columndialog {

bool TakesSize(const String& type) { return type.EqualsNoCase(u"StringA") || type.EqualsNoCase(u"StringW"); }
bool TakesScale(const String& type) { return type.EqualsNoCase(u"Numeric"); }

// Name "Code", type "StringW" and characters "50" give "Code - StringW (50)". With type "Numeric"
// the characters are ignored, and without a type the label is the bare name.
String LabelOf(const String& name, const String& type, const String& characters) {
  String label = name;
  if (type.IsEmpty()) return label;
  label += u" - " + type;
  if (TakesSize(type) && !characters.IsEmpty()) label += u" (" + characters + u")";
  return label;
}

// The types come from the enumeration behind the "type" property of the db-Column interface. If a
// link in that chain is missing, the list is empty and no error is raised.
std::vector<String> ColumnTypes() {
  std::vector<String> types;
  Ref<InterfaceTI> column = FindInterfaceTI(nullptr, u"db-Column");
  Ref<IdentifierTI> member = column ? column->FindMember(u"type") : nullptr;
  // The kind check is what makes the static_cast below valid.
  if (!member || !member->IsKindOf(u"PropertyTI")) return types;
  Ref<EnumTI> enumeration = static_cast<PropertyTI*>(member.Get())->GetEnum();
  for (int32_t i = 0; enumeration && i < enumeration->GetConstantCount(); ++i)
    if (Ref<ConstantTI> constant = enumeration->GetConstant(i)) types.push_back(constant->GetValue().GetStringW());
  return types;
}

}  // namespace columndialog

namespace {

using namespace columndialog;

class OptionsHandler : public Object, public EventListener {
  DT_OBJECT(OptionsHandler, Object)

public:
  explicit OptionsHandler(Node* element) : m_element(element) {}
  ~OptionsHandler() override { DetachAll(); }
  void OnEvent(EventRecord& record) override;
  // Handed to RunStudioDialog by reference from ShowColumnDialog; OnEvent works on it, so it has
  // to be set before the form's first event arrives.
  Ref<Form> m_form;

private:
  // Goes by the type now shown in cbType, not by the element, so it must run after each change to
  // that control.
  void UpdateControls() {
    String type = fields::ValueText(m_form.Get(), u"cbType");
    fields::Enable(m_form.Get(), u"efSize", TakesSize(type));
    fields::Enable(m_form.Get(), u"efScale", TakesScale(type));
    fields::Enable(m_form.Get(), u"efPrecision", TakesScale(type));
  }

  Ref<Node> m_element;
};

// Event and source names are compared without regard to case. The element and the form are used
// unchecked, so the handler needs both to be set.
void OptionsHandler::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  Element* f = m_form.Get();
  Node* e = m_element.Get();
  if (name.EqualsNoCase(u"open")) {
    fields::SetCaption(f, u"efName", e->GetString(u"Name", String()));
    fields::SetCaption(f, u"efCaption", e->GetString(u"caption", String()));
    fields::FillChoices(f, u"cbType", ColumnTypes(), e->GetString(u"type", String()));
    fields::SetCaption(f, u"efScale", e->GetString(u"scale", String()));
    fields::SetCaption(f, u"efPrecision", e->GetString(u"precision", String()));
    fields::SetCaption(f, u"efSize", e->GetString(u"characters", String()));
    fields::SetOn(f, u"chkPK", e->GetBool(u"isPrimaryKey", false));
    fields::SetOn(f, u"chkAutoInc", e->GetBool(u"isAutoIncrement", false));
    // Comes after FillChoices, because the type it reads is set there.
    UpdateControls();
  } else if (name.EqualsNoCase(u"close")) {
    // Leaves the element as it was; nothing has been written to it up to here.
    if (m_form->WasCancelled()) return;
    e->SetString(u"Name", fields::Caption(f, u"efName"));
    e->SetString(u"caption", fields::Caption(f, u"efCaption"));
    e->SetString(u"type", fields::ValueText(f, u"cbType"));
    e->SetString(u"characters", fields::Caption(f, u"efSize"));
    e->SetString(u"scale", fields::Caption(f, u"efScale"));
    e->SetString(u"precision", fields::Caption(f, u"efPrecision"));
    // Flags are stored as the texts "true" and "false", so clearing a box writes "false" and does
    // not remove the attribute.
    e->SetString(u"isPrimaryKey", fields::IsOn(f, u"chkPK") ? u"true" : u"false");
    e->SetString(u"isAutoIncrement", fields::IsOn(f, u"chkAutoInc") ? u"true" : u"false");
  } else if (name.EqualsNoCase(u"SelectionChange")) {
    UpdateControls();
  } else if (name.EqualsNoCase(u"Clicked")) {
    const Var& args = record.GetArgs();
    // ByUser keeps changes made by code, such as filling the form at open, from setting off the
    // defaults below. Clearing the key box changes nothing else.
    if (args.GetElementBool(u"ByUser", false) && args.GetElementString(u"Source", u"").EqualsNoCase(u"chkPK") &&
        fields::IsOn(f, u"chkPK")) {
      // A new key starts as an auto-incremented Int32. The size is emptied because that type takes
      // none, and UpdateControls then disables its field along with scale and precision.
      fields::SetOn(f, u"chkAutoInc", true);
      fields::SetValueText(f, u"cbType", u"Int32");
      fields::SetCaption(f, u"efSize", String());
      UpdateControls();
    }
  }
}

}  // namespace

bool ShowColumnDialog(Node* column) {
  // The reference keeps the handler, and the form it holds, alive until the dialog has finished.
  Ref<OptionsHandler> handler(DT_NEW OptionsHandler(column));
  return fields::RunStudioDialog(u"frmColumnEdit", handler.Get(), handler->m_form);
}

// A new column is edited directly in its node, without a copy; the dialog's answer is passed on as
// the wizard's result.
MRV_NEW_OBJECT_WIZARD(u"db-Column", [](Ref<Node>& node) { return ShowColumnDialog(node.Get()); });
