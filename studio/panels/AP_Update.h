// The help area's downloads and the Quick Overview: the update check
// (frmUpdate) against the version document, the tutorial list download
// (frmUpdateTutorial) and the 13 pages of frmOverview.
//
// Both downloads come from the server named by the product key's
// "UpdateServer" (a base address ending anywhere; latest_version.xml and
// tutorials.xml lie below it). Without one nothing is fetched: the
// automatic check and download do nothing, a check the user asks for shows
// the error. Only http:// is spoken; links are opened only when they are
// http:// or https:// addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "values/DT_DateTime.h"

class Element;
class Form;
class HTTPSocketClient;

// What a version document offers against the running version.
enum class VersionRead { NotADocument, UpToDate, Newer };
struct VersionOffer {
  String number;                 // "a.b.c.d" of the first newer version
  String notes;                  // its notes, lines ended by "\r\n"
  bool hasNotes = false;
  std::vector<String> locations;  // its download addresses that may be opened
};
// Reads the "Version" elements in document order and takes the first whose
// Number is neither equal to nor less than current.
VersionRead ReadVersionInfo(const void* body, size_t size, const String& current, VersionOffer& offer);

// Whether the text is an address that may be handed to the desktop.
bool IsOpenableLink(const String& url);
// One of the locations, each equally likely; empty when there is none.
String ChooseDownloadLocation(const std::vector<String>& locations);
// Whether the weekly check is due: no last check, a text that is no date, a
// last check in the future, or 604800 seconds or more since it.
bool IsUpdateCheckDue(const String& lastCheck, const DateTime& now);

// The server's base address (empty when none is set).
String GetUpdateServer();
// The address of a document below the base ("base/" + name).
String UpdateAddress(const String& base, const char16_t* name);

// The tutorial list: kept in the user's cache folder; read there, else from
// the installation folder. Each tutorial's title and its address.
struct TutorialLink {
  String title;
  String url;
};
std::string TutorialCachePath();
std::string FindTutorialList();
// The tutorials with a "Location" whose address may be opened, in document
// order; false for bytes that are no document.
bool ReadTutorialList(const void* bytes, size_t size, std::vector<TutorialLink>& out);
// Keeps a downloaded list: only a 2xx answer whose body is a document
// replaces the kept one (in one step). False with the reason otherwise.
bool StoreTutorialList(int32_t status, const std::string& body, String& error);

// The update dialog's handler, the client and form it serves.
class UpdateCheckHandler : public Object, public EventListener {
  DT_OBJECT(UpdateCheckHandler, Object)

public:
  UpdateCheckHandler(Form* form, bool byUser);
  ~UpdateCheckHandler() override;
  void OnEvent(EventRecord& record) override;
  void ShowError();
  const String& GetLocation() const { return m_location; }
  HTTPSocketClient* GetClient() const { return m_client.Get(); }

private:
  void Start();
  void OnResponse();

  Ref<Form> m_form;
  Ref<HTTPSocketClient> m_client;
  String m_location;
  bool m_byUser;
};

// The tutorial download's handler.
class TutorialDownloadHandler : public Object, public EventListener {
  DT_OBJECT(TutorialDownloadHandler, Object)

public:
  explicit TutorialDownloadHandler(Form* form);
  ~TutorialDownloadHandler() override;
  void OnEvent(EventRecord& record) override;
  const String& GetError() const { return m_error; }

private:
  Ref<Form> m_form;
  Ref<HTTPSocketClient> m_client;
  String m_error;
};

// The Quick Overview's pages, in order.
constexpr int32_t kOverviewPageCount = 13;
extern const char16_t* const kOverviewPages[kOverviewPageCount];

class OverviewHandler : public Object, public EventListener {
  DT_OBJECT(OverviewHandler, Object)

public:
  explicit OverviewHandler(Form* form);
  ~OverviewHandler() override;
  void OnEvent(EventRecord& record) override;
  void ShowPage(const String& name);
  int32_t GetPage() const { return m_page; }

private:
  void ShowCurrent();

  Ref<Form> m_form;
  int32_t m_page = 0;
};

// Hands the download address to the desktop (one argument, no shell);
// false, and nothing started, for anything but an http:// or https:// one.
bool GetUpdate(const String& location);
// The update check: automatic (at most weekly, from the main form's
// "AfterOpen") or asked for by the user.
void CheckForUpdate(bool automatic);
// The tutorial list download: unforced only when no list is kept; asked for
// before the main window shows, it waits for it.
void DownloadTutorials(bool force);
// The Quick Overview: automatic only when it was never shown.
void ShowQuickOverview(bool automatic);

class EventRecord;
// frmMain "AfterOpen": the tutorial list wanted before the main window
// showed and the automatic update check (before the command-line file is
// opened), and the automatic Quick Overview (after it).
void OnMainAfterOpenUpdate(EventRecord& event);
void OnMainAfterOpenOverview(EventRecord& event);

// The Get Started page's tutorial section: one link per tutorial of the kept
// list (empty when there is none or it does not read); their clicks reach
// the page through the main form. OpenTutorialLink opens the address of a
// link it made (false for any other element).
void FillTutorialList(Element* group);
bool OpenTutorialLink(Object* source);
