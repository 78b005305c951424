// Opening application files into the studio, the open applications, the main
// window's caption and the recent-files list.
//
// A load either ends with the application in the open list, or leaves
// nothing in the repository: every refusal after the store took the document
// removes its root again.
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/dialogs/AP_Device.h"
#include "studio/dialogs/AP_Common.h"
#include "studio/panels/AP_Navigate.h"
#include "studio/tree/AP_NodeEdit.h"

#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App_Win32.h"
#include "host/DT_CmdLine.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "script/DT_ScriptObject.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_GDI.h"
#include "values/DT_Buffer.h"

namespace {

// The desktop device of the studio's own image: the device an application
// without a usable description gets.
constexpr const char16_t* kDesktopDeviceGuid = u"5BFEC0960ECC4dde972BF070A5131D59";
// The slots run from RecentProject_0 to RecentProject_14; GetRecentFiles reads that range and
// AddRecentFile writes no further.
constexpr int kRecentCount = 15;

// The store's flags for an opened document: admit it, repair identities and
// types, log what changed (0x2 is passed and not interpreted).
constexpr uint32_t kLoadFlags = 0x67;
// When the load's result flags carry this bit, the load log joins the report that the user is
// asked to accept.
constexpr uint32_t kResultChanged = 0x2;

// A node without an attribute set reads as an empty string, so callers cannot tell a missing
// attribute from an empty one.
String Attr(NodeId* node, const char16_t* name) {
  Ref<AttributeSet> attributes = node->GetAttributes();
  return attributes ? attributes->GetString(name, String()) : String();
}

void SetAttr(NodeId* node, const char16_t* name, const String& value) {
  if (Ref<AttributeSet> attributes = node->GetAttributes())
    attributes->SetString(name, value);
}

void RemoveAttr(NodeId* node, const char16_t* name) {
  if (Ref<AttributeSet> attributes = node->GetAttributes())
    attributes->Remove(name);
}

// A trailing "/" does not make another file.
String NormalPath(const String& path) {
  String out = path;
  // The length test keeps a lone "/" whole, while "/a/b//" becomes "/a/b".
  while (out.Length() > 1 && out.GetAt(out.Length() - 1) == u'/')
    out.Truncate(out.Length() - 1);
  return out;
}

// The "/" stays on the result: "/a/b.mvx" gives "/a/", and a path without any "/" gives an empty
// string.
String FolderOf(const String& path) {
  for (int i = path.Length() - 1; i >= 0; --i) {
    if (path.GetAt(i) == u'/')
      return path.Left(i + 1);
  }
  return String();
}

// The known devices: the catalogue's, then the desktop device of the
// built-in image.
Ref<NodeId> FindKnownDeviceByGuid(const String& guid) {
  if (const DeviceInfo* device = ::FindDeviceByGuid(guid))
    return device->device;
  // Past the catalogue only the desktop's own identity is accepted, in either letter case; an
  // empty one is turned away here.
  if (guid.IsEmpty() || !guid.EqualsNoCase(kDesktopDeviceGuid))
    return nullptr;
  return Repository::FindById(ParseNodeGuid(String(kDesktopDeviceGuid)));
}

Ref<NodeId> FindKnownDevice(const String& manufacturer, const String& model) {
  if (const DeviceInfo* device = ::FindDevice(manufacturer, model))
    return device->device;
  Ref<NodeId> desktop = Repository::FindById(ParseNodeGuid(String(kDesktopDeviceGuid)));
  if (!desktop)
    return nullptr;
  // The desktop matches when the maker equals its short or its full manufacturer and the model
  // equals its name or its model. One half alone is not enough.
  bool maker = manufacturer.EqualsNoCase(Attr(desktop.Get(), u"ManufacturerShort")) ||
               manufacturer.EqualsNoCase(Attr(desktop.Get(), u"Manufacturer"));
  bool named = model.EqualsNoCase(Attr(desktop.Get(), u"Name")) || model.EqualsNoCase(Attr(desktop.Get(), u"Model"));
  return maker && named ? desktop : nullptr;
}

// The device description of the root: a known deviceGUID stays; otherwise the
// manufacturer and model find the device, else the desktop stands in. False
// when no device is found at all.
bool RepairDevice(NodeId* root, String& report) {
  // A known device ends the repair at once: the manufacturer and model stay as the file has them
  // and nothing is reported.
  if (FindKnownDeviceByGuid(Attr(root, u"deviceGUID")))
    return true;
  String manufacturer = Attr(root, u"Manufacturer"), model = Attr(root, u"Model");
  Ref<NodeId> device;
  // One missing half is enough to drop the other: the report quotes what was found, then both
  // names are replaced. The device stays null here, so the lookup after this chain has to find it.
  if (manufacturer.IsEmpty() || model.IsEmpty()) {
    report += String(u"Incomplete device description found ") + manufacturer + u"/" + model +
              u", using MICROSOFT/WINDESKTOP";
    manufacturer = u"MICROSOFT";
    model = u"WINDESKTOP";
  } else if ((device = FindKnownDevice(manufacturer, model))) {
    // The condition has already filled the device, so the later lookup is skipped and only the
    // identity counts as missing.
    report += String(u"Missing deviceGUID for ") + manufacturer + u"/" + model + u", set to '" +
              device->GetGuid().ToString() + u"' instead.";
  } else {
    report += String(u"Unable to location configuration for device ") + manufacturer + u"/" + model +
              u", using Microsoft/WinDesktop instead.";
    manufacturer = u"MICROSOFT";
    model = u"WINDESKTOP";
  }
  // Reached with null only from the two branches that fell back to the desktop's names.
  if (!device)
    device = FindKnownDevice(manufacturer, model);
  String guid = Attr(root, u"deviceGUID");
  // The device's own spelling and identity replace the file's, so the three attributes written
  // below agree with each other. Without a device the fallback names are still written, but the
  // false result makes the loader remove the root.
  if (device) {
    manufacturer = Attr(device.Get(), u"Manufacturer");
    model = Attr(device.Get(), u"Name");
    guid = device->GetGuid().ToString();
  }
  SetAttr(root, u"manufacturer", manufacturer);
  SetAttr(root, u"model", model);
  SetAttr(root, u"deviceGUID", guid);
  return device != nullptr;
}

String RecentName(int index) {
  String name;
  name.Format(u"RecentProject_%d", index);
  return name;
}

void SetCaption(Element* form, const char16_t* element, const String& text) {
  Ref<Element> found = form->FindElement(element);
  if (found)
    SetElementText(found.Get(), u"caption", text);
}

// Moves SchemaName into Name and removes the old attribute, so a document saved afterwards has
// nothing left to fix. An empty or missing SchemaName leaves the node alone and returns false.
bool FixSchemaName(NodeId* node, String& report) {
  String schema = Attr(node, u"SchemaName");
  if (schema.IsEmpty())
    return false;
  String old = Attr(node, u"Name");
  SetAttr(node, u"Name", schema);
  RemoveAttr(node, u"SchemaName");
  report += String(u"Node name '") + old + u"' replaced by schema name '" + schema + u"'.\n";
  return true;
}

// Goes through each database's tables and, within each table, its columns and then its indexes,
// adding one report line for each renamed node.
bool FixDatabaseSchemaNames(NodeId* root, String& report) {
  bool fixed = false;
  Ref<NodeIdIterator> databases = root->GetChildren(u"db-Database", -1);
  for (; Ref<NodeId> database = databases->GetCurrent(); databases->MoveNext()) {
    Ref<NodeIdIterator> tables = database->GetChildren(u"db-Table", -1);
    for (; Ref<NodeId> table = tables->GetCurrent(); tables->MoveNext()) {
      // The call stands to the left of the "or" on purpose: the other way round, the first fix
      // would short-circuit the test and the nodes after it would keep their old names.
      fixed = FixSchemaName(table.Get(), report) || fixed;
      for (const char16_t* type : {u"db-Column", u"db-Index"}) {
        Ref<NodeIdIterator> parts = table->GetChildren(type, -1);
        for (; Ref<NodeId> part = parts->GetCurrent(); parts->MoveNext())
          fixed = FixSchemaName(part.Get(), report) || fixed;
      }
    }
  }
  return fixed;
}

}  // namespace

// Takes the document into the repository, repairs it in memory, asks about the repairs and only
// then hands it to OpenApplication. The file itself is not written here.
void StudioApp::LoadApplicationFile(const String& requested) {
  Status::ClearError(true);
  String path = NormalPath(requested);
  for (const OpenApp& open : m_openApps) {
    // A file that is already open is shown again instead of being loaded a second time, which also
    // keeps its unsaved edits.
    if (open.appNode && open.appNode->GetPath() == path) {
      NavigateToNode(open.root.Get(), false);
      // The loop variable refers to an element of the vector itself, so its distance from the
      // start of the storage is its index: the third entry gives 2. A copy in the loop would break
      // this.
      m_currentApp = int32_t(&open - m_openApps.data());
      RefreshUi(4);
      return;
    }
  }
  Ref<Buffer> log(DT_NEW Buffer(0));
  uint32_t resultFlags = 0;
  Ref<NodeId> root = Repository::LoadXmlDocument(path, kLoadFlags, &resultFlags, log.Get());
  // A load that fails without a reason of its own gets a general error, so that the status taken
  // below is not empty.
  if (!root && Status::IsOK())
    Status::SetError(u"DT_ERR_GENERAL", u"The file could not be read.", 1);
  if (!root) {
    TakeStatusError(true);
    return;
  }
  // Remembered as soon as a document was read, even if it is refused further down, so the next
  // open dialog starts in the same folder.
  m_lastFolder = FolderOf(path);
  // The store can return a root and still report an error; such a document is refused as a whole.
  // The text is copied before the status is cleared, since the message is built from it
  // afterwards.
  if (!Status::IsOK()) {
    String text = Status::GetErrorText();
    Status::ClearError(true);
    root->Remove();
    ShowMessageBox(String(u"There was a fatal error trying to load '") + path + u"':\n" + text +
                       u"\n\nFile could not be loaded.",
                   0, 0);
    return;
  }
  // The type is checked before any repair, so a foreign document is neither changed nor reported
  // on.
  if (!root->GetType().EqualsNoCase(u"app-Application")) {
    ShowError(String(u"Unable to load application!\n") + path +
              u" does not appear to be a valid Morvane application file.");
    root->Remove();
    return;
  }
  String report;
  if (!RepairDevice(root.Get(), report)) {
    ShowError(u"Critical Error! Unable to locate a valid device for application.");
    root->Remove();
    return;
  }
  // The old attribute's value moves to the new name and overwrites a value already there; an empty
  // one is left as it is.
  String multiple = Attr(root.Get(), u"MultipleInstance");
  if (!multiple.IsEmpty()) {
    RemoveAttr(root.Get(), u"MultipleInstance");
    SetAttr(root.Get(), u"multipleInstancePolicy", multiple);
    report += u"Changed MultipleInstance to multipleInstancePolicy\n";
  }
  // The result is not needed: every renamed node has added a line, and a report with text in it is
  // what brings up the question below.
  FixDatabaseSchemaNames(root.Get(), report);
  // The log's bytes are taken with their length and read as UTF-8.
  if (resultFlags & kResultChanged)
    report += String::FromUtf8(StringA(reinterpret_cast<const char*>(log->GetData()), log->GetUsedSize()).GetChars());
  // An empty report skips the question. After a refusal the root is removed, so the repairs vanish
  // with it and the file stays as it was.
  if (!report.IsEmpty() && !AcceptReport(report)) {
    root->Remove();
    return;
  }
  m_lastReport = report;
  // Has to come before OpenApplication, which reads this path back to give it to the application's
  // node.
  root->SetDocumentPath(path);
  AddRecentFile(path);
  // A report with text marks the application as modified, so closing it offers to save the
  // repairs.
  OpenApplication(root.Get(), !report.IsEmpty());
}

void StudioApp::AddApplicationFileFilters(Var& filters) {
  struct Row {
    const char16_t* description;
    std::initializer_list<const char16_t*> patterns;
    bool initial;
  };
  // Shared by the open and save dialogs; the row marked true becomes the default filter.
  const Row rows[] = {{u"Morvane Application File (*.mvx)", {u"*.mvx", u"*.w4a"}, true},
                      {u"XML File (*.xml)", {u"*.xml"}, false},
                      {u"All Files (*.*)", {u"*.*"}, false}};
  int32_t index = 0;
  for (const Row& row : rows) {
    Var& filter = filters[index++];
    filter[u"Desc"].SetStringW(row.description);
    int32_t n = 0;
    for (const char16_t* pattern : row.patterns)
      filter[u"ext"][n++].SetStringW(pattern);
    filter[u"def"].SetBool(row.initial);
  }
}

// The path goes in as the starting point and comes out as the chosen file; it is left alone when
// the dialog is cancelled.
bool StudioApp::ShowOpenDialog(String& path, Element* owner) {
  Var filters;
  AddApplicationFileFilters(filters);
  FileDialogOptions options;
  options.flags = FileDialogMustExist;
  options.filters = &filters;
  options.path = path;
  options.title = u"Load Application File";
  if (!ShowFileDialog(options, owner) || options.results.empty())
    return false;
  path = options.results.front();
  return true;
}

void StudioApp::OpenFile(const String& start) {
  Status::ClearError(true);
  // Without a start the dialog opens in the folder of the last document read.
  String path = start.IsEmpty() ? m_lastFolder : start;
  if (ShowOpenDialog(path, GetMainForm().Get()))
    LoadApplicationFile(path);
}

// Only the answer "Abort" refuses the repairs. An empty answer, or a form that cannot be made,
// accepts them and the load goes on.
bool StudioApp::AcceptReport(const String& report) {
  Ref<Object> made = ShowStudioForm(u"frmFixReport", nullptr);
  if (!made || !made->IsKindOf(u"Form"))
    return true;
  Form* form = static_cast<Form*>(made.Get());
  SetCaption(form, u"txtResult",
             u"The document being loaded had some errors that could be fixed automatically as follows:\n\n");
  SetCaption(form, u"leReport", report);
  if (Ref<Element> picture = form->FindElement(u"pctResult")) {
    Var image;
    image.SetStringW(u"InfoLargeIcon");
    picture->SetProperty(u"image", image);
  }
  Var result;
  form->Open(result, true, nullptr, String());
  Var chosen;
  form->GetResult(chosen);
  return !chosen.GetStringW().EqualsNoCase(u"Abort");
}

AppNode* StudioApp::OpenApplication(NodeId* root, bool fixed) {
  Status::ClearError(true);
  // The nodes are counted beforehand, so that the tree building has a total to measure its counter
  // against.
  int32_t total = CountNodes(root), counter = 0;
  String loading;
  loading.Format(u"Loading \"%s\"...", root->GetAttribute(u"Name", String()).GetWChars());
  SetProgress(loading, 0);
  AppNode* appNode = CastToAppNode(AddNodeToTree(root, &total, &counter));
  EndProgress();
  OpenApp app;
  // The entry is added even when the cast gave no application node, which is why the steps below
  // test for null.
  app.appNode = appNode;
  app.root = root;
  m_openApps.push_back(app);
  m_currentApp = int32_t(m_openApps.size()) - 1;
  if (appNode)
    appNode->SetPath(root->GetDocumentPath());
  // The page shown first: the design shown last, the default form, the
  // first form, the first script module, else the application itself.
  Ref<NodeId> first;
  // The design shown last is kept in the settings under the application's own identity, so each
  // application has its own.
  String last = Settings::Load(nullptr, GuidTextOf(root) + u"/lastdesign", Var()).GetStringW();
  if (!last.IsEmpty())
    first = root->FindById(ParseNodeGuid(last));
  if (first) {
    // The node found counts only if it belongs to this application; otherwise the search goes on
    // with the default form.
    Ref<NodeId> owner = ApplicationOf(first.Get());
    if (!owner || owner->GetGuid() != root->GetGuid())
      first = nullptr;
  }
  if (!first && appNode) {
    if (NodeHandler* form = appNode->GetDefaultFormNode())
      first = form->GetNode();
  }
  // Forms are tried before script modules, and both are passed over once an earlier step has found
  // a page.
  for (const char16_t* type : {u"ui-Form", u"app-ScriptModule"}) {
    if (!first)
      first = root->GetChildren(type, 0)->GetCurrent();
  }
  if (!first)
    first = root;
  RefreshPause();
  NavigateToNode(first.Get(), false);
  RefreshResume();
  // The mark is set after the page is shown, and not set twice.
  if (fixed && appNode && !appNode->IsModified())
    appNode->MarkModified();
  // Fired once the entry is in the list and current, so a listener can already find the
  // application.
  m_events.FireEvent(u"AppAdded", Var());
  RefreshUi(4);
  return appNode;
}

int32_t StudioApp::GetCurrentApp() const {
  // Without a project tree there is no selection: the application opened
  // last is the current one.
  if (!GetProjectTree())
    return m_currentApp < int32_t(m_openApps.size()) ? m_currentApp : -1;
  AppNode* selected = GetSelectionAppNode();
  for (size_t i = 0; i < m_openApps.size(); ++i) {
    // The null test keeps an empty selection from matching an entry that has no application node.
    if (selected && m_openApps[i].appNode.Get() == selected)
      return int32_t(i);
  }
  return -1;
}

// Builds, for example, "Morvane Studio - Shop - /work/shop.mvx"; the path part is left out while
// the application has no file.
void StudioApp::UpdateCaption() {
  String caption = u"Morvane Studio";
  int32_t current = GetCurrentApp();
  if (current >= 0 && m_openApps[size_t(current)].appNode) {
    AppNode* app = m_openApps[size_t(current)].appNode.Get();
    caption += String(u" - ") + app->GetLabel();
    if (!app->GetPath().IsEmpty())
      caption += String(u" - ") + app->GetPath();
  }
  Ref<PlatformApp> platform = GetPlatformApp();
  Ref<Object> form = platform ? platform->GetDefaultForm() : nullptr;
  if (form && form->IsKindOf(u"DispatchObject")) {
    Var value;
    value.SetStringW(caption);
    static_cast<DispatchObject*>(form.Get())->SetProperty(u"caption", value);
  }
}

std::vector<String> StudioApp::GetRecentFiles() {
  std::vector<String> files;
  for (int i = 0; i < kRecentCount; ++i) {
    String value = Settings::Load(nullptr, RecentName(i), Var()).GetStringW();
    // Empty slots are skipped, so the position in the result need not be the slot number.
    if (!value.IsEmpty())
      files.push_back(value);
  }
  return files;
}

// Puts the path in front and moves the others down. With A, B, C stored, adding C leaves C, A, B:
// dropping the old C first avoids a duplicate.
void StudioApp::AddRecentFile(const String& path) {
  std::vector<String> kept;
  for (const String& file : GetRecentFiles()) {
    if (file != path)
      kept.push_back(file);
  }
  Settings::BeginBatch();
  Var value;
  value.SetStringW(path);
  Settings::Save(nullptr, u"RecentProject_0", value);
  // Slot 0 is taken by the new path, so at most 14 older ones are written and the oldest falls off
  // a full list.
  for (size_t i = 0; i < kept.size() && i + 1 < size_t(kRecentCount); ++i) {
    value.SetStringW(kept[i]);
    Settings::Save(nullptr, RecentName(int(i + 1)), value);
  }
  Settings::EndBatch();
}

void OnMainAfterOpen(EventRecord&) {
  StudioApp* studio = GetStudioApp();
  if (!studio)
    return;
  // The first token after the program that names no argument is the file.
  for (int i = 1; i < GetCommandLineTokenCount(); ++i) {
    String token = GetCommandLineToken(i);
    // The first match ends the loop, so further file names on the command line are not opened.
    if (!token.IsEmpty() && !token.FindChar(u'=')) {
      studio->LoadApplicationFile(token);
      return;
    }
  }
}
