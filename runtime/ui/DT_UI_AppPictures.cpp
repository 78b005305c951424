// The application object's pictures, answered here because the host cannot
// name images or windows: `trayIcon` (an rsc-Image of the document by name,
// an Image object, or nothing), `showSplash`, and the hooks through which the
// host reads the tray icon's pixels and shows and closes the start-up splash.
#include "core/DT_Status.h"
#include "host/DT_App.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_HostSteps.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Splash_Win32.h"

namespace {

Ref<Object> ImageFromResource(NodeId* node, const String& name) {
  Ref<Image> image = CreateImageFromResource(node, name, Unit(), Unit());
  return Ref<Object>(image.Get());
}

// Icons, cursors and bitmaps are pictures the notification area can show;
// JPEG and GIF pictures are not.
bool TrayPixels(Object* object, std::shared_ptr<plat::Bitmap>& out) {
  if (!object || !object->IsKindOf(u"Image"))
    return false;
  Image* image = static_cast<Image*>(object);
  int32_t kind = image->GetKind();
  if (kind != ImageIcon && kind != ImageCursor && kind != ImageBitmap)
    return false;
  out = image->GetBitmap();
  return out != nullptr;
}

// Set once the run loop has closed the start-up splash: a splash shown later
// closes itself after its pause, since nothing else would.
bool g_splashPointPassed = false;

void CloseSplashFromLoop() {
  g_splashPointPassed = true;
  CloseStartupSplash();
}

const bool g_hooks = [] {
  AppPictureHooks hooks;
  hooks.imageFromResource = &ImageFromResource;
  hooks.trayPixels = &TrayPixels;
  hooks.showSplash = &ShowStartupSplash;
  hooks.closeSplash = &CloseSplashFromLoop;
  SetAppPictureHooks(hooks);
  return true;
}();

// The splash goes first at shut-down.
void ReleaseSplash() { CloseStartupSplash(); }

App* Self(void* self) { return static_cast<App*>(static_cast<Object*>(self)); }

void GetTrayIconMember(void* self, Var& out) {
  Ref<Object> image = Self(self)->GetTrayIcon();
  if (image)
    out.SetObject(image.Get());
  else
    out.SetNull();
}

void PutTrayIconMember(void* self, const Var& in) {
  App* app = Self(self);
  Ref<Object> image;
  if (VarIsText(in)) {
    Ref<NodeId> node = app->GetNode();
    image = ImageFromResource(node.Get(), in.GetStringW());
  } else if (in.GetType() == VarTypeObject) {
    Ref<Object> object = in.GetObject();
    if (object && object->IsKindOf(u"Image"))
      image = object;
  }
  app->SetTrayIcon(image.Get());
  app->OnTrayIconChanged();
}

void ShowSplashMember(void* self, Var&, Var&, Var&) {
  Ref<NodeId> node = Self(self)->GetNode();
  if (!node)
    return;
  ShowStartupSplash(node.Get(), SplashShowsVersion(node.Get()), false);
  if (g_splashPointPassed)
    CloseStartupSplash();
}

}  // namespace

DT_SHUTDOWN_STEP(Splash, "ReleaseSplash", &ReleaseSplash);

DT_NATIVE_BEGIN(UiAppPictures)
  DT_NATIVE(u"app-Application", u"trayIcon-~get", GetTrayIconMember);
  DT_NATIVE(u"app-Application", u"trayIcon-~put", PutTrayIconMember);
  DT_NATIVE(u"app-Application", u"showSplash", ShowSplashMember);
DT_NATIVE_END(UiAppPictures)
