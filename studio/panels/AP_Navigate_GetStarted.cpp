// The Get Started page: the recent and sample applications, the studio's
// version and the way back to the open application's design.
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/panels/AP_Panels.h"
#include "studio/tree/AP_Templates.h"
#include "studio/panels/AP_Update.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_NodeId.h"
#include "system/DT_Path.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"

#include "platform/deploy/Locator.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// The page's links that open a file, and their files (one page is current
// at a time).
std::map<Element*, String>& FileLinks() {
  static std::map<Element*, String> links;
  return links;
}

Ref<Element> FindOnPage(const char16_t* name) {
  Ref<Element> content = studio::ContentGroup();
  return content ? content->FindElement(name) : nullptr;
}

void SetShown(Element* element, bool shown) {
  if (element && element->IsKindOf(u"Window"))
    static_cast<Window*>(element)->SetVisible(shown);
}

// The description beside an application, read again only when its file
// changed (the page shows every sample's description each time it opens).
// Never freed, like the pictures beside them.
String DescriptionBeside(const String& path, const std::filesystem::path& file) {
  const std::string text = (file.parent_path() / (file.stem().string() + "_description.txt")).string();
  FileStamp stamp;
  if (!stamp.Take(text))
    return String();
  static auto* known = new std::map<std::string, std::pair<FileStamp, String>>();
  if (auto hit = known->find(text); hit != known->end() && hit->second.first == stamp)
    return hit->second.second;
  String description = ReadTemplateDescription(path);
  constexpr size_t kMaxKept = 512;
  if (known->size() >= kMaxKept)
    known->clear();
  (*known)[text] = {stamp, description};
  return description;
}

// An element of a list entry. The entries are the page's own, answered here
// (FileLinks) and never reached by a script, so they take no script object:
// naming a hundred unnamed siblings in their group's scope would cost more
// than making them.
Ref<Element> MakeEntryElement(const char16_t* type,
                              std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes) {
  Ref<Element> made = studio::MakeUiElement(type, attributes);
  if (made)
    made->SetElementFlags(ElementUnbound, 0);
  return made;
}

}  // namespace

namespace {

// The entry of AddProjectEntry. folderFiles, when given, names the regular
// files of the application's folder, just listed by the caller: the
// application, its description and its picture are looked for there
// instead of asking the file system again for each.
void AddEntry(Element* container, const String& path, bool recent, EventListener* listener,
              const std::vector<std::string>* folderFiles) {
  std::string native;
  std::error_code error;
  if (!container || !ToNativePath(path, &native))
    return;
  const std::filesystem::path file(native);
  auto listed = [&](const std::string& name) {
    return std::binary_search(folderFiles->begin(), folderFiles->end(), name);
  };
  if (folderFiles ? !listed(file.filename().string()) : !std::filesystem::is_regular_file(file, error))
    return;
  const bool described = !folderFiles || listed(file.stem().string() + "_description.txt");
  String description = described ? DescriptionBeside(path, file) : String();
  Ref<Element> entry = MakeEntryElement(
      u"ui-Group", {{u"width", u"100%"}, {u"childAlign", u"Top"}, {u"childPadding", u"2"}, {u"childMargin", u"3"}});
  Ref<Element> inner = MakeEntryElement(u"ui-Group", {});
  Ref<Element> link = MakeEntryElement(
      u"ui-StaticText", {{u"link", u"1"}, {u"refuseFocus", u"true"}, {u"font", u"Arial;9pt"}});
  if (!entry || !inner || !link)
    return;
  SetElementText(link.Get(), u"caption", Path(path).GetBaseName());
  String tooltip = path;
  if (recent && !description.IsEmpty())
    tooltip += String(u"\n\n") + description;
  SetElementText(link.Get(), u"tooltipText", tooltip);
  FileLinks()[link.Get()] = path;
  if (listener)
    link->AddListener(listener, String(), false);
  inner->ChildInsert(link.Get(), nullptr, true);
  if (!recent) {
    if (Ref<Element> text = MakeEntryElement(
            u"ui-StaticText", {{u"width", u"100%"}, {u"Multiline", u"1"}, {u"font", u";7pt"}})) {
      SetElementText(text.Get(), u"caption", description);
      inner->ChildInsert(text.Get(), nullptr, true);
    }
  }
  if (Ref<Image> illustration = FindTemplateIllustration(path, folderFiles)) {
    if (Ref<Element> picture = MakeEntryElement(u"ui-Picture", {})) {
      Var image;
      image.SetObject(illustration.Get());
      picture->SetProperty(String(u"image"), image);
      entry->ChildInsert(picture.Get(), nullptr, true);
    }
  }
  entry->ChildInsert(inner.Get(), nullptr, true);
  container->ChildInsert(entry.Get(), nullptr, true);
}

}  // namespace

// One application of a list: its name as a link that opens it and, for a
// sample, its description below.
void AddProjectEntry(Element* container, const String& path, bool recent, EventListener* listener) {
  AddEntry(container, path, recent, listener, nullptr);
}

void FillRecentList() {
  Ref<Element> group = FindOnPage(u"grpRecent");
  if (!group)
    return;
  group->RemoveAllChildren(true);
  Var first = Settings::Load(nullptr, u"RecentProject_0", Var());
  if (first.GetType() == VarTypeUninit || first.GetType() == VarTypeNull)
    return;
  for (const String& path : studio::RecentFiles())
    AddProjectEntry(group.Get(), path, true, nullptr);
}

void FillSampleList() {
  Ref<Element> group = FindOnPage(u"grpSamples");
  if (!group)
    return;
  group->RemoveAllChildren(true);
  std::string folder = plat::deploy::GetSamplesFolder();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    return;
  // Each folder's own files before its subfolders', in name order.
  std::vector<std::filesystem::path> folders{folder};
  for (size_t i = 0; i < folders.size(); ++i) {
    const FolderListing listing = ListFolder(folders[i].string());
    for (const std::string& name : listing.files)
      if (std::filesystem::path(name).extension() == ".mvx")
        AddEntry(group.Get(), String::FromUtf8((folders[i] / name).string().c_str()), false, nullptr, &listing.files);
    std::vector<std::filesystem::path> below;
    for (const std::string& name : listing.folders)
      below.push_back(folders[i] / name);
    folders.insert(folders.begin() + ptrdiff_t(i + 1), below.begin(), below.end());
  }
}

void ShowVersionInfo() {
  if (Ref<Element> version = FindOnPage(u"txtVer"))
    SetElementText(version.Get(), u"caption", String(u"You are currently using Morvane Version ") + GetRuntimeVersionText());
  Ref<Element> checked = FindOnPage(u"txtLastChecked");
  if (!checked)
    return;
  String last = Settings::Load(nullptr, u"lastupdatecheck", Var()).GetStringW();
  if (!last.IsEmpty()) {
    String text;
    text.Format(u"(Last checked %s)", last.GetWChars());
    SetElementText(checked.Get(), u"caption", text);
  }
  SetShown(checked.Get(), !last.IsEmpty());
}

void GetStartedNavigation::Enter(Navigation*) {
  Status::ClearError(true);
  SwitchPanelMode(u"GetStarted", String(), String());
  Ref<Element> content = studio::ContentGroup();
  StudioApp* studio = studio::Controller();
  if (!content || !studio)
    return;
  content->RemoveAllChildren(true);
  SetElementText(content.Get(), u"childMargin", u"0");
  SetElementText(content.Get(), u"edgeType", u"none");
  FileLinks().clear();
  if (Ref<Element> form = studio::MainForm())
    form->AddListener(this, String(), false);
  if (Ref<Element> page = studio::CreateStudioElement(u"grpGetStarted", u"ui-Group"))
    content->ChildInsert(page.Get(), nullptr, true);
  SetShown(FindOnPage(u"grpBackToDesign").Get(), !studio::OpenAppRoots(studio).empty());
  // The page hears its links' clicks through the main form, once: a
  // listener on each link too would open the file a second time, which
  // shows the application's own page instead of the one opened.
  FillSampleList();
  FillRecentList();
  ShowVersionInfo();
  DownloadTutorials(false);
  FillTutorialList(FindOnPage(u"grpTutorials").Get());
}

void GetStartedNavigation::Leave(Navigation*) {
  if (Ref<Element> form = studio::MainForm())
    form->RemoveListener(this, String());
}

void GetStartedNavigation::OnEvent(EventRecord& record) {
  StudioApp* studio = studio::Controller();
  if (!studio || !record.GetName().EqualsNoCase(u"Clicked"))
    return;
  const Var& args = record.GetArgs();
  Ref<Object> source = args.GetElementObject(u"SourceElement");
  auto link = FileLinks().find(static_cast<Element*>(source.Get()));
  if (source && link != FileLinks().end()) {
    String path = link->second;
    studio::LoadApplicationFile(path);
    return;
  }
  if (OpenTutorialLink(source.Get()))
    return;
  String name = args.GetElementStringW(u"Source", u"");
  if (name.EqualsNoCase(u"btnOpen")) {
    studio::OpenFile(String());
  } else if (name.EqualsNoCase(u"pbNewDesktopApp")) {
    NewDesktopApplication();
  } else if (name.EqualsNoCase(u"pbNewConsoleApp")) {
    NewConsoleApplication();
  } else if (name.EqualsNoCase(u"pbNewPDAApp")) {
    NewDeviceApplication();
  } else if (name.EqualsNoCase(u"pbNewService")) {
    NewServiceApplication();
  } else if (name.EqualsNoCase(u"txtCheckForUpdate")) {
    CheckForUpdate(false);
    ShowVersionInfo();
  } else if (name.EqualsNoCase(u"pbTutMore")) {
    DownloadTutorials(true);
    FillTutorialList(FindOnPage(u"grpTutorials").Get());
  } else if (name.EqualsNoCase(u"pbBackToDesign")) {
    std::vector<Ref<NodeId>> roots = studio::OpenAppRoots(studio);
    if (!roots.empty())
      NavigateToNode(roots.front().Get(), true);
  }
}
