// The Get Started page's application entries as the build installs the
// examples: every example is a sample with its picture, its name as the link
// and its description below; a recent application keeps the description in
// the link's tooltip. And the picture beside a template or application file
// as the page finds it.
#include "StudioForms.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "studio/AP_Common.h"
#include "studio/AP_Navigate.h"
#include "studio/AP_Templates.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Image.h"

using namespace studio52;
using formtest::Utf8;

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a caller's check for emptiness also
// catches a missing one. Binary mode keeps the bytes as they are for exact comparison.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Goes through a Var and UTF-8 so that the result compares directly with std::string paths and
// texts.
std::string Property(Element* element, const char16_t* name) {
  Var value;
  element->GetProperty(String(name), value);
  return Utf8(value.GetStringW());
}

// The image a picture element shows, or null.
Image* PictureImage(Element* element) {
  // A null or differently typed element gives null, so a test fails on its own assertion and not
  // on a bad cast.
  if (!element || !element->IsKindOf(u"Picture"))
    return nullptr;
  Var value;
  element->GetProperty(String(u"image"), value);
  Ref<Object> image = value.GetObject();
  return image && image->IsKindOf(u"Image") ? static_cast<Image*>(image.Get()) : nullptr;
}

// The elements a group holds, in order.
std::vector<Element*> Kids(Element* group) {
  // Goes one level down only; the tests nest calls to reach deeper. The pointers hold no
  // reference, so the list must outlive them.
  std::vector<Element*> out;
  for (Element* child = group->GetChildContainer()->GetFirstChild(); child; child = child->GetNextSibling())
    out.push_back(child);
  return out;
}

// The tests look only at the elements built, so events are dropped.
struct Quiet : EventListener {
  void OnEvent(EventRecord&) override {}
};

class GetStarted : public StudioForms {
protected:
  // A fresh group without a parent, so that its child count is that of the entries added to it.
  // EXPECT is used since ASSERT can't return from a function with a result.
  Ref<Element> NewList() {
    Ref<Element> list = CreateUiElement(nullptr, u"ui-Group", {});
    EXPECT_TRUE(list);
    return list;
  }
  // A fixture member, so it outlives the lists in the test bodies whose entries were given its
  // address.
  Quiet quiet;
};

}  // namespace

TEST_F(GetStarted, EveryExampleIsASampleWithItsPictureNameAndDescription) {
  const fs::path examples = MORVANE_ROOT_DIR "/examples";
  // Counted so that a folder without examples fails at the end and doesn't pass with nothing
  // checked.
  int samples = 0;
  for (const auto& folder : fs::directory_iterator(examples)) {
    const std::string name = folder.path().filename().string();
    // Only a folder holding an .xml of its own name is an example, as tally/tally.xml; anything
    // else is skipped.
    if (!fs::exists(folder.path() / (name + ".xml")))
      continue;
    SCOPED_TRACE(name);
    ++samples;
    const std::string description = ReadAll(folder.path() / (name + "_description.txt"));
    EXPECT_FALSE(description.empty()) << "each example says what it shows";
    // The source examples/tally/tally.xml is looked for as Samples/tally/tally.mvx under the
    // build's home.
    const fs::path installed = fs::path(MORVANE_BUILD_HOME) / "Samples" / name / (name + ".mvx");
    Ref<Element> list = NewList();
    AddProjectEntry(list.Get(), String::FromUtf8(installed.string().c_str()), false, &quiet);
    ASSERT_EQ(Kids(list.Get()).size(), 1u) << installed;
    // The entry is a picture, then a group with the link and, below it, the description. Each size
    // is asserted before indexing.
    std::vector<Element*> entry = Kids(Kids(list.Get())[0]);
    ASSERT_EQ(entry.size(), 2u);
    Image* picture = PictureImage(entry[0]);
    ASSERT_TRUE(picture) << "the picture comes first";
    EXPECT_TRUE(picture->HasPicture());
    EXPECT_EQ(Utf8(picture->GetPath()), (installed.parent_path() / (name + "_illustration.bmp")).string());
    std::vector<Element*> inner = Kids(entry[1]);
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(Utf8(inner[0]->GetCaption()), name);
    EXPECT_EQ(Property(inner[0], u"tooltipText"), installed.string());
    EXPECT_EQ(Utf8(inner[1]->GetCaption()), description);
  }
  EXPECT_GT(samples, 0);
}

TEST_F(GetStarted, ARecentApplicationShowsItsDescriptionOnlyInTheTooltip) {
  const fs::path installed = fs::path(MORVANE_BUILD_HOME) / "Samples" / "tally" / "tally.mvx";
  Ref<Element> list = NewList();
  AddProjectEntry(list.Get(), String::FromUtf8(installed.string().c_str()), true, &quiet);
  ASSERT_EQ(Kids(list.Get()).size(), 1u);
  // List, entry, second child, its children: a single one here, because the recent form (true) has
  // no description label.
  std::vector<Element*> inner = Kids(Kids(Kids(list.Get())[0])[1]);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(Property(inner[0], u"tooltipText"),
            installed.string() + "\n\n" + ReadAll(MORVANE_ROOT_DIR "/examples/tally/tally_description.txt"));
  // A file that is not there adds nothing.
  AddProjectEntry(list.Get(), String(u"/nonexistent/gone.mvx"), false, &quiet);
  EXPECT_EQ(Kids(list.Get()).size(), 1u);
}

TEST_F(GetStarted, ThePictureBesideAFileIsTheFirstNamedAfterIt) {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/mrv-illustration-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const fs::path dir = pattern;
  const fs::path bitmap = fs::path(MORVANE_BUILD_HOME) / "devices/ipaq5150/thumbnail.bmp";
  const struct {
    // Slots left out are null and are skipped when the files are made.
    const char* beside[3];  // files next to app.mvx (copies of a bitmap, or a text)
    const char* want;       // the file loaded, "" for none
  } cases[] = {
      {{"app_illustration.bmp"}, "app_illustration.bmp"},
      {{}, ""},
      {{"app_illustration.gif", "app_illustration.bmp"}, "app_illustration.bmp"},
      {{"other_illustration.bmp", "app.bmp"}, ""},
      {{"app_illustration.txt"}, ""},  // not a picture
  };
  for (const auto& c : cases) {
    // Emptied for each case, or an earlier case's app_illustration.bmp would still be found.
    fs::remove_all(dir / "case");
    fs::create_directories(dir / "case");
    std::ofstream(dir / "case" / "app.mvx") << "<app-Application/>";
    for (const char* name : c.beside) {
      if (!name)
        continue;
      // Any other name gets the same bitmap bytes, the .gif too, so in the third case only the
      // names can decide for the .bmp.
      if (fs::path(name).extension() == ".txt")
        std::ofstream(dir / "case" / name) << "words";
      else
        fs::copy_file(bitmap, dir / "case" / name);
    }
    Ref<Image> image = FindTemplateIllustration(String::FromUtf8((dir / "case" / "app.mvx").string().c_str()));
    SCOPED_TRACE(c.want);
    if (!*c.want) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->HasPicture());
    EXPECT_EQ(Utf8(image->GetPath()), (dir / "case" / c.want).string());
  }
  fs::remove_all(dir);
}
