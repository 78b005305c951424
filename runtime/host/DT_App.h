// The application object: the script object of the document's app-Application
// node. It carries the application-wide settings of the document, owns the
// application log, starts ("Init") and ends ("Term") the application logic and
// hands every event that reaches native code to the native event-handler table.
#pragma once

#include "core/DT_String.h"
#include "host/DT_Log.h"
#include "script/DT_ScriptObject.h"
#include "system/DT_Event.h"

#include <memory>
#include <mutex>
#include <vector>

class NodeId;
namespace plat {
class Bitmap;
}

// One native handler of (form, element, event); null names match any.
class NativeEventHandlerFn {
public:
  virtual ~NativeEventHandlerFn() = default;
  virtual void Handle(EventRecord& event, Object* form, Object* element) = 0;
};
struct NativeEventHandler {
  const char16_t* form;
  const char16_t* element;
  const char16_t* event;
  NativeEventHandlerFn* handler;
};
// Appends an entry (the texts are not copied) and answers it.
NativeEventHandler* RegisterNativeEventHandler(const char16_t* form, const char16_t* element, const char16_t* event,
                                               NativeEventHandlerFn* handler);
void FreeNativeEventHandlers();
// Calls every entry whose names match the event's source form and element.
void DispatchNativeEventHandlers(EventRecord& event);

// Hands the application's own events to the native handlers (the script
// handlers get them through the object's message relay, subscribed first).
class AppRelay : public Object, public EventListener {
  DT_OBJECT(AppRelay, Object)
public:
  void OnEvent(EventRecord& record) override { DispatchNativeEventHandlers(record); }
};

// What the forms layer does for the application: open the default form after
// "Init" (false when no form results; the status may hold why) and destroy it
// when the application ends. Without hooks the application has no form.
struct AppFormHooks {
  // Makes the default form's object; showDefaultForm then opens it, once the
  // application holds it.
  bool (*openDefaultForm)(NodeId* node, Ref<Object>& form) = nullptr;
  void (*showDefaultForm)(Object* form) = nullptr;
  void (*destroyDefaultForm)(Object* form) = nullptr;
};
void SetAppFormHooks(const AppFormHooks& hooks);
const AppFormHooks& GetAppFormHooks();

// What the pictures of the user interface do for the application: the
// rsc-Image of a name under the application's node (the trayIcon attribute),
// the pixels of an image the notification area can show (false for pictures
// it cannot: JPEG, GIF), and the start-up splash window (shown from the
// node's SplashImage; closed once the application logic has started).
struct AppPictureHooks {
  Ref<Object> (*imageFromResource)(NodeId* node, const String& name) = nullptr;
  bool (*trayPixels)(Object* image, std::shared_ptr<plat::Bitmap>& out) = nullptr;
  void (*showSplash)(NodeId* node, bool showVersion, bool waitForClick) = nullptr;
  void (*closeSplash)() = nullptr;
};
void SetAppPictureHooks(const AppPictureHooks& hooks);
const AppPictureHooks& GetAppPictureHooks();

class App : public ScriptObject, public EventListener {
  DT_OBJECT(App, ScriptObject)
  DT_SCRIPT_TYPE("app-Application", ScriptObject)

public:
  App();
  ~App() override;

  // Reads the fields from the node's attributes and opens the log. False with
  // the status set when the log cannot be opened.
  bool InitFromAttributes(AttributeSet* attributes, NodeId* node);
  // Checks that the default form and database the node names exist; with fix,
  // names that do not are removed. Messages go to out (may be null). Answers
  // whether the node changed.
  static bool Validate(NodeId* node, bool fix, OutputStream* out);
  // Starts the application logic: "Init", synchronously.
  void Start();
  // Called by Start once the logic has started, before its modules run:
  // what feeds the logic (the console's input reader) starts from here, so
  // that nothing it fires comes before the logic listens, however late the
  // debugger lets the logic start.
  virtual void OnLogicStarting() {}
  // Ends it: "Term", synchronously.
  void Term();
  bool IsStarted() const { return m_started; }
  // Events that reached the application before its logic started (a
  // message of another process while the debugger holds the logic) are
  // kept; once it has started, the wait step delivers them, in order,
  // before anything queued later.
  void DeliverEarlyEvents();

  void OnEvent(EventRecord& record) override;

  // The debugger link (DT_DebugHandler.cpp): made in the run phase when the
  // command line asks for one; while it holds the logic, MayStartLogic is
  // false and the link starts it when the debugger says so.
  void StartDebugHandler();
  bool MayStartLogic();
  void ReleaseDebugHandler();

  String GetAppName();
  String GetRunMode();
  String GetTarget();
  // The fields read from the node (under the application mutex).
  enum Field { FieldManufacturer, FieldModel, FieldVersion, FieldRuntimeVersion, FieldTrayTooltip, FieldDeviceGuid };
  String GetField(Field field);
  bool GetUiShading();
  void SetUiShading(bool on);
  void SetTrayTooltip(const String& text);
  // The tray icon: an Image object, or null.
  Ref<Object> GetTrayIcon();
  void SetTrayIcon(Object* image);
  // Called whenever a script sets trayIcon or trayTooltip; the platform
  // application brings the notification area in line.
  virtual void OnTrayIconChanged() {}
  int32_t GetInstancePolicy();
  LogFile& GetLog() { return m_log; }
  // The db-Database node the DefaultDatabase attribute names (null when none).
  Ref<NodeId> GetDefaultDatabaseNode() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_defaultDatabaseNode;
  }
  // The default form opened by Start (null when none).
  Ref<Object> GetDefaultForm() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_defaultForm;
  }
  Ref<NodeId> GetDefaultFormNode() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_defaultFormNode;
  }
  // The commonSettings attribute: settings are kept in the common scope.
  bool UsesCommonSettings() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_commonSettings;
  }

protected:
  std::recursive_mutex m_mutex;
  String m_deviceGuid, m_manufacturer, m_model, m_target, m_runtimeVersion, m_version;
  String m_description, m_logDir, m_trayTooltip, m_scannerSettings, m_runMode;
  Ref<NodeId> m_defaultFormNode, m_defaultDatabaseNode;
  Ref<Object> m_trayIcon;
  int32_t m_instancePolicy = 2;
  bool m_uiShading = true;
  bool m_commonSettings = false;
  bool m_started = false;
  std::vector<EventRecord> m_early;  // main thread only
  bool m_logAttached = false;
  Ref<AppRelay> m_relay;
  Ref<Object> m_defaultForm;
  Ref<Object> m_debugHandler;
  LogFile m_log{true, 0x100000};
};
