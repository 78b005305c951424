// Small owners of drawing objects, the device-context wrapper, the font
// handle cache, the picture cache and the file dialog.
//
// A DC owns a platform context and optionally an off-screen bitmap, and
// carries the HAL whose colour scheme its painters use. Pens, brushes and
// regions are value types of the drawing layer; the wrappers here give them
// the counted lifetime the painters hold them with. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"
#include "repository/DT_Dispatch.h"
#include "ui/DT_UI_Color.h"

namespace plat {
class DC;
}
class HAL;
class Image;
class NodeId;
class Element;
class Unit;

// Records a failed call of the drawing layer: DT_ERR_WIN32_GENERAL naming the
// call, with the layer's text for the thread's last failure.
void ReportGfxError(const char16_t* func);

class GDIOBJ : public DispatchObject {
  DT_OBJECT(GDIOBJ, DispatchObject)

public:
  virtual bool HasHandle() const { return false; }
  virtual void DeleteHandle() {}
};

class GDIPen : public GDIOBJ {
  // Answers the class name "GDIOBJ" like its base.
public:
  GDIPen(ColorRef color, int32_t width, plat::PenStyle style) : m_pen(style, width, color), m_has(true) {}
  bool HasHandle() const override { return m_has; }
  void DeleteHandle() override { m_has = false; }
  const plat::Pen& Get() const { return m_pen; }

private:
  plat::Pen m_pen;
  bool m_has;
};

class GDIBrush : public GDIOBJ {
  // Answers the class name "GDIOBJ" like its base.
public:
  GDIBrush(ColorRef color, plat::BrushStyle style, plat::HatchStyle hatch) : m_brush(style, color, hatch), m_has(true) {}
  bool HasHandle() const override { return m_has; }
  void DeleteHandle() override { m_has = false; }
  const plat::Brush& Get() const { return m_brush; }

private:
  plat::Brush m_brush;
  bool m_has;
};

class Region : public GDIOBJ {
  DT_OBJECT(Region, GDIOBJ)

public:
  Region() = default;
  explicit Region(const Region* other);
  bool HasHandle() const override { return m_has; }
  void DeleteHandle() override;
  // Replaces the held area with a copy of the given one.
  void SetHandle(const plat::Region& region);
  void Offset(plat::Point p);
  void OffsetBack(plat::Point p) { Offset({-p.x, -p.y}); }
  // The area becomes the intersection; true when it is not empty.
  bool Intersect(const Region& other);
  const plat::Region& Get() const { return m_region; }

private:
  plat::Region m_region;
  bool m_has = false;
};

// DC ownership flags.
enum DCFlags : uint32_t { DCOwnsContext = 0x1, DCDesktop = 0x2, DCAlpha = 0x4 };

class DC : public DispatchObject {
  DT_OBJECT(DC, DispatchObject)

public:
  DC();
  ~DC() override;
  // Draws through a context someone else owns (a window's paint); the
  // context must outlive this wrapper's use of it.
  DC(plat::DC* borrowed, HAL* hal);

  void Release();
  // A memory context with a bitmap of the size; "24-bit" bitmaps are opaque
  // 32-bit ones. DT_ERR_WIN32_GENERAL ("CreateCompatibleDC",
  // "CreateDIBSection") on failure.
  bool CreateMemory(int32_t width, int32_t height, bool deviceIndependent, bool withAlpha);
  void FillRect(const plat::Rect& r, const plat::Brush& brush);
  // Adds no-prefix processing: ampersands are drawn as they are.
  void DrawText(const String& text, plat::Rect& r, uint32_t format, int32_t count = -1);
  void FrameRectColor(const plat::Rect& r, ColorRef color);

  plat::DC* GetPlatformDC() const { return m_borrowed ? m_borrowed : m_dc.get(); }
  const std::shared_ptr<plat::Bitmap>& GetBitmap() const { return m_bitmap; }
  uint32_t GetFlags() const { return m_flags; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  int32_t GetStride() const { return m_stride; }
  Ref<HAL> GetHAL() const;
  void SetHAL(HAL* hal);

private:
  std::unique_ptr<plat::DC> m_dc;
  plat::DC* m_borrowed = nullptr;
  std::shared_ptr<plat::Bitmap> m_bitmap;
  std::shared_ptr<plat::Bitmap> m_previous;
  uint32_t m_flags = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_stride = 0;
  Ref<HAL> m_hal;
};

// Selects a pen, brush or font into a context for a scope; the previous one
// comes back when the guard ends (or at Restore).
class SelectGuard {
public:
  SelectGuard() = default;
  ~SelectGuard() { Restore(); }
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;
  void Select(plat::DC* dc, const plat::Pen& pen);
  void Select(plat::DC* dc, const plat::Brush& brush);
  void Select(plat::DC* dc, const plat::Font& font);
  void Restore();

private:
  plat::DC* m_dc = nullptr;
  int m_level = 0;
};

// The logical font record the font-handle cache is keyed on, laid out as the
// system's wide-character LOGFONT (92 bytes).
#pragma pack(push, 1)
struct LogFontW {
  int32_t lfHeight;
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char16_t lfFaceName[32];
};
#pragma pack(pop)
static_assert(sizeof(LogFontW) == 92, "LogFontW must keep the system's layout");

// A font handle: 0 is none.
using FontHandle = uint32_t;
// The handle of the entry whose record matches (the first 60 bytes equal and
// the faces equal ignoring case), with one more use; a new entry otherwise.
FontHandle AcquireFontHandle(const LogFontW& lf);
// One use less; at 0 the entry and its font go. 0 does nothing.
void ReleaseFontHandle(FontHandle handle);
// The platform font of a live handle (the default font for an unknown one).
plat::Font FontFromHandle(FontHandle handle);
int32_t FontHandleCount();

// The picture of the rsc-Image node of that name under node (the
// application root), made at the requested size on first request and cached
// by the node's identity: later requests get the first picture whatever
// size they ask for. Empty for no name or no such node.
Ref<Image> CreateImageFromResource(NodeId* node, const String& name, const Unit& width, const Unit& height);

// File dialog options.
enum FileDialogFlags : uint32_t {
  FileDialogSave = 0x1,
  FileDialogMultiple = 0x2,
  FileDialogMustExist = 0x4,
  FileDialogOverwritePrompt = 0x8,
};
struct FileDialogOptions {
  uint32_t flags = 0;
  Var* filters = nullptr;  // array of maps: "Desc", "ext" (array), "def"
  String path;
  std::vector<String> results;
  String title;
  String defaultExtension;
};
// Owned by the window of `owner` when it is a form, else by the form that
// owns dialogs (DialogOwnerWindow). False on cancel or error.
bool ShowFileDialog(FileDialogOptions& options, Element* owner);

// Releases the caches (the window module's shut-down).
void ReleaseGDICaches();
