// New-object wizards: what sets up a new node of a type before it enters the
// document. Each wizard registers its element type beside its own code
// (MRV_NEW_OBJECT_WIZARD) while static objects are initialised; inserting a
// node runs the wizard of its type.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class Node;

// A wizard that sets up a new node before it enters the document; it may
// replace the node. False when the user cancelled.
using NewObjectWizard = bool (*)(Ref<Node>& node);
NewObjectWizard FindNewObjectWizard(const String& typeName);
bool HasNewObjectWizard(const String& typeName);
// Runs the wizard of the new node's type (true without one); after a wizard
// that went on, the attributes it left blank are removed.
bool RunNewObjectWizard(Ref<Node>& node);
// The same with a given wizard (null: none).
bool RunNewObjectWizardWith(Ref<Node>& node, NewObjectWizard wizard);
// Registers the wizard of the element type (compared ignoring case); a type
// registered twice stops the program at start-up.
bool RegisterNewObjectWizard(const char16_t* type, NewObjectWizard wizard);

#define MRV_NEW_OBJECT_WIZARD_CAT2(a, b) a##b
#define MRV_NEW_OBJECT_WIZARD_CAT(a, b) MRV_NEW_OBJECT_WIZARD_CAT2(a, b)
#define MRV_NEW_OBJECT_WIZARD(type, wizard)                                    \
  static const bool MRV_NEW_OBJECT_WIZARD_CAT(g_newObjectWizard_, __LINE__) = \
      RegisterNewObjectWizard(type, wizard)
