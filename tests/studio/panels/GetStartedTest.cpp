// The Get Started page's application entries as the build installs the
// examples: every example is a sample with its picture, its name as the link
// and its description below; a recent application keeps the description in
// the link's tooltip. And the picture beside a template or application file
// as the page finds it.
#include "StudioForms.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/tree/AP_Templates.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Image.h"

using namespace studio52;
using formtest::Utf8;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Property(Element* element, const char16_t* name) {
  Var value;
  element->GetProperty(String(name), value);
  return Utf8(value.GetStringW());
}

// The image a picture element shows, or null.
Image* PictureImage(Element* element) {
  if (!element || !element->IsKindOf(u"Picture"))
    return nullptr;
  Var value;
  element->GetProperty(String(u"image"), value);
  Ref<Object> image = value.GetObject();
  return image && image->IsKindOf(u"Image") ? static_cast<Image*>(image.Get()) : nullptr;
}

// The elements a group holds, in order.
std::vector<Element*> Kids(Element* group) {
  std::vector<Element*> out;
  for (Element* child = group->GetChildContainer()->GetFirstChild(); child; child = child->GetNextSibling())
    out.push_back(child);
  return out;
}

struct Quiet : EventListener {
  void OnEvent(EventRecord&) override {}
};

class GetStarted : public StudioForms {
protected:
  Ref<Element> NewList() {
    Ref<Element> list = CreateUiElement(nullptr, u"ui-Group", {});
    EXPECT_TRUE(list);
    return list;
  }
  Quiet quiet;
};

}  // namespace

TEST_F(GetStarted, EveryExampleIsASampleWithItsPictureNameAndDescription) {
  const fs::path examples = MORVANE_ROOT_DIR "/examples";
  int samples = 0;
  for (const auto& folder : fs::directory_iterator(examples)) {
    const std::string name = folder.path().filename().string();
    if (!fs::exists(folder.path() / (name + ".xml")))
      continue;
    SCOPED_TRACE(name);
    ++samples;
    const std::string description = ReadAll(folder.path() / (name + "_description.txt"));
    EXPECT_FALSE(description.empty()) << "each example says what it shows";
    const fs::path installed = fs::path(MORVANE_BUILD_HOME) / "Samples" / name / (name + ".mvx");
    Ref<Element> list = NewList();
    AddProjectEntry(list.Get(), String::FromUtf8(installed.string().c_str()), false, &quiet);
    ASSERT_EQ(Kids(list.Get()).size(), 1u) << installed;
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
  std::vector<Element*> inner = Kids(Kids(Kids(list.Get())[0])[1]);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(Property(inner[0], u"tooltipText"),
            installed.string() + "\n\n" + ReadAll(MORVANE_ROOT_DIR "/examples/tally/tally_description.txt"));
  // A file that is not there adds nothing.
  AddProjectEntry(list.Get(), String(u"/nonexistent/gone.mvx"), false, &quiet);
  EXPECT_EQ(Kids(list.Get()).size(), 1u);
}

TEST_F(GetStarted, ThePictureBesideAFileIsTheFirstNamedAfterIt) {
  char pattern[] = "/tmp/mrv-illustration-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const fs::path dir = pattern;
  const fs::path bitmap = fs::path(MORVANE_BUILD_HOME) / "devices/ipaq5150/thumbnail.bmp";
  const struct {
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
    fs::remove_all(dir / "case");
    fs::create_directories(dir / "case");
    std::ofstream(dir / "case" / "app.mvx") << "<app-Application/>";
    for (const char* name : c.beside) {
      if (!name)
        continue;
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

namespace {

// A w x h 24-bit picture in one colour, as a .bmp file's bytes.
std::string Bitmap(int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  std::string out = "BM";
  auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  u32(uint32_t(54 + row * h)), u32(0), u32(54);
  u32(40), u32(uint32_t(w)), u32(uint32_t(h)), u16(1), u16(24), u32(0), u32(uint32_t(row * h)), u32(2835), u32(2835),
      u32(0), u32(0);
  out.append(size_t(row * h), '\x60');
  return out;
}

}  // namespace

// The page reads each entry's picture and description once: shown again
// while their files stay as they were, read again once a file changes.
TEST_F(GetStarted, APictureOrDescriptionChangedOnDiskIsReadAgain) {
  char pattern[] = "/tmp/mrv-entry-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const fs::path dir = pattern;
  const fs::path app = dir / "app.mvx";
  std::ofstream(app) << "<app-Application/>";
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
  };
  struct Shown {
    Ref<Image> picture;
    std::string description;
  };
  auto show = [&]() {
    Ref<Element> list = NewList();
    AddProjectEntry(list.Get(), String::FromUtf8(app.string().c_str()), false, &quiet);
    Shown shown;
    if (Kids(list.Get()).size() != 1u)
      return shown;
    std::vector<Element*> entry = Kids(Kids(list.Get())[0]);
    shown.picture = entry.size() == 2u ? PictureImage(entry[0]) : nullptr;
    shown.description = Utf8(Kids(entry.back())[1]->GetCaption());
    return shown;
  };
  write("app_illustration.bmp", Bitmap(8, 6));
  write("app_description.txt", "Keeps the orders.");
  const Shown first = show();
  ASSERT_TRUE(first.picture);
  EXPECT_EQ(first.picture->GetWidth().GetNumber(), 8);
  EXPECT_EQ(first.description, "Keeps the orders.");
  // Unchanged files: the same picture, not read again.
  const Shown again = show();
  EXPECT_EQ(again.picture.Get(), first.picture.Get());
  EXPECT_EQ(again.description, first.description);
  // Rewritten files: what they hold now.
  write("app_illustration.bmp", Bitmap(12, 10));
  write("app_description.txt", "Keeps the orders and prints the day's report.");
  const Shown changed = show();
  ASSERT_TRUE(changed.picture);
  EXPECT_EQ(changed.picture->GetWidth().GetNumber(), 12);
  EXPECT_EQ(changed.picture->GetHeight().GetNumber(), 10);
  EXPECT_EQ(changed.description, "Keeps the orders and prints the day's report.");
  // Gone: no picture, no description.
  fs::remove(dir / "app_illustration.bmp");
  fs::remove(dir / "app_description.txt");
  const Shown gone = show();
  EXPECT_FALSE(gone.picture);
  EXPECT_EQ(gone.description, "");
  fs::remove_all(dir);
}

// A folder's listing follows the folder: kept while it stays as it was,
// listed again once an entry comes or goes.
TEST_F(GetStarted, AFolderIsListedAgainOnceItChanged) {
  char pattern[] = "/tmp/mrv-listing-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const fs::path dir = pattern;
  std::ofstream(dir / "b.mvx") << "<app-Application/>";
  std::ofstream(dir / "a_description.txt") << "words";
  fs::create_directories(dir / "sub");
  // Last changed an hour ago: the listing is kept.
  fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
  using Names = std::vector<std::string>;
  FolderListing first = ListFolder(dir.string());
  EXPECT_EQ(first.files, (Names{"a_description.txt", "b.mvx"}));
  EXPECT_EQ(first.folders, Names{"sub"});
  EXPECT_EQ(ListFolder(dir.string()).files, first.files);
  std::ofstream(dir / "a.mvx") << "<app-Application/>";
  fs::remove(dir / "a_description.txt");
  EXPECT_EQ(ListFolder(dir.string()).files, (Names{"a.mvx", "b.mvx"}));
  fs::remove_all(dir);
  EXPECT_TRUE(ListFolder(dir.string()).files.empty());
}
