// XDND (version 5) on the X11 display: our top-level windows take drops of
// other programs, and our drags go on to their windows. Only the X11 display
// and X11Dnd.cpp include this header (it brings Xlib).
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <memory>
#include <string>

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

// One conversion of a selection to a type into the requestor's property,
// INCR transfers included, of at most maxBytes; the requestor must select
// PropertyChangeMask. False when the owner refuses, lets the selection go,
// stops answering for 30 s or sends more. Other events stay queued.
bool ReadSelection(::Display* dpy, ::Window requestor, Atom selection, Atom type, Atom property, Time time,
                   size_t maxBytes, std::string* out);

// Tells a selection's requestor where its answer is (None: refused).
void AnswerSelectionRequest(::Display* dpy, const XSelectionRequestEvent& request, Atom property);

}  // namespace plat::ui
