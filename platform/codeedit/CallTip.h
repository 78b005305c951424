// The call tip: a pop-up under a position of the text showing a short text
// (a function's signature), with one range of it highlighted (the argument
// being typed).
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace plat::codeedit {

class Editor;

class CallTip {
public:
  explicit CallTip(Editor& editor) : m_editor(editor) {}
  ~CallTip();

  void Show(size_t pos, std::string_view text);
  void Cancel();
  bool Active() const { return m_window != nullptr; }
  // Byte offsets into the tip's text; an empty or reversed range removes it.
  void SetHighlight(size_t start, size_t end);
  size_t PosStart() const { return m_pos; }
  void TextChanged(size_t pos);
  const std::string& Text() const { return m_text; }
  size_t HighlightStart() const { return m_hlStart; }
  size_t HighlightEnd() const { return m_hlEnd; }

  void PaintTip(HWND tip);

private:
  Editor& m_editor;
  std::string m_text;
  size_t m_pos = 0;
  size_t m_hlStart = 0, m_hlEnd = 0;
  HWND m_window = nullptr;
};

}  // namespace plat::codeedit
