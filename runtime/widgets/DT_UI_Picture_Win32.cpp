// The picture: where its image comes from, its natural size, painting, its
// click and its script members.
#include "widgets/DT_UI_Picture_Win32.h"

#include <cmath>

#include "core/DT_KeepAlive.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "types/DT_Macro.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_GDI.h"

#include "platform/gfx/DC.h"

namespace {

// The local Ref holds the node while Expand runs, because the context keeps only the bare pointer
// that Get returns.
String ExpandForElement(Element* e, const String& text) {
  MacroContext context;
  Ref<NodeId> node = e->GetNode();
  context.scope = node.Get();
  return MacroExpander().Expand(text, &context);
}

int32_t Pixels(const Unit& u) { return int32_t(std::lround(u.GetNumber())); }

}  // namespace

void Picture::Create() {
  // Paint hands the enabled state to the image, so a change of that state has to bring a repaint.
  SetWindowFlags(WindowFlagTabStop | WindowFlagRepaintOnEnable, 0);
  Widget<FormDataElement>::Create();
}

// Lays out again when the image goes or its size changes.
void Picture::SetImage(Image* image) {
  // Keeps the previous image referenced past the assignment below, since its size is still
  // compared afterwards.
  Ref<Image> old = m_image;
  m_image = image;
  Invalidate();
  // The first image also asks for a layout, as it replaces the 100 x 40 default. Swapping one 32 x
  // 32 image for another only repaints.
  if (!m_image || !old || !(m_image->GetWidth().Equals(old->GetWidth()) && m_image->GetHeight().Equals(old->GetHeight())))
    RequestLayout();
}

void Picture::SetImageFromPath(const String& path) {
  Ref<Image> image(DT_NEW Image());
  // The outcome of the load is not looked at here: the image is installed either way, and Paint
  // and NaturalSize ask HasError themselves.
  image->Load(ExpandForElement(this, path), -1, -1);
  SetImage(image.Get());
}

// Looks for the application node from the element's own node first and falls back to the running
// application's node.
void Picture::SetImageFromResource(const String& name) {
  Ref<NodeId> root;
  if (Ref<NodeId> node = GetNode())
    root = node->FindRoot(String(u"app-Application"));
  if (!root)
    if (Ref<PlatformApp> app = GetPlatformApp())
      root = app->GetNode();
  // The temporary Ref lives until the end of this statement, long enough for SetImage to take its
  // own reference. Without an application node the picture is cleared.
  SetImage(root ? CreateImageFromResource(root.Get(), name, Unit(), Unit()).Get() : nullptr);
}

void Picture::SetImageObject(const Var& value) {
  Ref<Object> o = value.GetType() == VarTypeObject ? value.GetObject() : Ref<Object>();
  // The kind is tested before the cast, so an object of another kind clears the picture instead of
  // being read as an Image.
  SetImage(o && o->IsKindOf(u"Image") ? static_cast<Image*>(o.Get()) : nullptr);
}

void Picture::SetStretch(bool on) {
  // No layout is needed: NaturalSize does not depend on stretching.
  m_stretch = on;
  Invalidate();
}

void Picture::SetBorder(bool on) {
  m_border = on;
  // The border is part of the natural size, so switching it moves the layout as well as the
  // painting.
  RequestLayout();
  Invalidate();
}

void Picture::GetValue(Var& out) {
  if (m_image)
    out.SetStringW(m_image->GetPath());
}

// Text is taken as a file path here, while the script's image property takes text as the name of a
// resource.
void Picture::SetValue(const Var& in) {
  if (in.GetType() == VarTypeObject) {
    SetImageObject(in);
    return;
  }
  SetImageFromPath(in.GetStringW());
}

// Without a (good) image 100 x 40; else the image's size, plus the border.
plat::Point Picture::NaturalSize() {
  if (!m_image || m_image->HasError())
    return plat::Point{100, 40};
  // One pixel for each side: a 64 x 48 image with a border asks for 66 x 50. The default size
  // above gets no such addition.
  const int32_t extra = m_border ? 2 : 0;
  return plat::Point{Pixels(m_image->GetWidth()) + extra, Pixels(m_image->GetHeight()) + extra};
}

// The proposed other dimension is ignored, so the width does not follow a given height to keep the
// proportions; the same holds for the height below.
bool Picture::GetNaturalWidth(double& out, double) {
  out = NaturalSize().x;
  return true;
}

bool Picture::GetNaturalHeight(double& out, double) {
  out = NaturalSize().y;
  return true;
}

void Picture::Paint(DC* dc, const plat::Rect&) {
  plat::DC* p = dc->GetPlatformDC();
  if (!m_image || !p)
    return;
  plat::Rect area;
  GetClientRect(area);
  if (m_image->HasError()) {
    dc->FrameRectColor(area, 0x000000);
    Ref<Font> font = Font::FromSpec(String(u"Verdana;7pt"));
    // The previous font has to be selected again before the local font reference ends, so no
    // return may be placed between the two selections.
    const plat::Font previous = p->SelectFont(font->GetPlatformFont());
    p->SetBkMode(plat::BkMode::Transparent);
    plat::Rect text{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    // DtNoPrefix shows an ampersand in the message as it is instead of underlining the next
    // character.
    dc->DrawText(m_image->GetErrorText(), text, plat::DtWordBreak | plat::DtNoPrefix | plat::DtWordEllipsis);
    p->SelectFont(previous);
    return;
  }
  if (m_border) {
    dc->FrameRectColor(area, 0x000000);
    // Moves the area inside the frame, so that the image is not drawn over the border.
    area = plat::Rect{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  }
  const bool enabled = IsEnabled();
  if (m_stretch) {
    m_image->Draw(*dc, area.left, area.top, enabled, area.right, area.bottom);
    return;
  }
  const int32_t w = Pixels(m_image->GetWidth()), h = Pixels(m_image->GetHeight());
  // Centres the image: 40 pixels in an area 100 wide start 30 from the left, and 140 pixels start
  // 20 before its left edge.
  m_image->Draw(*dc, area.left + (area.Width() - w) / 2, area.top + (area.Height() - h) / 2, enabled, -1, -1);
}

// The click comes with the release, wherever it happens.
bool Picture::LButtonDown(const MouseInput&) {
  // The press waits for the release while events are dispatched; their handlers may remove the element.
  KeepAlive<Picture> keep(this);
  int code = WaitEnd;
  {
    // The tracker has a block of its own, so it is destroyed before Clicked is fired; the
    // KeepAlive outside still covers the handlers.
    PressTracker press(this, WaitLButtonUp);
    UpdateNow();
    do
      code = press.Step();
    while (!press.Ends(code));
  }
  FireEvent(String(u"Clicked"), Var(), false, false);
  return true;
}

namespace {

// The void pointer stands for an Object, so it is turned back into that type first and only then
// cast down.
Picture* PI(void* self) { return static_cast<Picture*>(static_cast<Object*>(self)); }

Object* PictureCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Picture(); }
bool PictureInit(void* self, AttributeSet* a, NodeId*) { return PI(self)->InitPicture(a); }
void GetImageP(void* self, Var& out) {
  if (Image* image = PI(self)->GetImage())
    out.SetObject(image);
  else
    out.SetNull();
}
void PutImageP(void* self, const Var& in) {
  // An object goes through the kind check of SetImageObject; other values are read as a resource
  // name.
  if (in.GetType() == VarTypeObject)
    PI(self)->SetImageObject(in);
  else
    PI(self)->SetImageFromResource(in.GetStringW());
}
void GetStretchP(void* self, Var& out) { out.SetBool(PI(self)->GetStretch()); }
void PutStretchP(void* self, const Var& in) { PI(self)->SetStretch(in.GetBool()); }
void GetBorderP(void* self, Var& out) { out.SetBool(PI(self)->GetBorder()); }
void PutBorderP(void* self, const Var& in) { PI(self)->SetBorder(in.GetBool()); }
void GetPathP(void* self, Var& out) { out.SetStringW(PI(self)->GetPath()); }
void PutPathP(void* self, const Var& in) { PI(self)->SetImageFromPath(in.GetStringW()); }
// Registered, and without effect.
void GetAlignP(void*, Var&) {}
void PutAlignP(void*, const Var&) {}

}  // namespace

// Missing attributes are no failure: the defaults stay. The two flags are stored directly, without
// the repaint and layout their setters ask for.
bool Picture::InitPicture(AttributeSet* a) {
  if (!a)
    return true;
  m_stretch = a->GetBool(String(u"Stretch"), false);
  m_border = a->GetBool(String(u"Border"), false);
  // Image wins over Path; when both are given the path is not read.
  if (a->Has(String(u"Image")))
    SetImageFromResource(a->GetString(String(u"Image"), String()));
  else if (a->Has(String(u"Path")))
    SetImageFromPath(a->GetString(String(u"Path"), String()));
  return true;
}

DT_NATIVE_BEGIN(UiPicture)
  DT_NATIVE(u"ui-Picture", u"~ctor", PictureCtor);
  DT_NATIVE(u"ui-Picture", u"~init", PictureInit);
  DT_NATIVE(u"ui-Picture", u"image-~get", GetImageP);
  DT_NATIVE(u"ui-Picture", u"image-~put", PutImageP);
  DT_NATIVE(u"ui-Picture", u"stretch-~get", GetStretchP);
  DT_NATIVE(u"ui-Picture", u"stretch-~put", PutStretchP);
  DT_NATIVE(u"ui-Picture", u"border-~get", GetBorderP);
  DT_NATIVE(u"ui-Picture", u"border-~put", PutBorderP);
  DT_NATIVE(u"ui-Picture", u"path-~get", GetPathP);
  DT_NATIVE(u"ui-Picture", u"path-~put", PutPathP);
  DT_NATIVE(u"ui-Picture", u"align-~get", GetAlignP);
  DT_NATIVE(u"ui-Picture", u"align-~put", PutAlignP);
DT_NATIVE_END(UiPicture)
