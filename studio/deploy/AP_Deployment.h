// The deployment properties dialog (frmDeploymentProps) and the presets of a
// new deployment. The dialog edits the element it is given in place and
// answers true unless the user cancelled; callers pass a copy or a new
// element and apply the result as one undoable step.
#pragma once

#include "core/DT_String.h"

class Node;
class NodeId;

bool ShowDeploymentProperties(Node* deployment);
// The new-object wizard of app-Deployment: the presets for the application
// of the selection, then the dialog.
bool NewDeploymentWizard(Node* deployment);

namespace deployment {

// The output and device presets of a new deployment of the application.
void PresetNewDeployment(Node* deployment, NodeId* application);
// The runtime button a stored runtimePolicy selects: 0 the default (empty),
// 2 the later version ("latest", any case), 1 the specific one otherwise.
int32_t PolicyButton(const String& policy);
// What OK writes for a button.
String PolicyText(int32_t button);

}  // namespace deployment
