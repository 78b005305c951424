// The form's clipboard text.
#include "ui/DT_UI_Form.h"

#include <cstring>

#include "platform/ui/Clipboard.h"

// Exchanges text with the system clipboard in two formats, UTF-16 and a narrow one holding UTF-8.
// Writing offers both; reading prefers UTF-16 and falls back to the narrow text, leaving the
// result cleared when neither can be read.
void Form::SetClipboardText(const Var& value) {
  if (!plat::OpenClipboard(m_hwnd)) {
    ReportGfxError(u"OpenClipboard");
    return;
  }
  plat::EmptyClipboard();
  String wide = value.GetStringW();
  StringA narrow = wide.ToUtf8();
  // Both sizes count the terminating zero: "abc" takes 4 bytes narrow and 8 bytes wide.
  bool ok = plat::SetClipboardData(plat::CF_TEXT, narrow.GetChars(), size_t(narrow.Length()) + 1) &&
            plat::SetClipboardData(plat::CF_UNICODETEXT, wide.GetWChars(), (size_t(wide.Length()) + 1) * 2);
  plat::CloseClipboard();
  if (!ok)
    ReportGfxError(u"SetClipboardData");
}

void Form::GetClipboardText(Var& out) {
  out.Clear();
  if (!plat::OpenClipboard(m_hwnd)) {
    ReportGfxError(u"OpenClipboard");
    return;
  }
  std::vector<uint8_t> bytes;
  if (plat::IsClipboardFormatAvailable(plat::CF_UNICODETEXT) && plat::GetClipboardData(plat::CF_UNICODETEXT, &bytes)) {
    // An odd last byte is dropped. The text ends at its first zero unit, since it is passed on as
    // a C string.
    size_t units = bytes.size() / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), bytes.data(), units * 2);
    while (!text.empty() && text.back() == u'\0')
      text.pop_back();
    out.SetStringW(String(text.c_str()));
  } else if (plat::IsClipboardFormatAvailable(plat::CF_TEXT) && plat::GetClipboardData(plat::CF_TEXT, &bytes)) {
    size_t n = 0;
    while (n < bytes.size() && bytes[n])
      ++n;
    out.SetStringW(String::FromUtf8(reinterpret_cast<const char*>(bytes.data()), int32_t(n)));
  }
  plat::CloseClipboard();
}
