// Where the named elements of the studio's open forms are on the screen, for
// scripts that drive the studio with xdotool and click by name.
//
// Off unless the environment variable MORVANE_ELEMENT_RECTS names a file when
// the main form opens. Then, every 100 ms while the studio runs, the file is
// replaced (never written in place) whenever its text would change. One line
// per shown element that has a name, in form order, depth first, by the part
// of it its scrolled or clipping ancestors leave visible (an element scrolled
// out of view is not listed):
//
//   <form> <element> <x> <y> <width> <height>
//
// in pixels of the display (a form shown inside an emulator, as on the form
// designer's page, included); a form's own line names it twice; an element without a
// name but with a caption (the buttons of a choice popup) is named by its
// caption in double quotes, one without a caption either (a picture button of
// the toolbar) by its tooltip's title, or its tooltip's text when it has no
// title, in double quotes. Names may hold blanks: the name is everything
// between the form and the last four numbers. A grid (tree views and
// list boxes included) also gets a line per shown data row:
//
//   <form> <grid>[<row text>] <x> <y> <width> <height>
//
// where the row text is that of the row's first shown cell holding text and
// no tick (blanks as they are, so match the whole bracket: a tree item
// reads "tvDoc[frmMain "Main"]", a property "Properties[caption]") and the
// rectangle is that of the row's last shown column (the value cell of a
// property sheet). Reading it:
//
//   read x y w h < <(grep -F ' Properties[caption] ' "$file" | awk '{print $(NF-3), $(NF-2), $(NF-1), $NF}')
//
// The tooltip, while one is shown, is the line
//
//   tooltip "<title> <text>" <x> <y> <width> <height>
//
// A name or text over several lines is listed on one, each line end a
// blank. A script waits for the line it needs: the file follows the layout, it is
// not a snapshot taken on request.
#pragma once

#include <string>

class EventRecord;

// The file's text for the forms open now.
std::string ElementRectText();

// frmMain "AfterOpen": starts the report when the variable is set.
void StartElementRectReport(EventRecord& event);
