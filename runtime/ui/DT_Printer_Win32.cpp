// sys-Printer (see the header) and the global object's printer members.
#include "ui/DT_Printer_Win32.h"

#include <cmath>

#include "core/DT_Status.h"
#include "repository/DT_NativeMember.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_DialogOwner.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_Image.h"
#include "values/DT_Var.h"

#include "platform/gfx/DC.h"
#include "platform/gfx/Printer.h"
#include "platform/ui/Dialogs.h"

namespace {

using plat::DeviceCap;

// The common-dialog code of a default printer that cannot be had.
constexpr int32_t kNoDefaultPrinter = 0x1008;

// Lets scripts choose a printer, measure and draw text, lines and images on it, and control its
// documents and pages. A Printer owns at most one device context, which the three selection
// methods replace; without one, sizes read as zero and drawing does nothing. Sizes given in units
// pass through ToPrinterUnit, while plain coordinates are taken as device pixels. A job runs from
// StartDoc, which also opens the first page, through NewPage between pages to EndDoc. The
// functions near the end unpack named script arguments, call these methods and are registered by
// name in the closing table.
void ReportPrinting(int32_t code) {
  Status::SetError(u"DT_ERR_PRINTING_GENERAL", FormatErrorMessage(u"DT_ERR_PRINTING_GENERAL", {{u"err", code}}), 1);
}

std::unique_ptr<plat::DC> MakeContext(const String& name) {
  return plat::CreatePrinterDC(name.ToUtf8().GetChars());
}

}  // namespace

Printer::Printer() = default;
Printer::~Printer() = default;

void Printer::AdoptDC(std::unique_ptr<plat::DC> device) {
  // The font stays; its face reaches the new context when it is set again.
  m_device = std::move(device);
}

void Printer::UseDefaultPrinter() {
  std::unique_ptr<plat::DC> device = MakeContext(String::FromUtf8(plat::DefaultPrinterName().c_str()));
  // The new context is made and checked before it is adopted, so a failure keeps the printer
  // selected before. The other two selection methods follow the same order.
  if (!device)
    return ReportPrinting(kNoDefaultPrinter);
  AdoptDC(std::move(device));
}

void Printer::UsePrinterByName(const String& name) {
  std::unique_ptr<plat::DC> device = MakeContext(name);
  if (!device)
    return ReportGfxError(u"CreateDCW");
  AdoptDC(std::move(device));
}

bool Printer::ChoosePrinter(Element* ownerForm) {
  std::string chosen;
  // False without an error report means that the dialog returned no choice; a chosen printer whose
  // context cannot be made is reported as well.
  if (!plat::RunPrinterDialog(PrinterDialogOwnerWindow(ownerForm), &chosen))
    return false;
  std::unique_ptr<plat::DC> device = MakeContext(String::FromUtf8(chosen.c_str()));
  if (!device) {
    ReportGfxError(u"CreateDCW");
    return false;
  }
  AdoptDC(std::move(device));
  return true;
}

// Zero stands for "no context", and the callers build on it: page sizes become 0, and a zero
// resolution is tested before it is used as a divisor.
int32_t Printer::Caps(int cap) const { return m_device ? m_device->DeviceCaps(DeviceCap(cap)) : 0; }

int32_t Printer::PageWidth() const {
  // The left offset is taken off twice, on the assumption that the right margin is equally wide: a
  // physical width of 5100 with an offset of 150 gives 4800.
  return Caps(int(DeviceCap::PhysicalWidth)) - 2 * Caps(int(DeviceCap::PhysicalOffsetX));
}
int32_t Printer::PageHeight() const {
  return Caps(int(DeviceCap::PhysicalHeight)) - 2 * Caps(int(DeviceCap::PhysicalOffsetY));
}
double Printer::PageWidthInches() const {
  const int32_t dpi = Caps(int(DeviceCap::LogPixelsX));
  // Without a context the resolution is 0, and the test avoids dividing by it. With 4800 usable
  // pixels at 600 per inch the result is 8.0.
  return dpi ? double(PageWidth()) / dpi : 0.0;
}
double Printer::PageHeightInches() const {
  const int32_t dpi = Caps(int(DeviceCap::LogPixelsY));
  return dpi ? double(PageHeight()) / dpi : 0.0;
}

Unit Printer::ToPrinterUnit(const Unit& unit, bool vertical) const {
  const int32_t screen = GetScreenDpi();
  const int32_t printer = Caps(int(vertical ? DeviceCap::LogPixelsY : DeviceCap::LogPixelsX));
  // The unit is returned as it came, not converted to pixels, when the resolutions agree or there
  // is no context.
  if (screen == printer || printer == 0)
    return unit;
  Unit points = unit;
  points.ConvertTo(UnitPt, 0, 0, nullptr);
  // A point is 1/72 inch, so 10 points at 300 pixels per inch are 41.67 pixels; adding 0.5 and
  // truncating gives 42.
  return Unit::FromPixels(int32_t(std::trunc(points.GetNumber() * printer / 72.0 + 0.5)));
}

void Printer::SetFont(const Var& value) {
  Ref<Font> font;
  const int32_t type = value.GetType();
  if (type == VarTypeStringA || type == VarTypeStringW) {
    font = Font::FromSpec(value.GetStringW());
  } else {
    Ref<Object> object = value.GetObject();
    if (object && object->IsKindOf(u"Font"))
      object.CastTo(font);
  }
  // A value that is neither a string nor a Font object, or a string that yields no font, leaves
  // the current font in place.
  if (!font)
    return;
  const Unit size = font->GetSizeUnit();
  // A font size is a height, so the vertical resolution applies.
  const Unit scaled = ToPrinterUnit(size, true);
  if (!scaled.Equals(size)) {
    Var text;
    text.SetStringW(scaled.Format(true));
    font->PutSize(text);
  }
  // Without a context the font is still remembered below, so GetFont returns it, but it has not
  // been selected anywhere.
  if (m_device)
    m_device->SelectFont(font->GetPlatformFont());
  m_font = font;
}

void Printer::StartDoc(const String& title) {
  if (!m_device)
    return;
  if (!plat::StartDoc(*m_device, std::u16string_view(title.GetWChars(), size_t(title.Length()))))
    return ReportGfxError(u"StartDocW");
  // The first page is opened here, so a script calls newPage only between pages, not before the
  // first.
  if (!plat::StartPage(*m_device))
    ReportGfxError(u"StartPage");
}

void Printer::EndDoc() {
  if (!m_device)
    return;
  // The page still open from StartDoc or NewPage has to be closed before the document can end.
  if (!plat::EndPage(*m_device))
    return ReportGfxError(u"EndPage");
  if (!plat::EndDoc(*m_device))
    ReportGfxError(u"EndDoc");
}

void Printer::NewPage() {
  if (!m_device)
    return;
  if (!plat::EndPage(*m_device))
    return ReportGfxError(u"EndPage");
  if (!plat::StartPage(*m_device))
    ReportGfxError(u"StartPage");
}

void Printer::DrawText(const String& text, int32_t x, int32_t y, int32_t widthWrap, int32_t heightClip) {
  if (!m_device)
    return;
  plat::Rect r;
  r.left = x;
  r.top = y;
  // A value of -1 means no wrapping or clipping size was given. The edge is then that of the page
  // and does not depend on x or y, whereas a given size is counted from x or y.
  r.right = widthWrap == -1 ? PageWidth() : x + widthWrap;
  r.bottom = heightClip == -1 ? PageHeight() : y + heightClip;
  const int32_t dx = Caps(int(DeviceCap::PhysicalOffsetX)), dy = Caps(int(DeviceCap::PhysicalOffsetY));
  // Both edges move by the same offset, so the wrap width is kept: x 100 and width 500 with an
  // offset of 150 give 250 to 750.
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  uint32_t format = plat::DtNoPrefix;
  if (widthWrap != -1)
    format |= plat::DtWordBreak;
  m_device->DrawText(std::u16string_view(text.GetWChars(), size_t(text.Length())), r, format);
}

void Printer::MeasureText(const String& text, int32_t widthWrap, Var& result) {
  plat::Rect r;
  // The rectangle starts at the origin, so after DtCalcRect has adjusted it without drawing, its
  // right and bottom edges are the width and height of the text.
  r.right = widthWrap == -1 ? 0 : widthWrap;
  r.bottom = PageHeight();
  // Measured as drawn: an ampersand is a character, not a mnemonic prefix.
  uint32_t format = plat::DtCalcRect | plat::DtNoPrefix;
  if (widthWrap != -1)
    format |= plat::DtWordBreak;
  if (m_device)
    m_device->DrawText(std::u16string_view(text.GetWChars(), size_t(text.Length())), r, format);
  else
    r = plat::Rect();
  // The result becomes an object even without a context; the rectangle was reset above, so the
  // script then reads zero for both sizes.
  result.Coerce(VarTypeJSObj);
  result[u"width"].SetInt32(r.right);
  result[u"height"].SetInt32(r.bottom);
}

void Printer::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness) {
  if (!m_device)
    return;
  const int32_t dx = Caps(int(DeviceCap::PhysicalOffsetX)), dy = Caps(int(DeviceCap::PhysicalOffsetY));
  // The pen that was selected is kept and put back after the line, so the context does not go on
  // using this temporary pen.
  const plat::Pen previous = m_device->SelectPen(plat::Pen::Solid(0, thickness));
  m_device->MoveTo({x1 + dx, y1 + dy});
  m_device->LineTo({x2 + dx, y2 + dy});
  m_device->SelectPen(previous);
}

namespace {

Ref<Image> ImageOf(const Var& value) {
  Ref<Image> image;
  Ref<Object> object = value.GetObject();
  if (object && object->IsKindOf(u"Image"))
    object.CastTo(image);
  return image;
}

// Only an argument left out counts as unset; a null passes as set, unlike in IntArg.
bool IsSet(const Var& value) { return value.GetType() != VarTypeUninit; }

}  // namespace

void Printer::DrawImage(const Var& value, int32_t x, int32_t y, const Var& width, const Var& height) {
  Ref<Image> image = ImageOf(value);
  if (!image || !m_device)
    return;
  // A given width is taken as device pixels. Otherwise the image's own width is scaled to the
  // printer: 72 points at 600 pixels per inch become 600. Height works the same way with the
  // vertical resolution.
  const int32_t w = IsSet(width) ? width.GetInt32()
                                 : int32_t(std::trunc(ToPrinterUnit(image->GetWidth(), false).ToPixels(0, 0, nullptr) + 0.5));
  const int32_t h = IsSet(height) ? height.GetInt32()
                                  : int32_t(std::trunc(ToPrinterUnit(image->GetHeight(), true).ToPixels(0, 0, nullptr) + 0.5));
  Ref<DC> dc = DT_NEW DC(m_device.get(), nullptr);
  // The last two arguments are the right and bottom edges, not a size, hence the sums.
  image->Draw(*dc, x, y, true, x + w, y + h);
}

void Printer::MeasureImage(const Var& value, Var& result) {
  Ref<Image> image = ImageOf(value);
  if (!image)
    return;
  result.Coerce(VarTypeJSObj);
  // The sizes stay doubles and are not rounded as in DrawImage. Without a context ToPrinterUnit
  // changes nothing, so the image is measured in its unscaled size.
  result[u"width"].SetDouble(ToPrinterUnit(image->GetWidth(), false).ToPixels(0, 0, nullptr));
  result[u"height"].SetDouble(ToPrinterUnit(image->GetHeight(), true).ToPixels(0, 0, nullptr));
}

// --- Script members ------------------------------------------------------------------

namespace {

// The cast goes through Object first because a void pointer must be turned back into the type it
// was made from; the second cast can then adjust the address for Printer.
Printer* Self(void* self) { return static_cast<Printer*>(static_cast<Object*>(self)); }

// An argument by name; an unset value when the caller left it out.
const Var& Arg(Var& named, const char16_t* name) {
  // Being static, this value can be returned by reference after the call ends.
  static const Var kUnset;
  return named.IsArray() && named.HasElement(name) ? named.ElementByNameChecked(name) : kUnset;
}
int32_t IntArg(Var& named, const char16_t* name, int32_t fallback) {
  const Var& v = Arg(named, name);
  // Types up to VarTypeNull take the fallback, so an explicit null acts like an argument left out.
  return v.GetType() > VarTypeNull ? v.GetInt32() : fallback;
}

Object* PrinterCtor(const Var&, NodeId*, AttributeSet*, const String&) { return DT_NEW Printer(); }
void GetPageWidthM(void* self, Var& out) { out.SetInt32(Self(self)->PageWidth()); }
void GetPageHeightM(void* self, Var& out) { out.SetInt32(Self(self)->PageHeight()); }
void GetPageWidthInchesM(void* self, Var& out) { out.SetDouble(Self(self)->PageWidthInches()); }
void GetPageHeightInchesM(void* self, Var& out) { out.SetDouble(Self(self)->PageHeightInches()); }
void GetFontM(void* self, Var& out) {
  Ref<Font> font = Self(self)->GetFont();
  if (font)
    out.SetObject(font.Get());
  else
    out.SetNull();  // an empty object
}
void PutFontM(void* self, const Var& in) { Self(self)->SetFont(in); }
void StartDocM(void* self, Var& named, Var&, Var&) {
  const Var& title = Arg(named, u"doctitle");
  Self(self)->StartDoc(title.GetType() > VarTypeNull ? title.GetStringW() : String());
}
void EndDocM(void* self, Var&, Var&, Var&) { Self(self)->EndDoc(); }
void NewPageM(void* self, Var&, Var&, Var&) { Self(self)->NewPage(); }
void DrawTextM(void* self, Var& named, Var&, Var&) {
  Self(self)->DrawText(Arg(named, u"text").GetStringW(), IntArg(named, u"x", 0), IntArg(named, u"y", 0),
                       IntArg(named, u"widthWrap", -1), IntArg(named, u"heightClip", -1));
}
void MeasureTextM(void* self, Var& named, Var&, Var& result) {
  Self(self)->MeasureText(Arg(named, u"text").GetStringW(), IntArg(named, u"widthWrap", -1), result);
}
void DrawLineM(void* self, Var& named, Var&, Var&) {
  Self(self)->DrawLine(IntArg(named, u"x1", 0), IntArg(named, u"y1", 0), IntArg(named, u"x2", 0),
                       IntArg(named, u"y2", 0), IntArg(named, u"thickness", 1));
}
void DrawImageM(void* self, Var& named, Var&, Var&) {
  Self(self)->DrawImage(Arg(named, u"image"), IntArg(named, u"x", 0), IntArg(named, u"y", 0), Arg(named, u"width"),
                        Arg(named, u"height"));
}
void MeasureImageM(void* self, Var& named, Var&, Var& result) { Self(self)->MeasureImage(Arg(named, u"image"), result); }

// The global object's printer members.
Ref<Printer> NewPrinter() {
  Ref<Object> made = CreateInstanceByType(nullptr, String(u"sys-Printer"), Var(), nullptr);
  Ref<Printer> printer;
  if (made && made->IsKindOf(u"Printer"))
    made.CastTo(printer);
  return printer;
}
void DefaultPrinterM(void*, Var& out) {
  Ref<Printer> printer = NewPrinter();
  if (!printer)
    return;
  // The printer is returned even if this fails; it then has no context, reports zero sizes and
  // draws nothing.
  printer->UseDefaultPrinter();
  out.SetObject(printer.Get());
}
void GetPrinterM(void*, Var& named, Var&, Var& result) {
  const String wanted = Arg(named, u"printerName").GetStringW();
  // The first name that matches wins. If none does, the loop ends and the result is left as it
  // was.
  for (const plat::PrinterInfo& info : plat::EnumPrinters()) {
    const String name = String::FromUtf8(info.name.c_str());
    if (!name.EqualsNoCase(wanted))
      continue;
    Ref<Printer> printer = NewPrinter();
    if (!printer)
      return;
    // The printer's own name: names compare without regard to case here,
    // the printer context takes them exactly.
    printer->UsePrinterByName(name);
    result.SetObject(printer.Get());
    return;
  }
}
void BrowseForPrinterM(void*, Var& named, Var&, Var& result) {
  Ref<Printer> printer = NewPrinter();
  if (!printer)
    return;
  Ref<Object> owner = Arg(named, u"formOwner").GetObject();
  Ref<Element> form;
  // An owner that is missing or not a Form leaves form empty, and the dialog is then asked for
  // with a null owner form.
  if (owner && owner->IsKindOf(u"Form"))
    owner.CastTo(form);
  if (printer->ChoosePrinter(form.Get()))
    result.SetObject(printer.Get());
}

}  // namespace

// Names ending in "-~get" and "-~put" bind property accessors, and the plain names bind methods.
// The signatures differ: getters take an output value, setters an input value, and methods the
// named arguments and a result.
DT_NATIVE_BEGIN(SysPrinter)
  DT_NATIVE(u"sys-Printer", u"~ctor", PrinterCtor);
  DT_NATIVE(u"sys-Printer", u"pageWidth-~get", GetPageWidthM);
  DT_NATIVE(u"sys-Printer", u"pageHeight-~get", GetPageHeightM);
  DT_NATIVE(u"sys-Printer", u"pageWidthInches-~get", GetPageWidthInchesM);
  DT_NATIVE(u"sys-Printer", u"pageHeightInches-~get", GetPageHeightInchesM);
  DT_NATIVE(u"sys-Printer", u"font-~get", GetFontM);
  DT_NATIVE(u"sys-Printer", u"font-~put", PutFontM);
  DT_NATIVE(u"sys-Printer", u"startDoc", StartDocM);
  DT_NATIVE(u"sys-Printer", u"endDoc", EndDocM);
  DT_NATIVE(u"sys-Printer", u"newPage", NewPageM);
  DT_NATIVE(u"sys-Printer", u"drawText", DrawTextM);
  DT_NATIVE(u"sys-Printer", u"measureText", MeasureTextM);
  DT_NATIVE(u"sys-Printer", u"drawLine", DrawLineM);
  DT_NATIVE(u"sys-Printer", u"drawImage", DrawImageM);
  DT_NATIVE(u"sys-Printer", u"measureImage", MeasureImageM);
  DT_NATIVE(u"runtime-global", u"defaultPrinter-~get", DefaultPrinterM);
  DT_NATIVE(u"runtime-global", u"getPrinter", GetPrinterM);
  DT_NATIVE(u"runtime-global", u"browseForPrinter", BrowseForPrinterM);
DT_NATIVE_END(SysPrinter)
