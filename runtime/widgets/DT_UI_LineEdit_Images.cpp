// The completion list's images, type ids 6 to 12: 12x12 XPM drawings, one
// character a pixel. 6 braces; 7 a function sign in gold; 8 a green rounded
// square with two bars; 9 a blue-green cube; 10 a red rounded square with a
// "P"; 11 a green rounded square with a letter; 12 the function sign in
// green and gold.
#include "widgets/DT_UI_LineEdit_Win32.h"

namespace {

// Stores the completion list's drawings as XPM text and hands them out by type number through
// CompletionImageXpm. The strings have static storage, so the returned pointers stay valid for the
// whole run and are not to be freed. In each drawing the dot has the colour None, which leaves
// those pixels transparent.
const char kBraces[] =
    "/* XPM */\n\"12 12 2 1\",\n\". c None\",\n\"# c #000000\",\n"
    "\"...##..##...\",\n\"..#......#..\",\n\"..#......#..\",\n\"..#......#..\",\n"
    "\"..#......#..\",\n\".#........#.\",\n\".#........#.\",\n\"..#......#..\",\n"
    "\"..#......#..\",\n\"..#......#..\",\n\"..#......#..\",\n\"...##..##...\"";

// The first quoted string gives width, height, number of colours and characters per pixel. "12 12
// 3 1" must therefore be followed by exactly three colour lines and twelve rows of twelve
// characters.
const char kFunctionGold[] =
    "/* XPM */\n\"12 12 3 1\",\n\". c None\",\n\"a c #E5C400\",\n\"b c #FFDE19\",\n"
    "\"........aaa.\",\n\".......abba.\",\n\"......ab....\",\n\"......ab....\",\n"
    "\"....aaabbaa.\",\n\".....ab.....\",\n\".....ab.....\",\n\"....ab......\",\n"
    "\"....ab......\",\n\"...ab.......\",\n\".abba.......\",\n\".aaa........\"";

const char kGreenBars[] =
    "/* XPM */\n\"12 12 4 1\",\n\". c None\",\n\"a c #006600\",\n\"b c #00CC00\",\n\"# c #000000\",\n"
    "\"..aaaaaaaa..\",\n\".abbbbbbbba.\",\n\"abbbbbbbbbba\",\n\"abb######bba\",\n"
    "\"abbbbbbbbbba\",\n\"abbbbbbbbbba\",\n\"abbbbbbbbbba\",\n\"abb######bba\",\n"
    "\"abbbbbbbbbba\",\n\"abbbbbbbbbba\",\n\".abbbbbbbba.\",\n\"..aaaaaaaa..\"";

// Here "c" is the light top face, "b" the front and the side, and "a" the outlines between them.
const char kCube[] =
    "/* XPM */\n\"12 12 4 1\",\n\". c None\",\n\"a c #0066CC\",\n\"b c #00CCCC\",\n\"c c #99CCCC\",\n"
    "\"....aaaaaaa.\",\n\"...acccccaa.\",\n\"..acccccaba.\",\n\".acccccabba.\",\n"
    "\"aaaaaaabbba.\",\n\"abbbbbabbba.\",\n\"abbbbbabbba.\",\n\"abbbbbabbba.\",\n"
    "\"abbbbbabba..\",\n\"abbbbbaba...\",\n\"abbbbbaa....\",\n\"aaaaaaa.....\"";

// The frame uses "a", the fill "b" and the letter "#". The two green squares use the same
// characters, so a recolouring touches only the colour lines.
const char kRedP[] =
    "/* XPM */\n\"12 12 4 1\",\n\". c None\",\n\"a c #FF5050\",\n\"b c #FF7C80\",\n\"# c #000000\",\n"
    "\"..aaaaaaaa..\",\n\".abbbbbbbba.\",\n\"abb#####bbba\",\n\"abb##bb##bba\",\n"
    "\"abb##bb##bba\",\n\"abb#####bbba\",\n\"abb##bbbbbba\",\n\"abb##bbbbbba\",\n"
    "\"abb##bbbbbba\",\n\"abbbbbbbbbba\",\n\".abbbbbbbba.\",\n\"..aaaaaaaa..\"";

const char kGreenLetter[] =
    "/* XPM */\n\"12 12 4 1\",\n\". c None\",\n\"a c #00C000\",\n\"b c #00E000\",\n\"# c #000000\",\n"
    "\"..aaaaaaaa..\",\n\".abbbbbbbba.\",\n\"abbbb##bbbba\",\n\"abbb####bbba\",\n"
    "\"abb##bb##bba\",\n\"abb##bb##bba\",\n\"abb######bba\",\n\"abb##bb##bba\",\n"
    "\"abb##bb##bba\",\n\"abbbbbbbbbba\",\n\".abbbbbbbba.\",\n\"..aaaaaaaa..\"";

// The pixel rows match kFunctionGold exactly; only the colour of "a" differs. A change to the
// shape has to be made in both.
const char kFunctionGreen[] =
    "/* XPM */\n\"12 12 3 1\",\n\". c None\",\n\"a c #00C000\",\n\"b c #FFDE19\",\n"
    "\"........aaa.\",\n\".......abba.\",\n\"......ab....\",\n\"......ab....\",\n"
    "\"....aaabbaa.\",\n\".....ab.....\",\n\".....ab.....\",\n\"....ab......\",\n"
    "\"....ab......\",\n\"...ab.......\",\n\".abba.......\",\n\".aaa........\"";

}  // namespace

// A type outside 6 to 12 gives null, so callers have to test the result. A new drawing needs its
// own case here as well as its string.
const char* CompletionImageXpm(int32_t type) {
  switch (type) {
  case 6: return kBraces;
  case 7: return kFunctionGold;
  case 8: return kGreenBars;
  case 9: return kCube;
  case 10: return kRedP;
  case 11: return kGreenLetter;
  case 12: return kFunctionGreen;
  default: return nullptr;
  }
}
