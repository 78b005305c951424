#include <gtest/gtest.h>

#include "platform/gfx/DC.h"

using namespace plat;

TEST(GfxText, FaceAliasesResolveToDejaVu) {
  struct Case {
    const char16_t* face;
    const char* family;
  } cases[] = {
      {u"Verdana", "DejaVu Sans"},          {u"Tahoma", "DejaVu Sans"},
      {u"Arial", "DejaVu Sans"},            {u"MS Sans Serif", "DejaVu Sans"},
      {u"Times New Roman", "DejaVu Serif"}, {u"Courier New", "DejaVu Sans Mono"},
      {u"Lucida Console", "DejaVu Sans Mono"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    Font f = Font::FromPoints(c.face, 8);
    SCOPED_TRACE(std::string(c.face, c.face + std::char_traits<char16_t>::length(c.face)));
    EXPECT_EQ(f.ResolvedFamily(), c.family);
  }
}

TEST(GfxText, MetricsAreConsistent) {
  Font f = Font::FromPoints(u"Verdana", 8);
  const TextMetrics& tm = f.Metrics();
  EXPECT_EQ(f.Description().height, -11);
  EXPECT_EQ(tm.height, tm.ascent + tm.descent);
  EXPECT_GE(tm.height, 11);
  EXPECT_GT(tm.aveCharWidth, 0);
  EXPECT_GE(tm.maxCharWidth, tm.aveCharWidth);
  printf("h=%d a=%d d=%d il=%d el=%d ave=%d max=%d\n", tm.height, tm.ascent, tm.descent, tm.internalLeading,
         tm.externalLeading, tm.aveCharWidth, tm.maxCharWidth);
}
