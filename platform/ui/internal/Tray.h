// The notification area's entries as the displays see them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/ui/Types.h"

namespace plat::ui {

struct TrayIcon {
  uint64_t key = 0;  // unique for the life of the process
  HWND window = nullptr;
  uintptr_t id = 0;
  UINT callbackMessage = 0;
  std::shared_ptr<Bitmap> icon;
  std::u16string tip;
};

// A press or release on the icon of that key: posts the owner's callback
// with the mouse message. Nothing when the icon is gone.
void TrayIconInput(uint64_t key, UINT mouseMessage);
// A window that goes takes its icons with it.
void TrayOwnerDestroyed(HWND window);

}  // namespace plat::ui

// The X11 display's part of the notification area (X11Tray.cpp). The
// display hands it every X event first; HandleEvent answers true for the
// events that were the tray's own.
struct _XDisplay;
union _XEvent;

namespace plat::ui {

class X11Tray {
public:
  virtual ~X11Tray() = default;
  virtual void Changed(const TrayIcon& icon) = 0;
  virtual void Deleted(const TrayIcon& icon) = 0;
  virtual bool HandleEvent(_XEvent* event) = 0;
};

// visual is the display's 24-bit Visual*, colormap its Colormap.
std::unique_ptr<X11Tray> MakeX11Tray(_XDisplay* display, int screen, unsigned long root, void* visual,
                                     unsigned long colormap);

}  // namespace plat::ui
