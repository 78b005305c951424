// The application options dialog (frmAppOptions): the attributes of an
// application's root that describe it as a whole, its description file and
// the studio's debug command line for it. One OK applies every attribute as
// one undoable step; Cancel writes nothing. Also the advice the application
// node gives when its device model moves between the desktop and a handheld:
// resizing the application's forms, as one undoable step.
#pragma once

#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"

class AppNode;
class Image;
class NodeId;

// Runs the dialog over the application node (modally over the main form).
void ShowAppOptionsDialog(AppNode* app);

// --- The dialog's rules, apart from its form -----------------------------------
namespace appoptions {

// The runtime version the studio itself carries.
String CurrentRuntimeVersion();
// The policy description shown under the runtime choices.
String PolicyDescription(bool requireCurrent, bool specificSelected, const String& version);
// Which runtime button a stored policy selects: the specific one unless it
// is "latest" (any case).
bool PolicySelectsSpecific(const String& policy);
// The instance button a stored "MultipleInstancePolicy" selects: 0 disallow,
// 1 a different version, 2 ignore (any case), -1 none.
int32_t InstanceChoice(const String& stored);
// The text OK writes for a button (empty for -1: not written).
String InstancePolicyText(int32_t choice);

// One attribute change of the application element.
struct AttributeChange {
  String name, value;
};
// What the dialog holds when OK is pressed.
struct OptionValues {
  String name, version, runMode, runtimeVersion, runtimePolicy, icon, splashImage;
  String manufacturer, model, deviceGuid, target, logDir, settingDir, defaultForm, defaultDatabase;
  bool shadedUi = false, requireCurrent = false;
  int32_t instancePolicy = -1;
};
// The attribute changes of one OK, in the order they are applied.
std::vector<AttributeChange> ChangesOf(const OptionValues& values);
// Whether OK would write back what the attribute holds already (the value
// as the dialog read it).
bool SameOptionValue(const String& name, const String& stored, const String& value);

// The target advice for a change of "Model": the question to ask (empty:
// none), and with a Yes the size the non-popup forms get and whether their
// fixed sizes are cleared.
struct TargetAdvice {
  String question, size;
  bool clearFixedSizes = false;
};
TargetAdvice AdviceForModelChange(const String& newModel, const String& oldModel);
// The changes (form, attribute, value) the advice makes to the forms of the
// application below root.
struct FormChange {
  Ref<NodeId> form;
  String name, value;
};
std::vector<FormChange> FormChangesOf(NodeId* root, const TargetAdvice& advice);

}  // namespace appoptions
