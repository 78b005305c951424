// The splash window: an application's picture centred on the screen, topmost,
// optionally with the runtime's release line along its bottom edge. It shows
// for a short pause while start-up goes on (and stays until it is closed), or
// until the user clicks anywhere.
#pragma once

#include "ui/DT_UI_Window.h"

class Image;

class SplashBox : public Window {
  DT_OBJECT(SplashBox, Window)

public:
  SplashBox() = default;
  ~SplashBox() override;

  // Shows the splash and returns after about two seconds of pumping (the
  // window stays), or after the first left-button release anywhere (the
  // window goes). A WM_QUIT ends the wait at once and is posted again, so the
  // loops outside end too. The pause is counted on the window system's clock.
  void Run(Image* image, bool showVersion, HAL* hal, bool waitForClick);
  // Hides the window and destroys it.
  void Close();
  void Paint(DC* dc, const plat::Rect& r) override;

  // The release line: "Morvane Runtime - Release <version> - Built <date>".
  static String ReleaseLine();

private:
  Ref<Image> m_image;
  bool m_showVersion = false;
  Ref<Font> m_font;
};

// The process's start-up splash (installed as the application's hooks):
// shows the rsc-Image the node's SplashImage names; nothing when it names
// none or the picture cannot be loaded (the status is cleared). Closing
// releases it.
void ShowStartupSplash(NodeId* node, bool showVersion, bool waitForClick);
void CloseStartupSplash();
// The splash window while one is shown (tests).
Ref<SplashBox> GetStartupSplash();
