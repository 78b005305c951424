// The standard "EDIT" control: single- and multi-line text entry.
//
// Styles (ES_*) are set at creation; ES_READONLY also by EM_SETREADONLY. The
// control notifies its parent with WM_COMMAND (high word of wParam the code,
// low word the control id, lParam the control) of EN_UPDATE and EN_CHANGE
// after every change of its text (typing, paste, cut, undo, WM_SETTEXT,
// EM_REPLACESEL), of EN_SETFOCUS and EN_KILLFOCUS, and of EN_MAXTEXT when
// input was cut at the limit. Typing that follows on from the previous
// keystroke is one undo step; EM_UNDO undoes the last step, and undoing
// again redoes it.
#pragma once

#include <cstdint>

namespace plat {

enum : uint32_t {
  ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_MULTILINE = 0x0004, ES_UPPERCASE = 0x0008,
  ES_LOWERCASE = 0x0010, ES_PASSWORD = 0x0020, ES_AUTOVSCROLL = 0x0040, ES_AUTOHSCROLL = 0x0080,
  ES_NOHIDESEL = 0x0100, ES_READONLY = 0x0800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000,
};

enum : uint32_t {
  EM_GETSEL = 0x00B0,            // wParam uint32_t* start, lParam uint32_t* end; answers MAKELONG(start, end)
  EM_SETSEL = 0x00B1,            // start, end; start -1 removes the selection, end -1 is the end
  EM_GETRECT = 0x00B2,           // lParam RECT* formatting rectangle
  EM_SCROLLCARET = 0x00B7,
  EM_GETMODIFY = 0x00B8,
  EM_SETMODIFY = 0x00B9,
  EM_GETLINECOUNT = 0x00BA,
  EM_LINEINDEX = 0x00BB,         // line (-1: the caret's) -> first character
  EM_LINELENGTH = 0x00C1,        // character -> length of its line
  EM_REPLACESEL = 0x00C2,        // wParam can undo, lParam const char16_t*
  EM_GETLINE = 0x00C4,           // wParam line, lParam char16_t* whose first unit holds the buffer size
  EM_LIMITTEXT = 0x00C5,         // 0: the largest limit
  EM_CANUNDO = 0x00C6,
  EM_UNDO = 0x00C7,
  EM_LINEFROMCHAR = 0x00C9,      // character (-1: the caret's) -> line
  EM_SETTABSTOPS = 0x00CB,       // wParam count, lParam const int32_t* stops in dialog units
  EM_SETPASSWORDCHAR = 0x00CC,   // 0 shows the text
  EM_EMPTYUNDOBUFFER = 0x00CD,
  EM_GETFIRSTVISIBLELINE = 0x00CE,
  EM_SETREADONLY = 0x00CF,
  EM_GETPASSWORDCHAR = 0x00D2,
  EM_SETMARGINS = 0x00D3,        // wParam EC_*, lParam MAKELONG(left, right)
  EM_GETMARGINS = 0x00D4,
  EM_GETLIMITTEXT = 0x00D5,
  EM_POSFROMCHAR = 0x00D6,       // character -> MAKELONG(x, y) in client coordinates
  EM_CHARFROMPOS = 0x00D7,       // lParam MAKELPARAM(x, y) -> MAKELONG(character, line)
};

enum : uint32_t { EC_LEFTMARGIN = 0x1, EC_RIGHTMARGIN = 0x2 };

enum : uint32_t {
  EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
  EN_MAXTEXT = 0x0501,
};

constexpr const char* EditClassName = "EDIT";

}  // namespace plat
