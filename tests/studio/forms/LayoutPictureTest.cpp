// The "Child Layout" pictures of a form's property page: one for every
// alignment and direction the page's toggles can show, named in the studio's
// document and drawn beside the studio program by the build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int32_t Little32(const std::string& data, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, data.data() + at, 4);
  return v;
}

}  // namespace

TEST(LayoutPicture, EveryAlignmentAndDirectionHasItsPicture) {
  const std::string document = ReadAll(MORVANE_ROOT_DIR "/studio/resources/studio.xml");
  const std::string images = std::filesystem::path(MORVANE_STUDIO).parent_path().string() + "/images/";
  std::set<std::string> drawn;
  for (const char* align : {"Left", "Center", "Right", "Top", "Middle", "Bottom"})
    for (const char* direction : {"Forward", "Backward"}) {
      const std::string name = std::string("FormLayout") + align + direction;
      SCOPED_TRACE(name);
      EXPECT_NE(document.find("<rsc-Image Name=\"" + name + "\" Path=\"{exedir}images/" + name + ".bmp\"/>"),
                std::string::npos);
      // A 32 x 32 picture of 24 bits, each one different.
      const std::string bmp = ReadAll(images + name + ".bmp");
      ASSERT_GE(bmp.size(), 54u);
      EXPECT_EQ(bmp.substr(0, 2), "BM");
      EXPECT_EQ(Little32(bmp, 18), 32);
      EXPECT_EQ(Little32(bmp, 22), 32);
      EXPECT_EQ(bmp[28], 24);
      EXPECT_TRUE(drawn.insert(bmp).second) << "the same picture as another combination";
    }
}
