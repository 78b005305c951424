// The X11 display: every visible top-level window is an X window showing
// the window's composed pixels (XPutImage). Device input becomes messages
// (keys through the X input method); our window manager keeps focus and
// z-order, so it works with and without an X window manager. Windows without
// a caption that are pop-ups are override-redirect; the others ask the
// window manager for no decoration, since we draw our own frame.
#include "platform/ui/DropData.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/internal/State.h"
#include "platform/ui/internal/Tray.h"
#include "platform/ui/internal/Utf.h"

// The X headers come after ours: their macros would clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/internal/X11Dnd.h"

namespace plat::ui {

void ClipboardLostToForeign();
bool ClipboardTextForForeign(std::string* out);

namespace {

struct XWin {
  ::Window xid = 0;
  XIC ic = nullptr;
  XImage* image = nullptr;  // over the window's composed pixels
  bool mapped = false;
  bool overrideRedirect = false;
  // The request number of our latest move or resize: a configure event the
  // server made before it (serial below) reports a size we have already
  // replaced, and acting on it would move the window back.
  unsigned long configureSerial = 0;
  // The request number of our latest iconify: a map reported before it is
  // no restore by the window manager.
  unsigned long iconifySerial = 0;
  // The place the server last reported: a move to it asks nothing of the
  // server. A report taken over is never sent back as a request of ours,
  // which would undo a request still on its way (a window manager reports
  // each step of carrying one out).
  RECT reported{};
  bool haveReported = false;
};

int IgnoreErrors(::Display*, XErrorEvent*) { return 0; }

// Xlib's path for a broken connection runs the I/O error handler, then the
// exit handler, whose default ends the process; the default I/O handler even
// exits by itself. Ending the process there would run the exit handlers in
// the middle of whatever was running (a script waiting on a message box),
// which deadlocks, and SIGTERM could no longer end it. Both are replaced:
// the failing call returns, Xlib marks the connection dead (every later call
// on it does nothing), and the next pump reports the loss so that the loops
// end and the application shuts down in order.
int g_ioErrno = 0;  // the display's thread only

int NoteIOError(::Display*) {
  g_ioErrno = errno;
  return 0;
}

uint32_t VirtualKeyOf(KeySym k) {
  if (k >= XK_a && k <= XK_z) return static_cast<uint32_t>('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return static_cast<uint32_t>('A' + (k - XK_A));
  if (k >= XK_0 && k <= XK_9) return static_cast<uint32_t>('0' + (k - XK_0));
  if (k >= XK_F1 && k <= XK_F12) return VK_F1 + static_cast<uint32_t>(k - XK_F1);
  if (k >= XK_KP_0 && k <= XK_KP_9) return VK_NUMPAD0 + static_cast<uint32_t>(k - XK_KP_0);
  switch (k) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Delete: case XK_KP_Delete: return VK_DELETE;
    case XK_Insert: case XK_KP_Insert: return VK_INSERT;
    case XK_Home: case XK_KP_Home: return VK_HOME;
    case XK_End: case XK_KP_End: return VK_END;
    case XK_Prior: case XK_KP_Prior: return VK_PRIOR;
    case XK_Next: case XK_KP_Next: return VK_NEXT;
    case XK_Left: case XK_KP_Left: return VK_LEFT;
    case XK_Right: case XK_KP_Right: return VK_RIGHT;
    case XK_Up: case XK_KP_Up: return VK_UP;
    case XK_Down: case XK_KP_Down: return VK_DOWN;
    case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L: case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return VK_MENU;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Num_Lock: return VK_NUMLOCK;
    case XK_Pause: return VK_PAUSE;
    case XK_Menu: return VK_APPS;
    case XK_semicolon: return VK_OEM_1;
    case XK_equal: return VK_OEM_PLUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_minus: return VK_OEM_MINUS;
    case XK_period: return VK_OEM_PERIOD;
    case XK_slash: return VK_OEM_2;
    case XK_grave: return VK_OEM_3;
    case XK_bracketleft: return VK_OEM_4;
    case XK_backslash: return VK_OEM_5;
    case XK_bracketright: return VK_OEM_6;
    case XK_apostrophe: return VK_OEM_7;
    case XK_KP_Multiply: return VK_MULTIPLY;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
    case XK_KP_Divide: return VK_DIVIDE;
    default: return 0;
  }
}

class X11Display final : public DisplayBackend {
public:
  ~X11Display() override {
    if (!m_dpy) return;
    m_dnd.reset();
    m_tray.reset();
    for (::Cursor c : m_cursors) if (c) XFreeCursor(m_dpy, c);
    if (m_im) XCloseIM(m_im);
    if (m_helper) XDestroyWindow(m_dpy, m_helper);
    if (m_ownColormap) XFreeColormap(m_dpy, m_colormap);
    XCloseDisplay(m_dpy);
  }

  bool Open(std::string* error) {
    m_dpy = XOpenDisplay(nullptr);
    if (!m_dpy) {
      if (error) {
        const char* name = std::getenv("DISPLAY");
        *error = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
      }
      return false;
    }
    XSetErrorHandler(IgnoreErrors);
    XSetIOErrorHandler(NoteIOError);
    XSetIOErrorExitHandler(m_dpy, &X11Display::OnConnectionBroken, this);
    m_name = DisplayString(m_dpy);
    m_screen = DefaultScreen(m_dpy);
    m_root = RootWindow(m_dpy, m_screen);
    XVisualInfo info;
    if (!XMatchVisualInfo(m_dpy, m_screen, 24, TrueColor, &info)) {
      if (error) *error = "the X display has no 24-bit true-colour visual";
      XCloseDisplay(m_dpy);
      m_dpy = nullptr;
      return false;
    }
    m_visual = info.visual;
    // The default visual keeps the screen's own colormap. A private one
    // (needed only for another visual) is never installed without a window
    // manager, and whatever reads the screen per colormap (screenshots,
    // recorders) then reads all our windows as one region through the
    // lowest of them: a pop-up over a form comes out as the form's hidden
    // pixels instead of its own.
    if (m_visual == DefaultVisual(m_dpy, m_screen)) {
      m_colormap = DefaultColormap(m_dpy, m_screen);
    } else {
      m_colormap = XCreateColormap(m_dpy, m_root, m_visual, AllocNone);
      m_ownColormap = true;
    }
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(m_dpy, &count);
    for (int i = 0; i < count; ++i) {
      if (formats[i].depth == 24) m_bitsPerPixel = formats[i].bits_per_pixel;
    }
    if (formats) XFree(formats);
    const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_MOTIF_WM_HINTS",
                           "CLIPBOARD", "TARGETS", "MORVANE_SELECTION", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"};
    XInternAtoms(m_dpy, const_cast<char**>(names), 10, False, m_atoms);
    m_helper = XCreateSimpleWindow(m_dpy, m_root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(m_dpy, m_helper, PropertyChangeMask);
    XSetLocaleModifiers("");
    m_im = XOpenIM(m_dpy, nullptr, nullptr, nullptr);
    // The screen's size and work area follow the root window.
    m_size = SIZE{DisplayWidth(m_dpy, m_screen), DisplayHeight(m_dpy, m_screen)};
    m_workAreaAtom = XInternAtom(m_dpy, "_NET_WORKAREA", False);
    XSelectInput(m_dpy, m_root, StructureNotifyMask | PropertyChangeMask);
    ReadWorkArea();
    static const unsigned shapes[] = {XC_left_ptr, XC_sb_h_double_arrow, XC_sb_v_double_arrow, XC_bottom_right_corner,
                                      XC_bottom_left_corner, XC_fleur, XC_hand2, XC_xterm, XC_watch};
    for (size_t i = 0; i < 9; ++i) m_cursors[i] = XCreateFontCursor(m_dpy, shapes[i]);
    int shapeEvent = 0, shapeError = 0;
    m_haveShape = XShapeQueryExtension(m_dpy, &shapeEvent, &shapeError) == True;
    m_dnd = MakeX11Dnd(m_dpy, m_root);
    m_tray = MakeX11Tray(m_dpy, m_screen, m_root, m_visual, m_colormap);
    return true;
  }

  DisplayKind Kind() const override { return DisplayKind::X11; }
  // A dead connection stays readable for ever: it is watched no more.
  int Fd() const override { return m_lost ? -1 : ConnectionNumber(m_dpy); }
  SIZE ScreenSize() const override { return m_size; }
  RECT WorkArea() const override { return m_workArea; }
  bool Bell() override {
    XBell(m_dpy, 0);
    XFlush(m_dpy);
    return true;
  }
  // The server's pointer map has one entry per physical button.
  int MouseButtons() const override {
    unsigned char map[256];
    return XGetPointerMapping(m_dpy, map, 256);
  }

  void TopLevelCreated(Window* w) override {
    auto* x = new XWin();
    w->backend = x;
    XSetWindowAttributes a{};
    a.colormap = m_colormap;
    a.border_pixel = 0;
    a.background_pixel = 0;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | FocusChangeMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask;
    x->overrideRedirect = (w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION;
    a.override_redirect = x->overrideRedirect ? True : False;
    int wd = std::max(1, w->rect.Width()), ht = std::max(1, w->rect.Height());
    x->xid = XCreateWindow(m_dpy, m_root, w->rect.left, w->rect.top, static_cast<unsigned>(wd), static_cast<unsigned>(ht), 0, 24,
                           InputOutput, m_visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask | CWOverrideRedirect, &a);
    XSetWMProtocols(m_dpy, x->xid, &m_atoms[1], 1);
    // No decoration from a window manager: the frame is ours.
    long motif[5] = {2, 0, 0, 0, 0};
    XChangeProperty(m_dpy, x->xid, m_atoms[4], m_atoms[4], 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = w->rect.left;
    hints.y = w->rect.top;
    hints.width = wd;
    hints.height = ht;
    XSetWMNormalHints(m_dpy, x->xid, &hints);
    XClassHint cls{const_cast<char*>("morvane"), const_cast<char*>("Morvane")};
    XSetClassHint(m_dpy, x->xid, &cls);
    if (w->owner && w->owner->backend) XSetTransientForHint(m_dpy, x->xid, static_cast<XWin*>(w->owner->backend)->xid);
    if (m_im) {
      x->ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, x->xid,
                        XNFocusWindow, x->xid, nullptr);
    }
    XDefineCursor(m_dpy, x->xid, m_cursors[static_cast<size_t>(G().cursor)]);
    m_dnd->MakeAware(x->xid);
    TopLevelTitle(w);
    if (!w->region.empty()) TopLevelRegion(w);
    XFlush(m_dpy);
  }

  void TopLevelDestroyed(Window* w) override {
    XWin* x = Of(w);
    if (!x) return;
    DropImage(x);
    if (x->ic) XDestroyIC(x->ic);
    XDestroyWindow(m_dpy, x->xid);
    XFlush(m_dpy);
    delete x;
    w->backend = nullptr;
  }

  void TopLevelShown(Window* w, bool shown) override {
    XWin* x = Of(w);
    if (!x) return;
    if (shown && !x->mapped) {
      // Mapped where it stands, then put in its place among ours (in front
      // of the screen only while this program holds the focus).
      XMapWindow(m_dpy, x->xid);
      x->mapped = true;
      Restack(w);
    } else if (!shown && x->mapped) {
      XUnmapWindow(m_dpy, x->xid);
      x->mapped = false;
    }
    XFlush(m_dpy);
  }

  // Under a window manager the window is iconified, so that the manager
  // keeps it (and gives it back); without one nothing could, and it is
  // unmapped until the program shows it again.
  void TopLevelMinimised(Window* w) override {
    XWin* x = Of(w);
    if (!x) return;
    if (x->overrideRedirect || !HaveWindowManager()) {
      TopLevelShown(w, false);
      return;
    }
    x->iconifySerial = NextRequest(m_dpy);
    XIconifyWindow(m_dpy, x->xid, DefaultScreen(m_dpy));
    // Shown again by us, it is mapped again (which de-iconifies it).
    x->mapped = false;
    XFlush(m_dpy);
  }

  // A window manager holds the ICCCM manager selection of the screen.
  bool HaveWindowManager() {
    char name[32];
    std::snprintf(name, sizeof name, "WM_S%d", DefaultScreen(m_dpy));
    return XGetSelectionOwner(m_dpy, XInternAtom(m_dpy, name, False)) != None;
  }

  void TopLevelMoved(Window* w) override {
    XWin* x = Of(w);
    if (!x) return;
    DropImage(x);
    if (x->haveReported && w->rect == x->reported) return;
    x->configureSerial = NextRequest(m_dpy);
    XMoveResizeWindow(m_dpy, x->xid, w->rect.left, w->rect.top, static_cast<unsigned>(std::max(1, w->rect.Width())),
                      static_cast<unsigned>(std::max(1, w->rect.Height())));
    XFlush(m_dpy);
  }

  // The window's region becomes the bounding shape of its X window, which
  // limits both what shows and where the pointer reaches it. Without the
  // SHAPE extension the window stays rectangular.
  void TopLevelRegion(Window* w) override {
    XWin* x = Of(w);
    if (!x || !m_haveShape) return;
    if (w->region.empty()) {
      XShapeCombineMask(m_dpy, x->xid, ShapeBounding, 0, 0, None, ShapeSet);
    } else {
      std::vector<XRectangle> rects;
      rects.reserve(w->region.size());
      for (const RECT& r : w->region) {
        if (r.Empty()) continue;
        rects.push_back(XRectangle{static_cast<short>(std::clamp(r.left, -32768, 32767)),
                                   static_cast<short>(std::clamp(r.top, -32768, 32767)),
                                   static_cast<unsigned short>(std::min(r.Width(), 65535)),
                                   static_cast<unsigned short>(std::min(r.Height(), 65535))});
      }
      // An empty region shows nothing: no rectangles at all.
      XShapeCombineRectangles(m_dpy, x->xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                              ShapeSet, Unsorted);
    }
    XFlush(m_dpy);
  }

  void TopLevelTitle(Window* w) override {
    XWin* x = Of(w);
    if (!x) return;
    std::string t = ToUtf8(w->text);
    XChangeProperty(m_dpy, x->xid, m_atoms[2], m_atoms[3], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
    XStoreName(m_dpy, x->xid, t.c_str());
  }

  // While this program holds the focus its windows come in front of the
  // screen in their order. While another program holds it (a running
  // application the user works in), the moved window only takes its place
  // among ours, next to its neighbours in our order, so that nothing of ours
  // comes over that program's windows.
  void Restack(Window* moved) override {
    std::vector<::Window> order;
    size_t at = 0;
    for (Window* t : G().topLevels) {
      if (XWin* x = Of(t); x && x->mapped) {
        if (t == moved) at = order.size();
        order.push_back(x->xid);
      }
    }
    XWin* m = Of(moved);
    if (order.empty() || !m || !m->mapped) {
      XFlush(m_dpy);
      return;
    }
    if (!G().foreignFocus) {
      XRaiseWindow(m_dpy, order.front());
      XRestackWindows(m_dpy, order.data(), static_cast<int>(order.size()));
    } else if (order.size() > 1) {
      if (!m->overrideRedirect) {
        XWindowChanges c{};
        c.sibling = at > 0 ? order[at - 1] : order[1];
        c.stack_mode = at > 0 ? Below : Above;
        XConfigureWindow(m_dpy, m->xid, CWSibling | CWStackMode, &c);
      }
      KeepUnmanagedWithTheirWindows();
    }
    XFlush(m_dpy);
  }

  // While another program holds the focus, each window of ours that no
  // window manager handles (a pop-up, the designer's marks) stands directly
  // over the nearest window of ours below it that one does handle (over the
  // frame the manager put around it): whatever the manager put in front of
  // that window (the program the user works in) is in front of it too.
  // Those below every such window stand directly under the lowest one.
  // Without any, they keep their order among themselves where they are.
  void KeepUnmanagedWithTheirWindows() {
    std::vector<XWin*> order;  // from the top down
    for (Window* t : G().topLevels) {
      if (XWin* x = Of(t); x && x->mapped) order.push_back(x);
    }
    auto place = [&](XWin* x, ::Window sibling, int mode) {
      XWindowChanges c{};
      c.sibling = sibling;
      c.stack_mode = mode;
      XConfigureWindow(m_dpy, x->xid, CWSibling | CWStackMode, &c);
    };
    size_t lowest = order.size();  // the lowest managed window
    ::Window over = None;
    for (size_t i = order.size(); i-- > 0;) {
      if (!order[i]->overrideRedirect) {
        if (lowest == order.size()) lowest = i;
        over = OnRoot(order[i]->xid);
      } else if (over != None) {
        place(order[i], over, Above);
        over = order[i]->xid;
      }
    }
    if (lowest == order.size()) {
      std::vector<::Window> ids;
      for (XWin* x : order) ids.push_back(x->xid);
      if (ids.size() > 1) XRestackWindows(m_dpy, ids.data(), static_cast<int>(ids.size()));
      return;
    }
    ::Window under = OnRoot(order[lowest]->xid);
    for (size_t i = lowest + 1; i < order.size(); ++i) {
      place(order[i], under, Below);
      under = order[i]->xid;
    }
  }

  // The window's ancestor that is a child of the root (the window itself
  // when no window manager has framed it).
  ::Window OnRoot(::Window w) {
    for (int depth = 0; depth < 8; ++depth) {
      ::Window root = None, parent = None, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(m_dpy, w, &root, &parent, &children, &count)) return w;
      if (children) XFree(children);
      if (parent == None || parent == root) return w;
      w = parent;
    }
    return w;
  }

  void Activated(Window* w) override {
    XWin* x = Of(w);
    if (!x || !x->mapped) return;
    m_focusSerial = NextRequest(m_dpy);
    XSetInputFocus(m_dpy, x->xid, RevertToParent, CurrentTime);
    XFlush(m_dpy);
  }

  void Present(Window* w, const RECT& r) override {
    XWin* x = Of(w);
    if (!x || !x->mapped || w->composed.empty()) return;
    RECT a = IntersectRects(r, RECT{0, 0, w->composedW, w->composedH});
    if (a.Empty()) return;
    if (m_bitsPerPixel == 32) {
      // A window sized since the image was made (the window system may size
      // it while its contents are being drawn) needs an image of its size.
      if (x->image && (x->image->width != w->composedW || x->image->height != w->composedH)) DropImage(x);
      if (!x->image) {
        x->image = XCreateImage(m_dpy, m_visual, 24, ZPixmap, 0, reinterpret_cast<char*>(w->composed.data()),
                                static_cast<unsigned>(w->composedW), static_cast<unsigned>(w->composedH), 32,
                                w->composedW * 4);
        if (!x->image) return;
      }
      x->image->data = reinterpret_cast<char*>(w->composed.data());  // the buffer may have moved
      XPutImage(m_dpy, x->xid, DefaultGC(m_dpy, m_screen), x->image, a.left, a.top, a.left, a.top,
                static_cast<unsigned>(a.Width()), static_cast<unsigned>(a.Height()));
    } else {
      // A server that packs depth 24 into three bytes gets the rectangle
      // converted.
      XImage* img = XCreateImage(m_dpy, m_visual, 24, ZPixmap, 0, nullptr, static_cast<unsigned>(a.Width()),
                                 static_cast<unsigned>(a.Height()), 32, 0);
      if (!img) return;
      std::vector<char> bytes(static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(a.Height()));
      img->data = bytes.data();
      for (int32_t y = 0; y < a.Height(); ++y) {
        const uint32_t* src = w->composed.data() + static_cast<size_t>(a.top + y) * w->composedW + a.left;
        for (int32_t i = 0; i < a.Width(); ++i) XPutPixel(img, i, y, src[i] & 0xFFFFFF);
      }
      XPutImage(m_dpy, x->xid, DefaultGC(m_dpy, m_screen), img, 0, 0, a.left, a.top, static_cast<unsigned>(a.Width()),
                static_cast<unsigned>(a.Height()));
      img->data = nullptr;
      XDestroyImage(img);
    }
    XFlush(m_dpy);
  }

  void Sync() override { XSync(m_dpy, False); }
  ForeignDragSource* ForeignDrag() override { return m_dnd->Source(); }
  void TrayIconChanged(const TrayIcon& icon) override { m_tray->Changed(icon); }
  void TrayIconDeleted(const TrayIcon& icon) override { m_tray->Deleted(icon); }

  void CursorChanged(int32_t kind) override {
    ::Cursor c = m_cursors[static_cast<size_t>(std::clamp(kind, 0, 8))];
    for (Window* t : G().topLevels) {
      if (XWin* x = Of(t)) XDefineCursor(m_dpy, x->xid, c);
    }
    XFlush(m_dpy);
  }

  void CaptureChanged(Window* w) override {
    // The capture follows the pointer outside our windows through a grab.
    Window* top = w ? TopLevelOf(w) : nullptr;
    XWin* x = top ? Of(top) : nullptr;
    // A hidden window (the drag loop's) holds the capture through the root.
    ::Window grab = x && x->mapped ? x->xid : w ? m_root : None;
    if (grab) {
      XGrabPointer(m_dpy, grab, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime);
    } else {
      XUngrabPointer(m_dpy, CurrentTime);
    }
    XFlush(m_dpy);
  }

  void WarpPointer(POINT p) override {
    XWarpPointer(m_dpy, None, m_root, 0, 0, 0, 0, p.x, p.y);
    XFlush(m_dpy);
  }

  void ClipboardOwned() override {
    XSetSelectionOwner(m_dpy, m_atoms[5], m_helper, CurrentTime);
    XFlush(m_dpy);
  }

  // Another program's clipboard text as UTF-8, large texts (INCR) included
  // up to the same bound as drops.
  bool ClipboardForeignText(std::u16string* out) override {
    ::Window owner = XGetSelectionOwner(m_dpy, m_atoms[5]);
    if (owner == None || owner == m_helper) return false;
    std::string bytes;
    if (!ReadSelection(m_dpy, m_helper, m_atoms[5], m_atoms[3], m_atoms[7], CurrentTime, kDropMaxBytes, &bytes)) {
      std::fprintf(stderr, "morvane: the clipboard's text could not be read (refused, too slow, or over %zu MiB)\n",
                   kDropMaxBytes >> 20);
      return false;
    }
    *out = FromUtf8(bytes);
    return true;
  }

  // Once the loops are ending, each pump ends the calling thread's loop
  // again: a loop that starts later (a shut-down handler's message box)
  // must not wait for input either.
  void Pump() override {
    if (!m_lost) ReadEvents();
    if (m_lost && !m_lostReported) ReportLoss();
    int32_t code = 0;
    if (AreMessageLoopsEnding(&code)) PostQuitMessage(code);
  }

private:
  static void OnConnectionBroken(::Display*, void* self) { static_cast<X11Display*>(self)->m_lost = true; }

  void ReportLoss() {
    m_lostReported = true;
    // A read that finds the end of the stream leaves EAGAIN behind.
    bool closed = g_ioErrno == 0 || g_ioErrno == EAGAIN || g_ioErrno == EWOULDBLOCK;
    std::string why = closed ? "closed by the server" : std::strerror(g_ioErrno);
    DisplayConnectionLost("the connection to the X display " + m_name + " was lost (" + why + ")");
  }

  void ReadEvents() {
    bool lostFocus = false;
    // Once the loops are ending (a stop signal), the rest of the input is
    // left unread: a flood of events cannot keep the application alive.
    while (XPending(m_dpy) && !AreMessageLoopsEnding()) {
      XEvent ev;
      XNextEvent(m_dpy, &ev);
      if (XFilterEvent(&ev, None)) continue;
      if (m_dnd->HandleEvent(ev)) continue;
      if (m_tray && m_tray->HandleEvent(&ev)) continue;
      if (ev.xany.window == m_root && RootChanged(ev)) continue;
      Window* w = Find(ev.xany.window);
      switch (ev.type) {
        case Expose:
          if (w) Present(w, RECT{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height});
          break;
        case MotionNotify:
          InputMouseMove(POINT{ev.xmotion.x_root, ev.xmotion.y_root}, Now());
          break;
        case ButtonPress:
        case ButtonRelease: {
          POINT p{ev.xbutton.x_root, ev.xbutton.y_root};
          G().cursorPos = p;
          unsigned b = ev.xbutton.button;
          if (b == 4 || b == 5) {
            if (ev.type == ButtonPress) InputWheel(b == 4 ? WHEEL_DELTA : -WHEEL_DELTA, p, Now());
            break;
          }
          int button = b == 1 ? 0 : b == 3 ? 1 : b == 2 ? 2 : -1;
          if (button >= 0) InputMouseButton(button, ev.type == ButtonPress, p, Now());
          break;
        }
        case KeyPress:
        case KeyRelease:
          Key(w, ev.xkey);
          break;
        case LeaveNotify:
          // Crossings that a grab makes, or into a window inside this one,
          // leave the pointer where it was.
          if (w && ev.xcrossing.mode == NotifyNormal && ev.xcrossing.detail != NotifyInferior)
            InputPointerLeft(w, POINT{ev.xcrossing.x_root, ev.xcrossing.y_root});
          break;
        case FocusIn:
          lostFocus = false;
          // A focus change the server made before it saw our latest focus
          // request is stale: acting on it would take the activation back.
          // (The window may be active already: made active while another
          // program held the focus, it gets the focus back now.)
          if (w && ev.xfocus.mode != NotifyGrab && ev.xfocus.mode != NotifyUngrab &&
              (G().active != w || G().foreignFocus) && ev.xfocus.serial >= m_focusSerial)
            InputFocusGained(w);
          if (w && Of(w)->ic) XSetICFocus(Of(w)->ic);
          break;
        case FocusOut:
          if (ev.xfocus.mode == NotifyNormal && ev.xfocus.detail != NotifyInferior) lostFocus = true;
          break;
        case ConfigureNotify:
          // A stale report (one made before our latest move) is skipped: a
          // window moved twice in a row would otherwise be put back to its
          // first place, which moves it again, for ever.
          if (w && !Of(w)->overrideRedirect && ev.xconfigure.serial >= Of(w)->configureSerial) {
            int rx = 0, ry = 0;
            ::Window child;
            XTranslateCoordinates(m_dpy, Of(w)->xid, m_root, 0, 0, &rx, &ry, &child);
            Of(w)->reported = RECT{rx, ry, rx + ev.xconfigure.width, ry + ev.xconfigure.height};
            Of(w)->haveReported = true;
            InputConfigure(w, Of(w)->reported);
          }
          break;
        case MapNotify:
          // The window manager gave an iconified window back.
          if (w && (w->style & WS_MINIMIZE) && !Of(w)->overrideRedirect && Of(w)->iconifySerial &&
              ev.xmap.serial >= Of(w)->iconifySerial) {
            Of(w)->mapped = true;
            InputRestored(w);
          }
          break;
        case ClientMessage:
          if (w && static_cast<Atom>(ev.xclient.data.l[0]) == m_atoms[1]) InputCloseRequest(w);
          break;
        case SelectionRequest:
          AnswerSelection(ev.xselectionrequest);
          break;
        case SelectionClear:
          if (ev.xselectionclear.selection == m_atoms[5]) ClipboardLostToForeign();
          break;
        default:
          break;
      }
    }
    if (lostFocus) {
      // Focus went to a window that is not ours, unless it came back.
      ::Window focus = None;
      int revert = 0;
      XGetInputFocus(m_dpy, &focus, &revert);
      if (!Find(focus)) {
        InputFocusLost();
        // The program now in front stays in front of all of ours.
        if (G().foreignFocus) {
          KeepUnmanagedWithTheirWindows();
          XFlush(m_dpy);
        }
      }
    }
  }

  static XWin* Of(Window* w) { return w ? static_cast<XWin*>(w->backend) : nullptr; }

  // The root window changed size (the screen's mode changed) or panels
  // changed the work area (_NET_WORKAREA, x, y, width and height of the
  // first desktop). True when the event was one of these.
  bool RootChanged(const XEvent& ev) {
    if (ev.type == ConfigureNotify) {
      SIZE now{ev.xconfigure.width, ev.xconfigure.height};
      if (now.cx == m_size.cx && now.cy == m_size.cy) return true;
      m_size = now;
      ReadWorkArea();
      ScreenSizeChanged(m_size);
      return true;
    }
    if (ev.type == PropertyNotify && ev.xproperty.atom == m_workAreaAtom) {
      ReadWorkArea();
      return true;
    }
    return false;
  }

  void ReadWorkArea() {
    RECT screen{0, 0, m_size.cx, m_size.cy};
    m_workArea = screen;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_dpy, m_root, m_workAreaAtom, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) != Success)
      return;
    if (data && type == XA_CARDINAL && format == 32 && n == 4) {
      // Format 32 items arrive as longs whatever the server's size.
      const long* v = reinterpret_cast<const long*>(data);
      RECT a{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[0] + v[2]),
             static_cast<int32_t>(v[1] + v[3])};
      if (v[2] > 0 && v[3] > 0 && v[2] <= 65535 && v[3] <= 65535 && v[0] >= 0 && v[1] >= 0 && v[0] <= 65535 &&
          v[1] <= 65535) {
        a = IntersectRects(a, screen);
        if (!a.Empty()) m_workArea = a;
      }
    }
    if (data) XFree(data);
  }

  Window* Find(::Window xid) {
    for (Window* t : G().topLevels) {
      if (XWin* x = Of(t); x && x->xid == xid) return t;
    }
    return nullptr;
  }

  void DropImage(XWin* x) {
    if (!x->image) return;
    x->image->data = nullptr;  // the pixels belong to the window
    XDestroyImage(x->image);
    x->image = nullptr;
  }

  void Key(Window* w, XKeyEvent& e) {
    KeySym sym = XLookupKeysym(&e, 0);
    uint32_t vk = VirtualKeyOf(sym);
    uint32_t ch = 0;
    if (e.type == KeyPress) {
      char buf[32];
      KeySym got = 0;
      int n = 0;
      XWin* x = Of(w);
      if (x && x->ic) {
        Status st;
        n = Xutf8LookupString(x->ic, &e, buf, sizeof buf - 1, &got, &st);
        if (st != XLookupChars && st != XLookupBoth) n = 0;
      } else {
        n = XLookupString(&e, buf, sizeof buf - 1, &got, nullptr);
        // Latin-1 widened: UTF-8 from single bytes.
        std::string u;
        for (int i = 0; i < n; ++i) u += ToUtf8(std::u16string(1, static_cast<char16_t>(static_cast<unsigned char>(buf[i]))));
        n = static_cast<int>(std::min(u.size(), sizeof buf - 1));
        std::memcpy(buf, u.data(), static_cast<size_t>(n));
      }
      if (n > 0) {
        std::u16string s = FromUtf8(std::string_view(buf, static_cast<size_t>(n)));
        if (!s.empty()) {
          ch = s[0];
          if (s.size() > 1 && s[0] >= 0xD800 && s[0] < 0xDC00) ch = 0x10000 + ((s[0] - 0xD800u) << 10) + (s[1] - 0xDC00u);
        }
      }
      if (ch == 0x7F) ch = 0;  // Delete makes no character
    }
    if (vk == 0 && ch == 0) return;
    InputKey(vk ? vk : 0xE5, e.type == KeyPress, ch, Now());
  }

  void AnswerSelection(const XSelectionRequestEvent& r) {
    std::string text;
    Atom prop = r.property == None ? r.target : r.property, answered = None;
    if (r.selection == m_atoms[5] && r.target == m_atoms[6]) {
      Atom targets[3] = {m_atoms[6], m_atoms[3], XA_STRING};
      XChangeProperty(m_dpy, r.requestor, prop, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(targets), 3);
      answered = prop;
    } else if (r.selection == m_atoms[5] && (r.target == m_atoms[3] || r.target == XA_STRING) &&
               ClipboardTextForForeign(&text)) {
      XChangeProperty(m_dpy, r.requestor, prop, r.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      answered = prop;
    }
    AnswerSelectionRequest(m_dpy, r, answered);
  }

  ::Display* m_dpy = nullptr;
  int m_screen = 0;
  ::Window m_root = 0;
  ::Window m_helper = 0;
  Visual* m_visual = nullptr;
  Colormap m_colormap = 0;
  bool m_ownColormap = false;  // made for a visual other than the default
  XIM m_im = nullptr;
  Atom m_atoms[10] = {};
  ::Cursor m_cursors[9] = {};
  int m_bitsPerPixel = 32;
  std::unique_ptr<X11Dnd> m_dnd;
  std::unique_ptr<X11Tray> m_tray;
  SIZE m_size{0, 0};
  RECT m_workArea{};
  Atom m_workAreaAtom = None;
  unsigned long m_focusSerial = 0;  // request number of our latest XSetInputFocus
  std::string m_name;               // the display's name, for the report of its loss
  bool m_lost = false;              // Xlib found the connection broken
  bool m_haveShape = false;         // the server shapes windows (regions)
  bool m_lostReported = false;
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeX11Display(std::string* error) {
  auto d = std::make_unique<X11Display>();
  if (!d->Open(error)) return nullptr;
  return d;
}

}  // namespace plat::ui
