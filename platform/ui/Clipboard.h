// The clipboard: data by format, opened by one window at a time.
//
// CF_TEXT holds 8-bit text (UTF-8) with its terminating zero, CF_UNICODETEXT
// UTF-16 with its terminating zero; either is synthesised from the other
// when only one was put. Registered formats hold bytes as given. On the X11
// display the text is also offered to other programs as the CLIPBOARD
// selection (UTF8_STRING), and text that another program owns is read from
// there.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace plat {

enum : uint32_t { CF_TEXT = 1, CF_UNICODETEXT = 13 };
// A list of paths in our own layout (DropData.h); drag and drop only.
enum : uint32_t { CF_HDROP = 15 };

bool OpenClipboard(HWND owner);
bool CloseClipboard();
// Empties the clipboard; the opener becomes its owner.
bool EmptyClipboard();
bool SetClipboardData(uint32_t format, const void* data, size_t size);
// The bytes of a format; false when it is not available.
bool GetClipboardData(uint32_t format, std::vector<uint8_t>* out);
bool IsClipboardFormatAvailable(uint32_t format);
// Formats by name: the same name gives the same number (0xC000 and up).
uint32_t RegisterClipboardFormat(const char* name);
// The name a format was registered under; false for other formats.
bool GetClipboardFormatName(uint32_t format, std::string* name);

// Conveniences over the calls above (open, put both text formats, close).
bool SetClipboardText(const std::u16string& text);
bool GetClipboardText(std::u16string* out);

}  // namespace plat
