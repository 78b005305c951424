// Shared helpers of the window-system tests: a recording window class and a
// pump that runs until the queue is empty.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
// Runs the message loop for up to ms, or until done() holds.
template <typename Done>
bool PumpUntil(uint32_t ms, Done done) {
  for (uint32_t waited = 0; waited < ms; waited += 20) {
    size_t index;
    plat::MsgWaitForMultiple(nullptr, 0, 20, &index);
    Pump();
    if (done()) return true;
  }
  return done();
}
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
