// The deployment properties dialog.
#include "studio/deploy/AP_Deployment.h"
#include "studio/tree/AP_NewObjectWizard.h"

#include "core/DT_Status.h"
#include "core/DT_Util.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/dialogs/AP_DialogFields.h"
#include "system/DT_Event.h"
#include "types/DT_Macro.h"
#include "types/DT_TypeInfo.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"

namespace deployment {

// Presets a new deployment and lets the user edit its attributes in a form. The handler copies the
// element's attributes into the controls on open and writes them back on close, unless the form
// was cancelled; between the two, clicks touch only the controls. The stored runtime policy is
// turned into a button number on the way in and back into text on the way out, and that number
// also indexes the table of radio buttons.
void PresetNewDeployment(Node* element, NodeId* application) {
  if (!element || !application)
    return;
  // An application named Shop gets "{appDir}Shop.exe"; the macro is stored unexpanded.
  element->SetString(u"output", u"{appDir}" + application->GetAttribute(u"Name", String()) + u".exe");
  // Any target other than WIN32, a missing one included, turns the device flag on; for WIN32 the
  // attribute is left untouched.
  if (!application->GetAttribute(u"Target", String()).EqualsNoCase(u"WIN32"))
    element->SetString(u"device", u"true");
}

// Any text besides "latest" maps to 1, and PolicyText writes 1 as "Required", so accepting the
// dialog replaces such a text with that word.
int32_t PolicyButton(const String& policy) {
  if (policy.IsEmpty())
    return 0;
  return policy.EqualsNoCase(u"latest") ? 2 : 1;
}

String PolicyText(int32_t button) {
  return button == 1 ? String(u"Required") : button == 2 ? String(u"latest") : String();
}

}  // namespace deployment

namespace {

// The order is the numbering of PolicyButton and PolicyText, and the loop on close counts the same
// three entries, so all must change together.
constexpr const char16_t* kPolicyButtons[] = {u"rbRuntimeDefault", u"rbRuntimeSpecific", u"rbRuntimeLatest"};

// The boxes and the attributes they stand for.
constexpr struct {
  // Open and close both walk this table, so an added row is loaded and saved without further code.
  const char16_t* box;
  const char16_t* attribute;
} kBoxes[] = {{u"chkCompress", u"compress"},
              {u"chkRuntime", u"runtime"},
              {u"chkDevice", u"device"},
              {u"chkRequireCurrent", u"requireCurrent"}};

}  // namespace

// One run of the dialog over one element.
class DeplPropsHandler : public Object, public EventListener {
  DT_OBJECT(DeplPropsHandler, Object)

public:
  explicit DeplPropsHandler(Node* element) : m_element(element) {}
  ~DeplPropsHandler() override { DetachAll(); }
  void OnEvent(EventRecord& record) override;

  // Handed by reference to RunStudioDialog; the event methods reach the controls through it, so it
  // must be set while they run.
  Ref<Form> m_form;

private:
  Element* F() const { return m_form.Get(); }
  void UpdateRuntimeControls() {
    // Requiring the current runtime leaves nothing to choose, so the version field and the policy
    // buttons are disabled together.
    bool free = !fields::IsOn(F(), u"chkRequireCurrent");
    fields::Enable(F(), u"efRuntimeVersion", free);
    for (const char16_t* button : kPolicyButtons)
      fields::Enable(F(), button, free);
  }
  void BrowseOutput();

  Ref<Node> m_element;
};

void DeplPropsHandler::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (name.EqualsNoCase(u"open")) {
    fields::SetCaption(F(), u"efName", m_element->GetString(u"Name", String()));
    fields::SetCaption(F(), u"efOutput", m_element->GetString(u"output", String()));
    fields::SetCaption(F(), u"efRuntimeVersion", m_element->GetString(u"runtimeVersion", String()));
    for (const auto& b : kBoxes)
      fields::SetOn(F(), b.box, ParseBool(m_element->GetString(b.attribute, String()).GetWChars()));
    fields::SetOn(F(), kPolicyButtons[deployment::PolicyButton(m_element->GetString(u"runtimePolicy", String()))],
                  true);
    UpdateRuntimeControls();
  } else if (name.EqualsNoCase(u"close")) {
    // Leaving here is what makes Cancel harmless: no attribute has been written before this point.
    if (m_form->WasCancelled())
      return;
    m_element->SetString(u"Name", fields::Caption(F(), u"efName"));
    m_element->SetString(u"output", fields::Caption(F(), u"efOutput"));
    m_element->SetString(u"runtimeVersion", fields::Caption(F(), u"efRuntimeVersion"));
    for (const auto& b : kBoxes)
      m_element->SetString(b.attribute, fields::IsOn(F(), b.box) ? u"true" : u"false");
    // With no button on, the policy stays 0 and is saved as an empty string.
    int32_t button = 0;
    for (int32_t i = 0; i < 3; ++i)
      if (fields::IsOn(F(), kPolicyButtons[i]))
        button = i;
    m_element->SetString(u"runtimePolicy", deployment::PolicyText(button));
  } else if (name.EqualsNoCase(u"clicked")) {
    if (record.GetArgs().GetElementStringW(u"Source", u"").EqualsNoCase(u"pbPath"))
      BrowseOutput();
    // Runs after any click, whichever control it came from, so the chkRequireCurrent box takes
    // effect at once.
    UpdateRuntimeControls();
  }
}

void DeplPropsHandler::BrowseOutput() {
  Ref<InterfaceTI> type = FindInterfaceTI(nullptr, u"app-Deployment");
  Ref<IdentifierTI> output = type ? type->FindMember(u"output") : nullptr;
  String path = fields::Caption(F(), u"efOutput");
  if (!path.IsEmpty()) {
    // Macros expand against the deployment in the repository, when it is there.
    Ref<NodeId> context = NodeIdFromGuidText(m_element->GetString(u"GUID", String()));
    MacroExpander expander;
    MacroContext scope;
    scope.scope = context.Get();
    path = expander.Expand(path, context ? &scope : nullptr);
  }
  // An accepted path goes only to the field; the element receives it on close.
  if (EditPathProperty(m_form.Get(), path, output.Get()))
    fields::SetCaption(F(), u"efOutput", path);
}

bool ShowDeploymentProperties(Node* element) {
  if (!element)
    return false;
  Ref<DeplPropsHandler> handler(DT_NEW DeplPropsHandler(element));
  bool accepted = fields::RunStudioDialog(u"frmDeploymentProps", handler.Get(), handler->m_form);
  handler->m_form = nullptr;
  return accepted;
}

bool NewDeploymentWizard(Node* element) {
  AppNode* app = studio::SelectionApp();
  // Without a selected application the dialog still opens, just without presets.
  if (app)
    deployment::PresetNewDeployment(element, app->GetNode());
  return ShowDeploymentProperties(element);
}

MRV_NEW_OBJECT_WIZARD(u"app-Deployment", [](Ref<Node>& node) { return NewDeploymentWizard(node.Get()); });
