// The update check, the tutorial download and the Quick Overview.
//
// The downloads are a studio form opened modally with a handler that hears
// the form's "Open" and the HTTP client's "Connected", "ResponseReceived"
// and "Error" (delivered on the main thread inside the form's wait). A
// response counts only when its status is 2xx and its body is a document;
// anything else is the error state, and nothing kept is replaced by it.
#include "studio/panels/AP_Update.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "comm/DT_Sock_HTTPClient.h"
#include "core/DT_Fatal.h"
#include "core/DT_Status.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_CmdLine.h"
#include "repository/DT_Document.h"
#include "repository/DT_Node.h"
#include "system/DT_Registry.h"
#include "ui/DT_UI.h"
#include "ui/DT_UI_Form.h"
#include "ui/DT_UI_Window.h"
#include "values/DT_Var.h"
#include "platform/deploy/Locator.h"
#include "platform/deploy/Version.h"
#include "platform/kernel/ReplaceFile.h"
#include "studio/app/AP_App.h"
#include "studio/dialogs/AP_Common.h"

namespace {

// Seven days of 86400 seconds. IsUpdateCheckDue compares with >=, so a check made exactly 604800
// seconds ago is due again and one made 604799 seconds ago is not.
constexpr uint32_t kWeekSeconds = 604800;

// Set when the tutorial list was wanted before the main window showed.
bool g_tutorialsAwaitMain = false;

// The main form once it shows, which owns the update dialogs; null while
// the studio starts.
Ref<Element> ShownMainForm() {
  // IsWindow must be tested before the cast, as the cast itself checks nothing. A null, non-window
  // or hidden form all give null, which DownloadTutorials takes as the sign to wait.
  Ref<Element> main = StudioApp::GetMainForm();
  bool shown = main && main->IsWindow() && static_cast<Window*>(main.Get())->IsVisible(false);
  return shown ? main : nullptr;
}

// Only a regular file counts, so a folder of that name is refused. The empty path that
// TutorialCachePath can return is refused before stat is called.
bool FileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

plat::deploy::VersionNumber VersionOf(const String& text) {
  // The UTF-8 temporary lives until the full expression ends, so the characters stay valid while
  // ParseVersion reads them.
  return plat::deploy::ParseVersion(text.ToUtf8().GetChars());
}

// The elements of that name in document order, the root included.
std::vector<Ref<Node>> Elements(Node* root, const char16_t* name) {
  // A null root gives an empty list, so callers can loop over the result without a test.
  std::vector<Ref<Node>> out;
  if (root)
    root->SelectByName(String(name), out, -1, true, -1);
  return out;
}

// Returns null both for bytes that do not parse and for a parse that leaves no root, so callers
// may use GetRoot of a non-null result directly.
Ref<Document> ParseDocument(const void* bytes, size_t size) {
  Ref<Document> document = Document::Create();
  bool parsed = document->ParseBytes(bytes, size) && document->GetRoot();
  // The result alone reports the failure. An error left in Status would be taken for a failed
  // request by the handlers, which test Status::IsOK.
  Status::ClearError(true);
  return parsed ? document : nullptr;
}

// Line ends of the notes as the entry field shows them.
String WithCrLf(const String& text) {
  // Adds a '\r' only before a '\n' that lacks one: "a\nb\r\nc" becomes "a\r\nb\r\nc". The i == 0
  // test comes first so that a leading '\n' does not look at index -1.
  String out;
  for (int32_t i = 0; i < text.Length(); ++i) {
    char16_t c = text.GetAt(i);
    if (c == u'\n' && (i == 0 || text.GetAt(i - 1) != u'\r'))
      out += u'\r';
    out += c;
  }
  return out;
}

// --- form helpers ------------------------------------------------------------------------------

void SetCaption(Element* form, const char16_t* name, const String& text) {
  // A form without an element of that name is left as it is, with no error.
  if (Ref<Element> e = form->FindElement(String(name))) {
    Var value;
    value.SetStringW(text);
    e->SetProperty(String(u"caption"), value);
  }
}

void Show(Element* form, const char16_t* name, bool visible) {
  Ref<Element> e = form->FindElement(String(name));
  if (e && e->IsWindow())
    static_cast<Window*>(e.Get())->SetVisible(visible);
}

// Used as each download starts. The handlers hide the bar again when the response or an error
// arrives, or the form closes.
void SetBusy(Element* form) {
  if (Ref<Element> bar = form->FindElement(String(u"pbarProgress"))) {
    Var value;
    value.SetInt32(-1);
    bar->SetValue(value);
  }
  Show(form, u"pbarProgress", true);
}

// Both ends are included: 200 and 299 pass, 300 does not, so a redirect answer is handled as an
// error.
bool Is2xx(int32_t code) { return code >= 200 && code <= 299; }

}  // namespace

// --- reading ---------------------------------------------------------------------------------

VersionRead ReadVersionInfo(const void* body, size_t size, const String& current, VersionOffer& offer) {
  Ref<Document> document = ParseDocument(body, size);
  if (!document)
    return VersionRead::NotADocument;
  plat::deploy::VersionNumber running = VersionOf(current);
  for (const Ref<Node>& version : Elements(document->GetRoot(), u"Version")) {
    plat::deploy::VersionNumber number = VersionOf(version->GetString(String(u"Number"), String()));
    if (number == running || number.Less(running))
      continue;
    // The caller's offer is reset only once a newer version is found; for the other two results it
    // keeps what it held.
    offer = VersionOffer();
    offer.number.Format(u"%d.%d.%d.%d", number.part[0], number.part[1], number.part[2], number.part[3]);
    // hasNotes is kept apart from the text, so a Notes element that is present but empty still
    // counts as notes.
    if (Ref<Node> notes = version->FindFirst(String(u"Notes"))) {
      offer.hasNotes = true;
      offer.notes = WithCrLf(notes->GetText());
    }
    // The search starts at this version's node, so addresses listed under other versions are not
    // mixed in. A version may end up with no address, and is still reported as newer.
    for (const Ref<Node>& location : Elements(version.Get(), u"Location")) {
      String url = location->GetString(String(u"URL"), String());
      if (IsOpenableLink(url))
        offer.locations.push_back(url);
    }
    return VersionRead::Newer;
  }
  return VersionRead::UpToDate;
}

bool IsOpenableLink(const String& url) {
  // The length tests demand at least one character after the scheme, so a bare scheme is refused.
  // The lists are filtered with this as they are read, and it is asked again right before an
  // address goes to the desktop.
  return (url.Length() > 7 && url.Left(7).EqualsNoCase(u"http://")) ||
         (url.Length() > 8 && url.Left(8).EqualsNoCase(u"https://"));
}

String ChooseDownloadLocation(const std::vector<String>& locations) {
  // Must come before the distribution is built: with no entries, size() - 1 would wrap round to
  // the largest size_t.
  if (locations.empty())
    return String();
  // Seeded once per process and kept, so later picks continue the same sequence. The distribution
  // includes both bounds, hence size() - 1 as the upper one.
  static std::mt19937 generator(std::random_device{}());
  std::uniform_int_distribution<size_t> pick(0, locations.size() - 1);
  return locations[pick(generator)];
}

bool IsUpdateCheckDue(const String& lastCheck, const DateTime& now) {
  // OnResponse saves this text with ToLocaleString, and ParseString has to read it back. A missing
  // or unreadable text makes the check due, so a spoilt setting cannot stop the checks for good.
  if (lastCheck.IsEmpty())
    return true;
  DateTime last;
  if (!last.ParseString(lastCheck) || !last.IsValid())
    return true;
  // Unsigned: a last check in the future counts as long ago.
  return now.GetSeconds() - last.GetSeconds() >= kWeekSeconds;
}

String GetUpdateServer() {
  String key = String(u"HKEY_LOCAL_MACHINE\\") + plat::deploy::kProductKey;
  RegistryKey product = RegistryKey::Open(key, false);
  String base = product.IsOpen() ? product.GetString(String(u"UpdateServer"), String()) : String();
  // A missing key or value is an ordinary case here. Start tests Status after sending its request,
  // and an error left from this lookup would look like a failed request.
  Status::ClearError(true);
  return base.Trim();
}

String UpdateAddress(const String& base, const char16_t* name) {
  String address = base;
  // The bases "srv/a" and "srv/a/" both give "srv/a/tutorials.xml". An empty base gets no slash
  // and yields the bare name, so callers check the base first.
  if (!address.IsEmpty() && address.GetAt(address.Length() - 1) != u'/')
    address += u'/';
  return address + name;
}

std::string TutorialCachePath() {
  const char* cache = getenv("XDG_CACHE_HOME");
  const char* home = getenv("HOME");
  // Only absolute folders are accepted; a relative or empty value falls through to HOME. With
  // neither usable the path is empty, which FileExists refuses and StoreTutorialList reports.
  if (cache && *cache == '/')
    return std::string(cache) + "/morvane/tutorials.xml";
  if (home && *home == '/')
    return std::string(home) + "/.cache/morvane/tutorials.xml";
  return std::string();
}

std::string FindTutorialList() {
  std::string cached = TutorialCachePath();
  // The downloaded copy wins over the installed one whenever it exists; the two are not compared
  // by age or content.
  if (FileExists(cached))
    return cached;
  std::string installed = plat::deploy::GetInstallFolder() + "/tutorials.xml";
  return FileExists(installed) ? installed : std::string();
}

bool ReadTutorialList(const void* bytes, size_t size, std::vector<TutorialLink>& out) {
  Ref<Document> document = ParseDocument(bytes, size);
  if (!document)
    return false;
  // Entries are appended, so out is not cleared first. A document with no usable tutorial still
  // returns true and adds nothing; a missing Title gives an empty title.
  for (const Ref<Node>& tutorial : Elements(document->GetRoot(), u"Tutorial")) {
    Ref<Node> location = tutorial->FindFirst(String(u"Location"));
    if (!location)
      continue;
    String url = location->GetString(String(u"URL"), String());
    if (IsOpenableLink(url))
      out.push_back(TutorialLink{tutorial->GetString(String(u"Title"), String()), url});
  }
  return true;
}

bool StoreTutorialList(int32_t status, const std::string& body, String& error) {
  // Status, content and path are all checked before the disk is touched, so each of these failures
  // leaves the kept list as it was.
  if (!Is2xx(status)) {
    error.Format(u"The server answered with status %d.", status);
    return false;
  }
  // The parse is only a test and its result is dropped; the bytes are stored exactly as received.
  // Tutorial elements are not looked for until ReadTutorialList.
  if (!ParseDocument(body.data(), body.size())) {
    error = u"The server's answer is not a tutorial list.";
    return false;
  }
  std::string path = TutorialCachePath();
  if (path.empty()) {
    error = u"There is no folder to keep the tutorial list in.";
    return false;
  }
  // mkdir makes one level at a time, so the parent goes first: for
  // "/home/u/.cache/x/tutorials.xml" that is "/home/u/.cache", then "/home/u/.cache/x". The
  // results are ignored because an existing folder also fails; a folder that really is missing
  // shows up as a failed write.
  std::string folder = path.substr(0, path.rfind('/'));
  mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  int failure = plat::WriteFileReplacing(path, body.data(), body.size(), 0600);
  if (failure != 0) {
    error = String::FromUtf8(strerror(failure));
    return false;
  }
  return true;
}

// --- the update check ------------------------------------------------------------------------

UpdateCheckHandler::UpdateCheckHandler(Form* form, bool byUser)
    : m_form(form), m_client(DT_NEW HTTPSocketClient()), m_byUser(byUser) {
  // One OnEvent serves both the client and the form and tells them apart by the record's source.
  m_client->AddListener(this, u"", false);
  m_form->AddListener(this, u"", false);
}

UpdateCheckHandler::~UpdateCheckHandler() { DetachAll(); }

// Leaves the dialog open with the retry button as the way on, and hides whatever an earlier state
// may have shown.
void UpdateCheckHandler::ShowError() {
  SetCaption(m_form.Get(), u"txtStatus", u"Error while checking for update.");
  Show(m_form.Get(), u"pbGetUpdate", false);
  Show(m_form.Get(), u"pbRetry", true);
  Show(m_form.Get(), u"pbarProgress", false);
  Show(m_form.Get(), u"efNotes", false);
}

void UpdateCheckHandler::Start() {
  SetCaption(m_form.Get(), u"txtStatus", u"Connecting...");
  SetBusy(m_form.Get());
  Show(m_form.Get(), u"pbGetUpdate", false);
  Show(m_form.Get(), u"pbRetry", false);
  Show(m_form.Get(), u"efNotes", false);
  // CheckForUpdate reads this after the dialog closes, so an attempt that finds nothing must not
  // leave an address behind.
  m_location = String();
  String base = GetUpdateServer();
  // The client speaks plain HTTP only.
  if (base.Length() <= 7 || !base.Left(7).EqualsNoCase(u"http://")) {
    ShowError();
    return;
  }
  m_client->SetURL(UpdateAddress(base, u"latest_version.xml"));
  m_client->Get();
  // Catches a request that fails at once. Later failures arrive through OnEvent as the client's
  // "Error" and end in the same ShowError.
  if (!Status::IsOK()) {
    Status::ClearError(true);
    ShowError();
  }
}

void UpdateCheckHandler::OnResponse() {
  Show(m_form.Get(), u"pbarProgress", false);
  // Fetched before Status is tested, so that a failure to get the body is seen by that test; the
  // pointer is used only afterwards. Holding it keeps the bytes alive while they are parsed.
  std::shared_ptr<const std::string> body = m_client->GetResponseBody();
  if (!Status::IsOK() || !Is2xx(m_client->GetResponseCode())) {
    Status::ClearError(true);
    ShowError();
    return;
  }
  VersionOffer offer;
  VersionRead read = ReadVersionInfo(body->data(), body->size(), String(GetRuntimeVersionText()), offer);
  if (read == VersionRead::NotADocument) {
    ShowError();
    return;
  }
  if (read == VersionRead::Newer) {
    SetCaption(m_form.Get(), u"txtStatus",
               String().Format(u"A new version '%s' is available.", offer.number.GetWChars()));
    m_location = ChooseDownloadLocation(offer.locations);
    // Without an address there is nothing to get.
    Show(m_form.Get(), u"pbGetUpdate", !m_location.IsEmpty());
    if (offer.hasNotes) {
      SetCaption(m_form.Get(), u"efNotes", offer.notes);
      Show(m_form.Get(), u"efNotes", true);
    }
  } else {
    SetCaption(m_form.Get(), u"txtStatus", u"Your version is up-to-date.");
  }
  // Reached only after a readable answer, whether newer or up to date. A failed check is not
  // recorded, so the next start may try again instead of waiting a week.
  Var now;
  now.SetStringW(DateTime::Now().ToLocaleString());
  Settings::Save(nullptr, u"lastupdatecheck", now);
  // An automatic check with no news closes its own dialog. One the user asked for stays open so
  // that the answer can be read.
  if (read == VersionRead::UpToDate && !m_byUser)
    m_form->Close();
}

void UpdateCheckHandler::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  // The cast gives the client's EventSource address, the type the record's source is compared as.
  if (record.GetSource() == static_cast<EventSource*>(m_client.Get())) {
    if (name.EqualsNoCase(u"Connected"))
      SetCaption(m_form.Get(), u"txtStatus", u"Downloading version info...");
    else if (name.EqualsNoCase(u"ResponseReceived"))
      OnResponse();
    else if (name.EqualsNoCase(u"Error"))
      ShowError();
    // Client events stop here, so that none of them is taken for the form's "Open" below.
    return;
  }
  // An "Open" naming another element as its source does not start the check.
  Ref<Object> source = record.GetArgs().GetElementObject(u"SourceElement");
  if (name.EqualsNoCase(u"Open") && source.Get() == static_cast<Object*>(m_form.Get()))
    Start();
}

bool GetUpdate(const String& location) {
  return IsOpenableLink(location) && OpenInShell(location);
}

void CheckForUpdate(bool automatic) {
  // These tests hold back only the automatic check, before a dialog is made. A user's check goes
  // on without a server too, and Start then shows the error.
  if (automatic) {
    String last = Settings::Load(nullptr, u"lastupdatecheck", Var()).GetStringW();
    if (!IsUpdateCheckDue(last, DateTime::Now()) || GetUpdateServer().IsEmpty())
      return;
  }
  StudioApp* studio = GetStudioApp();
  // Each turn makes a new form, client and handler. An empty answer or "close" ends the loop,
  // "get" opens the address and ends it, and any other answer runs the check again.
  for (;;) {
    Ref<Object> made = studio ? studio->ShowStudioForm(u"frmUpdate", ShownMainForm().Get()) : nullptr;
    if (!made || !made->IsKindOf(u"Form"))
      return;
    Form* form = static_cast<Form*>(made.Get());
    // Must exist before Open is called, because the form's "Open" event is what starts the
    // request.
    Ref<UpdateCheckHandler> handler = DT_NEW UpdateCheckHandler(form, !automatic);
    Var result;
    // Modal: the request and its events run inside this call, so the handler's result is final
    // once it returns.
    form->Open(result, true, nullptr, String());
    String answer = VarIsUninit(result) || VarIsNull(result) ? String() : result.GetStringW();
    // Copied out first, then the handler is detached, then the form destroyed, so that events
    // raised by the destruction do not reach the handler.
    String location = handler->GetLocation();
    handler->DetachAll();
    form->Destroy();
    if (answer.IsEmpty() || answer.EqualsNoCase(u"close"))
      return;
    if (answer.EqualsNoCase(u"get")) {
      GetUpdate(location);
      return;
    }
  }
}

// --- the tutorial download -------------------------------------------------------------------

TutorialDownloadHandler::TutorialDownloadHandler(Form* form) : m_form(form), m_client(DT_NEW HTTPSocketClient()) {
  m_client->AddListener(this, u"", false);
  m_form->AddListener(this, u"", false);
}

TutorialDownloadHandler::~TutorialDownloadHandler() { DetachAll(); }

// The outcome is left in m_error, where empty means success. Response, error and unusable server
// each close the form, which lets DownloadTutorials continue and read it.
void TutorialDownloadHandler::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  if (record.GetSource() == static_cast<EventSource*>(m_client.Get())) {
    if (name.EqualsNoCase(u"Connected")) {
      SetCaption(m_form.Get(), u"txtStatus", u"Downloading tutorial info...");
    } else if (name.EqualsNoCase(u"ResponseReceived")) {
      Show(m_form.Get(), u"pbarProgress", false);
      std::shared_ptr<const std::string> body = m_client->GetResponseBody();
      if (!Status::IsOK()) {
        m_error = Status::GetErrorText();
        Status::ClearError(true);
      } else {
        // The returned bool is not needed, as a refusal fills m_error with the reason.
        StoreTutorialList(m_client->GetResponseCode(), *body, m_error);
      }
      m_form->Close();
    } else if (name.EqualsNoCase(u"Error")) {
      m_error = record.GetArgs().GetElementStringW(u"ErrorText", u"");
      // An empty m_error would read as success, so an "Error" event without text gets a message of
      // its own.
      if (m_error.IsEmpty())
        m_error = u"The connection failed.";
      m_form->Close();
    }
    return;
  }
  Ref<Object> source = record.GetArgs().GetElementObject(u"SourceElement");
  if (!name.EqualsNoCase(u"Open") || source.Get() != static_cast<Object*>(m_form.Get()))
    return;
  SetCaption(m_form.Get(), u"txtStatus", u"Finding tutorials...");
  SetBusy(m_form.Get());
  String base = GetUpdateServer();
  if (base.Length() <= 7 || !base.Left(7).EqualsNoCase(u"http://")) {
    m_error = base.IsEmpty() ? String(u"No update server is set.") : String(u"Only http:// servers can be asked.");
    m_form->Close();
    return;
  }
  m_client->SetURL(UpdateAddress(base, u"tutorials.xml"));
  m_client->Get();
}

void DownloadTutorials(bool force) {
  // Unforced, an installed list is enough to skip the download, not just a cached one. A forced
  // call goes on without a server and ends with the handler's message.
  if (!force && (!FindTutorialList().empty() || GetUpdateServer().IsEmpty()))
    return;
  Ref<Element> main = ShownMainForm();
  if (!main) {
    // The Get Started page is built before the main window shows: the
    // download waits for it, to open over it.
    g_tutorialsAwaitMain = true;
    return;
  }
  StudioApp* studio = GetStudioApp();
  Ref<Object> made = studio ? studio->ShowStudioForm(u"frmUpdateTutorial", main.Get()) : nullptr;
  if (!made || !made->IsKindOf(u"Form"))
    return;
  Form* form = static_cast<Form*>(made.Get());
  Ref<TutorialDownloadHandler> handler = DT_NEW TutorialDownloadHandler(form);
  Var result;
  form->Open(result, true, nullptr, String());
  String error = handler->GetError();
  handler->DetachAll();
  form->Destroy();
  // studio needs no test here: a null one would have left made null and returned above.
  if (!error.IsEmpty())
    studio->ShowError(String(u"Failed to download tutorial information:\n\n") + error);
}

// --- the Quick Overview ------------------------------------------------------------------------

const char16_t* const kOverviewPages[kOverviewPageCount] = {
    u"Welcome", u"Environment", u"Applications", u"Forms",       u"Scripts",     u"Debugging", u"Help",
    u"Databases", u"DataBinding", u"Communications", u"PDAs", u"Deployments", u"More"};

OverviewHandler::OverviewHandler(Form* form) : m_form(form) { m_form->AddListener(this, u"", false); }

OverviewHandler::~OverviewHandler() { DetachAll(); }

void OverviewHandler::ShowCurrent() {
  // m_page must stay within 0 to 12. It starts at 0, the buttons clamp it, and ShowPage sets it
  // only to an index it has found.
  const char16_t* page = kOverviewPages[m_page];
  Var filter;
  filter.SetStringW(String(page));
  m_form->SetProperty(String(u"pageFilter"), filter);
  auto enable = [&](const char16_t* name, bool on) {
    Ref<Element> e = m_form->FindElement(String(name));
    if (e && e->IsWindow())
      static_cast<Window*>(e.Get())->SetEnabled(on);
  };
  // On the last page, index 12, Next is disabled; on index 0 Back is.
  enable(u"pbNext", m_page < kOverviewPageCount - 1);
  enable(u"pbBack", m_page > 0);
  // The page's own button is named "pb" plus the page name, such as "pbForms". OnEvent undoes this
  // by dropping the first two characters.
  if (Ref<Element> toggle = m_form->FindElement(String(u"pb") + page)) {
    Var on;
    on.SetBool(true);
    toggle->SetValue(on);
  }
}

void OverviewHandler::ShowPage(const String& name) {
  // The case of the name is ignored. An unknown name leaves m_page as it was, and the current page
  // is simply shown again.
  for (int32_t i = 0; i < kOverviewPageCount; ++i) {
    if (name.EqualsNoCase(kOverviewPages[i]))
      m_page = i;
  }
  ShowCurrent();
}

void OverviewHandler::OnEvent(EventRecord& record) {
  const String& name = record.GetName();
  const Var& args = record.GetArgs();
  Ref<Object> source = args.GetElementObject(u"SourceElement");
  if (name.EqualsNoCase(u"Open") && source.Get() == static_cast<Object*>(m_form.Get())) {
    ShowCurrent();
    return;
  }
  if (!name.EqualsNoCase(u"Clicked"))
    return;
  // The order of the branches matters: pbNext, pbBack and txtLink also fit the general "pb" and
  // "txt" patterns below, so they have to be caught first.
  String element = args.GetElementStringW(u"Source", u"");
  if (element.EqualsNoCase(u"pbNext")) {
    // Clamped at the last index, so a click that arrives on page 12 stays there.
    m_page = std::min(m_page + 1, kOverviewPageCount - 1);
    ShowCurrent();
  } else if (element.EqualsNoCase(u"pbBack")) {
    m_page = std::max(m_page - 1, 0);
    ShowCurrent();
  } else if (element.EqualsNoCase(u"txtLink")) {
    OpenProductWebSite();
  } else if (element.Length() > 3 && element.Left(3).EqualsNoCase(u"txt")) {
    StudioApp* studio = GetStudioApp();
    // The rest of the label's name selects the form: "txtABC" opens "frmOverviewABC". If no such
    // form can be made, the click does nothing.
    Ref<Object> popup = studio ? studio->ShowStudioForm(String(u"frmOverview") + element.Mid(3), m_form.Get()) : nullptr;
    if (popup && popup->IsKindOf(u"Form")) {
      Var result;
      static_cast<Form*>(popup.Get())->Popup(result, 5, nullptr);
      static_cast<Form*>(popup.Get())->Destroy();
    }
  } else if (args.GetElementBool(u"ByUser", false) && element.Length() > 2) {
    // "pbForms" becomes "Forms" and leads to index 3. The ByUser test keeps a click not made by
    // the user from changing the page.
    ShowPage(element.Mid(2));
  }
}

void ShowQuickOverview(bool automatic) {
  // Any saved value stops the automatic showing; the version in it is not compared with the
  // running one.
  if (automatic && !VarIsUninit(Settings::Load(nullptr, u"lastOverviewVer", Var())))
    return;
  StudioApp* studio = GetStudioApp();
  Ref<Object> made = studio ? studio->ShowStudioForm(u"frmOverview", nullptr) : nullptr;
  if (!made || !made->IsKindOf(u"Form"))
    return;
  Form* form = static_cast<Form*>(made.Get());
  Ref<OverviewHandler> handler = DT_NEW OverviewHandler(form);
  Var result;
  form->Open(result, true, nullptr, String());
  handler->DetachAll();
  form->Destroy();
  // Saved once the form has closed, for a showing the user asked for as well. If the form could
  // not be made, nothing is saved and the automatic showing stays pending.
  Var version;
  version.SetStringW(String(GetRuntimeVersionText()));
  Settings::Save(nullptr, u"lastOverviewVer", version);
}

void OnMainAfterOpenUpdate(EventRecord&) {
  // The tutorial list the Get Started page wanted as the studio started
  // comes first, as it would have had the window been up.
  if (g_tutorialsAwaitMain) {
    // Cleared before the call, because DownloadTutorials sets it again if the main form is still
    // not visible.
    g_tutorialsAwaitMain = false;
    DownloadTutorials(false);
    // The page shows what came, if it still shows.
    if (Ref<Element> content = StudioApp::GetContentGroup())
      if (Ref<Element> group = content->FindElement(u"grpTutorials"))
        FillTutorialList(group.Get());
  }
  // The tutorial dialog is modal and has closed by now, so the two dialogs do not overlap.
  CheckForUpdate(true);
}
void OnMainAfterOpenOverview(EventRecord&) { ShowQuickOverview(true); }

// --- the Get Started page's tutorials --------------------------------------------------------

namespace {

// Maps each link element to its address. The keys are plain pointers that own nothing and serve
// only for comparison.
std::map<Object*, String>& TutorialLinks() {
  static std::map<Object*, String> links;
  return links;
}

}  // namespace

void FillTutorialList(Element* group) {
  // Done before the old children are removed, so that no key outlives its element and matches a
  // new one at the same address. A null group just empties the map.
  TutorialLinks().clear();
  if (!group)
    return;
  group->RemoveAllChildren(true);
  std::string path = FindTutorialList();
  if (path.empty())
    return;
  // Read as binary so that the parser gets the bytes unchanged. A file that cannot be read or
  // parsed leaves the section empty.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  std::string text = bytes.str();
  std::vector<TutorialLink> links;
  if (!ReadTutorialList(text.data(), text.size(), links))
    return;
  for (const TutorialLink& link : links) {
    Ref<Element> entry =
        CreateUiElement(group, u"ui-StaticText", {{u"Caption", link.title}, {u"Link", u"true"}, {u"Font", u"Arial;9pt"}});
    if (!entry)
      continue;
    TutorialLinks()[entry.Get()] = link.url;
  }
}

bool OpenTutorialLink(Object* source) {
  // find is used rather than [], which would add an empty entry for every unrelated element asked
  // about.
  auto it = TutorialLinks().find(source);
  if (it == TutorialLinks().end())
    return false;
  if (IsOpenableLink(it->second))
    OpenInShell(it->second);
  // True means that the element is one of the tutorial links, not that the desktop managed to open
  // the address.
  return true;
}
