#include "studio/tree/AP_NewObjectWizard.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "repository/DT_Node.h"

namespace {

struct WizardRow {
  const char16_t* type;
  NewObjectWizard wizard;
};

// Built while static objects are initialised, hence made on first use.
std::vector<WizardRow>& Wizards() {
  static std::vector<WizardRow> rows;
  return rows;
}

}  // namespace

bool RegisterNewObjectWizard(const char16_t* type, NewObjectWizard wizard) {
  for (const WizardRow& row : Wizards()) {
    if (String(row.type).EqualsNoCase(type)) {
      std::fprintf(stderr, "new-object wizards: \"%s\" is registered twice\n", String(type).ToUtf8().GetChars());
      std::abort();
    }
  }
  Wizards().push_back({type, wizard});
  return true;
}

NewObjectWizard FindNewObjectWizard(const String& typeName) {
  for (const WizardRow& row : Wizards())
    if (row.wizard && typeName.EqualsNoCase(row.type))
      return row.wizard;
  return nullptr;
}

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
