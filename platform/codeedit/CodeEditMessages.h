// The messages, notifications and constants of the code-editing control
// (window class "Scintilla"). Constants and plain records only: code that
// sends these messages includes this header without linking the control.
//
// Text is held as UTF-8 bytes; every position is a byte offset into it and
// every line number counts from 0. Text parameters are zero-terminated UTF-8
// unless a length travels with them. The control tells its parent what
// happens through WM_NOTIFY with an SCNotification (its first member the
// NMHDR of the window system).
#pragma once

#include <cstdint>

#include "platform/ui/Types.h"

namespace plat {

constexpr const char* CodeEditClassName = "Scintilla";

// Message numbers are our own block, clear of the window system's and of
// the standard controls' messages.
enum : uint32_t {
  SCI_BASE = 0x3000,
  // Text.
  SCI_GETLENGTH = SCI_BASE,       // -> bytes
  SCI_GETTEXT,                    // wParam room (with the zero), lParam char* -> bytes copied
  SCI_SETTEXT,                    // lParam text; undoable
  SCI_GETTEXTRANGE,               // lParam SciTextRange* -> bytes copied
  SCI_APPENDTEXT,                 // wParam length, lParam bytes; the caret stays
  SCI_INSERTTEXT,                 // wParam position (-1 the caret), lParam text
  SCI_CLEARALL,
  SCI_GETCHARAT,                  // position -> byte (0 outside)
  SCI_REPLACESEL,                 // lParam text
  // Positions and lines.
  SCI_POSITIONFROMLINE = SCI_BASE + 0x20,  // line (-1 the caret's) -> position, -1 past the last
  SCI_LINEFROMPOSITION,           // position -> line
  SCI_GETLINEENDPOSITION,         // line -> position before its end of line
  SCI_LINELENGTH,                 // line -> bytes with its end of line
  SCI_GETLINECOUNT,
  SCI_GETCOLUMN,                  // position -> column, tabs expanded
  SCI_GETCURRENTPOS,
  SCI_GETANCHOR,
  SCI_GOTOPOS,                    // removes the selection, shows the caret
  SCI_GOTOLINE,
  SCI_SETSEL,                     // anchor (-1: the caret's place), caret (-1: the end)
  SCI_GETSELECTIONSTART,
  SCI_GETSELECTIONEND,
  SCI_SELECTALL,
  SCI_WORDSTARTPOSITION,          // position, only word characters -> position
  SCI_WORDENDPOSITION,
  SCI_GETFIRSTVISIBLELINE,        // the display line at the top
  SCI_LINESCROLL,                 // columns, display lines
  SCI_SCROLLCARET,
  SCI_LINESONSCREEN,
  SCI_POINTXFROMPOSITION,         // lParam position -> client x
  SCI_POINTYFROMPOSITION,         // lParam position -> client y of its line's top
  SCI_POSITIONFROMPOINT,          // x, y -> nearest position
  SCI_TEXTHEIGHT,                 // line -> pixels
  SCI_GETXOFFSET,
  // Styling.
  SCI_SETLEXER = SCI_BASE + 0x40, // SCLEX_*
  SCI_GETLEXER,
  SCI_SETSTYLEBITS,
  SCI_GETSTYLEBITS,
  SCI_SETKEYWORDS,                // set 0-2, lParam words separated by blanks
  SCI_SETPROPERTY,                // wParam key, lParam value
  SCI_GETPROPERTYINT,             // wParam key, lParam default -> value
  SCI_STYLESETFORE,               // style, colour 0x00BBGGRR
  SCI_STYLESETBACK,
  SCI_STYLESETSIZE,               // style, points
  SCI_STYLESETFONT,               // style, lParam face
  SCI_STYLESETBOLD,
  SCI_STYLEGETFORE,
  SCI_STYLEGETBACK,
  SCI_STARTSTYLING,               // position, mask
  SCI_SETSTYLING,                 // length, style
  SCI_GETSTYLEAT,                 // position -> style (the lexer runs up to it first)
  SCI_GETENDSTYLED,
  SCI_COLOURISE,                  // start, end (-1 the text's end)
  SCI_SETLINESTATE,               // line, state
  SCI_GETLINESTATE,
  // Markers.
  SCI_MARKERDEFINE = SCI_BASE + 0x60,  // marker, SC_MARK_*
  SCI_MARKERSETFORE,
  SCI_MARKERSETBACK,
  SCI_MARKERADD,                  // line, marker -> 1, or -1 for a line that does not exist
  SCI_MARKERDELETE,               // line, marker (-1 all)
  SCI_MARKERDELETEALL,            // marker (-1 all)
  SCI_MARKERNEXT,                 // first line, mask -> line or -1
  SCI_MARKERPREVIOUS,
  SCI_MARKERGET,                  // line -> bits
  // Margins.
  SCI_SETMARGINTYPEN = SCI_BASE + 0x70,  // margin, SC_MARGIN_*
  SCI_GETMARGINTYPEN,
  SCI_SETMARGINWIDTHN,
  SCI_GETMARGINWIDTHN,
  SCI_SETMARGINMASKN,
  SCI_GETMARGINMASKN,
  SCI_SETMARGINSENSITIVEN,
  SCI_GETMARGINSENSITIVEN,
  SCI_TEXTWIDTH,                  // style, lParam text -> pixels
  // Folding.
  SCI_SETFOLDLEVEL = SCI_BASE + 0x80,  // line, level
  SCI_GETFOLDLEVEL,
  SCI_TOGGLEFOLD,
  SCI_GETLASTCHILD,               // line, level (-1 the line's own) -> line
  SCI_GETFOLDPARENT,
  SCI_GETFOLDEXPANDED,
  SCI_GETLINEVISIBLE,
  SCI_VISIBLEFROMDOCLINE,
  SCI_DOCLINEFROMVISIBLE,
  // Completion lists and call tips.
  SCI_AUTOCSHOW = SCI_BASE + 0x90,  // length typed, lParam "name?type name ..."
  SCI_AUTOCCANCEL,
  SCI_AUTOCACTIVE,
  SCI_AUTOCCOMPLETE,
  SCI_AUTOCSETIGNORECASE,
  SCI_AUTOCGETIGNORECASE,
  SCI_AUTOCGETCURRENT,            // -> index of the chosen entry, -1 none
  SCI_AUTOCSELECT,                // lParam prefix
  SCI_REGISTERIMAGE,              // type, lParam XPM text
  SCI_CLEARREGISTEREDIMAGES,
  SCI_CALLTIPSHOW,                // position, lParam text
  SCI_CALLTIPCANCEL,
  SCI_CALLTIPACTIVE,
  SCI_CALLTIPSETHLT,              // start, end (bytes of the tip's text)
  SCI_CALLTIPPOSSTART,
  // Undo and state.
  SCI_UNDO = SCI_BASE + 0xA0,
  SCI_REDO,
  SCI_CANUNDO,
  SCI_CANREDO,
  SCI_EMPTYUNDOBUFFER,
  SCI_SETUNDOCOLLECTION,
  SCI_GETUNDOCOLLECTION,
  SCI_BEGINUNDOACTION,
  SCI_ENDUNDOACTION,
  SCI_SETSAVEPOINT,
  SCI_GETMODIFY,
  SCI_CANCEL,                     // closes the completion list and the call tip
  SCI_SETREADONLY,
  SCI_GETREADONLY,
  SCI_CUT,
  SCI_COPY,
  SCI_PASTE,
  // Layout and indentation.
  SCI_SETWRAPMODE = SCI_BASE + 0xC0,  // SC_WRAP_*
  SCI_GETWRAPMODE,
  SCI_SETTABWIDTH,
  SCI_GETTABWIDTH,
  SCI_SETUSETABS,
  SCI_GETUSETABS,
  SCI_SETEOLMODE,                 // SC_EOL_*
  SCI_GETEOLMODE,
  SCI_GETLINEINDENTATION,         // line -> columns
  SCI_SETLINEINDENTATION,         // line, columns
  SCI_GETLINEINDENTPOSITION,      // line -> position after the indentation
};

// A range of text and the buffer it is copied to (room for the bytes and a
// terminating zero). A negative end stands for the text's end.
struct SciCharacterRange {
  intptr_t cpMin = 0;
  intptr_t cpMax = 0;
};
struct SciTextRange {
  SciCharacterRange chrg;
  char* lpstrText = nullptr;
};

// The same range copy under the name the rich-edit family knows it by.
constexpr uint32_t EM_GETTEXTRANGE = SCI_GETTEXTRANGE;

// Lexers.
enum : int32_t { SCLEX_CONTAINER = 0, SCLEX_NULL = 1, SCLEX_XML = 5, SCLEX_SQL = 7, SCLEX_ESCRIPT = 41 };

// Styles with a fixed meaning.
enum : int32_t { STYLE_DEFAULT = 32, STYLE_LINENUMBER = 33, STYLE_MAX = 127 };

// Marker symbols.
enum : int32_t {
  SC_MARK_CIRCLE = 0, SC_MARK_ROUNDRECT = 1, SC_MARK_ARROW = 2, SC_MARK_SMALLRECT = 3, SC_MARK_SHORTARROW = 4,
  SC_MARK_EMPTY = 5, SC_MARK_ARROWDOWN = 6, SC_MARK_MINUS = 7, SC_MARK_PLUS = 8, SC_MARK_VLINE = 9,
  SC_MARK_LCORNER = 10, SC_MARK_TCORNER = 11, SC_MARK_BOXPLUS = 12, SC_MARK_BOXPLUSCONNECTED = 13,
  SC_MARK_BOXMINUS = 14, SC_MARK_BOXMINUSCONNECTED = 15, SC_MARK_BACKGROUND = 22,
};
// The markers the folding margin shows.
enum : int32_t {
  SC_MARKNUM_FOLDEREND = 25, SC_MARKNUM_FOLDEROPENMID = 26, SC_MARKNUM_FOLDERMIDTAIL = 27,
  SC_MARKNUM_FOLDERTAIL = 28, SC_MARKNUM_FOLDERSUB = 29, SC_MARKNUM_FOLDER = 30, SC_MARKNUM_FOLDEROPEN = 31,
};
constexpr uint32_t SC_MASK_FOLDERS = 0xFE000000u;

enum : int32_t { SC_MARGIN_SYMBOL = 0, SC_MARGIN_NUMBER = 1 };
constexpr int32_t SC_MAX_MARGIN = 2;

// Fold levels: the level number in the low bits, from the base for a
// top-level line; the header flag marks a line that opens a block.
enum : int32_t {
  SC_FOLDLEVELBASE = 0x400, SC_FOLDLEVELWHITEFLAG = 0x1000, SC_FOLDLEVELHEADERFLAG = 0x2000,
  SC_FOLDLEVELNUMBERMASK = 0x0FFF,
};

enum : int32_t { SC_WRAP_NONE = 0, SC_WRAP_WORD = 1 };
enum : int32_t { SC_EOL_CRLF = 0, SC_EOL_CR = 1, SC_EOL_LF = 2 };

// Notification codes (NMHDR::code) and what travels with them.
enum : uint32_t {
  SCN_CHARADDED = 2001,      // ch: the character typed (a code point)
  SCN_SAVEPOINTREACHED = 2002,
  SCN_SAVEPOINTLEFT = 2003,
  SCN_UPDATEUI = 2007,       // the caret, the selection or the text changed on screen
  SCN_MODIFIED = 2008,       // position, modificationType, text/length, linesAdded
  SCN_MARGINCLICK = 2010,    // position (of the clicked line's start), margin, modifiers
};
enum : int32_t {
  SC_MOD_INSERTTEXT = 0x1, SC_MOD_DELETETEXT = 0x2, SC_PERFORMED_USER = 0x10, SC_PERFORMED_UNDO = 0x20,
  SC_PERFORMED_REDO = 0x40,
};
enum : int32_t { SCMOD_SHIFT = 1, SCMOD_CTRL = 2, SCMOD_ALT = 4 };

struct SCNotification {
  NMHDR nmhdr;
  intptr_t position = 0;
  int32_t ch = 0;
  int32_t modifiers = 0;
  int32_t modificationType = 0;
  const char* text = nullptr;  // the bytes inserted or deleted (valid during the call)
  intptr_t length = 0;
  intptr_t linesAdded = 0;
  intptr_t line = 0;
  int32_t margin = 0;
};

}  // namespace plat
