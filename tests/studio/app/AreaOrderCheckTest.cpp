// The build's check of the direction between the studio's areas
// (scripts/check_layers.py) on small trees of its own: three areas, lowest
// first, where each uses the one below it alone; each case breaks one rule.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Shell.h"

namespace {

using Files = std::map<std::string, std::string>;

// USES lists only the direct neighbour, so the right is not passed on: top may use mid and mid may
// use low, yet top including a low header is a fault, as one case below expects.
const char kAreas[] =
    "set(MORVANE_STUDIO_AREAS low mid top)\n"
    "set(MORVANE_STUDIO_USES_low \"\")\n"
    "set(MORVANE_STUDIO_USES_mid low)\n"
    "set(MORVANE_STUDIO_USES_top mid)\n";

// A tree that passes: each area includes its own headers and those it uses.
Files CleanTree() {
  // Besides includes of its own and used areas, the tree holds two things that must pass:
  // AP_Low.cpp includes the facade AP_Studio.h, and AP_Mid.h forward declares Low, a class of the
  // area mid uses.
  return {
      {"cmake/Layers.cmake", "set(MORVANE_RUNTIME_LAYERS core)\n"},
      {"runtime/core/DT_Fine.cpp", "#include \"core/DT_Fine.h\"\n"},
      {"studio/CMakeLists.txt", kAreas},
      {"studio/AP_Studio.h", "#pragma once\nclass Thing;\n"},
      {"studio/low/AP_Low.h", "#pragma once\nclass Low {};\n"},
      {"studio/low/AP_Low.cpp", "#include \"studio/low/AP_Low.h\"\n#include \"studio/AP_Studio.h\"\n"},
      {"studio/mid/AP_Mid.h", "#pragma once\nclass Low;\nclass Mid {};\n"},
      {"studio/mid/AP_Mid.cpp", "#include \"studio/mid/AP_Mid.h\"\n#include \"studio/low/AP_Low.h\"\n"},
      {"studio/top/AP_Top.h", "#pragma once\nclass Top : public Mid {};\n"},
      {"studio/top/AP_Top.cpp", "#include \"studio/top/AP_Top.h\"\n#include \"studio/mid/AP_Mid.h\"\n"},
  };
}

// The check's faults on the tree, then "[exit N]" (its summary line left out).
std::string Check(const Files& files) {
  // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
  // the X's.
  char folder[] = "/tmp/mrv-areacheck-XXXXXX";
  // This text has no "[exit N]", so it equals no expected output and the test fails with it.
  if (!mkdtemp(folder))
    return "no folder";
  const std::string root = folder;
  for (const auto& [path, text] : files) {
    // An ofstream makes no folders, so each file's parents are created before it.
    std::filesystem::create_directories(std::filesystem::path(root + "/" + path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // script reads it.
    std::ofstream(root + "/" + path) << text;
  }
  // stderr is joined in, so that a message counts whichever stream the script writes it to.
  std::string out =
      testshell::ShellTranscript("python3 " MORVANE_ROOT_DIR "/scripts/check_layers.py " + root + " 2>&1");
  std::filesystem::remove_all(root);
  // The newline in the search ties the match to the start of a line: "check_layers: ..." also
  // contains "layers: " and has to stay in the result.
  size_t summary = out.rfind("\nlayers: ");
  // The first line has no newline before it and is tested apart. Not found stays npos, since npos
  // + 1 would wrap to 0 and the first line would be erased. For "a\nlayers: ok\n[exit 1]" the
  // match is at 1, so the summary starts at 2.
  summary = out.rfind("layers: ", 0) == 0 ? 0 : summary == std::string::npos ? summary : summary + 1;
  // The line goes with its newline: in that example 11 characters from 2, leaving "a\n[exit 1]".
  if (summary != std::string::npos)
    out.erase(summary, out.find('\n', summary) + 1 - summary);
  return out;
}

// The tree with one file written over (or added).
Files With(Files files, const std::string& path, const std::string& text) {
  // The map came by value, so the caller's tree keeps its own text and can be used again.
  files[path] = text;
  return files;
}

}  // namespace

TEST(AreaOrderCheck, EachRuleFaultsItsBrokenTree) {
  // The unbroken tree comes first: once it passes, a fault in a case below comes from the one file
  // replaced.
  EXPECT_EQ(Check(CleanTree()), "[exit 0]");
  const struct {
    const char* what;
    const char* path;
    const char* text;
    const char* out;
  } cases[] = {
      {"an include of the area above", "studio/low/AP_Low.cpp", "#include \"studio/mid/AP_Mid.h\"\n",
       "studio/low/AP_Low.cpp:1: low includes \"studio/mid/AP_Mid.h\" from the mid area above it\n"},
      {"an include of an area below that is not used", "studio/top/AP_Top.cpp",
       "#include \"studio/top/AP_Top.h\"\n#include \"studio/low/AP_Low.h\"\n",
       "studio/top/AP_Top.cpp:2: top includes \"studio/low/AP_Low.h\" from the low area it does not use\n"},
      {"a path relative to the file", "studio/low/AP_Low.cpp", "#include \"../mid/AP_Mid.h\"\n",
       "studio/low/AP_Low.cpp:1: \"../mid/AP_Mid.h\" is reached through a relative path\n"},
      {"a bare name", "studio/mid/AP_Mid.cpp", "#include \"AP_Mid.h\"\n",
       "studio/mid/AP_Mid.cpp:1: \"AP_Mid.h\" needs its area (\"studio/mid/AP_Mid.h\")\n"},
      {"a folder that is no area", "studio/low/AP_Low.cpp", "#include \"studio/nowhere/AP_X.h\"\n",
       "studio/low/AP_Low.cpp:1: \"studio/nowhere/AP_X.h\" names no area\n"},
      {"a class of the area above declared", "studio/low/AP_Low.h", "#pragma once\nclass Top;\n",
       "studio/low/AP_Low.h: low declares class Top of the top area above it\n"},
      {"the facade naming an area", "studio/AP_Studio.h", "#pragma once\n#include \"studio/low/AP_Low.h\"\n",
       "studio/AP_Studio.h:2: the facade includes \"studio/low/AP_Low.h\" (it names no area)\n"},
      {"a source folder outside the areas", "studio/extra/AP_Extra.cpp", "\n",
       "studio/extra: a folder that is not an area (add it to MORVANE_STUDIO_AREAS)\n"},
  };
  // The whole output is compared, so a second, unexpected fault fails the case too.
  for (const auto& c : cases)
    EXPECT_EQ(Check(With(CleanTree(), c.path, c.text)), std::string(c.out) + "[exit 1]") << c.what;
}

TEST(AreaOrderCheck, AListedExceptionPassesAndOneThatIsGoneIsAFault) {
  Files files = With(CleanTree(), "studio/low/AP_Low.cpp", "#include \"studio/top/AP_Top.h\"\n");
  // An entry is a "#" line with the reason, then "includer -> included".
  const std::string listed =
      "# The low area still shows the top one's thing.\nstudio/low/AP_Low.cpp -> studio/top/AP_Top.h\n";
  EXPECT_EQ(Check(With(files, "scripts/studio_layers_allowed.txt", listed)), "[exit 0]");
  // The include went; its line stays until it is taken off.
  EXPECT_EQ(Check(With(CleanTree(), "scripts/studio_layers_allowed.txt", listed)),
            "scripts/studio_layers_allowed.txt: \"studio/low/AP_Low.cpp -> studio/top/AP_Top.h\" no longer happens; "
            "take it off the list\n[exit 1]");
  // A line without a reason above it is refused.
  EXPECT_EQ(Check(With(files, "scripts/studio_layers_allowed.txt", "studio/low/AP_Low.cpp -> studio/top/AP_Top.h\n")),
            "check_layers: studio/low/AP_Low.cpp -> studio/top/AP_Top.h is listed without a reason\n[exit 1]");
}
