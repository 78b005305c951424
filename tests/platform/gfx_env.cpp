// The drawing tests measure text with the project's fonts.conf (DejaVu only).
// ctest sets FONTCONFIG_FILE; this covers running the program by hand, and
// runs before any test touches fontconfig.
#include <cstdlib>

namespace {
struct FontsEnvironment {
  FontsEnvironment() { setenv("FONTCONFIG_FILE", MORVANE_TEST_DATA "/fonts/fonts.conf", 0); }
} g_fontsEnvironment;
}  // namespace
