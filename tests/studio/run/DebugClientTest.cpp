// The application node's debugger client in-process, attached by process id
// as a session request over the queue attaches it: the batches it writes
// (read back from the debug stream, where every sent batch is traced), the
// batches it takes and the ones it ignores, and the Stop of an attached
// application.
#include <gtest/gtest.h>

#include <string>

#include "core/DT_OutStreams.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/run/AP_AppNode_Session.h"
#include "studio/run/AP_DebugPanels.h"
#include "values/DT_Var.h"

namespace {

std::string g_trace;

void Capture(void*, const char16_t* text, int byteCount) {
  g_trace += String(text, byteCount / 2).ToUtf8().GetChars();
}

class DebugClient : public testing::Test {
protected:
  void SetUp() override {
    g_trace.clear();
    SetDebugStreamHook(&Capture, nullptr);
    node = Ref<AppNode>(DT_NEW AppNode());
  }
  void TearDown() override {
    node = nullptr;
    SetDebugStreamHook(nullptr, nullptr);
  }
  // The text of the last batch sent since the mark.
  std::string LastSent() {
    size_t at = g_trace.rfind(">>>>>>>>>>>>> Sending:");
    return at == std::string::npos ? "" : g_trace.substr(at);
  }
  static Var Break(int32_t line, uint32_t frameId) {
    Var batch;
    batch[u"DebugBreak"];
    Var& frame = batch[u"DebugCallStack"][0];
    frame[0].SetStringW(u"D0000000000000000000000000000002");
    frame[1].SetStringW(u"onInit");
    frame[2].SetInt32(line);
    frame[3].SetStringW(u"Steps");
    frame[4].SetUInt32(1);
    frame[5].SetUInt32(2);
    frame[6].SetUInt32(frameId);
    return batch;
  }
  Ref<AppNode> node;
};

TEST_F(DebugClient, AnAttachedApplicationGetsTheStartBatchAndStepsAndOnlyItsBatchesCount) {
  node->Go(nullptr, false, 4242);
  EXPECT_EQ(node->GetSessionState(), SessionRunning);
  std::string start = LastSent();
  EXPECT_NE(start.find("[0,DebugPropertyRequest] : Array(1)"), std::string::npos) << start;
  EXPECT_NE(start.find("[0,JSObjId] : Int32 = '-1'"), std::string::npos) << start;
  EXPECT_NE(start.find("DebugStart] : Array(1)"), std::string::npos) << start;
  EXPECT_NE(start.find("[0,SessionId] : Int32 = '"), std::string::npos) << start;

  // A batch from another process is not taken.
  node->OnIpcBatch(999, Break(12, 7));
  EXPECT_EQ(node->GetSessionState(), SessionRunning);
  node->OnIpcBatch(4242, Break(12, 7));
  EXPECT_EQ(node->GetSessionState(), SessionPaused);
  ASSERT_NE(node->GetFrame(0), nullptr);

  // Immediate code goes to the stopped frame, as UTF-16 text.
  node->EvalImmediate(u"r + \u00e9");
  std::string immediate = LastSent();
  EXPECT_NE(immediate.find("[0,FrameId] : UInt32 = '7'"), std::string::npos) << immediate;
  EXPECT_NE(immediate.find("[1,Code] : String = 'r + \xc3\xa9'"), std::string::npos) << immediate;

  // The step commands: "SSO" by kind, then the scope request.
  struct Step {
    int32_t kind;
    const char* sso;
  } steps[] = {{1, "[0,SSO] : Int32 = '110'"}, {2, "[0,SSO] : Int32 = '111'"}, {3, "[0,SSO] : Int32 = '117'"},
               {0, "[0,DebugContinue] : Array(0)"}};
  for (const Step& step : steps) {
    node->Continue(step.kind);
    std::string sent = LastSent();
    EXPECT_NE(sent.find(step.sso), std::string::npos) << sent;
    EXPECT_NE(sent.find("[1,Wait] : Bool = 'true'"), std::string::npos) << sent;
  }
}

TEST_F(DebugClient, ImmediateLinesAreSentOnlyWhilePaused) {
  node->Go(nullptr, false, 4242);
  size_t before = g_trace.size();
  node->EvalImmediate(u"1 + 1");
  EXPECT_EQ(g_trace.find("DebugExecImmediate", before), std::string::npos);
  // The line is not dropped without a word: the trace (and the panel) say why.
  EXPECT_NE(g_trace.find("Immediate line not sent: session state 10", before), std::string::npos) << g_trace;
}

TEST_F(DebugClient, StoppingAnApplicationAttachedOverTheQueueWaitsForASecondStop) {
  node->Go(nullptr, false, 4242);
  node->Stop();
  // Not launched by the studio: no "DebugAbort", and the queue is not
  // disconnected; the session waits.
  EXPECT_EQ(node->GetSessionState(), SessionStopping);
  EXPECT_EQ(g_trace.find("DebugAbort"), std::string::npos);
  node->Stop();
  EXPECT_EQ(node->GetSessionState(), SessionIdle);
  // The process is no longer attached: its batches are not taken.
  node->OnIpcBatch(4242, Break(3, 1));
  EXPECT_EQ(node->GetSessionState(), SessionIdle);
}

TEST_F(DebugClient, MalformedBatchesAndShortFramesAreHandledSafely) {
  node->Go(nullptr, false, 4242);
  // Missing fields, wrong kinds, short frames: nothing breaks.
  Var bad;
  bad[u"DebugCallStack"].SetInt32(3);
  bad[u"DebugProperties"].SetStringW(u"x");
  bad[u"DebugBreakFixup"][0][0].SetInt32(1);
  bad[u"DebugExecImmediateRes"].SetNull();
  bad[u"DebugOut"].SetInt32(1);
  bad[u"Unknown"].SetBool(true);
  node->OnIpcBatch(4242, bad);
  EXPECT_EQ(node->GetSessionState(), SessionRunning);
  Var shortFrame;
  shortFrame[u"DebugBreak"];
  shortFrame[u"DebugCallStack"][0][0].SetStringW(u"D0000000000000000000000000000002");
  node->OnIpcBatch(4242, shortFrame);
  EXPECT_EQ(node->GetSessionState(), SessionPaused);
  node->EvalImmediate(u"x");
  EXPECT_NE(LastSent().find("[0,FrameId] : UInt32 = '0'"), std::string::npos) << LastSent();
}

TEST_F(DebugClient, AHundredThousandPropertiesAreCachedAndShownAsRows) {
  node->Go(nullptr, false, 4242);
  node->OnIpcBatch(4242, Break(12, 7));
  ASSERT_EQ(node->GetSessionState(), SessionPaused);
  Var batch;
  Var& list = batch[u"DebugProperties"][u"00000001"];
  for (int32_t i = 0; i < 100000; ++i) {
    Var& entry = list[i];
    entry[0].SetInt32(0);
    entry[1].SetStringW(String(u"p") + String::FromUtf8(std::to_string(i).c_str()));
    entry[2].SetInt32(i);
  }
  node->OnIpcBatch(4242, batch);
  std::vector<VariableRow> rows;
  int64_t request = -1;
  BuildVariableRows(node->Session().m_properties, {{1, true}}, 1, rows, &request);
  ASSERT_EQ(rows.size(), 100000u);
  EXPECT_EQ(rows.back().name, String(u"p99999"));
  EXPECT_EQ(rows.back().type, String(u"Int"));
  EXPECT_EQ(request, -1) << "nothing left to ask for";
  EXPECT_EQ(node->GetSessionState(), SessionPaused);
}

}  // namespace
