// The notification area on X11, by the desktop's system-tray protocol.
//
// The tray manager of screen n owns the selection _NET_SYSTEM_TRAY_S<n>. Each
// icon is a small X window of ours, carrying _XEMBED_INFO (mapped), that we
// ask the manager to dock with SYSTEM_TRAY_REQUEST_DOCK; the manager
// reparents and maps it. A manager that starts later announces itself with a
// MANAGER client message on the root window: every icon is docked again. A
// manager that goes (its window is destroyed) is forgotten and the icons are
// kept as state until the next one comes.
//
// Trust: a MANAGER message is taken only when the window it names really owns
// the selection, and pointer events that another client sent (XSendEvent)
// are ignored, so only the server's own input clicks an icon.
#include "platform/ui/internal/State.h"
#include "platform/ui/internal/Tray.h"
#include "platform/ui/internal/Utf.h"

#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"

// The X headers come after ours: their macros would clash with our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace plat::ui {

namespace {

constexpr long kRequestDock = 0;
constexpr long kXEmbedMapped = 1;
constexpr int kDefaultSide = 24;

class X11TrayImpl final : public X11Tray {
public:
  X11TrayImpl(::Display* dpy, int screen, ::Window root, Visual* visual, Colormap colormap)
      : m_dpy(dpy), m_root(root), m_visual(visual), m_colormap(colormap) {
    std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const char* names[] = {selection.c_str(), "_NET_SYSTEM_TRAY_OPCODE", "MANAGER", "_XEMBED_INFO",
                           "_NET_WM_NAME", "UTF8_STRING"};
    Atom atoms[6];
    XInternAtoms(m_dpy, const_cast<char**>(names), 6, False, atoms);
    m_selection = atoms[0];
    m_opcode = atoms[1];
    m_managerAtom = atoms[2];
    m_xembedInfo = atoms[3];
    m_netWmName = atoms[4];
    m_utf8 = atoms[5];
    // MANAGER messages go to the root window with StructureNotifyMask; keep
    // whatever else the display already listens to there.
    XWindowAttributes a{};
    XGetWindowAttributes(m_dpy, m_root, &a);
    XSelectInput(m_dpy, m_root, a.your_event_mask | StructureNotifyMask);
    FindManager();
  }

  ~X11TrayImpl() override {
    for (Dock& d : m_docks)
      if (d.xid)
        XDestroyWindow(m_dpy, d.xid);
    if (m_tip)
      XDestroyWindow(m_dpy, m_tip);
    XFlush(m_dpy);
  }

  void Changed(const TrayIcon& icon) override {
    Dock* d = Find(icon.key);
    if (!d) {
      m_docks.push_back(Dock{icon.key});
      d = &m_docks.back();
    }
    d->icon = icon.icon;
    d->tip = icon.tip;
    if (!d->xid)
      CreateIconWindow(*d);
    SetName(d->xid, d->tip);
    if (m_manager && !d->docked && !d->requested)
      RequestDock(*d);
    Paint(*d);
    XFlush(m_dpy);
  }

  void Deleted(const TrayIcon& icon) override {
    auto it = std::find_if(m_docks.begin(), m_docks.end(), [&](const Dock& d) { return d.key == icon.key; });
    if (it == m_docks.end())
      return;
    if (it->xid == m_tipOwner)
      HideTip();
    if (it->xid)
      XDestroyWindow(m_dpy, it->xid);
    m_docks.erase(it);
    XFlush(m_dpy);
  }

  bool HandleEvent(_XEvent* event) override {
    XEvent& ev = *reinterpret_cast<XEvent*>(event);
    if (ev.type == ClientMessage && ev.xclient.window == m_root) {
      if (ev.xclient.message_type == m_managerAtom && static_cast<Atom>(ev.xclient.data.l[1]) == m_selection)
        ManagerAnnounced(static_cast<::Window>(ev.xclient.data.l[2]));
      return ev.xclient.message_type == m_managerAtom;
    }
    if (ev.type == DestroyNotify && m_manager && ev.xdestroywindow.window == m_manager) {
      ManagerGone();
      return true;
    }
    if (m_tip && ev.xany.window == m_tip) {
      if (ev.type == Expose && ev.xexpose.count == 0 && m_tipPixels)
        Put(m_tip, m_tipPixels->Bits(), m_tipPixels->Width(), m_tipPixels->Height(), m_tipPixels->Width(),
            m_tipPixels->Height());
      return true;
    }
    Dock* d = FindWindow(ev.xany.window);
    if (!d)
      return false;
    switch (ev.type) {
      case Expose:
        if (ev.xexpose.count == 0)
          Paint(*d);
        break;
      case ConfigureNotify:
        if (ev.xconfigure.width != d->width || ev.xconfigure.height != d->height) {
          d->width = ev.xconfigure.width;
          d->height = ev.xconfigure.height;
          Paint(*d);
        }
        break;
      case ReparentNotify:
        d->docked = ev.xreparent.parent != m_root;
        if (!d->docked)
          XUnmapWindow(m_dpy, d->xid);
        break;
      case DestroyNotify:
        d->xid = 0;
        d->docked = false;
        d->requested = false;
        break;
      case EnterNotify:
        if (!ev.xcrossing.send_event)
          ShowTip(*d, ev.xcrossing.x_root, ev.xcrossing.y_root);
        break;
      case LeaveNotify:
        HideTip();
        break;
      case ButtonPress:
      case ButtonRelease:
        if (!ev.xbutton.send_event)
          Button(*d, ev.xbutton);
        break;
      default:
        break;
    }
    XFlush(m_dpy);
    return true;
  }

private:
  struct Dock {
    uint64_t key = 0;
    ::Window xid = 0;
    std::shared_ptr<Bitmap> icon;
    std::u16string tip;
    int width = kDefaultSide, height = kDefaultSide;
    bool docked = false;
    bool requested = false;  // a dock request went to the current manager
    Time lastPress = 0;
    bool pressed = false;
  };

  Dock* Find(uint64_t key) {
    for (Dock& d : m_docks)
      if (d.key == key)
        return &d;
    return nullptr;
  }

  Dock* FindWindow(::Window xid) {
    if (!xid)
      return nullptr;
    for (Dock& d : m_docks)
      if (d.xid == xid)
        return &d;
    return nullptr;
  }

  // The selection's owner is read with the server grabbed, so that it cannot
  // go between the read and the request to hear of its end.
  void FindManager() {
    XGrabServer(m_dpy);
    ::Window owner = XGetSelectionOwner(m_dpy, m_selection);
    if (owner != None)
      XSelectInput(m_dpy, owner, StructureNotifyMask);
    XUngrabServer(m_dpy);
    XFlush(m_dpy);
    m_manager = owner;
  }

  void ManagerAnnounced(::Window named) {
    FindManager();
    if (m_manager != named)
      return;  // not the selection's owner: no manager of ours
    for (Dock& d : m_docks) {
      d.docked = false;
      if (!d.xid)
        CreateIconWindow(d);
      RequestDock(d);
    }
  }

  void ManagerGone() {
    m_manager = None;
    HideTip();
    for (Dock& d : m_docks) {
      d.docked = false;
      d.requested = false;
      if (d.xid)
        XUnmapWindow(m_dpy, d.xid);
    }
  }

  void CreateIconWindow(Dock& d) {
    XSetWindowAttributes a{};
    a.colormap = m_colormap;
    a.border_pixel = 0;
    a.background_pixel = 0;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                   StructureNotifyMask;
    d.xid = XCreateWindow(m_dpy, m_root, 0, 0, kDefaultSide, kDefaultSide, 0, 24, InputOutput, m_visual,
                          CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &a);
    d.width = d.height = kDefaultSide;
    long info[2] = {0, kXEmbedMapped};
    XChangeProperty(m_dpy, d.xid, m_xembedInfo, m_xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(info), 2);
    XClassHint cls{const_cast<char*>("morvane_tray_icon"), const_cast<char*>("Morvane")};
    XSetClassHint(m_dpy, d.xid, &cls);
  }

  void RequestDock(Dock& d) {
    d.requested = true;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = m_manager;
    ev.xclient.message_type = m_opcode;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = kRequestDock;
    ev.xclient.data.l[2] = static_cast<long>(d.xid);
    XSendEvent(m_dpy, m_manager, False, NoEventMask, &ev);
  }

  void SetName(::Window xid, const std::u16string& text) {
    if (!xid)
      return;
    std::string t = ToUtf8(text);
    XChangeProperty(m_dpy, xid, m_netWmName, m_utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
    XStoreName(m_dpy, xid, t.c_str());
  }

  // Pixels (premultiplied 0xAARRGGBB) to the window, scaled to its size by
  // the nearest pixel, over a black ground.
  void Put(::Window xid, const Pixel* pixels, int32_t pw, int32_t ph, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
      return;
    XImage* img = XCreateImage(m_dpy, m_visual, 24, ZPixmap, 0, nullptr, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, 0);
    if (!img)
      return;
    img->data = static_cast<char*>(std::calloc(static_cast<size_t>(img->bytes_per_line), static_cast<size_t>(h)));
    if (!img->data) {
      XDestroyImage(img);
      return;
    }
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint32_t p = 0;
        if (pixels && pw > 0 && ph > 0)
          p = pixels[static_cast<size_t>(y * ph / h) * static_cast<size_t>(pw) + static_cast<size_t>(x * pw / w)];
        XPutPixel(img, x, y, p & 0xFFFFFFu);  // premultiplied over black: the colour bytes as they are
      }
    }
    XPutImage(m_dpy, xid, DefaultGC(m_dpy, DefaultScreen(m_dpy)), img, 0, 0, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    XDestroyImage(img);
  }

  void Paint(Dock& d) {
    if (!d.xid)
      return;
    const Bitmap* b = d.icon.get();
    Put(d.xid, b ? b->Bits() : nullptr, b ? b->Width() : 0, b ? b->Height() : 0, d.width, d.height);
  }

  void Button(Dock& d, const XButtonEvent& e) {
    HideTip();
    UINT message = 0;
    if (e.button == 1 && e.type == ButtonPress) {
      bool twice = d.pressed && e.time - d.lastPress <= G().doubleClickTime;
      message = twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
      d.pressed = !twice;
      d.lastPress = e.time;
    } else if (e.button == 1) {
      message = WM_LBUTTONUP;
    } else if (e.button == 3) {
      message = e.type == ButtonPress ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    }
    if (message)
      TrayIconInput(d.key, message);
  }

  // Our own tip: a pop-up below the pointer with the tip's text, named by it.
  void ShowTip(Dock& d, int x, int y) {
    if (d.tip.empty())
      return;
    std::unique_ptr<DC> dc = DC::CreateMemory();
    if (!dc)
      return;
    Size extent = dc->GetTextExtent(d.tip);
    int32_t w = extent.cx + 8, h = extent.cy + 4;
    std::shared_ptr<Bitmap> bitmap = dc->CreateCompatibleBitmap(w, h);
    if (!bitmap)
      return;
    dc->SelectBitmap(bitmap);
    dc->FillRect(Rect{0, 0, w, h}, Rgb(255, 255, 225));
    dc->FrameRect(Rect{0, 0, w, h}, Brush::Solid(ColorBlack));
    dc->SetBkMode(BkMode::Transparent);
    dc->SetTextColor(ColorBlack);
    dc->TextOut(4, 2, d.tip);
    SIZE screen{DisplayWidth(m_dpy, DefaultScreen(m_dpy)), DisplayHeight(m_dpy, DefaultScreen(m_dpy))};
    int left = std::max(0, std::min(x + 12, screen.cx - w));
    int top = y + 20 + h <= screen.cy ? y + 20 : std::max(0, y - 4 - h);
    if (!m_tip) {
      XSetWindowAttributes a{};
      a.colormap = m_colormap;
      a.border_pixel = 0;
      a.background_pixel = 0;
      a.override_redirect = True;
      a.event_mask = ExposureMask;
      m_tip = XCreateWindow(m_dpy, m_root, left, top, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 24,
                            InputOutput, m_visual, CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect |
                            CWEventMask, &a);
    }
    XMoveResizeWindow(m_dpy, m_tip, left, top, static_cast<unsigned>(w), static_cast<unsigned>(h));
    SetName(m_tip, d.tip);
    XMapRaised(m_dpy, m_tip);
    XSync(m_dpy, False);
    Put(m_tip, bitmap->Bits(), w, h, w, h);
    m_tipPixels = bitmap;
    m_tipOwner = d.xid;
  }

  void HideTip() {
    if (m_tip && m_tipOwner)
      XUnmapWindow(m_dpy, m_tip);
    m_tipOwner = 0;
  }

  ::Display* m_dpy;
  ::Window m_root;
  Visual* m_visual;
  Colormap m_colormap;
  Atom m_selection = 0, m_opcode = 0, m_managerAtom = 0, m_xembedInfo = 0, m_netWmName = 0, m_utf8 = 0;
  ::Window m_manager = None;
  ::Window m_tip = 0;
  ::Window m_tipOwner = 0;
  std::shared_ptr<Bitmap> m_tipPixels;
  std::vector<Dock> m_docks;
};

}  // namespace

std::unique_ptr<X11Tray> MakeX11Tray(_XDisplay* display, int screen, unsigned long root, void* visual,
                                     unsigned long colormap) {
  return std::make_unique<X11TrayImpl>(display, screen, root, static_cast<Visual*>(visual), colormap);
}

}  // namespace plat::ui
