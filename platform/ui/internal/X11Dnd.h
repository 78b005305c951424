// XDND (version 5) on the X11 display: our top-level windows take drops of
// other programs, and our drags go on to their windows. Only the X11 display
// and X11Dnd.cpp include this header (it brings Xlib).
#pragma once

#include <X11/Xlib.h>

#include <memory>

namespace plat::ui {

class ForeignDragSource;

class X11Dnd {
public:
  virtual ~X11Dnd() = default;
  // Marks a new top-level window as a drop target.
  virtual void MakeAware(::Window xid) = 0;
  // True when the event was XDND traffic and has been handled.
  virtual bool HandleEvent(XEvent& ev) = 0;
  virtual ForeignDragSource* Source() = 0;
};

std::unique_ptr<X11Dnd> MakeX11Dnd(::Display* dpy, ::Window root);

// Tells a selection's requestor where its answer is (None: refused).
void AnswerSelectionRequest(::Display* dpy, const XSelectionRequestEvent& request, Atom property);

}  // namespace plat::ui
