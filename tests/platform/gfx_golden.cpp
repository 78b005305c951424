// Golden images: a rendered bitmap is compared pixel by pixel with a PNG
// kept in tests/platform/golden/. With MORVANE_UPDATE_GOLDEN=1 the PNG is
// written instead (look at it before committing it). A mismatch leaves the
// rendered picture in the temporary folder for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gfx/Image.h"

using namespace plat;

std::string GoldenPath(const char* name) {
  return std::string(MORVANE_TEST_DATA) + "/platform/golden/" + name + ".png";
}

::testing::AssertionResult MatchesGolden(const Bitmap& actual, const char* name) {
  std::string path = GoldenPath(name);
  const char* update = std::getenv("MORVANE_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    if (!SaveBitmap(actual, path, SaveFormat::Png)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "written " << path;
  }
  std::shared_ptr<Bitmap> expected = LoadImageFile(path);
  if (!expected) return ::testing::AssertionFailure() << "cannot load " << path << ": " << LastGfxError();
  std::string dump = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name + ".actual.png";
  if (expected->Width() != actual.Width() || expected->Height() != actual.Height()) {
    SaveBitmap(actual, dump, SaveFormat::Png);
    return ::testing::AssertionFailure() << "size differs from " << path << "; rendered picture in " << dump;
  }
  int diffs = 0, fx = -1, fy = -1;
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x)
      if (actual.GetColor(x, y) != expected->GetColor(x, y)) {
        if (diffs++ == 0) {
          fx = x;
          fy = y;
        }
      }
  if (diffs == 0) return ::testing::AssertionSuccess();
  SaveBitmap(actual, dump, SaveFormat::Png);
  return ::testing::AssertionFailure() << diffs << " pixels differ from " << path << ", first at (" << fx << ", " << fy
                                       << "): expected " << std::hex << expected->GetColor(fx, fy) << " got "
                                       << actual.GetColor(fx, fy) << "; rendered picture in " << dump;
}
