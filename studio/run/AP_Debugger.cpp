// The application node's debugger client: one outgoing batch of named
// messages sent over the session's link, and the handling of the batches the
// debugged application sends back.
#include "studio/tree/AP_AppNode.h"
#include "studio/run/AP_AppNode_Session.h"

#include <cstdio>

#include "comm/DT_Sock_Client.h"
#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "studio/AP_Studio.h"
#include "studio/run/AP_DebugPanels.h"
#include "studio/panels/AP_OutputPanel.h"
#include "studio/script/AP_ScriptNode.h"
#include "values/DT_Buffer.h"

namespace {

const char16_t kNotPausedText[] = u"Not evaluated: the application is not stopped at a break.";

// The batch's dump is put together in memory and written in one piece: the
// debug stream makes one system call of every write, and a dump is hundreds
// of small ones.
void Trace(const char16_t* title, const Var& batch) {
  OutputStream& out = DebugStream();
  Ref<Buffer> text(DT_NEW Buffer(4096));
  text->SetOutputMode(out.GetOutputMode());
  text->PrintLine(title);
  batch.Dump(*text, 0, true);
  text->PrintLine(u"");
  out.Write(text->GetData(), text->GetUsedSize());
}

}  // namespace

Var& AppNode::GetOutgoingMessage(const char16_t* name) {
  Var& batch = Session().m_outgoing;
  Var& message = batch[name];
  if (!message.IsArray())
    message.GetArray();
  return message;
}

void AppNode::FlushMessages() {
  AppSession& session = Session();
  Var batch;
  batch.Swap(session.m_outgoing);
  if (batch.GetValueCount() == 0)
    return;
  Trace(u">>>>>>>>>>>>> Sending:", batch);
  if (GetFlags() & kSessionIpcLink) {
    Ref<PlatformApp> app = GetPlatformApp();
    if (app && !app->PostIPC(batch, session.m_targetPid, 1)) {
      // The application's queue stayed locked or full: what was asked never
      // left, so no answer will come. The session ends rather than wait.
      String text;
      text.Format(u"The debugger's command did not reach the application: %s", Status::GetErrorText().GetWChars());
      Status::ClearError(true);
      DebugStream().PrintLine(text.GetWChars());
      if (OutputPanel* panel = GetOutputPanel())
        panel->Append(text + u"\n", true);
      if (m_sessionState == SessionStopping) {
        // The stop request was that command: the process is ended instead.
        StepSession(SessionEventStop);
      } else {
        session.m_errorText = text;
        StepSession(SessionEventFailure);
      }
    }
  } else if (session.m_connection) {
    session.m_connection->PostVar(batch, String());
  }
}

void AppNode::QueueStartBatch(int32_t sessionId) {
  RequestScopeProperties();
  if (HasEnabledBreakpoint(StringA())) {
    GetOutgoingMessage(u"DebugBreakClearAll");
    Var& set = GetOutgoingMessage(u"DebugBreakSet");
    int32_t index = 0;
    for (const BreakpointRecord& record : m_breakpoints) {
      if (!record.enabled)
        continue;
      Var& point = set[index++];
      point[0].SetStringA(record.module);
      point[1].SetInt32(record.line);
    }
  }
  GetOutgoingMessage(u"DebugStart")[u"SessionId"].SetInt32(sessionId);
  FlushMessages();
}

void AppNode::RequestScopeProperties() {
  // The "this" tab of the variables panel asks for the frame's this object.
  int32_t id = IsThisTabShown() ? -2 : -1;
  Session().m_expanded[uint32_t(id)] = true;
  Var& request = GetOutgoingMessage(u"DebugPropertyRequest")[0];
  request[u"JSObjId"].SetInt32(id);
  request[u"Wait"].SetBool(true);
  request[u"Depth"].SetInt32(-1);
}

void AppNode::Pause() {
  GetOutgoingMessage(u"DebugPause");
  FlushMessages();
}

void AppNode::Continue(int32_t stepKind) {
  AppSession& session = Session();
  session.m_stepKind = stepKind;
  Var& message = GetOutgoingMessage(u"DebugContinue");
  static const int32_t kCodes[] = {0, 'n', 'o', 'u'};
  if (stepKind >= 1 && stepKind <= 3)
    message[u"SSO"].SetInt32(kCodes[stepKind]);
  ResendBreakpoints();
  RequestScopeProperties();
  FlushMessages();
}

void AppNode::ResendBreakpoints() {
  if (m_pendingModules.empty())
    return;
  Var& clear = GetOutgoingMessage(u"DebugBreakClearMod");
  for (const StringA& module : m_pendingModules)
    clear[clear.GetValueCount()].SetStringW(String::FromUtf8(module.GetChars()));
  for (const StringA& module : m_pendingModules) {
    if (!HasEnabledBreakpoint(module))
      continue;
    Var& set = GetOutgoingMessage(u"DebugBreakSet");
    for (const BreakpointRecord& record : m_breakpoints) {
      if (!record.enabled || !record.module.EqualsNoCase(module))
        continue;
      Var& point = set[set.GetValueCount()];
      point[0].SetStringW(String::FromUtf8(record.module.GetChars()));
      point[1].SetInt32(record.line);
    }
  }
  m_pendingModules.clear();
}

void AppNode::EvalImmediate(const String& code) {
  if (m_sessionState != SessionPaused) {
    // Nothing is sent to an application that is not held at a break; the
    // line stays in the panel with the reason below it.
    DebugStream().PrintLineF(u"Immediate line not sent: session state %d", m_sessionState);
    if (ImmediatePanel* immediate = GetImmediatePanel())
      immediate->InsertOutput(String(kNotPausedText) + u"\n");
    return;
  }
  AppSession& session = Session();
  uint32_t frameId = 0;
  if (const Var* frame = GetFrame(session.m_selectedFrame)) {
    if (const Var* id = DebugItem(*frame, FrameField::Id))
      frameId = id->GetUInt32();
  }
  Var& message = GetOutgoingMessage(u"DebugExecImmediate");
  message[u"FrameId"].SetUInt32(frameId);
  message[u"Code"].SetStringW(code);
  FlushMessages();
}

void AppNode::OnDebugBreak(const Var&) {
  AppSession& session = Session();
  session.m_properties.clear();
  m_breakInBatch = true;
  session.m_refreshBits |= RefreshAfterBreak;
}

void AppNode::OnDebugCallStack(const Var& value) {
  AppSession& session = Session();
  session.m_callStack.CopyFrom(value);
  session.m_selectedFrame = 0;
  session.m_refreshBits |= RefreshCallStack;
}

void AppNode::OnDebugError(const Var& value) {
  AppSession& session = Session();
  session.m_appError.CopyFrom(value);
  session.m_refreshBits |= RefreshErrorText;
}

void AppNode::OnDebugProperties(const Var& value) {
  AppSession& session = Session();
  if (Ref<VarArray> lists = value.AsArray()) {
    for (int32_t k = 0; k < lists->GetValueCount(); ++k) {
      DebugStream().PrintLineF(u"Caching %s", lists->GetName(k).GetWChars());
      session.m_properties[lists->GetName(k)].CopyFrom(lists->GetValue(k));
    }
  }
  session.m_refreshBits |= RefreshVariables;
}

void AppNode::OnDebugOut(const Var& value) {
  // The application writes its output as UTF-8.
  Ref<Buffer> bytes = value.GetBlob();
  if (bytes && bytes->GetSize() > 0) {
    std::string text(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetSize());
    if (OutputPanel* panel = GetOutputPanel())
      panel->Append(String::FromUtf8(text.c_str()), true);
  }
}

void AppNode::OnDebugBreakFixup(const Var& value) {
  Ref<VarArray> list = value.AsArray();
  bool changed = false;
  for (int32_t k = 0; list && k < list->GetValueCount(); ++k) {
    const Var* module = DebugItem(list->GetValue(k), 0);
    const Var* line = DebugItem(list->GetValue(k), 1);
    const Var* moved = DebugItem(list->GetValue(k), 2);
    if (!module || !line || !moved)
      continue;
    StringA moduleText = module->GetStringW().ToUtf8();
    ScriptNode* script = CastToScriptNode(studio::FindNodeHandler(module->GetStringW(), this));
    bool open = script && script->GetCodeEditor();
    for (size_t r = 0; r < m_breakpoints.size();) {
      BreakpointRecord& record = m_breakpoints[r];
      if (!record.module.EqualsNoCase(moduleText) || record.line != line->GetInt32()) {
        ++r;
        continue;
      }
      changed = true;
      if (open)
        script->SetBreakpointState(record.line, 0);
      if (moved->GetInt32() < 0) {
        m_breakpoints.erase(m_breakpoints.begin() + ptrdiff_t(r));
        continue;
      }
      record.line = moved->GetInt32();
      record.enabled = true;
      if (open)
        script->SetBreakpointState(record.line, 1);
      ++r;
    }
  }
  if (changed)
    SaveBreakpoints();
}

void AppNode::OnDebugExecImmediateRes(const Var& value) {
  String text;
  if (value.IsArray() && value.HasElement(u"res")) {
    text = CutDebugText(const_cast<Var&>(value).ElementByName(u"res").GetStringW());
  } else if (value.IsArray()) {
    int32_t col = value.GetElementInt32(u"col", 0);
    if (col > 0 && col <= kMaxDebugText) {
      for (int32_t c = 0; c < col; ++c)
        text += u"-";
    }
    if (col != 0)
      text += u"^ ";
    text += CutDebugText(value.GetElementStringW(u"err", u""));
  }
  if (ImmediatePanel* immediate = GetImmediatePanel())
    immediate->InsertOutput(text + u"\n");
}

void AppNode::OnDebugMessages(const Var& batch) {
  // The messages of a batch the studio reads; any other name is passed over.
  static const struct {
    const char16_t* name;
    void (AppNode::*handler)(const Var&);
  } kMessages[] = {
      {u"DebugBreak", &AppNode::OnDebugBreak},
      {u"DebugCallStack", &AppNode::OnDebugCallStack},
      {u"DebugError", &AppNode::OnDebugError},
      {u"DebugProperties", &AppNode::OnDebugProperties},
      {u"DebugOut", &AppNode::OnDebugOut},
      {u"DebugBreakFixup", &AppNode::OnDebugBreakFixup},
      {u"DebugExecImmediateRes", &AppNode::OnDebugExecImmediateRes},
  };
  Trace(u"<<<<<<< Received:\n", batch);
  Ref<VarArray> messages = batch.AsArray();
  if (!messages)
    return;
  AppSession& session = Session();
  m_breakInBatch = false;
  for (int32_t i = 0; i < messages->GetValueCount(); ++i) {
    const String& name = messages->GetName(i);
    for (const auto& message : kMessages)
      if (name.EqualsNoCase(message.name)) {
        (this->*message.handler)(messages->GetValue(i));
        break;
      }
  }
  const bool breakArrived = m_breakInBatch;
  if (breakArrived) {
    StepSession(SessionEventBreakReceived);
    // Immediate lines now go to the stopped frame. The panel names it only
    // once the session is paused (or will be, when the break waits behind a
    // step under way): a line typed under that caption is sent, not dropped.
    ImmediatePanel* immediate = GetImmediatePanel();
    if (immediate && (IsDebugPaused() || session.m_inStep)) {
      String frame = u"<initialize>";
      if (const Var* top = DebugItem(session.m_callStack, 0)) {
        if (const Var* function = DebugItem(*top, 1); function && !function->GetStringW().IsEmpty())
          frame = CutDebugText(function->GetStringW());
      }
      immediate->SetContext(frame);
    }
  }
  Refresh();
  UpdateDebugPanels();
}
