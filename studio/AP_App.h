// The studio's controller: one per studio process, from the studio
// application's "Init" to its "Term". It owns the debug-session server and
// hands every event of the objects it listens to (the server, and later the
// menu bars and node handlers) to the application's native handlers, so the
// studio's handlers see them as application events ("DataReceived",
// "ClientConnected", ...).
//
// Main thread only.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

#include <map>
#include <vector>

class AppNode;
class AppTransferNode;
class NodeHandler;
class NodeId;
class SocketClient;
class SocketServer;

// The port the debug-session server listens on (loopback only).
constexpr int32_t kDebugSessionPort = 50000;

class StudioApp : public Object, public EventListener {
  DT_OBJECT(StudioApp, Object)

public:
  StudioApp();
  ~StudioApp() override;

  // Start-up: the debug-session server; a server that cannot start is shown
  // in the error box and left out.
  void Init();
  // Shut-down: stops the server (waiting for its transport) and lets it go.
  void Term();

  void OnEvent(EventRecord& record) override;

  // Shows the pending status error in the error box (when show is set) and
  // clears the status; false when there was none.
  bool TakeStatusError(bool show);
  // Makes one of the studio's own forms (by its name in the studio's
  // document), owned by the given form; null when the document lacks it.
  Ref<Object> ShowStudioForm(const String& name, Object* owner);
  // "Morvane Error" and "Morvane Question" boxes owned by the main form.
  void ShowError(const String& text);
  int AskQuestion(const String& text, int buttons);

  // --- Open applications (AP_App_Load.cpp) -----------------------------------
  // One open application: its root in the repository, its file, its mark.
  struct OpenApp {
    Ref<AppNode> appNode;
    Ref<NodeId> root;
    String path;
    bool modified = false;
  };
  // Opens an application file into the studio, repairing what it can (the
  // repairs are listed and the application opens marked as modified), or
  // shows the one already open from that path; a file that cannot be read or
  // is no application is refused with a message and leaves nothing behind.
  void LoadApplicationFile(const String& path);
  // Adds an application already in the repository to the studio: its
  // handlers and tree items; fixed marks it modified. Answers its AppNode.
  AppNode* OpenApplication(NodeId* root, bool fixed);
  // Shows the repairs of a load in the fix report; false when the user
  // rejects them (the application is then not opened).
  bool AcceptReport(const String& report);
  const std::vector<OpenApp>& GetOpenApps() const { return m_openApps; }
  int32_t GetCurrentApp() const { return m_currentApp; }
  // The report of the last load (empty when it needed no repair).
  const String& GetLastLoadReport() const { return m_lastReport; }
  // "Morvane Studio", then the current application's name and file.
  void UpdateCaption();
  // Puts the path first in the recent list (15 entries, most recent first).
  static void AddRecentFile(const String& path);
  static std::vector<String> GetRecentFiles();

  // --- Saving (AP_App_Save.cpp) ----------------------------------------------
  // Writes one open application to a file (empty: its own file), replacing
  // the file only once the whole text is ready. A failure is shown in the
  // error box and answered false; the application then keeps its mark and
  // its path.
  bool WriteApplication(int32_t index, const String& path);
  // Writes the current application to its file when it is marked changed
  // (always when force is set); true when there is none.
  bool SaveApplication(bool force);

  // --- Node handlers and the project tree (AP_NodeFactory.cpp, AP_App_Tree.cpp)
  // A new handler for the node (never empty): the class the element name
  // gives, attached, with the controller listening to it.
  Ref<NodeHandler> CreateNodeHandler(NodeId* node);
  // Makes the handlers of the node and its subtree, registers them and adds
  // their items to the project tree; answers the node's handler. The counter
  // (of total nodes) drives the progress position.
  NodeHandler* AddNodeToTree(NodeId* node, int32_t* total, int32_t* counter);
  static int32_t CountNodes(NodeId* node);
  // Removes the node's tree item; its handler goes when the item's deletion
  // is reported (UnregisterNodeHandler).
  void RemoveTreeItem(NodeId* node);
  // Shows the label and images of the node's handler on its tree item again.
  void UpdateTreeItem(const String& guidText);
  void UnregisterNodeHandler(const String& guidText);
  // The registered handler of the node (identity text), or null.
  NodeHandler* GetNodeHandler(const String& guidText) const;
  NodeHandler* GetNodeHandler(NodeId* node) const;
  // A tree item for an application a debugged process sends over the
  // connection; the application opens when it has arrived. Answers the
  // item's handler.
  AppTransferNode* AddAppTransferNode(SocketClient* connection, const String& name, const String& appId, const String& hash);

  SocketServer* GetDebugServer() const { return m_debugServer.Get(); }
  bool IsClosing() const { return m_closing; }
  void SetClosing(bool closing) { m_closing = closing; }

private:
  // Drops every handler and cuts its link to this controller.
  void ReleaseNodeHandlers();

  struct NoCaseLess {
    bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) < 0; }
  };

  Ref<SocketServer> m_debugServer;
  std::map<String, Ref<NodeHandler>, NoCaseLess> m_handlers;
  bool m_closing = false;
  std::vector<OpenApp> m_openApps;
  int32_t m_currentApp = -1;
  String m_lastFolder;
  String m_lastReport;
};

// The controller of this process, or null (before "Init", after "Term", and
// always in a second studio process).
StudioApp* GetStudioApp();

// Handlers of the studio application's own events (rows of the studio's
// handler table).
void OnAppInit(EventRecord& event);
void OnAppTerm(EventRecord& event);
// An application message: {"LoadApp": path} from a second studio opens the file.
void OnIpcMessage(EventRecord& event);
// frmMain "AfterOpen": the file named on the command line opens.
void OnMainAfterOpen(EventRecord& event);
