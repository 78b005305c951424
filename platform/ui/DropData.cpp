// Path lists and URI lists: what a dropped list of files looks like in our
// own format and on the X11 wire. Bytes from other programs are checked
// before a single path is taken.
#include "platform/ui/DropData.h"

#include <unistd.h>

#include <cstring>

#include "platform/kernel/Utf8.h"
#include "platform/ui/internal/Utf.h"

namespace plat {

namespace {

// Two 32-bit fields, the offset and then the flag. MakePathList writes this size as the offset, so
// its paths follow the header directly.
constexpr uint32_t kHeaderSize = 8;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads four bytes unchecked, so the caller must have tested the size first. Each byte is widened
// before its shift, as a top byte of 0x80 or more would not fit a signed int.
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLocalHost(std::string_view host) {
  if (host.empty() || host == "localhost") return true;
  // One byte more than gethostname may fill, so the name ends in a zero even when it is cut.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return false;
  return host == name;
}

// One URI line to a path; false when it is not a local file URI with valid
// escapes and UTF-8 without NUL.
bool UriToPath(std::string_view uri, std::u16string* path) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    char c = uri[i] >= 'A' && uri[i] <= 'Z' ? static_cast<char>(uri[i] | 0x20) : uri[i];
    if (c != scheme[i]) return false;
  }
  std::string_view rest = uri.substr(scheme.size());
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    if (!IsLocalHost(rest.substr(0, slash))) return false;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return false;
  std::string bytes;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      // Both digits must lie inside the text: in "/%4" the percent sign is at 1 and 1 + 2 reaches
      // the size 3, so it is refused.
      if (i + 2 >= rest.size()) return false;
      int hi = HexValue(rest[i + 1]), lo = HexValue(rest[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '?' || c == '#') {
      return false;  // a query or fragment names no file
    }
    // Tested after decoding, so "%00" is caught as well as a raw zero.
    if (c == 0) return false;
    bytes += c;
  }
  // The check in ReadUriList saw only the escaped text; "%FF" passes there as plain ASCII but
  // decodes to a byte that is not UTF-8.
  if (!IsValidUtf8(bytes)) return false;
  *path = ui::FromUtf8(bytes);
  return true;
}

}  // namespace

// The single path "a" gives 14 bytes: 8 of header, 2 for the letter, 2 for its zero and 2 for the
// closing zero.
std::vector<uint8_t> MakePathList(const std::vector<std::u16string>& paths) {
  std::vector<uint8_t> out;
  PutU32(out, kHeaderSize);
  PutU32(out, 1);
  auto unit = [&](char16_t u) {
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (const std::u16string& p : paths) {
    for (char16_t u : p) {
      // A zero inside a path would end it early for the reader.
      if (u) unit(u);
    }
    unit(0);
  }
  unit(0);
  return out;
}

// On false, paths may still hold entries read before the damage, and wide is set only once the
// header has passed.
bool ReadPathList(const uint8_t* data, size_t size, std::vector<std::u16string>* paths, bool* wide) {
  paths->clear();
  if (!data || size < kHeaderSize || size > kDropMaxBytes) return false;
  uint32_t offset = GetU32(data);
  uint32_t flag = GetU32(data + 4);
  // An offset equal to the size passes here, but the first unit read then fails as unterminated.
  if (offset < kHeaderSize || offset > size || flag > 1) return false;
  *wide = flag == 1;
  const size_t unitSize = *wide ? 2 : 1;
  size_t pos = offset;
  for (;;) {
    std::u16string path;
    std::string narrow;
    for (;;) {
      if (pos + unitSize > size) return false;  // unterminated
      uint32_t u = *wide ? uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 : data[pos];
      pos += unitSize;
      if (u == 0) break;
      if (*wide) path += static_cast<char16_t>(u);
      else narrow += static_cast<char>(u);
    }
    if (!*wide) {
      if (!IsValidUtf8(narrow)) return false;
      path = ui::FromUtf8(narrow);
    }
    // An empty path cannot be told from the end of the list. A list with no paths is valid and
    // gives true.
    if (path.empty()) return true;  // the closing zero
    if (paths->size() >= kDropMaxPaths) return false;
    paths->push_back(std::move(path));
  }
}

std::string MakeUriList(const std::vector<std::u16string>& paths) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const std::u16string& p : paths) {
    out += "file://";
    // Unsigned, so that bytes from 0x80 up give a hex index of 8 to 15 and not a negative one. A
    // space, 0x20, becomes "%20".
    for (unsigned char c : ui::ToUtf8(p)) {
      bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::strchr("/-_.~", c) != nullptr;
      // strchr also finds the string's own terminating zero, so a zero byte needs the second test
      // to be escaped.
      if (plain && c) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    out += "\r\n";
  }
  return out;
}

bool ReadUriList(std::string_view text, std::vector<std::u16string>* paths) {
  paths->clear();
  if (text.size() > kDropMaxBytes || !IsValidUtf8(text)) return false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Without a final newline, end is the text size and this steps past it, which ends the loop.
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line[0] == '#') continue;
    std::u16string path;
    if (!UriToPath(line, &path)) continue;
    // Only accepted paths count towards the cap; comments and refused entries do not.
    if (paths->size() >= kDropMaxPaths) return false;
    paths->push_back(std::move(path));
  }
  return !paths->empty();
}

}  // namespace plat
