// Pictures: loading files, compiling them into hive data and back, drawing
// and saving. Decoding is the drawing layer's; this file checks every size,
// count and offset of outside bytes before handing them on.
#include "ui/DT_UI_Image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/DT_Status.h"
#include "host/DT_Attachment.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Image.h"
#include "platform/kernel/ReplaceFile.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "system/DT_SysFile.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_MulDiv.h"
#include "values/DT_Var.h"
#include "system/DT_Path.h"

namespace {

// Picture files larger than this are not read (the decoders refuse larger
// images anyway).
constexpr size_t MaxImageFileBytes = 256u * 1024 * 1024;

// Bytes are joined one at a time, so the pointer needs no alignment and the result does not depend
// on the host's byte order. The caller has already checked that four bytes are there.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i)
    v.push_back(uint8_t(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// Answers false so that a parser can record the error and leave in one statement.
bool Corrupt() {
  Status::SetError(u"DT_MSG_UI_IMAGE_CORRUPT", FormatErrorMessage(u"DT_MSG_UI_IMAGE_CORRUPT"), 1);
  return false;
}

String ExpandedPath(NodeId* node) { return ExpandNodePath(node, u"Path"); }

// Opens first and then asks the open descriptor for type and size, so both describe the file that
// is read. A read that stops early trims the buffer to the bytes that arrived and still answers
// true; the format checks then work on that shorter length.
bool ReadWholeFile(const String& path, std::vector<uint8_t>& out) {
  StringA p = path.ToUtf8();
  int fd = open(p.GetChars(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > MaxImageFileBytes) {
    close(fd);
    return false;
  }
  out.resize(size_t(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = read(fd, out.data() + done, out.size() - done);
    if (n <= 0)
      break;
    done += size_t(n);
  }
  close(fd);
  out.resize(done);
  return true;
}

// The extension with its dot, in lower case. A dot counts only after the last slash: "a.b/c" has
// its dot at 1 and its slash at 3 and gives an empty string, while "dir/.bmp" gives ".bmp".
String LowerExtension(const String& path) {
  int dot = -1, slash = -1;
  for (int i = 0; i < path.Length(); ++i) {
    if (path.GetAt(i) == u'.') dot = i;
    if (path.GetAt(i) == u'/') slash = i;
  }
  if (dot <= slash)
    return String();
  String ext = path.Mid(dot);
  ext.MakeLower();
  return ext;
}

// Starts the stored form: nine 32-bit little-endian words, 36 bytes, with the payload appended by
// the caller. LoadCompiled reads kind, width and height at 0, 4 and 8, then palette, image and
// payload sizes at 24, 28 and 32, so the order here and the offsets there must change together.
// Anything already in the buffer is dropped.
void PutHeader(std::vector<uint8_t>& out, int32_t kind, int32_t width, int32_t height, uint32_t bpp, uint32_t palette,
               uint32_t image, uint32_t payload) {
  out.clear();
  out.reserve(CompiledImageHeaderSize + payload);
  Put32(out, uint32_t(kind));
  Put32(out, uint32_t(width));
  Put32(out, uint32_t(height));
  Put32(out, bpp);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, palette);
  Put32(out, image);
  Put32(out, payload);
}

// Bitmap rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which take 4
// units, or 16 bytes. The 64-bit arithmetic keeps large widths from wrapping.
uint64_t RowBytes(uint64_t bits, uint64_t width) { return ((bits * width + 31) / 32) * 4; }

// Four bytes for each colour. A count of 0 means the full table for depths up to 8 bits (4 bits:
// 16 colours, 64 bytes) and no table above that. The caller bounds the count first, so the product
// cannot wrap.
uint32_t PaletteBytes(uint32_t clrUsed, uint32_t bits) {
  if (clrUsed)
    return clrUsed * 4;
  return bits == 1 ? 8 : bits == 4 ? 64 : bits == 8 ? 1024 : 0;
}

// A decoded bitmap in the 40-byte bottom-up form: 24 bits, or 32 when it
// carries alpha.
void EncodeBottomUp(const plat::Bitmap& bmp, std::vector<uint8_t>& out) {
  const uint32_t bits = bmp.HasAlpha() ? 32 : 24;
  const uint64_t row = RowBytes(bits, uint64_t(bmp.Width()));
  const uint32_t pixels = uint32_t(row * uint64_t(bmp.Height()));
  PutHeader(out, ImageBitmap, bmp.Width(), bmp.Height(), bits, 0, pixels, 40 + pixels);
  // The info header: 16 bytes of fields here and six zero words make the 40 bytes it declares.
  // Among the zeros are the compression, which marks the rows as plain, and the colour count.
  Put32(out, 40);
  Put32(out, uint32_t(bmp.Width()));
  Put32(out, uint32_t(bmp.Height()));
  Put16(out, 1);
  Put16(out, uint16_t(bits));
  for (int i = 0; i < 6; ++i)
    Put32(out, 0);
  // The last row goes first, because a positive height in the info header means bottom-up storage.
  for (int32_t y = bmp.Height() - 1; y >= 0; --y) {
    const plat::Pixel* src = bmp.Row(y);
    size_t start = out.size();
    for (int32_t x = 0; x < bmp.Width(); ++x) {
      plat::Pixel p = src[x];
      if (bits == 32) {
        // The colour comes through GetColor and only the alpha byte from the raw pixel, while the
        // opaque branch below copies the raw bytes directly.
        plat::Color c = bmp.GetColor(x, y);
        out.push_back(plat::BlueOf(c));
        out.push_back(plat::GreenOf(c));
        out.push_back(plat::RedOf(c));
        out.push_back(uint8_t(p >> 24));
      } else {
        out.push_back(uint8_t(p));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p >> 16));
      }
    }
    // Fills the row to its 32-bit boundary: 5 pixels of 24 bits write 15 bytes and get one more.
    while (out.size() - start < row)
      out.push_back(0);
  }
}

}  // namespace

// --- compiling ----------------------------------------------------------------------------

bool BuildCompiledBitmap(const uint8_t* file, size_t size, std::vector<uint8_t>& out) {
  // Checks the 14-byte file header and the info header field by field before using any size from
  // them. 19778 is 0x4D42, the letters "BM" read as a little-endian word. The minimum length of 54
  // also keeps the later subtractions from size from going below zero.
  out.clear();
  if (size < 14 + 40 || Le16(file) != 19778 || Le16(file + 6) != 0 || Le16(file + 8) != 0)
    return Corrupt();
  const uint32_t offBits = Le32(file + 10);
  const uint8_t* info = file + 14;
  const uint32_t infoSize = Le32(info);
  if (infoSize < 40 || infoSize > size - 14)
    return Corrupt();
  const int32_t width = int32_t(Le32(info + 4));
  const int32_t height = int32_t(Le32(info + 8));
  const uint16_t planes = Le16(info + 12);
  const uint16_t bitCount = Le16(info + 14);
  const uint32_t compression = Le32(info + 16);
  const uint32_t clrUsed = Le32(info + 32);
  // INT32_MIN is refused on its own because it has no positive counterpart, and the side check
  // negates a negative height.
  if (width <= 0 || height == 0 || height == INT32_MIN || width > plat::MaxBitmapSide ||
      (height < 0 ? -height : height) > plat::MaxBitmapSide || planes != 1)
    return Corrupt();
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return Corrupt();
  if (clrUsed > 256 && bitCount <= 8)
    return Corrupt();
  // The colour table must fit behind the info header. This also limits the count enough for the
  // multiplication by 4 in PaletteBytes.
  if (clrUsed > (size - 14 - infoSize) / 4)
    return Corrupt();

  // Bitmaps that are not already in the stored form (a longer info header,
  // top-down rows, bit fields or run-length compression) are decoded and
  // written again as 40-byte bottom-up bitmaps.
  if (infoSize != 40 || height < 0 || compression != 0) {
    // This path needs a real pixel offset behind the info header; the header and everything up to
    // the pixels go to the decoder as one block. The direct path further down accepts 0 as well.
    if (offBits < 14 + infoSize || offBits > size)
      return Corrupt();
    std::shared_ptr<plat::Bitmap> bmp =
        plat::BitmapFromDib(info, offBits - 14, file + offBits, size - offBits);
    if (!bmp)
      return Corrupt();
    EncodeBottomUp(*bmp, out);
    return true;
  }

  const uint32_t palette = PaletteBytes(clrUsed, bitCount);
  // For example, 10 x 10 pixels at 24 bits give rows of 32 bytes and 320 bytes of pixels. The
  // limit that follows makes the narrowing to 32 bits lossless.
  const uint64_t pixels64 = RowBytes(uint64_t(bitCount) * planes, uint64_t(width)) * uint64_t(height);
  if (pixels64 > MaxImageFileBytes)
    return Corrupt();
  const uint32_t pixels = uint32_t(pixels64);
  size_t pos = 14 + 40;
  if (palette > size - pos)
    return Corrupt();
  const uint8_t* paletteBytes = file + pos;
  pos += palette;
  // An offset of 0 means the pixels follow the colour table directly. Any other offset is taken as
  // given, so a gap between table and pixels is skipped.
  if (offBits != 0) {
    if (offBits > size)
      return Corrupt();
    pos = offBits;
  }
  if (pixels > size - pos)
    return Corrupt();
  // Header, table and pixels are stored without gaps, since LoadCompiled demands that 40 + palette
  // + pixels equals the payload size exactly. The 10 x 10 example has a payload of 360 bytes.
  PutHeader(out, ImageBitmap, width, height, uint32_t(planes) * bitCount, palette, pixels, 40 + palette + pixels);
  out.insert(out.end(), info, info + 40);
  out.insert(out.end(), paletteBytes, paletteBytes + palette);
  out.insert(out.end(), file + pos, file + pos + pixels);
  return true;
}

// Picks the one icon image nearest the wanted size and stores its bytes unchanged. A wanted side
// of -1 does not count in the choice. A directory of no entries succeeds with empty output, for
// which Compile writes nothing.
bool BuildCompiledIcon(const uint8_t* file, size_t size, int32_t wantW, int32_t wantH, std::vector<uint8_t>& out) {
  out.clear();
  if (size < 6 || Le16(file) != 0 || Le16(file + 2) != 1)
    return Corrupt();
  const uint32_t count = Le16(file + 4);
  if (count == 0)
    return true;
  // Each directory entry takes 16 bytes behind the 6-byte header.
  if (uint64_t(count) * 16 > size - 6)
    return Corrupt();
  // Every entry must lie inside the file before any is used.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = file + 6 + 16 * i;
    uint32_t bytes = Le32(e + 8), offset = Le32(e + 12);
    // Compared by subtraction, because offset + bytes could wrap in 32 bits and seem to fit.
    if (offset > size || bytes > size - offset)
      return Corrupt();
  }
  uint32_t best = 0;
  int64_t bestScore = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = file + 6 + 16 * i;
    // A side byte of 0 stands for 256, which does not fit in a byte.
    int32_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    // The score is the sum of the differences of both sides. For 32 x 32 wanted, a 16 x 16 entry
    // scores 32 and a 32 x 32 entry 0, which ends the search. On a tie the earlier entry stays, so
    // with both sides -1 the first one is taken.
    int64_t score = (wantW == -1 ? 0 : std::abs(wantW - w)) + (wantH == -1 ? 0 : std::abs(wantH - h));
    if (bestScore < 0 || score < bestScore) {
      best = i;
      bestScore = score;
      if (score == 0)
        break;
    }
  }
  const uint8_t* e = file + 6 + 16 * best;
  const uint32_t bytes = Le32(e + 8), offset = Le32(e + 12);
  const uint8_t* image = file + offset;
  // The image must begin with an info header that fits inside it. An entry that holds a PNG fails
  // here, as its signature reads as a far larger header size.
  if (bytes < 40 || Le32(image) < 40 || Le32(image) > bytes)
    return Corrupt();
  const int32_t width = int32_t(Le32(image + 4));
  // The height in an icon's info header covers the colour rows and the mask rows together, so the
  // picture's own height is half of it.
  const int32_t height2 = int32_t(Le32(image + 8));
  const uint32_t bpp = uint32_t(Le16(image + 12)) * Le16(image + 14);
  if (width <= 0 || height2 <= 0 || width > plat::MaxBitmapSide || height2 / 2 > plat::MaxBitmapSide || bpp == 0 ||
      bpp > 32)
    return Corrupt();
  PutHeader(out, ImageIcon, width, height2 / 2, bpp, 0, bytes, bytes);
  out.insert(out.end(), image, image + bytes);
  return true;
}

// Keeps the file's bytes as they are. The width and height are the requested ones and may be -1;
// LoadCompiled does not use them for these kinds but measures the decoded picture.
void BuildCompiledWhole(int32_t kind, const uint8_t* file, size_t size, int32_t width, int32_t height,
                        std::vector<uint8_t>& out) {
  PutHeader(out, kind, width, height, 0, 0, uint32_t(size), uint32_t(size));
  out.insert(out.end(), file, file + size);
}

// Turns the node's source file into the stored form and writes it in a single call once it is
// complete, so a failed build writes nothing. Width and Height steer only the choice of an icon
// image and the header words of JPEG and GIF; a bitmap keeps its own size.
void Image::Compile(NodeId* node, OutputStream* out) {
  Status::ClearError();
  if (!node || !out)
    return;
  String path = ExpandedPath(node);
  Ref<AttributeSet> a = node->GetAttributes();
  int32_t width = a ? a->GetInt32(String(u"Width"), -1) : -1;
  int32_t height = a ? a->GetInt32(String(u"Height"), -1) : -1;
  String ext = LowerExtension(path);
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, file)) {
    Corrupt();
    return;
  }
  std::vector<uint8_t> data;
  bool ok = true;
  if (ext == u".ico")
    ok = BuildCompiledIcon(file.data(), file.size(), width, height, data);
  else if (ext == u".bmp")
    ok = BuildCompiledBitmap(file.data(), file.size(), data);
  else if (ext == u".gif")
    BuildCompiledWhole(ImageGif, file.data(), file.size(), width, height, data);
  else if (ext == u".jpg" || ext == u".jpeg")
    BuildCompiledWhole(ImageJpeg, file.data(), file.size(), width, height, data);
  // An extension that matched no branch leaves the data empty: nothing is written and no error is
  // set.
  if (ok && !data.empty())
    out->Write(data.data(), int(data.size()));
}

bool Image::NeedsCompile(NodeId* node, const Var& compiledTime) {
  return IsCompiledFileStale(ExpandedPath(node), compiledTime);
}

// --- loading ------------------------------------------------------------------------------

void Image::Reset() {
  // Only the picture and the error text go. Kind, size and path stay, so each caller sets the ones
  // it must change afterwards.
  m_bitmap.reset();
  m_error.Empty();
}

// JPEG and GIF sizes are held in hundredths of a millimetre, 2540 to the inch, and the other kinds
// in pixels. At 96 dpi a stored 2540 is 96 pixels. Code that uses m_width directly must look at
// m_kind first.
Unit Image::GetWidth() const {
  if (m_kind == ImageJpeg || m_kind == ImageGif)
    return Unit::FromPixels(MulDiv(m_width, GetScreenDpi(), 2540));
  return Unit::FromPixels(m_width);
}

Unit Image::GetHeight() const {
  if (m_kind == ImageJpeg || m_kind == ImageGif)
    return Unit::FromPixels(MulDiv(m_height, GetScreenDpi(), 2540));
  return Unit::FromPixels(m_height);
}

// An empty pointer leaves the present picture alone. The size is read before the pointer is moved
// away, and the kind becomes a bitmap so that the size counts as pixels.
void Image::SetBitmap(std::shared_ptr<plat::Bitmap> bitmap) {
  if (!bitmap)
    return;
  m_width = bitmap->Width();
  m_height = bitmap->Height();
  m_bitmap = std::move(bitmap);
  m_kind = ImageBitmap;
  m_path.Empty();
  m_error.Empty();
}

// Replaces the picture only after decoding has succeeded: on a failure the earlier bitmap, kind
// and size remain, though m_path may already name the new file. A missing file and a failed icon
// or bitmap leave their text in m_error and clear the status; an unsupported extension and a
// failed JPEG or GIF stay in the status.
void Image::Load(const String& path, int32_t width, int32_t height) {
  Status::ClearError();
  if (path.IsEmpty() || !SysFile::Exists(path)) {
    m_error = FormatErrorMessage(u"DT_MSG_UI_IMAGE_NO_PATH", {{u"image", GetName()}});
    Status::ClearError(true);
    return;
  }
  m_path = path;
  String ext = LowerExtension(path);
  int32_t kind;
  if (ext == u".ico")
    kind = ImageIcon;
  else if (ext == u".cur")
    kind = ImageCursor;
  else if (ext == u".bmp")
    kind = ImageBitmap;
  else if (ext == u".jpg" || ext == u".jpeg")  // ".jpeg" compiles, so it loads too
    kind = ImageJpeg;
  else if (ext == u".gif")
    kind = ImageGif;
  else {
    Status::SetError(u"DT_MSG_UI_IMAGE_UNSUPPORTED", FormatErrorMessage(u"DT_MSG_UI_IMAGE_UNSUPPORTED", {{u"image", path}}), 1);
    return;
  }
  std::string file;
  if (!ToNativePath(path, &file))
    return;
  if (kind == ImageCursor) {
    // Cursors are kept as a kind that draws nothing, with the size as it was.
    Reset();
    m_kind = ImageCursor;
    return;
  }
  // The requested size is not used for these kinds. The picture is decoded at its own size, and
  // Draw stretches it when given edges.
  if (kind == ImageJpeg || kind == ImageGif) {
    std::vector<uint8_t> bytes;
    std::shared_ptr<plat::Bitmap> bmp;
    if (!ReadWholeFile(path, bytes)) {
      ReportGfxError(u"CreateFileW");
      return;
    }
    bmp = plat::LoadImageData(bytes.data(), bytes.size());
    if (!bmp) {
      ReportGfxError(u"OleLoadPicture");
      return;
    }
    Reset();
    m_kind = kind;
    m_bitmap = bmp;
    // The inverse of GetWidth: at 96 dpi, 48 pixels are stored as 1270 and come back as 48.
    m_width = MulDiv(bmp->Width(), 2540, GetScreenDpi());
    m_height = MulDiv(bmp->Height(), 2540, GetScreenDpi());
    return;
  }
  std::shared_ptr<plat::Bitmap> bmp = plat::LoadImageFile(file, width, height);
  if (!bmp) {
    ReportGfxError(u"LoadImageW");
    // The text must be copied before the status is cleared on the next line.
    m_error = Status::GetErrorText();
    Status::ClearError(true);
    return;
  }
  // A requested size other than the picture's own stretches it.
  int32_t w = width > 0 ? width : bmp->Width();
  // Each side is settled by itself, without keeping proportions: a 32 x 32 picture asked for at
  // width 64 and height -1 becomes 64 x 32.
  int32_t h = height > 0 ? height : bmp->Height();
  if (w != bmp->Width() || h != bmp->Height()) {
    std::shared_ptr<plat::Bitmap> scaled = plat::Bitmap::Create(w, h, bmp->HasAlpha());
    std::unique_ptr<plat::DC> dc = scaled ? plat::DC::ForBitmap(scaled) : nullptr;
    // If the bitmap, its context or the stretching fails, the picture is kept at its own size and
    // no error is raised.
    if (dc && plat::DrawImageStretched(*dc, *bmp, plat::Rect{0, 0, w, h}))
      bmp = scaled;
  }
  Reset();
  m_kind = kind;
  m_bitmap = bmp;
  m_width = bmp->Width();
  m_height = bmp->Height();
}

// The stream's bytes are released after decoding, whether or not it succeeded, because the
// overload below reads them in place.
bool Image::LoadCompiled(CompileDataStream* data) {
  if (!data)
    return false;
  bool ok = LoadCompiled(data->GetData(), data->GetSize());
  data->ReleaseData();
  return ok;
}

bool Image::LoadCompiled(const uint8_t* data, size_t size) {
  Status::ClearError();
  // Every refusal sets the status. The argument decides whether m_error gets the text too;
  // failures of the bitmap kind leave it as it was.
  auto fail = [&](bool setText) {
    Corrupt();
    if (setText)
      m_error = Status::GetErrorText();
    return false;
  };
  if (!data || size < CompiledImageHeaderSize)
    return fail(true);
  const int32_t kind = int32_t(Le32(data));
  const int32_t width = int32_t(Le32(data + 4));
  const int32_t height = int32_t(Le32(data + 8));
  const uint32_t palette = Le32(data + 24);
  const uint32_t imageBytes = Le32(data + 28);
  const uint32_t payloadBytes = Le32(data + 32);
  // The subtraction cannot go below zero after the size check above. Bytes beyond the stated
  // payload are ignored.
  if (payloadBytes > size - CompiledImageHeaderSize)
    return fail(kind != ImageBitmap);
  const uint8_t* payload = data + CompiledImageHeaderSize;
  std::shared_ptr<plat::Bitmap> bmp;
  switch (kind) {
    case ImageIcon:
      if (width <= 0 || height <= 0)
        return fail(true);
      bmp = plat::BitmapFromIconImage(payload, payloadBytes);
      if (!bmp)
        return fail(true);
      Reset();
      m_kind = ImageIcon;
      m_bitmap = bmp;
      // The size comes from the stored header, where the builder has already halved the icon's
      // height.
      m_width = width;
      m_height = height;
      return true;
    case ImageBitmap: {
      if (payloadBytes < 40 || Le32(payload) != 40)
        return fail(false);
      // The bitmap's size is taken from the info header inside the payload, not from the outer
      // header. A negative height is refused, since the stored form is bottom-up.
      const int32_t w = int32_t(Le32(payload + 4)), h = int32_t(Le32(payload + 8));
      const uint64_t bits = uint64_t(Le16(payload + 12)) * Le16(payload + 14);
      if (w <= 0 || h <= 0 || w > plat::MaxBitmapSide || h > plat::MaxBitmapSide || bits == 0 || bits > 32)
        return fail(false);
      const uint64_t pixels = RowBytes(bits, uint64_t(w)) * uint64_t(h);
      // A table holds at most 256 colours of 4 bytes. The three parts must fill the payload
      // exactly and the pixel size must match the outer header, so the pointers handed to the
      // decoder stay inside the data.
      if (palette > 1024 || uint64_t(40) + palette + pixels != payloadBytes || pixels != imageBytes)
        return fail(false);
      bmp = plat::BitmapFromDib(payload, 40 + palette, payload + 40 + palette, size_t(pixels));
      if (!bmp)
        return fail(false);
      Reset();
      m_kind = ImageBitmap;
      m_bitmap = bmp;
      m_width = w;
      m_height = h;
      return true;
    }
    // Both kinds share one decoder; the stored kind is kept because it decides how GetWidth and
    // GetHeight read the size.
    case ImageJpeg:
    case ImageGif:
      bmp = plat::LoadImageData(payload, payloadBytes);
      if (!bmp)
        return fail(true);
      Reset();
      m_kind = kind;
      m_bitmap = bmp;
      m_width = MulDiv(bmp->Width(), 2540, GetScreenDpi());
      m_height = MulDiv(bmp->Height(), 2540, GetScreenDpi());
      return true;
    default:
      return fail(true);
  }
}

// --- drawing and saving -------------------------------------------------------------

void Image::Draw(DC& dc, int32_t x, int32_t y, bool enabled, int32_t right, int32_t bottom) {
  plat::DC* pdc = dc.GetPlatformDC();
  if (!pdc || !m_bitmap || m_kind == ImageCursor)
    return;
  // Taken from the bitmap because m_width is not in pixels for JPEG and GIF.
  int32_t w = m_bitmap->Width(), h = m_bitmap->Height();
  if (m_kind == ImageIcon) {
    w = m_width;
    h = m_height;
    if (!enabled) {
      plat::DrawImageDisabled(*pdc, *m_bitmap, x, y);
      return;
    }
  } else if (right != -1 || bottom != -1) {
    if (right != -1) w = right - x;
    if (bottom != -1) h = bottom - y;
  }
  plat::DrawImageStretched(*pdc, *m_bitmap, plat::Rect{x, y, x + w, y + h});
}

// Draws at the bitmap's own size with magenta as the key colour. Its value reads the same whether
// red or blue comes first.
void Image::DrawOverlay(DC& dc, int32_t x, int32_t y) {
  constexpr plat::Color kOverlayKey = 0xFF00FF;
  plat::DC* pdc = dc.GetPlatformDC();
  if (pdc && m_bitmap && m_kind != ImageCursor)
    plat::DrawImageKeyed(*pdc, *m_bitmap, x, y, kOverlayKey);
}

namespace {

// The palette a bitmap of few colours is saved with: black and white for 1
// bit, the sixteen standard colours for 4, a 6x6x6 cube and grey ramp for 8.
std::vector<plat::Color> SavePalette(int32_t bits) {
  std::vector<plat::Color> p;
  if (bits == 1) {
    p = {0x000000, 0xFFFFFF};
  } else if (bits == 4) {
    p = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
         0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  } else {
    // 216 cube colours in steps of 51 and 40 greys from 0 to 255 make exactly the 256 entries an
    // 8-bit index can reach.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          p.push_back(plat::Rgb(uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)));
    for (int i = 0; i < 40; ++i) {
      uint8_t v = uint8_t(i * 255 / 39);
      p.push_back(plat::Rgb(v, v, v));
    }
  }
  return p;
}

// Searches the whole table for the smallest squared distance in red, green and blue. The largest
// possible sum, 3 x 255 x 255 = 195075, fits easily in 32 bits. On a tie the lower index wins, so
// black in the 8-bit table comes from the cube and not from the grey ramp.
uint32_t Nearest(const std::vector<plat::Color>& palette, plat::Color c) {
  uint32_t best = 0;
  int32_t bestD = INT32_MAX;
  for (uint32_t i = 0; i < palette.size(); ++i) {
    int32_t dr = plat::RedOf(c) - plat::RedOf(palette[i]);
    int32_t dg = plat::GreenOf(c) - plat::GreenOf(palette[i]);
    int32_t db = plat::BlueOf(c) - plat::BlueOf(palette[i]);
    int32_t d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// The call returns its error number, 0 for success; it is put into errno so that it is still there
// for the caller when false comes back.
bool WriteReplacing(const std::string& path, const std::vector<uint8_t>& data) {
  int err = plat::WriteFileReplacing(path, data.data(), data.size());
  errno = err;
  return err == 0;
}

}  // namespace

// Renders the picture onto an opaque canvas of the wanted size, then writes that canvas as an
// uncompressed bitmap file. Format 2 is the only one accepted. A size of -1 means the picture's
// own size in pixels, and a depth of -1 means 24 bits. The file is built in memory first, so an
// early failure does not touch the target.
bool Image::Save(const String& path, int32_t width, int32_t height, int32_t bits, int32_t format) {
  Status::ClearError();
  if (format != 2) {
    Status::SetError(u"DT_MSG_UI_IMAGE_NO_SAVE_FORMAT", FormatErrorMessage(u"DT_MSG_UI_IMAGE_NO_SAVE_FORMAT"), 1);
    return false;
  }
  if (width == -1) width = int32_t(GetWidth().GetNumber());
  if (height == -1) height = int32_t(GetHeight().GetNumber());
  if (bits == -1) bits = 24;
  if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    Status::SetError(u"DT_MSG_UI_IMAGE_NO_SAVE_FORMAT", FormatErrorMessage(u"DT_MSG_UI_IMAGE_NO_SAVE_FORMAT"), 1);
    return false;
  }
  std::shared_ptr<plat::Bitmap> canvas = plat::Bitmap::Create(width, height, false);
  std::unique_ptr<plat::DC> pdc = canvas ? plat::DC::ForBitmap(canvas) : nullptr;
  if (!pdc) {
    ReportGfxError(u"CreateDIBSection");
    return false;
  }
  // Without a picture, or with a cursor, the canvas is saved without anything drawn on it.
  if (m_bitmap && m_kind != ImageCursor)
    plat::DrawImageStretched(*pdc, *m_bitmap, plat::Rect{0, 0, width, height});

  // Depths of 8 bits or fewer need a colour table, which the file carries.
  std::vector<plat::Color> palette;
  if (bits <= 8)
    palette = SavePalette(bits);
  const uint32_t paletteBytes = uint32_t(palette.size() * 4);
  const uint64_t row = RowBytes(uint64_t(bits), uint64_t(width));
  // 54 is the 14-byte file header and the 40-byte info header. A 10 x 2 picture at 4 bits has a
  // table of 64 bytes and rows of 8, so the file has 54 + 64 + 16 = 134 bytes and its pixels start
  // at 118.
  const uint64_t total = 54 + paletteBytes + row * uint64_t(height);
  std::vector<uint8_t> out;
  out.reserve(size_t(total));
  Put16(out, 19778);
  Put32(out, uint32_t(total));
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, 54 + paletteBytes);
  Put32(out, 40);
  Put32(out, uint32_t(width));
  Put32(out, uint32_t(height));
  Put16(out, 1);
  Put16(out, uint16_t(bits));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  // The real number of colours, which is 0 for depths above 8 bits, where no table is written.
  Put32(out, uint32_t(palette.size()));
  Put32(out, 0);
  for (plat::Color c : palette) {
    out.push_back(plat::BlueOf(c));
    out.push_back(plat::GreenOf(c));
    out.push_back(plat::RedOf(c));
    out.push_back(0);
  }
  for (int32_t y = height - 1; y >= 0; --y) {
    size_t start = out.size();
    uint32_t acc = 0;
    int accBits = 0;
    for (int32_t x = 0; x < width; ++x) {
      plat::Color c = plat::ColorFromPixel(canvas->Row(y)[x]);
      switch (bits) {
        case 32: out.push_back(plat::BlueOf(c)); out.push_back(plat::GreenOf(c)); out.push_back(plat::RedOf(c)); out.push_back(0); break;
        case 24: out.push_back(plat::BlueOf(c)); out.push_back(plat::GreenOf(c)); out.push_back(plat::RedOf(c)); break;
        // Five bits for each colour with the top bit clear, the layout of an uncompressed 16-bit
        // bitmap; white becomes 0x7FFF.
        case 16: Put16(out, uint16_t((plat::RedOf(c) >> 3) << 10 | (plat::GreenOf(c) >> 3) << 5 | (plat::BlueOf(c) >> 3))); break;
        default:
          // Indexes are packed with the leftmost pixel in the highest bits. Only 1, 4 and 8 reach
          // this branch, and each divides 8, so the count meets 8 exactly and no index is split
          // between bytes.
          acc = acc << bits | Nearest(palette, c);
          accBits += bits;
          if (accBits == 8) {
            out.push_back(uint8_t(acc));
            acc = 0;
            accBits = 0;
          }
      }
    }
    // Moves a partly filled last byte up to the high bits: three 1-bit pixels 101 become 10100000.
    if (accBits)
      out.push_back(uint8_t(acc << (8 - accBits)));
    while (out.size() - start < row)
      out.push_back(0);
  }
  std::string native;
  if (!ToNativePath(path, &native))
    return false;
  if (!WriteReplacing(native.c_str(), out)) {
    ReportGfxError(u"CreateFileW");
    return false;
  }
  return true;
}

// --- rsc-Image ---------------------------------------------------------------------------

bool Image::InitFromAttributes(AttributeSet* a, NodeId* node) {
  m_path = a ? a->GetString(String(u"Path"), String()) : String();
  if (node) {
    Ref<CompileDataStream> data = node->GetCompileData();
    if (data && data->GetData() && data->GetSize()) {
      LoadCompiled(data.Get());
      if (m_bitmap)
        return true;
    }
  }
  if (m_bitmap)
    return true;
  // With a node the path is expanded; without one the attribute's text is used as it stands.
  String path = node ? ExpandNodePath(node, u"Path") : m_path;
  m_path = path;
  if (path.IsEmpty())
    return true;
  Load(path, a ? a->GetInt32(String(u"Width"), m_width) : m_width, a ? a->GetInt32(String(u"Height"), m_height) : m_height);
  return Status::IsOK();
}

namespace {

// The pointer is taken back to Object before the step down to Image. A direct cast from void*
// would skip any address adjustment between the two classes.
Image* Self(void* self) { return static_cast<Image*>(static_cast<Object*>(self)); }

// Sides that the script does not give are passed on as -1.
Object* ImageCtor(const Var& args, NodeId*, AttributeSet*, const String&) {
  Image* image = DT_NEW Image();
  image->SetRequestedSize(args.GetElementInt32(u"Width", -1), args.GetElementInt32(u"Height", -1));
  return image;
}
bool ImageInit(void* self, AttributeSet* attributes, NodeId* node) { return Self(self)->InitFromAttributes(attributes, node); }
void ImageComp(NodeId* node, OutputStream* out) { Image::Compile(node, out); }
bool ImageCompN(NodeId* node, const Var& reference) { return Image::NeedsCompile(node, reference); }
void GetPathP(void* self, Var& out) { out.SetStringW(Self(self)->GetPath()); }
void PutPathP(void* self, const Var& in) { Self(self)->SetPath(in.GetStringW()); }
// Rounds to the nearest whole pixel, whereas Save cuts the fraction off when it takes the size
// from the same getter.
void GetWidthP(void* self, Var& out) { out.SetInt32(int32_t(std::lround(Self(self)->GetWidth().GetNumber()))); }
void GetHeightP(void* self, Var& out) { out.SetInt32(int32_t(std::lround(Self(self)->GetHeight().GetNumber()))); }

}  // namespace

// Ties the functions above to the type "rsc-Image". The compile entries work on a node without an
// instance, and width and height have getters only, so scripts can read but not assign them here.
DT_NATIVE_BEGIN(RscImage)
  DT_NATIVE(u"rsc-Image", u"~ctor", ImageCtor);
  DT_NATIVE(u"rsc-Image", u"~init", ImageInit);
  DT_NATIVE(u"rsc-Image", u"~comp", ImageComp);
  DT_NATIVE(u"rsc-Image", u"~compn", ImageCompN);
  DT_NATIVE(u"rsc-Image", u"path-~get", GetPathP);
  DT_NATIVE(u"rsc-Image", u"path-~put", PutPathP);
  DT_NATIVE(u"rsc-Image", u"width-~get", GetWidthP);
  DT_NATIVE(u"rsc-Image", u"height-~get", GetHeightP);
DT_NATIVE_END(RscImage)
