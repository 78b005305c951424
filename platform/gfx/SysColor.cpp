// The system colours: the classic desktop theme's values, replaceable per
// process.
#include "platform/gfx/Color.h"

#include <array>
#include <cstddef>

namespace plat {

namespace {

std::array<Color, SysColorCount>& Table() {
  static std::array<Color, SysColorCount> table = {
      Rgb(0xC8, 0xC8, 0xC8),  // scroll bar
      Rgb(0x00, 0x00, 0x00),  // desktop background
      Rgb(0x99, 0xB4, 0xD1),  // active caption
      Rgb(0xBF, 0xCD, 0xDB),  // inactive caption
      Rgb(0xF0, 0xF0, 0xF0),  // menu
      Rgb(0xFF, 0xFF, 0xFF),  // window
      Rgb(0x64, 0x64, 0x64),  // window frame
      Rgb(0x00, 0x00, 0x00),  // menu text
      Rgb(0x00, 0x00, 0x00),  // window text
      Rgb(0x00, 0x00, 0x00),  // caption text
      Rgb(0xB4, 0xB4, 0xB4),  // active border
      Rgb(0xF4, 0xF7, 0xFC),  // inactive border
      Rgb(0xAB, 0xAB, 0xAB),  // application workspace
      Rgb(0x33, 0x99, 0xFF),  // highlight
      Rgb(0xFF, 0xFF, 0xFF),  // highlight text
      Rgb(0xF0, 0xF0, 0xF0),  // button face
      Rgb(0xA0, 0xA0, 0xA0),  // button shadow
      Rgb(0x6D, 0x6D, 0x6D),  // grey text
      Rgb(0x00, 0x00, 0x00),  // button text
      Rgb(0x43, 0x4E, 0x54),  // inactive caption text
      Rgb(0xFF, 0xFF, 0xFF),  // button highlight
      Rgb(0x69, 0x69, 0x69),  // 3-D dark shadow
      Rgb(0xE3, 0xE3, 0xE3),  // 3-D light
      Rgb(0x00, 0x00, 0x00),  // info text
      Rgb(0xFF, 0xFF, 0xE1),  // info background
      Rgb(0x00, 0x00, 0x00),  // (unused index 25)
      Rgb(0x00, 0x66, 0xCC),  // hot light
      Rgb(0xB9, 0xD1, 0xEA),  // gradient active caption
      Rgb(0xD7, 0xE4, 0xF2),  // gradient inactive caption
      Rgb(0x33, 0x99, 0xFF),  // menu highlight
      Rgb(0xF0, 0xF0, 0xF0),  // menu bar
  };
  return table;
}

}  // namespace

Color SysColor(int index) {
  if (index < 0 || index >= SysColorCount) return 0;
  return Table()[size_t(index)];
}

bool SetSysColor(int index, Color c) {
  if (index < 0 || index >= SysColorCount) return false;
  Table()[size_t(index)] = c & 0xFFFFFF;
  return true;
}

}  // namespace plat
