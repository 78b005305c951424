// The device emulator's face when it has no device to show: its title strip
// says so, right-aligned in black over a shadow, painted headless into a
// white bitmap with the project's fonts. Text positions come from the
// drawing layer's own metrics.
#include <gtest/gtest.h>

#include "../uifw/Canvas.h"
#include "repository/DT_Document.h"
#include "repository/DT_Repository.h"
#include "ui/DT_UI_Font.h"
#include "widgets/DT_UI_DeviceEmulator_Win32.h"

namespace {

constexpr const char16_t* kNoScreen = u"(Unable to display requested device screen)";

TEST(EmulatorFace, WithoutADeviceTheTitleStripSaysItCannotDisplayTheScreen) {
  Repository::Init();
  {
    Canvas c(400, 100, false);
    SetUIHAL(c.hal.Get());
    Ref<Document> doc = Document::Create();
    // A device GUID that no node has.
    ASSERT_TRUE(doc->SetXmlText(String(u"<ui-DeviceEmulator GUID=\"5EE05EE05EE05EE05EE05EE05EE05E01\""
                                       u" deviceGUID=\"5EE05EE05EE05EE05EE05EE05EE05E99\"/>")));
    Ref<NodeId> node = Repository::AddXmlDocument(doc.Get(), 7, nullptr, nullptr);
    ASSERT_TRUE(node);
    Ref<DeviceEmulator> emulator(DT_NEW DeviceEmulator());
    emulator->InitDeviceEmulator(node->GetAttributes().Get());
    EXPECT_FALSE(emulator->GetDeviceHAL());
    emulator->SetFontSpec(FontValue::FromSpec(String(u"Verdana;7pt")));
    emulator->SetRect(plat::Rect{0, 0, 400, 100});
    emulator->Paint(c.dc.Get(), plat::Rect{0, 0, 400, 100});

    Ref<Font> font = emulator->GetFont();
    ASSERT_TRUE(font);
    const int32_t charHeight = font->GetTextMetrics().height;
    std::unique_ptr<plat::DC> measure = plat::DC::CreateMemory();
    measure->SelectFont(font->GetPlatformFont());
    const int32_t textWidth = measure->GetTextExtent(std::u16string_view(kNoScreen)).cx;
    ASSERT_GT(textWidth, 100);
    // The strip lies inside the frame: x 1-398, y 1 to 1 + the character height.
    int left = 400, right = -1;
    bool shadow = false;
    const ColorRef label = emulator->SchemeColor(FindColorName(String(u"GridLabel")));
    ColorRef darkened = 0;
    for (int shift = 0; shift <= 16; shift += 8)
      darkened |= ColorRef((((label >> shift) & 0xFF) * 90 + 50) / 100) << shift;
    for (int y = 1; y < 1 + charHeight; ++y)
      for (int x = 1; x < 399; ++x) {
        const ColorRef p = c.At(x, y);
        // The black text (its edges smoothed towards the strip).
        if ((p & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && ((p >> 16) & 0xFF) < 0x50) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
        shadow = shadow || p == darkened;
      }
    // Right-aligned: the text ends at the strip's right end and starts its
    // width before it (glyphs keep a pixel or two of their cells blank).
    EXPECT_GE(right, 399 - 4);
    EXPECT_LE(right, 398);
    EXPECT_GE(left, 399 - textWidth);
    EXPECT_LE(left, 399 - textWidth + 3);
    EXPECT_TRUE(shadow) << "the shadow, one pixel right and down, in the strip's colour at 90 %";
    EXPECT_EQ(c.At(5, 1), label) << "the strip left of the text";
    EXPECT_EQ(c.At(5, 1 + charHeight), emulator->SchemeColor(FindColorName(String(u"GridBorder"))))
        << "the line closing the strip";
    emulator.Release();
    SetUIHAL(nullptr);
  }
  Repository::Term();
}

}  // namespace
