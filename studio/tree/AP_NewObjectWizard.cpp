#include "studio/tree/AP_NewObjectWizard.h"

#include "core/DT_StaticRegistry.h"
#include "repository/DT_Node.h"

namespace {

// Built while static objects are initialised, hence made on first use.
StaticRegistry<NewObjectWizard>& Wizards() {
  static StaticRegistry<NewObjectWizard> wizards("new-object wizards");
  return wizards;
}

}  // namespace

bool RegisterNewObjectWizard(const char16_t* type, NewObjectWizard wizard) {
  Wizards().AddOnce(type, wizard);
  return true;
}

NewObjectWizard FindNewObjectWizard(const String& typeName) { return Wizards().Find(typeName); }

bool HasNewObjectWizard(const String& typeName) { return FindNewObjectWizard(typeName) != nullptr; }

bool RunNewObjectWizard(Ref<Node>& node) {
  return node ? RunNewObjectWizardWith(node, FindNewObjectWizard(node->GetName())) : true;
}

bool RunNewObjectWizardWith(Ref<Node>& node, NewObjectWizard wizard) {
  if (!wizard)
    return true;
  if (!wizard(node))
    return false;
  if (!node)
    return true;
  // Attributes the wizard left blank go; the same index is examined again
  // after a removal.
  for (int32_t i = 0; i < node->GetCount();) {
    Attribute* attribute = node->GetAt(i);
    String value = attribute ? attribute->GetValueString() : String();
    if (attribute && value.Trim().IsEmpty())
      node->Remove(attribute->GetName());
    else
      ++i;
  }
  return true;
}
