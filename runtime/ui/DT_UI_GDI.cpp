// Drawing-object owners, the device-context wrapper and the two caches.
//
// Font handle cache: a list of {record, font, uses}; an entry lives while its
// use count is above 0, and no two live entries match each other (the match
// rule: the first 60 bytes of the records equal, faces equal ignoring case),
// so equal fonts share one handle. Image cache: {node identity, picture},
// kept for the process; the key ignores the requested size.
#include "ui/DT_UI_GDI.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/DT_Status.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GfxError.h"
#include "platform/ui/Dialogs.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_DialogOwner.h"
#include "ui/DT_UI_HAL.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Unit.h"
#include "values/DT_Var.h"

// Wraps the platform's drawing objects for the UI: regions, device contexts, a guard for selected
// pens, brushes and fonts, shared fonts and images, and the file dialog. A DC either borrows a
// platform context or owns a memory context with its bitmap, and its drawing calls do nothing when
// there is no context. Each AcquireFontHandle needs a matching ReleaseFontHandle, because the use
// count decides when a cached font goes. Both caches are process-wide lists that ReleaseGDICaches
// empties.
void ReportGfxError(const char16_t* func) {
  const char* text = plat::LastGfxError();
  String err = text && *text ? String::FromUtf8(text) : String(u"(unknown error)");
  Status::SetError(u"DT_ERR_WIN32_GENERAL",
                   FormatErrorMessage(u"DT_ERR_WIN32_GENERAL", {{u"func", func}, {u"err", err}, {u"errno", int32_t(0)}}),
                   1);
}

// --- Region ---------------------------------------------------------------------------

Region::Region(const Region* other) {
  if (other && other->m_has) {
    m_region = other->m_region;
    m_has = true;
  }
}

void Region::DeleteHandle() {
  m_region.Clear();
  m_has = false;
}

// m_has records that a region was set, not that it covers anything; an empty region still counts
// as held.
void Region::SetHandle(const plat::Region& region) {
  m_region = region;
  m_has = true;
}

void Region::Offset(plat::Point p) {
  if (m_has)
    m_region.Offset(p.x, p.y);
}

// False means either that this object holds no region or that nothing is left after the
// intersection.
bool Region::Intersect(const Region& other) {
  if (!m_has)
    return false;
  m_region.Intersect(other.m_region);
  return !m_region.IsEmpty();
}

// --- DC ---------------------------------------------------------------------------------

DC::DC() = default;

// The context stays the caller's: Release only forgets a borrowed pointer.
DC::DC(plat::DC* borrowed, HAL* hal) : m_borrowed(borrowed), m_hal(hal) {}

DC::~DC() {
  Release();
  m_hal.Release();
}

void DC::Release() {
  // The bitmap is deselected before it and the context are let go, so the context never ends with
  // this bitmap still selected.
  if (m_dc && m_bitmap)
    m_dc->SelectBitmap(m_previous);
  m_previous.reset();
  m_bitmap.reset();
  m_dc.reset();
  m_borrowed = nullptr;
  m_flags = 0;
  m_width = m_height = m_stride = 0;
}

// Whatever the DC held is released first, and members are set only once both context and bitmap
// exist, so a failure leaves the DC empty.
bool DC::CreateMemory(int32_t width, int32_t height, bool deviceIndependent, bool withAlpha) {
  Release();
  std::unique_ptr<plat::DC> dc = plat::DC::CreateMemory();
  if (!dc) {
    ReportGfxError(u"CreateCompatibleDC");
    return false;
  }
  // Device-independent bitmaps without alpha are the "24-bit" kind: opaque
  // 32-bit pixels here; screen-compatible bitmaps are opaque as well.
  std::shared_ptr<plat::Bitmap> bmp = plat::Bitmap::Create(width, height, deviceIndependent && withAlpha);
  if (!bmp) {
    ReportGfxError(u"CreateDIBSection");
    return false;
  }
  // Kept so that Release can select the context's first bitmap back in.
  m_previous = dc->SelectBitmap(bmp);
  m_dc = std::move(dc);
  m_bitmap = std::move(bmp);
  m_width = width;
  m_height = height;
  m_stride = m_bitmap->Stride();
  m_flags = DCOwnsContext | (deviceIndependent && withAlpha ? DCAlpha : 0);
  return true;
}

void DC::FillRect(const plat::Rect& r, const plat::Brush& brush) {
  if (plat::DC* dc = GetPlatformDC())
    dc->FillRect(r, brush);
}

void DC::DrawText(const String& text, plat::Rect& r, uint32_t format, int32_t count) {
  plat::DC* dc = GetPlatformDC();
  if (!dc)
    return;
  // A negative or too large count means the whole text: -1 or 9 on a text of 5 draws 5 characters.
  // DtNoPrefix below makes an ampersand draw as itself.
  int n = count < 0 || count > text.Length() ? text.Length() : count;
  dc->DrawText(std::u16string_view(text.GetWChars(), size_t(n)), r, format | plat::DtNoPrefix);
}

void DC::FrameRectColor(const plat::Rect& r, ColorRef color) {
  if (plat::DC* dc = GetPlatformDC())
    dc->FrameRect(r, plat::Brush::Solid(color));
}

Ref<HAL> DC::GetHAL() const { return m_hal; }
void DC::SetHAL(HAL* hal) { m_hal = hal; }

// --- SelectGuard -----------------------------------------------------------------------

void SelectGuard::Select(plat::DC* dc, const plat::Pen& pen) {
  // A guard holds one saved level at a time, so selecting again undoes the earlier selection; a
  // pen and a brush together need two guards.
  Restore();
  if (!dc)
    return;
  m_dc = dc;
  // Saved before the selection, so that restoring this level brings back the previous pen.
  m_level = dc->Save();
  dc->SelectPen(pen);
}

void SelectGuard::Select(plat::DC* dc, const plat::Brush& brush) {
  Restore();
  if (!dc)
    return;
  m_dc = dc;
  m_level = dc->Save();
  dc->SelectBrush(brush);
}

void SelectGuard::Select(plat::DC* dc, const plat::Font& font) {
  Restore();
  if (!dc)
    return;
  m_dc = dc;
  m_level = dc->Save();
  dc->SelectFont(font);
}

void SelectGuard::Restore() {
  if (m_dc)
    m_dc->Restore(m_level);
  // Cleared so that a second Restore does nothing.
  m_dc = nullptr;
  m_level = 0;
}

// --- font handle cache ------------------------------------------------------------------

namespace {

struct FontEntry {
  LogFontW lf;
  FontHandle handle;
  plat::Font font;
  int32_t uses;
};

// The list is allocated once and never deleted, so it stays usable while static objects are
// destroyed at exit.
std::vector<FontEntry>& FontEntries() {
  static std::vector<FontEntry>* entries = new std::vector<FontEntry>();
  return *entries;
}
FontHandle g_nextFontHandle = 1;

// Folds ASCII letters only; other characters must match exactly.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool FacesEqualNoCase(const char16_t* a, const char16_t* b) {
  // Bounded at 32 so that a face filling the whole array without a terminator is not read past its
  // end.
  for (int i = 0; i < 32; ++i) {
    if (Fold(a[i]) != Fold(b[i]))
      return false;
    if (!a[i])
      return true;
  }
  return true;
}

// In the standard LOGFONTW layout the face starts at byte 28, so 60 bytes also cover its first 16
// characters. Those must match exactly, including anything after a terminator; case is ignored
// only for the rest.
bool Matches(const LogFontW& a, const LogFontW& b) {
  return std::memcmp(&a, &b, 60) == 0 && FacesEqualNoCase(a.lfFaceName, b.lfFaceName);
}

plat::Font MakeFont(const LogFontW& lf) {
  plat::LogFont p;
  p.height = lf.lfHeight;
  p.width = lf.lfWidth;
  p.weight = lf.lfWeight;
  p.italic = lf.lfItalic != 0;
  p.underline = lf.lfUnderline != 0;
  p.strikeOut = lf.lfStrikeOut != 0;
  size_t n = 0;
  // Stops at 31 characters, so a face without a terminator is cut rather than overrun.
  while (n < 31 && lf.lfFaceName[n])
    ++n;
  p.face.assign(lf.lfFaceName, n);
  return plat::Font::Create(p);
}

}  // namespace

FontHandle AcquireFontHandle(const LogFontW& lf) {
  for (FontEntry& e : FontEntries()) {
    if (Matches(e.lf, lf)) {
      ++e.uses;
      return e.handle;
    }
  }
  // The new entry starts with the caller's own use. Numbers begin at 1, leaving 0 for "no font",
  // and the counter only moves up, so a released handle is not given to the next font.
  FontEntry e{lf, g_nextFontHandle++, MakeFont(lf), 1};
  FontEntries().push_back(e);
  return e.handle;
}

void ReleaseFontHandle(FontHandle handle) {
  if (!handle)
    return;
  std::vector<FontEntry>& entries = FontEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].handle == handle) {
      // With two uses the first release leaves the entry and the second erases it. Returning at
      // once matters, as the erase shifts the entries behind it.
      if (--entries[i].uses <= 0)
        entries.erase(entries.begin() + long(i));
      return;
    }
  }
}

// An unknown or already released handle gives a default-constructed font, not an error.
plat::Font FontFromHandle(FontHandle handle) {
  for (const FontEntry& e : FontEntries())
    if (e.handle == handle)
      return e.font;
  return plat::Font();
}

int32_t FontHandleCount() { return int32_t(FontEntries().size()); }

// --- image cache --------------------------------------------------------------------------

namespace {

struct ImageEntry {
  String key;
  Ref<Image> image;
};

std::vector<ImageEntry>& ImageEntries() {
  static std::vector<ImageEntry>* entries = new std::vector<ImageEntry>();
  return *entries;
}

}  // namespace

Ref<Image> CreateImageFromResource(NodeId* node, const String& name, const Unit& width, const Unit& height) {
  if (name.IsEmpty() || !node)
    return nullptr;
  Ref<NodeId> found = node->FindByName(name, String(u"rsc-image"));
  if (!found)
    return nullptr;
  // The found node's GUID is the key, so different names that lead to the same node share one
  // picture.
  String key = found->GetGuid().ToString();
  ImageEntry* entry = nullptr;
  for (ImageEntry& e : ImageEntries())
    if (e.key.EqualsNoCase(key))
      entry = &e;
  if (!entry) {
    ImageEntries().push_back(ImageEntry{key, nullptr});
    entry = &ImageEntries().back();
  }
  // The first successful call fixes the size; later calls get that picture whatever size they ask
  // for. If creation gave no image the entry stays empty, and the next call tries again.
  if (!entry->image) {
    Var args;
    // Adding 0.5 before the cast rounds to the nearest pixel: 10.6 becomes 11 and 10.4 becomes 10.
    if (width.IsSet())
      args[u"width"].SetInt32(int32_t(width.ToPixels(0, 0, nullptr) + 0.5));
    if (height.IsSet())
      args[u"height"].SetInt32(int32_t(height.ToPixels(0, 0, nullptr) + 0.5));
    Ref<Object> made = CreateInstanceFromNode(found.Get(), args, true);
    made.CastTo(entry->image);
  }
  return entry->image;
}

// --- file dialog ------------------------------------------------------------------------------

bool ShowFileDialog(FileDialogOptions& options, Element* owner) {
  plat::FileDialogRequest request;
  String path = options.path;
  std::error_code ec;
  // The error-code overload reports a bad path as "not a directory" instead of throwing. Such a
  // path loses its trailing separators, "/tmp/new/" becoming "/tmp/new", but a lone "/" is kept.
  if (!std::filesystem::is_directory(path.ToUtf8().GetChars(), ec)) {
    while (path.Length() > 1 && (path.GetAt(path.Length() - 1) == u'\\' || path.GetAt(path.Length() - 1) == u'/'))
      path.Truncate(path.Length() - 1);
  }
  request.path.assign(path.GetWChars(), size_t(path.Length()));
  request.title.assign(options.title.GetWChars(), size_t(options.title.Length()));
  request.defaultExt.assign(options.defaultExtension.GetWChars(), size_t(options.defaultExtension.Length()));
  if (options.filters) {
    Ref<VarArray> maps = options.filters->AsArray();
    for (int32_t i = 0; maps && i < maps->GetValueCount(); ++i) {
      Var& map = maps->GetValue(i);
      plat::FileFilter f;
      String desc = map.GetElementStringW(u"Desc", u"");
      f.desc.assign(desc.GetWChars(), size_t(desc.Length()));
      Ref<VarArray> exts = map.HasElement(u"ext") ? map.ElementByName(u"ext").AsArray() : nullptr;
      for (int32_t k = 0; exts && k < exts->GetValueCount(); ++k) {
        String e = exts->GetValue(k).GetStringW();
        f.patterns.emplace_back(e.GetWChars(), size_t(e.Length()));
      }
      // The last filter marked "def" is the one shown first.
      if (map.GetElementBool(u"def", false))
        request.initialFilter = request.filters.size();
      // Added after the index above is taken, so size() was still this filter's own position: 2
      // for the third filter.
      request.filters.push_back(std::move(f));
    }
  }
  uint32_t flags = 0;
  if (options.flags & FileDialogSave) flags |= plat::FileDialogSave;
  if (options.flags & FileDialogMultiple) flags |= plat::FileDialogMulti;
  if (options.flags & FileDialogMustExist) flags |= plat::FileDialogMustExist;
  if (options.flags & FileDialogOverwritePrompt) flags |= plat::FileDialogPromptOverwrite;
  request.flags = flags;
  request.owner = DialogOwnerWindow(owner);
  std::vector<std::u16string> chosen;
  // On false, options.path and options.results are left as they were.
  if (!plat::RunFileDialog(request, &chosen) || chosen.empty())
    return false;
  // The path takes the first choice, while results gains every choice, added after any entries
  // already there.
  options.path = String(chosen.front().c_str(), int(chosen.front().size()));
  for (const std::u16string& c : chosen)
    options.results.push_back(String(c.c_str(), int(c.size())));
  return true;
}

// Entries go whatever their use count. A font handle still held afterwards yields the default
// font, and releasing it does nothing; the handle counter is not reset, so later fonts do not take
// its number.
void ReleaseGDICaches() {
  ImageEntries().clear();
  FontEntries().clear();
}
