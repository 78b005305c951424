// sys-Printer: one page printer for scripts. A device context on the printer,
// a current font and the page's printable size; jobs, pages, text, lines and
// images at device coordinates (printer pixels). Fonts and the natural sizes
// of images are scaled from the screen's resolution to the printer's, so
// printed output keeps the proportions it has on screen.
//
// Scripts never make one: the global object's defaultPrinter, getPrinter and
// browseForPrinter create it by type name and select its printer. A printer
// whose selection failed has no device context: its sizes are 0 and it draws
// nothing.
//
// Text and lines are drawn with the page's physical offset added; images at
// the coordinates given. The calls map one to one onto the printer context's
// job control, whose own order rules refuse an out-of-order call.
#pragma once

#include <memory>

#include "core/DT_String.h"
#include "script/DT_ScriptObject.h"
#include "ui/DT_UI_Font.h"
#include "ui/DT_UI_Unit.h"

namespace plat {
class DC;
}
class Image;
class Element;

class Printer : public ScriptObject {
  DT_OBJECT(Printer, ScriptObject)
  DT_SCRIPT_TYPE("sys-Printer", ScriptObject)

public:
  Printer();
  ~Printer() override;

  // The three selections; a failed one keeps the previous context.
  void UseDefaultPrinter();
  void UsePrinterByName(const String& name);
  // True when the user chose a printer; a cancelled dialog records nothing.
  bool ChoosePrinter(Element* ownerForm);

  bool HasDevice() const { return m_device != nullptr; }
  int32_t Caps(int cap) const;
  int32_t PageWidth() const;
  int32_t PageHeight() const;
  double PageWidthInches() const;
  double PageHeightInches() const;
  // A screen measure in printer pixels (unchanged when both resolutions agree).
  Unit ToPrinterUnit(const Unit& unit, bool vertical) const;

  Ref<Font> GetFont() const { return m_font; }
  // A font text or a ui-Font object; anything else changes nothing.
  void SetFont(const Var& value);

  void StartDoc(const String& title);
  void EndDoc();
  void NewPage();
  void DrawText(const String& text, int32_t x, int32_t y, int32_t widthWrap, int32_t heightClip);
  void MeasureText(const String& text, int32_t widthWrap, Var& result);
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness);
  void DrawImage(const Var& image, int32_t x, int32_t y, const Var& width, const Var& height);
  void MeasureImage(const Var& image, Var& result);

  // The context, for tests; null without a printer.
  plat::DC* GetDevice() const { return m_device.get(); }

private:
  void AdoptDC(std::unique_ptr<plat::DC> device);

  std::unique_ptr<plat::DC> m_device;
  Ref<Font> m_font;
};
