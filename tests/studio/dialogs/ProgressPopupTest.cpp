// The progress popup of long studio operations as the studio opens it (not
// modal, no owner): 250 x 50 pixels without a caption bar, in the middle of
// the screen, its text above its bar.
#include "StudioForms.h"

#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "ui/DT_UI_Window.h"

using namespace studio52;

TEST_F(StudioForms, TheProgressPopupIs250By50AndCentred) {
  Ref<Form> form = Make(u"frmProgress");
  ASSERT_TRUE(form);
  plat::HWND h = static_cast<Window*>(form.Get())->GetNativeWindow();
  ASSERT_TRUE(h);
  plat::RECT r{};
  ASSERT_TRUE(plat::GetWindowRect(h, &r));
  EXPECT_EQ(r.Width(), 250);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(plat::GetWindowLongPtr(h, plat::GWL_STYLE) & plat::WS_CAPTION, 0);
  EXPECT_NEAR(r.left + r.Width() / 2, plat::GetSystemMetrics(plat::SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR(r.top + r.Height() / 2, plat::GetSystemMetrics(plat::SM_CYSCREEN) / 2, 1);
  // The text and the bar inside it, the text first.
  plat::Rect text, bar;
  Ref<Element> txt1 = form->FindElement(u"txt1"), pbar1 = form->FindElement(u"pbar1");
  ASSERT_TRUE(txt1 && pbar1);
  txt1->GetRect(text);
  pbar1->GetRect(bar);
  EXPECT_GT(text.Height(), 10);
  EXPECT_GE(bar.top, text.bottom);
  EXPECT_LE(bar.bottom, r.Height());
}
