// Pictures (rsc-Image): an icon, cursor, bitmap, JPEG or GIF named by a file
// path, or the same picture compiled into the application hive.
//
// Compiled image data: a 36-byte header of nine little-endian 32-bit fields
// (kind, width, height, bits per pixel, two reserved, palette bytes, image
// bytes, payload bytes), then the payload: a 40-byte bitmap info header,
// palette and bottom-up pixel rows for bitmaps; the chosen image of an .ico
// file as stored for icons; the whole file for JPEG and GIF. Every field is
// checked against the data before use: compiled data comes from hives, which
// come from anywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "script/DT_ScriptObject.h"
#include "ui/DT_UI_Unit.h"

class DC;
class CompileDataStream;
class OutputStream;

enum ImageKind : int32_t { ImageIcon = 0, ImageCursor = 1, ImageBitmap = 2, ImageJpeg = 3, ImageGif = 4 };

constexpr uint32_t CompiledImageHeaderSize = 36;

class Image : public ScriptObject {
  DT_OBJECT(Image, ScriptObject)
  DT_SCRIPT_TYPE("rsc-Image", ScriptObject)

public:
  Image() = default;

  bool InitFromAttributes(AttributeSet* attributes, NodeId* node);

  int32_t GetKind() const { return m_kind; }
  // Pixels (JPEG and GIF sizes are kept in HIMETRIC and converted here).
  Unit GetWidth() const;
  Unit GetHeight() const;
  const String& GetPath() const { return m_path; }
  void SetPath(const String& path) { m_path = path; }
  bool HasError() const { return !m_error.IsEmpty(); }
  const String& GetErrorText() const { return m_error; }
  bool HasPicture() const { return m_bitmap != nullptr; }
  const std::shared_ptr<plat::Bitmap>& GetBitmap() const { return m_bitmap; }

  void Load(const String& path, int32_t width, int32_t height);
  bool LoadCompiled(const uint8_t* data, size_t size);
  bool LoadCompiled(CompileDataStream* data);
  // Format 2 (bitmap) only; bits per pixel 1, 4, 8, 16, 24 or 32 (-1: 24).
  bool Save(const String& path, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t format);
  void SetBitmap(std::shared_ptr<plat::Bitmap> bitmap);
  void Draw(DC& dc, int32_t x, int32_t y, bool enabled, int32_t right, int32_t bottom);
  // Draws the picture at its own size as an overlay over another: the
  // pixels of the overlay key colour (magenta, 0xFF00FF) are transparent.
  void DrawOverlay(DC& dc, int32_t x, int32_t y);

  void SetRequestedSize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
  }

  // The compile hooks.
  static void Compile(NodeId* node, OutputStream* out);
  static bool NeedsCompile(NodeId* node, const Var& compiledTime);

private:
  void Reset();

  int32_t m_kind = ImageIcon;
  int32_t m_width = -1;
  int32_t m_height = -1;
  String m_path;
  String m_error;
  std::shared_ptr<plat::Bitmap> m_bitmap;
};

// The compiled form of picture file bytes by kind: header and payload, or
// false with DT_MSG_UI_IMAGE_CORRUPT when the bytes are damaged (out stays
// empty for an icon file without images). Width and height choose an icon's
// image (-1: no preference) and are stored for JPEG and GIF.
bool BuildCompiledBitmap(const uint8_t* file, size_t size, std::vector<uint8_t>& out);
bool BuildCompiledIcon(const uint8_t* file, size_t size, int32_t width, int32_t height, std::vector<uint8_t>& out);
void BuildCompiledWhole(int32_t kind, const uint8_t* file, size_t size, int32_t width, int32_t height,
                        std::vector<uint8_t>& out);
