// New applications from the built-in templates: the text is parsed, added to
// the repository as a new document (identities made for its elements), given
// the running build's runtimeVersion and opened in the studio marked as
// modified, so that it is offered for saving; it has no file until then.
#include "studio/tree/AP_Templates.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "system/DT_Event.h"
#include "system/DT_Path.h"
#include "system/DT_SysFile.h"
#include "ui/DT_UI_Image.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "values/DT_Var.h"
#include "studio/tree/AP_Action.h"
#include "studio/AP_Studio.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/dialogs/AP_Device.h"
#include "studio/tree/AP_NodeEdit.h"

#include "platform/kernel/ReadFile.h"
#include "platform/kernel/ReplaceFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace {

// Identities made for the elements that have none; an already registered
// root of the same identity is not added twice.
constexpr uint32_t kTemplateFlags = 7;

// The text is scanned once from left to right and inserted text is not scanned again, so a
// replacement containing the pattern cannot loop. The pattern must not be empty: it would match
// everywhere without moving i forward.
String ReplaceAll(const String& text, const char16_t* what, const String& with) {
  String pattern(what), out;
  int32_t i = 0;
  while (i < text.Length()) {
    if (text.Length() - i >= pattern.Length() && text.Mid(i, pattern.Length()) == pattern) {
      out += with;
      i += pattern.Length();
    } else {
      out += text.GetAt(i++);
    }
  }
  return out;
}

// Pictures read by FindTemplateIllustration, by file, with the file's time
// and size when it was read. Never freed: images outlive the runtime's end.
struct Illustration {
  FileStamp stamp;
  Ref<Image> image;
};

std::map<std::string, Illustration>& Illustrations() {
  static auto* known = new std::map<std::string, Illustration>();
  return *known;
}

}  // namespace

// For "Shop.app" the files looked for start with "Shop_illustration.", compared with case. A null
// result covers an empty path, no such file and a picture that does not load.
Ref<Image> FindTemplateIllustration(const String& path, const std::vector<std::string>* folderFiles) {
  std::string native;
  if (path.IsEmpty() || !ToNativePath(path, &native))
    return nullptr;
  const std::filesystem::path file(native);
  const std::string prefix = file.stem().string() + "_illustration.";
  std::vector<std::string> found;
  auto consider = [&](const std::string& name, const std::filesystem::path& full) {
    // The name must be longer than the prefix, so "Shop_illustration." with nothing after the dot
    // is passed over.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
      found.push_back(full.string());
  };
  // The folder is listed only when the caller gave no names; otherwise this stays empty and the
  // loop reads the caller's list in place.
  const std::vector<std::string> listed = folderFiles ? std::vector<std::string>() : ListFolder(file.parent_path()).files;
  for (const std::string& name : folderFiles ? *folderFiles : listed)
    consider(name, file.parent_path() / name);
  if (found.empty())
    return nullptr;
  // A caller's list may come in any order, so sorting settles the choice: "Shop_illustration.jpg"
  // goes before "Shop_illustration.png".
  std::sort(found.begin(), found.end());
  // A picture read before is shown again while its file is unchanged: the
  // Get Started page reads every sample's picture each time it is shown.
  const std::string& chosen = found.front();
  FileStamp stamp;
  // Taken before the picture is loaded. If the file changes in between, the kept stamp is the
  // older one, the next call sees a difference and the picture is read again.
  const bool stamped = stamp.Take(chosen);
  auto& known = Illustrations();
  if (auto hit = known.find(chosen); stamped && hit != known.end() && hit->second.stamp == stamp)
    return hit->second.image;
  Ref<Image> image(DT_NEW Image());
  image->Load(String::FromUtf8(chosen.c_str()), -1, -1);
  if (!image->HasPicture()) {
    // An unreadable picture counts as no picture, so the error is cleared lest a later status
    // check take it for its own. The erase drops a picture kept from an earlier state of the file.
    Status::ClearError(true);
    known.erase(chosen);
    return nullptr;
  }
  if (stamped) {
    constexpr size_t kMaxKept = 512;
    // The whole map is emptied at 512 entries, with no record of which were used last. Pictures
    // still on show are held by their own references.
    if (known.size() >= kMaxKept)
      known.clear();
    known[chosen] = Illustration{stamp, image};
  }
  return image;
}

FolderListing ListFolder(const std::string& folder) {
  static auto* known = new std::map<std::string, std::pair<int64_t, FolderListing>>();
  int64_t stamp = 0;
  // The time is read before the entries, so an entry added during the listing leaves the older
  // time in the map and the folder is listed again.
  const bool stamped = plat::FolderStamp(folder.c_str(), stamp);
  if (auto hit = known->find(folder); stamped && hit != known->end() && hit->second.first == stamp)
    return hit->second.second;
  FolderListing listing;
  std::error_code error;
  // With the error code given, a folder that cannot be opened yields no items, and the listing
  // comes back empty. Entries that are neither folders nor regular files are left out, and names
  // are stored without their path.
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    if (item.is_directory(error))
      listing.folders.push_back(item.path().filename().string());
    else if (item.is_regular_file(error))
      listing.files.push_back(item.path().filename().string());
  }
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.folders.begin(), listing.folders.end());
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  constexpr int64_t kSettled = 2000000000;  // two seconds
  // The difference only makes sense if the folder's stamp is in nanoseconds of the system clock. A
  // folder changed at 10.0 s and listed at 11.5 s is not kept; listed at 12.1 s it is. A stamp
  // ahead of the clock gives a negative difference and is not kept either.
  if (stamped && !error && now - stamp > kSettled) {
    constexpr size_t kMaxKept = 512;
    if (known->size() >= kMaxKept)
      known->clear();
    (*known)[folder] = {stamp, listing};
  }
  return listing;
}

// Fills both fields in place; callers must check the result before they compare or keep the stamp.
bool FileStamp::Take(const std::string& file) { return plat::RegularFileStamp(file.c_str(), time, bytes); }

String FillDeviceTemplate(const String& manufacturer, const String& model, const String& target,
                          const String& guid) {
  String text = GetTemplateText(AppTemplate::Device);
  text = ReplaceAll(text, u"{mfr}", manufacturer);
  text = ReplaceAll(text, u"{model}", model);
  text = ReplaceAll(text, u"{targ}", target);
  return ReplaceAll(text, u"{guid}", guid);
}

Ref<NodeId> AddTemplateApplication(const String& text) {
  // Cleared first so that the status tested below speaks of this attempt and not of an earlier
  // one.
  Status::ClearError(true);
  Ref<Document> document = Document::Create();
  if (!document->ParseString(text) || !document->GetRoot())
    return nullptr;
  // Set while the document is still on its own, so it already carries the version when the
  // repository takes it.
  document->GetRoot()->SetString(u"runtimeVersion", String(GetRuntimeVersionText()));
  Ref<NodeId> root = Repository::TakeXmlDocument(document, kTemplateFlags, nullptr, nullptr);
  if (!root || !Status::IsOK())
    return nullptr;
  return root;
}

void NewApplicationFromTemplate(const String& text) {
  StudioApp* studio = studio::Controller();
  if (!studio)
    return;
  Ref<NodeId> root = AddTemplateApplication(text);
  // The status is shown before the root is tested; the other way round, a failed template would
  // return without its error being seen.
  if (studio::ShowStatusError(studio) || !root)
    return;
  studio::OpenApplication(root.Get(), true, studio);
  // The application is open by now, so any answer but yes just leaves it without a database.
  if (studio::AskQuestion(u"Will your new application use a database?", MbkYesNo, studio) != MbaYes)
    return;
  // The database wizard names and places the database (and, for the first
  // one, makes it the application's default); cancelled, nothing is added.
  InsertNewNodeOfType(*studio, u"db-Database");
}

// These three texts are used as they stand. The device template has values to fill in and goes
// through NewDeviceApplication instead.
void NewDesktopApplication() { NewApplicationFromTemplate(GetTemplateText(AppTemplate::Desktop)); }
void NewConsoleApplication() { NewApplicationFromTemplate(GetTemplateText(AppTemplate::Console)); }
void NewServiceApplication() { NewApplicationFromTemplate(GetTemplateText(AppTemplate::Service)); }

namespace {

String SettingOr(const char16_t* name, const char16_t* fallback) {
  // A setting stored as an empty text gets the fallback too, just like a missing one.
  String value = Settings::Load(nullptr, name, Var()).GetStringW();
  return value.IsEmpty() ? String(fallback) : value;
}

// The device of the dialog's settings shown in the dialog.
void ShowSelectedDevice(Element* form) {
  // An unknown device gives an empty caption and an empty image, so that nothing of the device
  // shown before remains in the dialog.
  const DeviceInfo* device = FindDevice(SettingOr(u"NewDeviceAppMfr", u"HP"),
                                        SettingOr(u"NewDeviceAppModel", u"IPAQ5150"));
  if (Ref<Element> text = form->FindElement(String(u"txtDevice")))
    SetElementText(text.Get(), u"caption", device ? device->Caption() : String());
  Var image;
  if (device && device->thumbnail)
    image.SetObject(device->thumbnail.Get());
  if (Ref<Element> picture = form->FindElement(String(u"pctDevice")))
    picture->SetProperty(String(u"image"), image);
}

}  // namespace

void NewDeviceApplication() {
  StudioApp* studio = studio::Controller();
  if (!studio)
    return;
  Ref<Object> made = studio::ShowStudioForm(u"frmDevice", nullptr);
  if (!made || !made->IsKindOf(u"Form"))
    return;
  Form* form = static_cast<Form*>(made.Get());
  Var result;
  form->Open(result, true, nullptr, String());
  // Read before Destroy, while the form still holds its state.
  bool cancelled = form->WasCancelled();
  form->Destroy();
  if (cancelled)
    return;
  // The choice arrives through the settings, not through the form's result. ChooseDevice saves it
  // at once, so cancelling the dialog creates nothing but does not take the saved device back.
  String text = DeviceTemplateForChosenDevice();
  if (!text.IsEmpty())
    NewApplicationFromTemplate(text);
}

String DeviceTemplateForChosenDevice() {
  // The same settings and fallbacks as in ShowSelectedDevice; they must change together, or the
  // application would be made for another device than the one shown.
  String manufacturer = SettingOr(u"NewDeviceAppMfr", u"HP");
  String model = SettingOr(u"NewDeviceAppModel", u"IPAQ5150");
  const DeviceInfo* device = FindDevice(manufacturer, model);
  if (!device)
    return String();
  return FillDeviceTemplate(manufacturer, model, device->target, device->Guid());
}

void ChooseDevice(Element* form) {
  DeviceChoice choice;
  if (!ShowDevicePicker(form, choice, false))
    return;
  Var value;
  value.SetStringW(choice.Mfr);
  Settings::Save(nullptr, u"NewDeviceAppMfr", value);
  value.SetStringW(choice.Model);
  Settings::Save(nullptr, u"NewDeviceAppModel", value);
  // Must follow both saves, because it reads the device back from the settings.
  ShowSelectedDevice(form);
}

void OnDeviceDialogEvent(EventRecord& event) {
  Ref<Object> form = event.GetArgs().GetElementObject(u"SourceForm");
  // The kind is tested here once, and the casts below rely on it.
  if (!form || !form->IsKindOf(u"Element"))
    return;
  String source = event.GetArgs().GetElementStringW(u"Source", u"");
  if (event.GetName().EqualsNoCase(u"Open"))
    ShowSelectedDevice(static_cast<Element*>(form.Get()));
  else if (event.GetName().EqualsNoCase(u"Clicked") && source.EqualsNoCase(u"txtMore"))
    OpenDevicesPage();
  else if (source.EqualsNoCase(u"pbDevice"))
    ChooseDevice(static_cast<Element*>(form.Get()));
}

// --- Description and illustration files ------------------------------------------

namespace {

// "<folder><base><suffix>" for the application file.
String BesideApplication(const String& applicationPath, const char16_t* suffix) {
  // For "C:\apps\Shop.app" and "_description.txt" this gives "C:\apps\Shop_description.txt": the
  // application's own extension is dropped.
  Path file(applicationPath);
  return file.GetDrive() + file.GetDirectory() + file.GetBaseName() + suffix;
}

}  // namespace

String ReadTemplateDescription(const String& applicationPath) {
  std::string native;
  if (applicationPath.IsEmpty() || !ToNativePath(BesideApplication(applicationPath, u"_description.txt"), &native))
    return String();
  std::error_code error;
  // Keeps a folder of that name from being opened, which fopen allows on some systems. Every
  // failure here answers an empty text, so the caller cannot tell a missing description from an
  // unreadable one.
  if (!std::filesystem::is_regular_file(native, error))
    return String();
  FILE* in = fopen(native.c_str(), "rb");
  if (!in)
    return String();
  std::string bytes;
  char buffer[4096];
  // A file of 5000 bytes comes as 4096, then 904, then 0, which ends the loop; a read error ends
  // it the same way, with what was read so far.
  while (size_t n = fread(buffer, 1, sizeof buffer, in))
    bytes.append(buffer, n);
  fclose(in);
  return String::FromUtf8(bytes.c_str());
}

bool WriteTemplateDescription(const String& applicationPath, const String& text) {
  Status::ClearError();
  String path = BesideApplication(applicationPath, u"_description.txt");
  std::string native;
  // The empty path needs its own test, since the suffix alone would still make a file name, one
  // without a folder.
  if (applicationPath.IsEmpty() || !ToNativePath(path, &native)) {
    DT_SET_ERROR(DT_ERR_GENERAL, {u"err", u"The application has no folder for its description."});
    return false;
  }
  StringA bytes = text.ToUtf8();
  // Zero means success; any other value is an error number that strerror turns into text. The
  // length is passed along, so no closing zero is written to the file.
  if (int err = plat::WriteFileReplacing(native, bytes.GetChars(), size_t(bytes.Length()))) {
    String message;
    message.Format(u"Could not write %s: %s", path.GetWChars(), String::FromUtf8(strerror(err)).GetWChars());
    DT_SET_ERROR(DT_ERR_GENERAL, {u"err", message});
    return false;
  }
  return true;
}
