// The handler of an application's deployment.
#include "studio/deploy/AP_DeploymentNode.h"
#include "studio/tree/AP_NodeFactory.h"
#include "core/DT_KeepAlive.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_Compiler.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "studio/AP_Studio.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/database/AP_DatabaseNode.h"
#include "studio/deploy/AP_Deployment.h"
#include "studio/panels/AP_OutputPanel.h"
#include "values/DT_Var.h"

namespace {

// Edits a deployment's attributes and builds it while the studio stays responsive. The build runs
// in a nested wait loop on the calling thread, which keeps dispatching events, so compiler
// messages reach OnEvent and the output panel before the result is shown. The compiler member
// links the two and also marks a build in progress: it is set before the start and cleared at the
// end.
constexpr uint32_t kBuildWaitStepMs = 200;

// One pass of the application's wait step; without the application loop,
// the event queue alone.
void WaitStep() {
  if (Ref<PlatformApp> app = GetPlatformApp()) {
    app->Wait(kBuildWaitStepMs);
    return;
  }
  if (Ref<SysEvent> queue = GetEventQueueHandle())
    queue->Wait(kBuildWaitStepMs);
  DispatchQueuedEvents();
}

}  // namespace

DeploymentNode* CastToDeploymentNode(NodeHandler* handler) {
  return handler && handler->IsKindOf(u"DeploymentNode") ? static_cast<DeploymentNode*>(handler) : nullptr;
}

DeploymentNode::DeploymentNode() = default;
DeploymentNode::~DeploymentNode() = default;

// The dialog writes straight into the element it gets, so it works on a duplicate; the listed
// attributes are copied to the real node only when it was accepted.
void DeploymentNode::ShowOptions() {
  Ref<Node> copy = GetNode() ? GetNode()->Duplicate(true) : nullptr;
  if (copy && ShowDeploymentProperties(copy.Get()))
    ApplyAttributesFrom(GetNode(), copy.Get(),
                        {u"Name", u"output", u"runtimeVersion", u"runtimePolicy", u"requireCurrent", u"runtime",
                         u"compress", u"device", u"timestamp"});
}

void DeploymentNode::CreateDeployment() {
  // The wait steps below deliver commands too: a second request while the
  // build runs would start a build inside the first one's loop.
  if (m_compiler || !GetNode())
    return;
  if (GetAttr(u"output").IsEmpty()) {
    ShowMessageBox(u"Must set output in order to create a deployment.", MbkError, MbkOk);
    return;
  }
  // The build goes no further unless the application could be saved.
  if (!studio::SaveApplication(false, false, this))
    return;
  if (AppNode* app = CastToAppNode(FindUp(u"AppNode")))
    (void)app->EnterApplicationDirectory();
  OutputPanel* panel = GetOutputPanel();
  if (panel) {
    panel->ClearEditorCaption(false);
    panel->ShowTab(0);
  }
  // Events handled in the wait loop could release this node, so it is held until the compiler has
  // been detached.
  KeepAlive<DeploymentNode> keep(this);
  Status::ClearError();
  m_compiler = DT_NEW Compiler(GetNode());
  // Attached before Start, so messages sent during the start are heard too.
  m_compiler->AddListener(this, u"", false);
  m_compiler->Start();
  // A failed start is reported at once and skips the wait loop, but still passes through the
  // cleanup below.
  if (!Status::IsOK()) {
    studio::ShowStatusError(this);
  } else {
    while (!m_compiler->IsFinished())
      WaitStep();
    // Messages queued before the end are shown before the result.
    DispatchQueuedEvents();
    // An empty error text is the sign of success.
    String error = m_compiler->GetErrorText();
    if (error.IsEmpty()) {
      String text;
      text.Format(u"Successfully created deployment at:\n\n%s", m_compiler->GetOutputPath().GetWChars());
      ShowMessageBox(text, MbkInformation, MbkOk);
    } else {
      studio::ShowError(error, this);
    }
  }
  m_compiler->RemoveListener(this, u"");
  // Clearing the member also lifts the guard at the top, so the next build can start.
  m_compiler = nullptr;
}

// The base class sees every event first; only CompileMessage events from this node's own compiler
// go on to the panel.
void DeploymentNode::OnEvent(EventRecord& record) {
  DefaultNode::OnEvent(record);
  if (!m_compiler || record.GetSource() != static_cast<EventSource*>(m_compiler.Get()) ||
      !record.GetName().EqualsNoCase(u"CompileMessage"))
    return;
  if (OutputPanel* panel = GetOutputPanel())
    panel->Append(FormatBuildMessage(record.GetArgs()) + u"\n", false);
}

MRV_NODE_HANDLER(u"app-deployment", DeploymentNode);
