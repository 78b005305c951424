// The device catalogue and its picker.
//
// A definition file that cannot be read is skipped and reported; the files
// after it are still read and the catalogue is sorted, so one broken file
// costs only its own devices.
#include "studio/dialogs/AP_Device.h"
#include "studio/dialogs/AP_Common.h"

#include <algorithm>
#include <vector>

#include "core/DT_Status.h"
#include "platform/deploy/Locator.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "system/DT_FindFiles.h"
#include "system/DT_SysFile.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Image.h"
#include "values/DT_Var.h"

namespace {

// Identities made for elements that have none; an already registered root
// of the same identity is taken instead of a second copy; no type resolution.
constexpr uint32_t kDefinitionFlags = 0x87;

// Null until the first load. It is returned by reference so that LoadDeviceCatalogue and
// FreeDeviceCatalogue can replace the list itself.
Ref<DeviceList>& Catalogue() {
  static Ref<DeviceList> catalogue;
  return catalogue;
}

// Only the first character decides: "1", "true" and "Yes" are on, while "0", "false" and a text
// with a leading blank are off. The empty test must come first because GetAt(0) needs a character.
bool IsTrue(const String& text) {
  if (text.IsEmpty())
    return false;
  char16_t c = text.GetAt(0);
  return c == u'1' || c == u'T' || c == u'Y' || c == u't' || c == u'y';
}

// Keeps the closing slash, so a file name can be appended directly: "devices/acme/config.xml"
// gives "devices/acme/". Only "/" counts as a separator, and a path without one gives an empty
// folder.
String FolderOf(const String& path) {
  for (int32_t i = path.Length() - 1; i >= 0; --i) {
    if (path.GetAt(i) == u'/')
      return path.Left(i + 1);
  }
  return String();
}

DeviceInfo ReadDevice(NodeId* root, NodeId* device, const String& folder) {
  DeviceInfo info;
  auto attr = [device](const char16_t* name) { return device->GetAttribute(String(name), String()); };
  info.device = device;
  String skin = attr(u"Skin");
  if (!skin.IsEmpty()) {
    // The search starts at the file's root, not at the device, because the skin is an element of
    // its own that the device only names. Any error the search leaves is dropped, so an unknown
    // skin does not cost the device its entry.
    info.skin = root->FindByName(skin, String(u"DeviceEmulatorSkin"));
    Status::ClearError();
  }
  info.manufacturer = attr(u"Manufacturer");
  info.shortManufacturer = attr(u"ManufacturerShort");
  info.model = attr(u"Name");
  info.longName = attr(u"LongName");
  info.target = attr(u"Target");
  info.pocketPC = IsTrue(attr(u"PocketPC"));
  info.mono = IsTrue(attr(u"Mono"));
  String width = attr(u"ScreenWidth"), height = attr(u"ScreenHeight");
  // Both sizes are needed: a device that gives only its width is still "(variable)". The
  // attributes are joined as text and not checked as numbers.
  info.screen = width.IsEmpty() || height.IsEmpty() ? String(u"(variable)") : width + u"w x " + height + u"h";
  String thumbnail = folder + u"thumbnail.bmp";
  // The picture is optional. An error from loading it is cleared so that it is not taken for a
  // failure of the definition file.
  if (SysFile::Exists(thumbnail)) {
    info.thumbnail = DT_NEW Image();
    info.thumbnail->Load(thumbnail, -1, -1);
    Status::ClearError();
  }
  return info;
}

// The parts are joined before comparing, so "A B" with "C" and "A" with "B C" share the key "A B
// C" and count as repeats.
String SortKey(const DeviceInfo& info) { return info.shortManufacturer + u" " + info.longName; }

// Distinct keys ascending without regard to case; an entry whose key repeats
// an earlier one's follows them, in reading order.
void SortCatalogue(DeviceList& list) {
  // Reading B, a, A, b puts B and a into ordered and A and b into repeats, and the list becomes a,
  // B, A, b. Keys within ordered are distinct, so std::sort, which does not keep the order of
  // equal elements, still has only one possible result.
  std::vector<DeviceInfo> ordered, repeats;
  for (DeviceList::Node* n = list.GetHead(); n; n = DeviceList::GetNext(n)) {
    String key = SortKey(n->value);
    bool repeated = std::any_of(ordered.begin(), ordered.end(),
                                [&key](const DeviceInfo& o) { return SortKey(o).CompareNoCase(key) == 0; });
    (repeated ? repeats : ordered).push_back(n->value);
  }
  std::sort(ordered.begin(), ordered.end(),
            [](const DeviceInfo& a, const DeviceInfo& b) { return SortKey(a).CompareNoCase(SortKey(b)) < 0; });
  // The vectors hold copies of the entries with their references, so emptying the list here loses
  // no device, skin or thumbnail.
  list.RemoveAll();
  for (const DeviceInfo& info : ordered)
    list.AddTail(info);
  for (const DeviceInfo& info : repeats)
    list.AddTail(info);
}

}  // namespace

String DeviceInfo::Guid() const { return device ? device->GetGuid().ToString() : String(); }

// Must stay the same text as SortKey, or lists shown by caption would no longer appear in the
// catalogue's order.
String DeviceInfo::Caption() const { return shortManufacturer + u" " + longName; }

String LoadDeviceCatalogue() {
  Ref<DeviceList> list(DT_NEW DeviceList());
  // The new list takes the old one's place before it is filled. Entry pointers obtained earlier
  // from FindDevice or FindDeviceByGuid must not be used after this, unless their holder also
  // keeps the old list through GetDeviceCatalogue.
  Catalogue() = list;
  String folder = String::FromUtf8((plat::deploy::GetInstallFolder() + "/devices").c_str());
  Var files;
  FindFiles(u"config.xml", folder, true, files, false);
  // An error from the search itself is dropped: without definition files the catalogue is simply
  // empty, and the status tests in the loop start from a clean state.
  Status::ClearError();
  String errors;
  for (int32_t i = 0; i < files.GetValueCount(); ++i) {
    String path = files[i].GetStringW();
    Ref<Document> document = Document::Create();
    Ref<NodeId> root;
    if (document->Load(path) && Status::IsOK())
      root = Repository::AddXmlDocument(document.Get(), kDefinitionFlags, nullptr, nullptr);
    // The status is tested again because adding the document can fail after a good load. The text
    // has to be fetched before ClearError, and the error must be cleared before the next file,
    // whose own test would otherwise fail.
    if (!Status::IsOK() || !root) {
      String text = Status::GetErrorText();
      Status::ClearError(true);
      if (text.IsEmpty())
        text = String(u"The device definition ") + path + u" could not be read.";
      // The line break goes in front of the second and later texts only, so two failures give
      // "first\nsecond" with no empty line at the end.
      errors += errors.IsEmpty() ? text : String(u"\n") + text;
      continue;
    }
    Ref<NodeIdIterator> devices = root->GetChildren(String(u"Device"), 0);
    // The loop ends at the first null element. A null iterator ends it at once, before MoveNext
    // could be called on it.
    for (; Ref<NodeId> device = devices ? devices->GetCurrent() : nullptr; devices->MoveNext())
      list->AddTail(ReadDevice(root.Get(), device.Get(), FolderOf(path)));
    // Errors left over from reading these devices must not make the next file look unreadable.
    Status::ClearError();
  }
  SortCatalogue(*list);
  return errors;
}

// Drops only the catalogue's own reference. A caller still holding the list from
// GetDeviceCatalogue keeps it alive, but a bare DeviceInfo pointer keeps nothing.
void FreeDeviceCatalogue() { Catalogue() = nullptr; }

Ref<DeviceList> GetDeviceCatalogue() { return Catalogue(); }

const DeviceInfo* FindDevice(const String& manufacturer, const String& model) {
  DeviceList* list = Catalogue().Get();
  for (DeviceList::Node* n = list ? list->GetHead() : nullptr; n; n = DeviceList::GetNext(n)) {
    const DeviceInfo& d = n->value;
    // The two names are matched independently, so a short manufacturer may be paired with a long
    // model name. The first match in catalogue order wins.
    if ((d.manufacturer.EqualsNoCase(manufacturer) || d.shortManufacturer.EqualsNoCase(manufacturer)) &&
        (d.model.EqualsNoCase(model) || d.longName.EqualsNoCase(model)))
      return &d;
  }
  return nullptr;
}

const DeviceInfo* FindDeviceByGuid(const String& guid) {
  DeviceList* list = Catalogue().Get();
  for (DeviceList::Node* n = list ? list->GetHead() : nullptr; n; n = DeviceList::GetNext(n)) {
    // Entries without a device are passed over because their Guid() is empty and would otherwise
    // match an empty text.
    if (n->value.device && n->value.Guid().EqualsNoCase(guid))
      return &n->value;
  }
  return nullptr;
}

// --- the picker ------------------------------------------------------------------------------

void AddDeviceInfoLine(Element* parent, const String& label, const String& value) {
  if (value.IsEmpty()) {
    CreateUiElement(parent, u"ui-StaticText", {{u"caption", label}});
    return;
  }
  Ref<Element> line = CreateUiElement(parent, u"ui-Group", {{u"width", u"100%"}, {u"childAlign", u"top"}});
  if (!line)
    return;
  CreateUiElement(line.Get(), u"ui-StaticText", {{u"caption", label}, {u"width", u"12cw"}});
  CreateUiElement(line.Get(), u"ui-StaticText", {{u"caption", value}});
}

// CreatePickerPopup hands back the form and, through list, the element that takes the rows.
// Without a catalogue or a list the form is still returned, with no rows.
Ref<Element> MakeDevicePickerForm(Object* owner, bool includeDesktop) {
  Ref<Element> list;
  Ref<Element> form = CreatePickerPopup(owner, u"320", list);
  if (!form)
    return nullptr;
  DeviceList* devices = Catalogue().Get();
  bool first = true;
  for (DeviceList::Node* n = devices && list ? devices->GetHead() : nullptr; n; n = DeviceList::GetNext(n)) {
    const DeviceInfo& d = n->value;
    if (!includeDesktop && d.model.EqualsNoCase(u"WINDESKTOP"))
      continue;
    // The separator goes before each shown row but the first. As first changes only after the
    // desktop test, a left-out entry at the top leaves no stray separator.
    if (!first)
      CreateUiElement(list.Get(), u"ui-Separator", {{u"width", u"100%"}});
    first = false;
    Ref<Element> row = CreateUiElement(list.Get(), u"ui-Group",
                                       {{u"width", u"100%"}, {u"childPadding", u"3"}, {u"childAlign", u"Top"}});
    Ref<Element> column = row ? CreateUiElement(row.Get(), u"ui-Group", {{u"width", u"100%"}}) : nullptr;
    if (!column)
      continue;
    // The keys written here are the ones ShowDevicePicker reads back, so both places must change
    // together.
    Var result;
    result[u"Mfr"].SetStringW(d.shortManufacturer);
    result[u"Model"].SetStringW(d.model);
    result[u"Targ"].SetStringW(d.target);
    result[u"GUID"].SetStringW(d.Guid());
    AddPickerChoice(column.Get(), d.longName, result);
    AddDeviceInfoLine(column.Get(), u"Mfr:", d.manufacturer);
    AddDeviceInfoLine(column.Get(), u"Screen:", d.screen);
    AddDeviceInfoLine(column.Get(), u"Target:", d.target);
    if (d.pocketPC)
      AddDeviceInfoLine(column.Get(), u"Pocket PC", String());
    AddDeviceInfoLine(column.Get(), d.mono ? u"Monochrome Screen" : u"Color Screen", String());
    Ref<Element> picture = CreateUiElement(
        row.Get(), u"ui-Picture",
        {{u"width", u"128"}, {u"bkColor", u"#ffffff"}, {u"border", u"true"}, {u"refuseFocus", u"true"}});
    // The picture element is made for devices without a thumbnail too; only setting its image
    // depends on one.
    if (picture && d.thumbnail) {
      Var image;
      image.SetObject(d.thumbnail.Get());
      picture->SetProperty(String(u"image"), image);
    }
  }
  return form;
}

bool ShowDevicePicker(Object* owner, DeviceChoice& choice, bool includeDesktop) {
  Ref<Element> made = MakeDevicePickerForm(owner, includeDesktop);
  if (!made)
    return false;
  Var result = RunPickerPopup(made.Get(), owner);
  // Each row's result is an array of named elements, so anything else means no device was chosen.
  // Returning before the first assignment leaves the caller's choice as it was.
  if (!result.IsArray())
    return false;
  choice.Model = result.GetElementStringW(u"Model", u"");
  choice.Mfr = result.GetElementStringW(u"Mfr", u"");
  choice.Targ = result.GetElementStringW(u"Targ", u"");
  choice.GUID = result.GetElementStringW(u"GUID", u"");
  return true;
}
