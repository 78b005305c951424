// Picture (ui-Picture): one image on a form, centred at its own size or
// stretched over the element, optionally in a 1-pixel black border. The
// image comes from an image resource of the application (by name), a file
// path (macros expanded; read only through the size-bounded image readers),
// or an Image object from a script or data binding. A press fires "Clicked"
// once the button is released, wherever. An image that failed to load shows
// its error text. Windowless; main thread only.
#pragma once

#include "ui/DT_UI_Image.h"
#include "widgets/DT_UI_Widget.h"

class Picture : public Widget<FormDataElement> {
  DT_OBJECT(Picture, Widget<FormDataElement>)
  DT_SCRIPT_TYPE("ui-Picture", FormDataElement)

public:
  Picture() = default;

  // --- the image sources ---------------------------------------------------
  void SetImage(Image* image);
  void SetImageFromResource(const String& name);
  void SetImageFromPath(const String& path);

  void Create() override;
  bool GetNaturalWidth(double& out, double other) override;
  bool GetNaturalHeight(double& out, double other) override;
  void GetValue(Var& out) override;
  void SetValue(const Var& in) override;
  void Paint(DC* dc, const plat::Rect& update) override;
  void OnSize(bool live) override { Invalidate(); }
  bool LButtonDown(const MouseInput& mouse) override;

  Image* GetImage() const { return m_image.Get(); }
  bool GetStretch() const { return m_stretch; }
  void SetStretch(bool on);
  bool GetBorder() const { return m_border; }
  void SetBorder(bool on);
  // The path of the image shown; empty without one.
  String GetPath() const { return m_image ? m_image->GetPath() : String(); }
  // An Image object is shown; anything else clears the image.
  void SetImageObject(const Var& value);
  bool InitPicture(AttributeSet* attributes);

private:
  plat::Point NaturalSize();

  Ref<Image> m_image;
  bool m_stretch = false;
  bool m_border = false;
};
