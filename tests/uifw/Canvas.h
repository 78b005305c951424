// A white bitmap to draw into, on a desktop HAL whose shading the test chooses.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gfx/Image.h"

#include "platform/gfx/DC.h"
#include "ui/DT_UI_Color.h"
#include "ui/DT_UI_GDI.h"
#include "ui/DT_UI_HAL.h"

// Gives drawing tests a white memory bitmap with a desktop HAL attached, and checks what was
// drawn. A test paints through dc, then reads single pixels, counts those that are no longer
// white, or compares the whole bitmap with a stored picture. Each canvas sets up the shared colour
// schemes again, so a scheme override belongs after its construction, not before.
struct Canvas {
  Canvas(int w, int h, bool shading) {
    InitColorSchemes();
    hal = Ref<DesktopHAL>(DT_NEW DesktopHAL());
    hal->SetShading(shading);
    dc = Ref<DC>(DT_NEW DC());
    EXPECT_TRUE(dc->CreateMemory(w, h, true, false));
    dc->SetHAL(hal.Get());
    dc->GetPlatformDC()->FillRect(plat::Rect{0, 0, w, h}, 0xFFFFFF);
  }
  ColorRef At(int x, int y) const { return dc->GetBitmap()->GetColor(x, y); }
  ColorRef Scheme(int index) const { return hal->GetSchemeColor(index); }
  // Pixels that are not white.
  int Painted() const {
    int n = 0;
    const plat::Bitmap& b = *dc->GetBitmap();
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        n += b.GetColor(x, y) != 0xFFFFFF;
    return n;
  }
  // Members are destroyed in reverse order, so hal outlives dc, which was handed hal.Get().
  Ref<DesktopHAL> hal;
  Ref<DC> dc;
};


// Compares the canvas with tests/<folder>/golden/<name>.png pixel for pixel;
// with MORVANE_UPDATE_GOLDEN set, writes the picture instead.
inline void ExpectGolden(const Canvas& c, const char* folder, const std::string& name) {
  const std::string path = std::string(MORVANE_TEST_DATA) + "/" + folder + "/golden/" + name + ".png";
  // Being set is enough, even to an empty value; in this mode nothing is compared.
  if (std::getenv("MORVANE_UPDATE_GOLDEN")) {
    ASSERT_TRUE(plat::SaveBitmap(*c.dc->GetBitmap(), path, plat::SaveFormat::Png));
    return;
  }
  std::shared_ptr<plat::Bitmap> golden = plat::LoadImageFile(path);
  ASSERT_TRUE(golden) << "missing golden " << path;
  const plat::Bitmap& b = *c.dc->GetBitmap();
  // The loop below reads both pictures at b's coordinates, so the sizes must agree first. A failed
  // ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(golden->Width(), b.Width()) << name;
  ASSERT_EQ(golden->Height(), b.Height()) << name;
  int differing = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      differing += golden->GetColor(x, y) != b.GetColor(x, y);
  EXPECT_EQ(differing, 0) << name;
}
