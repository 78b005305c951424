// The device emulator's model: its window and screen window, loading the
// device (definition, HAL, skin), and the layout of the skin, the screen and
// the taskbar (see DT_UI_DeviceEmulator_Win32.h).
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

#include <cmath>

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI_Font.h"
#include "widgets/DT_UI_DeviceEmulator_Hook_Win32.h"
#include "widgets/DT_UI_DeviceEmulator_Skin.h"

#include "platform/ui/Input.h"
#include "platform/ui/Window.h"

namespace {

// Rounds to the nearest pixel, halves away from zero: 10.4 gives 10 and 10.5 gives 11.
int32_t Pixels(const Unit& u) { return int32_t(std::lround(u.GetNumber())); }
// A null picture measures 0, so the layout can ask for a size without testing first.
int32_t ImageWidth(Image* image) { return image ? Pixels(image->GetWidth()) : 0; }
int32_t ImageHeight(Image* image) { return image ? Pixels(image->GetHeight()) : 0; }

plat::Rect Moved(plat::Rect r, int32_t dx, int32_t dy) { return plat::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// inner centred in outer on both axes (offsets truncate toward zero).
plat::Rect Centred(const plat::Rect& inner, const plat::Rect& outer) {
  // For an inner width of 240 in an outer 0..301, (301 - 240) / 2 gives left 30 and right 270. An
  // inner wider than the outer overhangs on both sides: 240 in 0..200 starts at -20.
  int32_t left = outer.left + (outer.Width() - inner.Width()) / 2;
  int32_t top = outer.top + (outer.Height() - inner.Height()) / 2;
  return plat::Rect{left, top, left + inner.Width(), top + inner.Height()};
}

// A picture a skin names: an rsc-Image node found by name from the skin node.
Ref<Image> SkinImage(NodeId* skin, const String& name) {
  if (name.IsEmpty())
    return nullptr;
  Ref<NodeId> node = skin->FindNamed(name);
  if (!node)
    return nullptr;
  Ref<Object> made = CreateInstanceFromNode(node.Get(), Var(), true);
  // The name may lead to a node of another type. This check is what makes the static_cast below
  // valid, and such a node gives null just as a missing one does.
  Object* image = made ? made->AsScriptType(u"rsc-Image") : nullptr;
  return image ? Ref<Image>(static_cast<Image*>(image)) : nullptr;
}

}  // namespace

// The state is stored before the event fires, so a listener that calls GetState sees the new
// value. The event fires on each call, even when the state stays the same.
void SimulatedScanner::SetReady(bool ready) {
  m_state = ready ? 2 : 1;
  FireEvent(String(u"ScanStateChange"), Var());
}

DeviceEmulator::DeviceEmulator() = default;

DeviceEmulator::~DeviceEmulator() {
  // The hook and its overlays (children of the emulator) go first, while the
  // emulator is whole.
  if (m_hook && m_hal)
    m_hal->SetWindowHook(nullptr);
  m_hook.Release();
  // The screen window keeps a plain pointer to the emulator and may be held by other references,
  // so the pointer is cleared here.
  if (m_screen)
    m_screen->Detach();
  RemoveAllChildren(false);
  ReleaseHAL();
  if (m_scanner)
    m_scanner->RemoveListener(this, u"");
}

// Shutdown runs while the hook and the emulator link are still in place. Both are then cleared
// because GetDeviceHAL hands out references: a HAL that outlives this release must not point back
// here. A second call does nothing.
void DeviceEmulator::ReleaseHAL() {
  if (!m_hal)
    return;
  m_hal->Shutdown();
  m_hal->SetWindowHook(nullptr);
  m_hal->SetEmulator(nullptr);
  m_hal.Release();
}

bool DeviceEmulator::InitDeviceEmulator(AttributeSet* a) {
  // The design bit has to be set before LoadDevice, which reads it to set up the HAL and the hook.
  if (a && a->GetBool(String(u"DesignMode"), false))
    m_state |= EmulatorDesignMode;
  m_deviceGuid = a ? a->GetString(String(u"deviceGUID"), String()) : String();
  LoadDevice();
  return true;
}

void DeviceEmulator::SetDeviceGuid(const String& guid) {
  if (guid.EqualsNoCase(m_deviceGuid))
    return;
  m_deviceGuid = guid;
  LoadDevice();
}

// Drops everything that belongs to the old device, builds the new HAL, then reads pictures and
// rectangles from its skin and lays out again. A load that fails therefore leaves nothing of the
// previous device behind.
void DeviceEmulator::LoadDevice() {
  // The default is put in a local only; m_deviceGuid stays empty, and GetDeviceGuid reports it so.
  String guid = m_deviceGuid.IsEmpty() ? String(kDesktopDevice) : m_deviceGuid;
  // The designer's marks belong to the old device's form.
  if (m_hook)
    m_hook->Reset();
  ReleaseHAL();
  m_background.Release();
  m_taskbar.Release();
  for (Ref<Image>& i : m_scanImages)
    i.Release();
  m_skinScreen = plat::Rect{};
  m_noSkin = false;
  m_loadErrorId = String();
  m_loadErrorText = String();
  m_loadErrorValue = 0;
  // When no definition is found there is no HAL and no recorded error, and the layout takes the
  // no-skin path.
  Ref<NodeId> definition = Repository::FindById(ParseNodeGuid(guid));
  if (definition) {
    Ref<EmulatedHAL> hal(DT_NEW EmulatedHAL(definition.Get()));
    // A skin named but missing leaves its error in the status: no HAL.
    if (Status::IsOK()) {
      hal->SetEmulator(this);
      hal->SetDesignMode((m_state & EmulatorDesignMode) != 0);
      m_hal = hal;
      if (m_state & EmulatorDesignMode) {
        // The hook is made once and kept over later device changes; the Reset above clears what it
        // held for the old form.
        if (!m_hook)
          m_hook = DT_NEW DesignHook(this);
        hal->SetWindowHook(m_hook.Get());
      }
    } else {
      // Copied out because the status is overwritten by later work; RecordLoadError puts it back
      // on request.
      m_loadErrorId = Status::GetErrorId();
      m_loadErrorText = Status::GetErrorText();
      m_loadErrorValue = Status::GetErrorValue();
    }
  }
  Ref<NodeId> skin = m_hal ? m_hal->GetSkin() : nullptr;
  String warning;
  if (skin) {
    Ref<AttributeSet> a = skin->GetAttributes();
    auto text = [&](const char16_t* name) { return a ? a->GetString(String(name), String()) : String(); };
    String background = text(u"BackgroundImage");
    m_background = SkinImage(skin.Get(), background);
    // An image node can exist without a picture. It counts as missing, so the warning below
    // appears and the layout doesn't use a picture of no size.
    if (m_background && !m_background->HasPicture())
      m_background.Release();
    if (!m_background)
      warning.Format(u"Warning! Unable to locate skin image specified for: %s", background.GetWChars());
    // Read even when the background is missing, since the layout then still centres a screen of
    // this size.
    m_skinScreen = ReadSkinRect(text(u"ScreenRect"));
    static const char16_t* const images[3] = {u"Scan1Image", u"Scan2Image", u"Scan3Image"};
    static const char16_t* const origins[3] = {u"Scan1Origin", u"Scan2Origin", u"Scan3Origin"};
    for (int i = 0; i < 3; ++i) {
      m_scanImages[i] = SkinImage(skin.Get(), text(images[i]));
      m_scanOrigins[i] = m_scanImages[i] ? ReadSkinPoint(text(origins[i])) : plat::Point{};
    }
    m_taskbar = SkinImage(skin.Get(), text(u"Taskbar"));
  } else {
    // Set only when there is no skin at all, and not when merely its picture is missing: the
    // screen then takes the whole client area.
    m_noSkin = true;
  }
  if (!warning.IsEmpty()) {
    String message;
    message.Format(u"Warning! There was error loading the PDA emulator skin as follows:\n\n%s\n\n"
                   u"Would you like to quit and fix the problem now?",
                   warning.GetWChars());
    // After No, the device goes on without its picture.
    if (ShowMessageBox(message, MbkWarning, MbkYesNo, nullptr) == MbaYes)
      RequestExit(1, false);
  }
  // This may run before Create has made the screen window; LayoutDevice then only computes the
  // rectangles.
  LayoutDevice();
  Invalidate();
}

bool DeviceEmulator::RecordLoadError() const {
  if (m_loadErrorId.IsEmpty())
    return false;
  Status::SetError(m_loadErrorId.GetWChars(), m_loadErrorText, m_loadErrorValue);
  return true;
}

void DeviceEmulator::Create() {
  m_scanner = DT_NEW SimulatedScanner();
  // OnEvent receives the scanner's state changes through this and repaints the title strip.
  m_scanner->AddListener(this, u"", false);
  uint32_t flags = WindowFlagRepaintOnSize;
  if (m_state & EmulatorDesignMode)
    flags |= WindowFlagTabStop | WindowFlagNoFocusChildren;
  SetWindowFlags(flags, 0);
  // A window of its own: the screen window is placed in its client area.
  SetStyle(WindowStyleNative, 0);
  Window::Create();
  // Native windows are made hidden; shown within the frame form, which
  // shows itself once placed.
  if (GetNativeWindow() && (GetState() & WindowStateVisible))
    plat::ShowWindow(GetNativeWindow(), plat::SW_SHOWNA);
  SetCursorKind(plat::CursorArrow, true);
  m_screen = DT_NEW DeviceEmulatorDesktop(this);
  if (Ref<NodeId> node = GetNode())
    if (Ref<AttributeSet> a = node->GetAttributes())
      if (a->Has(String(u"dropFormats")))
        m_screen->SetDropFormats(a->GetString(String(u"dropFormats"), String()));
  m_screen->SetStyle(WindowStyleNative, 0);
  m_screen->SetWindowFlags(WindowFlagNoFocusChildren, 0);
  // The screen shows its own colour where no form covers it.
  m_screen->SetBkColorMode(BkModeDefault);
  m_screen->Create();
  if (!Status::IsOK())
    return;
  m_screen->SetInLayout(false);
  if (m_screen->GetNativeWindow())
    plat::ShowWindow(m_screen->GetNativeWindow(), plat::SW_SHOWNA);
  // The font comes before the layout below, because the title strip is as high as one line of it.
  SetFontSpec(FontValue::FromSpec(String(u"Verdana;7pt")));
  ChildInsert(m_screen.Get(), nullptr, false);
  LayoutDevice();
}

int32_t DeviceEmulator::CharHeight() {
  Ref<Font> font = GetFont();
  return font ? font->GetTextMetrics().height : 0;
}

bool DeviceEmulator::GetNaturalWidth(double& out, double) {
  // The 2 is the one-pixel margin left and right that LayoutDevice takes off: a picture 300 wide
  // asks for 302 and gets exactly 300 back.
  out = m_background ? ImageWidth(m_background.Get()) + 2 : m_skinScreen.Width() + 20;
  return true;
}

bool DeviceEmulator::GetNaturalHeight(double& out, double) {
  // The 3 is the two pixels above and below the title line plus the bottom margin. With a picture
  // 400 high and a line of 12, the height is 415 and the device area runs from 14 to 414.
  out = m_background ? ImageHeight(m_background.Get()) + 3 + CharHeight() : m_skinScreen.Height() + 50;
  return true;
}

bool DeviceEmulator::AfterLayout() {
  LayoutDevice();
  return false;
}

// Works from the outside in: client area, skin, screen, then the taskbar cut out of the screen.
// The screen window is moved last, and only if its rectangle changed.
void DeviceEmulator::LayoutDevice() {
  plat::Rect client;
  GetClientRect(client);
  m_client = plat::Rect{client.left + 1, client.top + 1 + CharHeight() + 1, client.right - 1, client.bottom - 1};
  // A window smaller than its margins gives an empty area, not one with its edges reversed.
  if (m_client.right < m_client.left)
    m_client.right = m_client.left;
  if (m_client.bottom < m_client.top)
    m_client.bottom = m_client.top;
  plat::Rect screen;
  if (m_background) {
    int32_t w = ImageWidth(m_background.Get()), h = ImageHeight(m_background.Get());
    if (w == m_client.Width() && h == m_client.Height()) {
      m_skinRect = m_client;
      screen = Moved(m_skinScreen, m_client.left, m_client.top);
    } else {
      // When the sizes differ, the screen area is centred and not the picture, which is then
      // placed around it. With a client area from 1 to 401 and ScreenRect from 30 to 270, the
      // screen starts at 1 + (400 - 240) / 2 = 81 and the picture at 81 - 30 = 51.
      screen = Centred(m_skinScreen, m_client);
      m_skinRect = Moved(plat::Rect{0, 0, w, h}, screen.left - m_skinScreen.left, screen.top - m_skinScreen.top);
    }
    for (int i = 0; i < 3; ++i) {
      Image* image = m_scanImages[i].Get();
      // Scan origins are relative to the picture, so they are shifted by wherever the skin ended
      // up.
      m_scanRects[i] = image ? Moved(plat::Rect{m_scanOrigins[i].x, m_scanOrigins[i].y,
                                                m_scanOrigins[i].x + ImageWidth(image),
                                                m_scanOrigins[i].y + ImageHeight(image)},
                                     m_skinRect.left, m_skinRect.top)
                             : plat::Rect{};
    }
  } else if (m_noSkin) {
    m_skinRect = m_client;
    screen = m_client;
  } else {
    m_skinRect = m_client;
    screen = Centred(m_skinScreen, m_client);
  }
  m_taskbarRect = plat::Rect{};
  if (m_hal && m_taskbar) {
    int32_t h = ImageHeight(m_taskbar.Get());
    // A Pocket PC has its taskbar at the top, other devices at the bottom. For a screen from 40 to
    // 360 and a bar of 26, the screen shrinks to 66..360 or to 40..334. The min and max stop a
    // tall bar from turning the screen inside out.
    if (m_hal->IsPocketPC()) {
      m_taskbarRect = plat::Rect{screen.left, screen.top, screen.right, screen.top + h};
      screen.top = std::min(screen.bottom, screen.top + h);
    } else {
      m_taskbarRect = plat::Rect{screen.left, screen.bottom - h, screen.right, screen.bottom};
      screen.bottom = std::max(screen.top, screen.bottom - h);
    }
  }
  m_screenRect = screen;
  if (!m_screen)
    return;
  plat::Rect before;
  m_screen->GetRect(before);
  // An unchanged screen leaves the forms alone, so repeated layout calls don't make them lay
  // themselves out again; only the designer's overlays are refreshed.
  if (before == screen) {
    if (m_hook)
      m_hook->UpdateOverlays();
    return;
  }
  m_screen->SetRect(screen);
  // The device's forms lay themselves out for the new screen.
  for (int32_t i = 0; i < m_screen->GetChildCount(); ++i) {
    Element* child = m_screen->GetChild(i);
    if (child->IsWindow())
      static_cast<Window*>(child)->OnDisplayChange();
  }
  if (m_hook)
    m_hook->UpdateOverlays();
}

Window* DeviceEmulator::GetEmulatedForm() {
  if (!m_screen)
    return nullptr;
  // Walks from the last child back, as the topmost window is last, and skips hidden forms.
  for (int32_t i = m_screen->GetChildCount() - 1; i >= 0; --i) {
    Element* child = m_screen->GetChild(i);
    if (child->IsForm() && static_cast<Window*>(child)->IsVisible(false))
      return static_cast<Window*>(child);
  }
  return nullptr;
}

void DeviceEmulator::SetAbsoluteMode(bool on) {
  m_state = on ? (m_state | EmulatorAbsoluteLayout) : (m_state & ~EmulatorAbsoluteLayout);
  if (m_hook)
    m_hook->UpdateOverlays();
}

void DeviceEmulator::OnFormLayoutComplete(Element*) {
  if (m_hook)
    m_hook->UpdateOverlays();
}

// The skin and the screen follow the emulator's size.
void DeviceEmulator::OnSize(bool) {
  LayoutDevice();
  Invalidate();
}

void DeviceEmulator::OnEnabledChanged() {
  if (m_screen)
    m_screen->SetEnabled(IsEnabled());
  Invalidate();
}

void DeviceEmulator::OnEvent(EventRecord& record) {
  // Whatever the scanner sends ends here and is not passed to the base class; only a state change
  // repaints, and only the title strip.
  if (m_scanner && record.GetSource() == static_cast<EventSource*>(m_scanner.Get())) {
    if (record.GetName().EqualsNoCase(u"ScanStateChange"))
      InvalidateRect(TitleStrip());
    return;
  }
  Window::OnEvent(record);
}
