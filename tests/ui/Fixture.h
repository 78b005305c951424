// Shared helpers of the window-system tests: a recording window class and a
// pump that runs until the queue is empty.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../TestWait.h"

#include "platform/ui/Display.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

namespace uitest {

struct Record {
  plat::HWND hwnd;
  plat::UINT msg;
  plat::WPARAM wParam;
  plat::LPARAM lParam;
};

// Every message that reaches a window of the "Recorder" class, in order.
std::vector<Record>& Log();
// The messages of the log (optionally of one window) among `interesting`.
std::vector<plat::UINT> Messages(const std::vector<plat::UINT>& interesting, plat::HWND only = nullptr);
void ClearLog();
// Registers "Recorder" (double clicks on) once; its procedure logs and then
// runs the default procedure.
void RegisterRecorder();
// Retrieves and dispatches until nothing is left (paints included).
void Pump();
// The bound, in milliseconds, for an event that must come (TestWait.h).
constexpr uint32_t kEventMs = uint32_t(testwait::kEventSeconds * 1000);
// Runs the message loop until done() holds, or until ms have passed by the
// clock (the wait for messages returns early when one arrives, so a count of
// its rounds would end far sooner than ms).
template <typename Done>
bool PumpUntil(uint32_t ms, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    size_t index;
    plat::MsgWaitForMultiple(nullptr, 0, 20, &index);
    Pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done();
  }
}
// Handles everything the display server had sent by now: a round trip to the
// server, then the queue emptied. What another client asked of the server
// before this call (and saw done) has reached our windows after it.
void Settle();
plat::HWND MakeTop(int x, int y, int w, int h, uint32_t style = plat::WS_POPUP | plat::WS_VISIBLE,
                   uint32_t ex = 0, plat::HWND owner = nullptr);
plat::HWND MakeChild(plat::HWND parent, int x, int y, int w, int h, uintptr_t id = 0,
                     uint32_t style = plat::WS_CHILD | plat::WS_VISIBLE);

class UiTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace uitest
