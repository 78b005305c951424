// Reading the studio's element rectangle file (MORVANE_ELEMENT_RECTS) in
// tests that click by element name.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace uitest {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// The rectangle of the named element in the file's text (the name is
// everything between the form and the last four numbers; a popup without a
// name has no form, its lines start with a blank); empty when absent. With
// `form` given, only that form's lines count.
inline Rect FindElementRect(const std::string& text, const std::string& name, const std::string& form = "") {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    if (!line.empty() && line[0] == ' ')
      f.push_back(std::string());
    for (std::string w; fields >> w;)
      f.push_back(w);
    if (f.size() < 6 || (!form.empty() && f[0] != form))
      continue;
    std::string n = f[1];
    for (size_t i = 2; i + 4 < f.size(); ++i)
      n += " " + f[i];
    if (n == name)
      return Rect{std::stoi(f[f.size() - 4]), std::stoi(f[f.size() - 3]), std::stoi(f[f.size() - 2]),
                  std::stoi(f[f.size() - 1])};
  }
  return Rect{};
}

}  // namespace uitest
