// The XPM reader (format and limits in Xpm.h).
#include "platform/codeedit/Xpm.h"

#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace plat::codeedit {

namespace {

// Reads an XPM image from its quoted strings, ignoring the C text between them. ReadXpm takes them
// strictly in order through one shared position: the header, then one line per colour, which fills
// a table from pixel key to colour, then one string per row, looked up in that table. The first
// problem ends the reading with a null result, and this helper stores the reason if the caller
// asked for one.
bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// The next quoted string at or after *pos; false when there is none or it
// is not closed.
bool NextString(std::string_view text, size_t* pos, std::string_view* out) {
  size_t open = text.find('"', *pos);
  if (open == std::string_view::npos) return false;
  size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  *out = text.substr(open + 1, close - open - 1);
  *pos = close + 1;
  return true;
}

// Whole-number fields separated by blanks; false on anything else.
bool Numbers(std::string_view s, long* values, size_t count) {
  size_t i = 0;
  for (size_t k = 0; k < count; ++k) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    long v = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && j - i < 7) v = v * 10 + (s[j++] - '0');
    // Fails on an empty field, a sign or an eighth digit, at which the loop above stops. Seven
    // digits at most keep the value within a long.
    if (j == i || (j < s.size() && s[j] != ' ' && s[j] != '\t')) return false;
    values[k] = v;
    i = j;
  }
  // Whatever follows the last wanted field is not looked at, so a header of "16 16 4 1 0 0" passes
  // with its first four numbers.
  return true;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A colour value as a pixel (premultiplied; 0 for "None").
bool ColourValue(std::string_view v, Pixel* out) {
  auto lower = [](std::string_view s) {
    std::string r(s);
    for (char& c : r) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
  };
  std::string name = lower(v);
  if (name == "none") { *out = 0; return true; }
  static const std::unordered_map<std::string, uint32_t> names = {
      {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000}, {"green", 0x00FF00}, {"blue", 0x0000FF},
      {"yellow", 0xFFFF00}, {"gray", 0x808080}, {"grey", 0x808080},
  };
  auto it = names.find(name);
  // Full alpha makes the premultiplied value equal to the plain colour, so no scaling is needed
  // here or for the hexadecimal form.
  if (it != names.end()) { *out = 0xFF000000u | it->second; return true; }
  if (v.size() != 7 || v[0] != '#') return false;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    int h = Hex(v[i]);
    if (h < 0) return false;
    // Each digit shifts the earlier ones up by four bits, so "#1A2B3C" ends as 0x1A2B3C.
    rgb = (rgb << 4) | static_cast<uint32_t>(h);
  }
  *out = 0xFF000000u | rgb;
  return true;
}

}  // namespace

std::shared_ptr<Bitmap> ReadXpm(std::string_view text, std::string* error) {
  size_t pos = 0;
  std::string_view header;
  long v[4];
  if (!NextString(text, &pos, &header) || !Numbers(header, v, 4)) {
    Fail(error, "the image has no XPM header");
    return nullptr;
  }
  const long width = v[0], height = v[1], colours = v[2], cpp = v[3];
  // Checked before anything is allocated or multiplied, so the casts and the row length below work
  // on bounded values.
  if (width < 1 || height < 1 || width > MaxXpmSide || height > MaxXpmSide) {
    Fail(error, "the XPM image's size is out of range");
    return nullptr;
  }
  if (colours < 1 || colours > MaxXpmColours || cpp < 1 || cpp > 2) {
    Fail(error, "the XPM image's colour count or characters per pixel are out of range");
    return nullptr;
  }
  std::unordered_map<std::string, Pixel> table;
  for (long k = 0; k < colours; ++k) {
    std::string_view line;
    // The length check guarantees that the key and the rest can be cut from the line.
    if (!NextString(text, &pos, &line) || line.size() < static_cast<size_t>(cpp)) {
      Fail(error, "an XPM colour line is missing");
      return nullptr;
    }
    std::string key(line.substr(0, static_cast<size_t>(cpp)));
    // "<key> c <value>": the value follows the "c" field.
    std::string_view rest = line.substr(static_cast<size_t>(cpp));
    // The search starts after the key, so a key that is itself a blank or a "c" is not taken for
    // the field name. In "a c #FF0000" with one character per pixel the rest is " c #FF0000", and
    // the value begins three bytes past the match.
    size_t c = rest.find(" c ");
    if (c == std::string_view::npos) c = rest.find("\tc\t");
    if (c == std::string_view::npos) {
      Fail(error, "an XPM colour line has no colour");
      return nullptr;
    }
    std::string_view value = rest.substr(c + 3);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // Cuts off any further fields: "red m white" leaves "red".
    size_t endValue = value.find_first_of(" \t");
    if (endValue != std::string_view::npos) value = value.substr(0, endValue);
    Pixel p;
    if (!ColourValue(value, &p)) {
      Fail(error, "an XPM colour is not one this reader knows");
      return nullptr;
    }
    // When a key is given twice, the later colour replaces the earlier one.
    table[key] = p;
  }
  std::shared_ptr<Bitmap> bmp = Bitmap::Create(static_cast<int32_t>(width), static_cast<int32_t>(height), true);
  if (!bmp) {
    Fail(error, "no memory for the XPM image");
    return nullptr;
  }
  for (long y = 0; y < height; ++y) {
    std::string_view row;
    // The exact length is what lets the pixel loop cut every key without its own bounds check: 16
    // pixels at two characters each need 32 bytes.
    if (!NextString(text, &pos, &row) || row.size() != static_cast<size_t>(width * cpp)) {
      Fail(error, "an XPM row is missing or has the wrong length");
      return nullptr;
    }
    Pixel* out = bmp->Row(static_cast<int32_t>(y));
    for (long x = 0; x < width; ++x) {
      // With two characters per pixel, pixel 3 is looked up by bytes 6 and 7 of the row.
      auto it = table.find(std::string(row.substr(static_cast<size_t>(x * cpp), static_cast<size_t>(cpp))));
      if (it == table.end()) {
        Fail(error, "an XPM pixel names a colour that was not given");
        return nullptr;
      }
      out[x] = it->second;
    }
  }
  // Pixels of colour "None" were stored as 0, and they count as transparent only if the bitmap's
  // alpha is used.
  bmp->SetHasAlpha(true);
  return bmp;
}

}  // namespace plat::codeedit
