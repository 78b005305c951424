// A parent window for the code editor that records the notifications it
// receives, and helpers to send the control its messages.
#pragma once

#include <string>
#include <vector>

#include "Fixture.h"
#include "platform/codeedit/CodeEdit.h"
#include "platform/codeedit/CodeEditMessages.h"

namespace cetest {

struct Note {
  uint32_t code = 0;
  intptr_t position = 0;
  int32_t ch = 0;
  int32_t modificationType = 0;
  std::string text;
  intptr_t linesAdded = 0;
  int32_t margin = 0;
};

std::vector<Note>& Notes();
std::vector<Note> NotesOf(uint32_t code);

class CodeEditTest : public uitest::UiTest {
protected:
  void SetUp() override;
  // Registers the control and the host's class (on the display already open).
  void PrepareHost();
  // A host window at (100, 100) with the control filling it but a frame of 10.
  void Make(int width = 400, int height = 300, uint32_t style = 0);
  plat::LRESULT Send(plat::UINT m, plat::WPARAM w = 0, plat::LPARAM l = 0) { return plat::SendMessage(ed, m, w, l); }
  plat::LRESULT SendText(plat::UINT m, plat::WPARAM w, const char* text) {
    return Send(m, w, reinterpret_cast<plat::LPARAM>(text));
  }
  std::string Text();
  std::string Range(intptr_t from, intptr_t to);
  void SetText(const std::string& text) { SendText(plat::SCI_SETTEXT, 0, text.c_str()); }
  plat::HWND host = nullptr;
  plat::HWND ed = nullptr;
};

// The bytes of a UTF-8 string literal written with u8"".
inline std::string U8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

}  // namespace cetest
