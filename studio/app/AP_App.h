// The studio's controller: one per studio process, from the studio
// application's "Init" to its "Term". It owns the debug-session server and
// hands every event of the objects it listens to (the server, and later the
// menu bars and node handlers) to the application's native handlers, so the
// studio's handlers see them as application events ("DataReceived",
// "ClientConnected", ...).
//
// Main thread only.
#pragma once

#include "core/DT_List.h"
#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "repository/DT_NodeGuid.h"
#include "system/DT_Event.h"
#include "values/DT_Var.h"

#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class AppNode;
class AppTransferNode;
class Element;
class Form;
class NodeHandler;
class NodeId;
class SocketClient;
class SocketServer;
class TreeView;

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

  // The main window's set-up (its "Open") and tear-down (the exit): toggle
  // states, the saved panel set and the first page; then the page history,
  // panel sizes and mode saved and released.
  void SetupMainWindow(Element* form);
  // Gives every toolbox button below the element (its node names the type it
  // inserts) the type's name and description as its tooltip.
  static void SetToolboxTooltips(Element* element);
  // Shows (once) what went wrong while the studio started.
  void ShowStartError();
  void TeardownMainWindow();

  // Shows the pending status error in the error box (when show is set) and
  // clears the status; false when there was none.
  bool TakeStatusError(bool show);
  // A node of the studio's own application document, by name and element
  // name; an element made from it (its initialisation run), or null.
  static Ref<NodeId> FindStudioNode(const String& name, const String& type);
  static Ref<Element> CreateStudioElement(const String& name, const String& type);
  // A new element of that type with the attributes, not yet in any form.
  static Ref<Element> MakeUiElement(const char16_t* type,
                                    std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes);
  // Makes one of the studio's own forms (by its name in the studio's
  // document), owned by the given form; null when the document lacks it.
  static Ref<Object> ShowStudioForm(const String& name, Object* owner);
  // Places an open dialog in the middle of its owner (the main window when it
  // has none shown), inside the work area, and over the studio's tool windows.
  static void PlaceDialog(Form* form);
  // "Morvane Error" and "Morvane Question" boxes owned by the main form.
  void ShowError(const String& text);
  int AskQuestion(const String& text, int buttons);

  // --- Open applications (AP_App_Load.cpp) -----------------------------------
  // One open application: its root in the repository, its file, its mark.
  // One open application: its root's handler (which keeps the file's path
  // and the modified mark) and its root in the repository.
  struct OpenApp {
    Ref<AppNode> appNode;
    Ref<NodeId> root;
    // The file as this studio last read or wrote it (its time in
    // nanoseconds and its size; a time of -1 while there is none): a save
    // over a file that changed since asks first.
    int64_t fileTime = -1;
    uint64_t fileBytes = 0;
    // The line end the file was read or last written in ("\r\n" or "\n";
    // empty for a new application): every save keeps it.
    std::string lineEnd;
    // The changed file the user was last told about (time -1: none), so
    // that one change is told once.
    int64_t toldTime = -1;
    uint64_t toldBytes = 0;
  };
  // Opens an application file into the studio, repairing what it can (the
  // repairs are listed and the application opens marked as modified), or
  // shows the one already open from that path; a file that cannot be read or
  // is no application is refused with a message and leaves nothing behind.
  void LoadApplicationFile(const String& path);
  // Adds an application already in the repository to the studio: its
  // handlers and tree items; fixed marks it modified. Answers its AppNode.
  AppNode* OpenApplication(NodeId* root, bool fixed);
  // The open dialog (starting at the path, or the folder of the last load),
  // then the chosen file is loaded.
  void OpenFile(const String& start);
  // The open dialog for application files; true with the chosen path.
  static bool ShowOpenDialog(String& path, Element* owner);
  // Shows the repairs of a load in the fix report; false when the user
  // rejects them (the application is then not opened).
  bool AcceptReport(const String& report);
  const std::vector<OpenApp>& GetOpenApps() const { return m_openApps; }
  // The open application of the selection (the last opened one while
  // nothing is selected); -1 when none is open.
  int32_t GetCurrentApp() const;
  // The report of the last load (empty when it needed no repair).
  const String& GetLastLoadReport() const { return m_lastReport; }
  // "Morvane Studio", then the current application's name and file.
  void UpdateCaption();
  // Puts the path first in the recent list (15 entries, most recent first).
  static void AddRecentFile(const String& path);
  static std::vector<String> GetRecentFiles();

  // --- Saving, closing and the exit (AP_App_Save.cpp) --------------------------
  // Writes one open application to a file (empty: its own file), replacing
  // the file only once the whole text is ready. A failure is shown in the
  // error box and answered false; the application then keeps its mark and
  // its path.
  bool WriteApplication(int32_t index, const String& path);
  // Saves the current application (asking for a file when it has none or
  // with saveAs); written when marked changed or forced. True when there is
  // no current application; false when cancelled, refused or failed.
  bool SaveApplication(bool saveAs, bool force);
  // The one save of an open application (by index) every write of a
  // document goes through: the file asked for as above, the editors' text
  // collected, then written when changed, forced or going to a new file.
  bool SaveApplicationAt(int32_t index, bool saveAs, bool force);
  // Saves every changed application; with prompt, or when one has no file
  // yet, the save list asks which and where. False when cancelled, refused
  // or failed.
  bool SaveAllApplications(bool prompt);
  // Every open application's editors put their pending edits in.
  void CommitPendingEdits();
  // Closes the current application, asking to save its changes first.
  void CloseApplication();
  // Looks at the open applications' files (AP_App_Watch.cpp): one that
  // another program changed since this studio read or wrote it is told once.
  // Without edits here the user may read it again; edits here are kept, and
  // their save asks before it overwrites the other program's changes.
  void CheckFilesOnDisk();
  // The same, once the main window's activation under way is over.
  void ScheduleFileCheck();
  // Takes an application out of the studio and the repository.
  void RemoveApplication(NodeId* root);
  // The file of an application, or a new one named after it in the
  // documents folder's "Morvane Applications".
  String DefaultApplicationPath(int32_t index) const;
  // A path in the documents folder shown as "(My Documents)/...".
  static String DisplayPath(const String& path);
  // The save dialog for application files; true with the chosen path.
  static bool ShowSaveDialog(String& path, Element* owner);
  // The open and save dialogs' filters.
  static void AddApplicationFileFilters(Var& filters);
  // The exit: changed applications are offered for saving (a cancel keeps
  // the main form open), then the main window is torn down; with quit the
  // runtime is asked to end.
  void ExitStudio(bool quit);
  // One application of the save list and the file it is to be written to.
  struct SaveEntry {
    int32_t index;
    String path;
  };
  // The save list while it is shown.
  std::vector<SaveEntry>& GetSaveList() { return m_saveList; }

  // --- Node handlers and the project tree (app/AP_App_Tree.cpp; the classes from tree/AP_NodeFactory.h)
  // The tree the controller fills: the main form's tvDoc unless another is
  // given (a tree of its own for a studio without a main form).
  TreeView* GetProjectTree() const;
  void SetProjectTree(TreeView* tree);
  // A new handler for the node (never empty): the class the element name
  // gives, attached, with the controller listening to it.
  Ref<NodeHandler> CreateNodeHandler(NodeId* node);
  //
  // Every node of an open application has its handler; the tree's items are
  // made as they are shown. An item shows its children's items once it is
  // unfolded (the application's item is made unfolded); a folded item's
  // children get theirs when it first unfolds, or when a node below it is
  // selected. Until then the folded item shows its expander without them.
  //
  // Makes the handlers of the node and its subtree, registers them and adds
  // the items the tree shows; answers the node's handler. The counter (of
  // total nodes) drives the progress position.
  NodeHandler* AddNodeToTree(NodeId* node, int32_t* total, int32_t* counter);
  // Where a node's item goes: under its parent's item, after its previous
  // sibling's, or first (the node has a parent and no previous sibling).
  struct ItemPlace {
    String parentKey;
    String afterKey;
    bool first = false;
  };
  // The same for a node whose parent's handler the caller has at hand; with
  // a place the node gets its item there, without one (its parent's item
  // does not show its children yet) it gets none.
  NodeHandler* AddNodeUnder(NodeId* node, NodeHandler* parentHandler, const ItemPlace* place, int32_t* total,
                            int32_t* counter);
  static int32_t CountNodes(NodeId* node);
  // Makes the items of the node's children (the tree asks when the node's
  // folded item first unfolds).
  void MakeChildItems(TreeView* tree, const String& guidText);
  // Makes the items of the node's ancestors' children, from the top down, so
  // that the node has its item; false when it has none even so.
  bool MakeItemsDownTo(NodeId* node);
  // Removes the node's tree item and the handlers of the node and its
  // subtree: those with items go as the tree reports their deletion
  // (UnregisterNodeHandler), the others after it.
  void RemoveTreeItem(NodeId* node);
  // Shows the label and images of the node's handler on its tree item again
  // (an item not made yet shows them when it is made).
  void UpdateTreeItem(const String& guidText);
  void UnregisterNodeHandler(const String& guidText);
  // The registered handler of the node (identity text), or null.
  NodeHandler* GetNodeHandler(const String& guidText) const;
  NodeHandler* GetNodeHandler(NodeId* node) const;
  // A tree item for an application a debugged process sends over the
  // connection; the application opens when it has arrived. Answers the
  // item's handler.
  AppTransferNode* AddAppTransferNode(SocketClient* connection, const String& name, const String& appId, const String& hash);

  // --- Progress of long operations (AP_App_Progress.cpp) -----------------------
  // The dialog shows from the first update 200 ms after the operation's first
  // one, and is drawn again at most every 200 ms.
  void SetProgress(const String& text, int32_t position);
  void SetProgressPos(int32_t position);
  void UpdateProgress();
  void EndProgress();
  // How many updates were drawn so far.
  int32_t GetProgressDraws() const { return m_progressDraws; }

  // --- Selection and refresh (AP_App_Tree.cpp) --------------------------------
  // The events: "AppAdded", "RefreshPause", "RefreshResume", "ModeChange".
  EventSource& Events() { return m_events; }
  // The studio's main form and its content group; null before they exist.
  static Ref<Element> GetMainForm();
  static Ref<Element> GetContentGroup();
  // The identities of the selected tree items, in tree order.
  Ref<List<String>> GetSelectedNodeIds() const;
  String GetFocusedNodeId() const;
  // The handler of the one selected node; null for none or several.
  NodeHandler* GetSelectedNodeHandler() const;
  // Makes exactly the listed items the tree's selection (null: none).
  void SelectTreeNodes(List<String>* ids);
  // The parent handler of the last listed node that has one.
  NodeHandler* GetParentHandlerOfNodes(List<String>* ids) const;
  // The application every selected node belongs to; null when nothing is
  // selected or the selection spans applications.
  AppNode* GetSelectionAppNode() const;
  bool AnyAppDirty() const;
  bool AnyAppUntitled() const;
  // Removes, in place, every identity without a handler (the empty one too).
  void RemoveIdentitiesWithoutHandler(List<String>* ids) const;
  // Removes, in place, every identity whose node lies below another listed
  // node; identities without a handler stay.
  void ReduceToTopmostNodes(List<String>* ids) const;
  // The handlers of every node of that element name in the open applications.
  void FindNodeHandlersByType(const String& type, std::vector<Ref<NodeHandler>>& out) const;
  // Counted pauses of refreshing around batches of changes: only the
  // outermost pair fires "RefreshPause"/"RefreshResume" and refreshes.
  bool IsRefreshEnabled() const { return m_refreshPauseCount == 0; }
  void RefreshPause();
  void RefreshResume();
  // 2: menu states, 4: caption, 8: panels (in that order).
  void RefreshUi(int32_t flags);
  // Shows the page of the tree's selection, or the Get Started page when
  // nothing is selected; while refreshing is paused, at the outer resume.
  void NavigateToSelection();
  // The options of the one selected node, else the Properties panel.
  void ShowSelectedNodeOptions();

  // --- Debug-session requests and messages (AP_App_Debug.cpp) ------------------
  // Debugger messages of the inter-process queue reach the "IPC" handling
  // (not installed when the studio itself is being debugged).
  void InstallDebugLink();
  void RemoveDebugLink();
  // An "IPC" event: messages of attached processes go on to the listeners of
  // the controller's events; a file request opens the file; a session
  // request is handled. Entries of ended processes are dropped first.
  void OnIpcMessage(const EventRecord& event);
  // The debug-session server's "DataReceived"; true when it held a request.
  bool OnDebugSessionData(const Var& args);
  // Attaches the open application of that identity (the process id is
  // remembered) or, after asking, refuses with {"DebugAbort": true}.
  void HandleDebugSessionRequest(SocketClient* connection, int32_t pid, const String& appId, const String& hash,
                                 const String& name, const String& path);
  int32_t FindOpenApplication(const String& appId) const;
  bool IsDebugProcess(int32_t pid) const { return m_debugProcesses.count(pid) != 0; }

  bool IsClosing() const { return m_closing; }
  void SetClosing(bool closing) { m_closing = closing; }

private:
  // The request dialog; its result ("find", "cancel", ...).
  String AskAboutDebugRequest(SocketClient* connection, const String& name);
  // Shows the save list; false when cancelled. The list keeps the ticked rows.
  bool AskWhichToSave(std::vector<SaveEntry>& list);
  // Drops every handler and cuts its link to this controller.
  void ReleaseNodeHandlers();
  // Inserts a node's item at its place: folded unless asked, showing its
  // expander when the node has children.
  void InsertNodeItem(TreeView* tree, NodeId* node, NodeHandler* handler, const String& key, const ItemPlace& place,
                      bool expand);
  // The project tree's item source makes nothing more.
  void ReleaseItemSource();
  // Unregisters the handlers of the node's subtree, children first.
  void UnregisterSubtree(NodeId* node);
  // The handler of the entry goes: a design page still open on it closes.
  void DropHandler(NodeHandler* handler);

  // The handlers by their node's identity (a node without one under the
  // zero identity): a project of many elements looks one or two up for every
  // node it adds to the tree. Identity texts are read into identities.
  using HandlerTable = std::unordered_map<NodeGuid, Ref<NodeHandler>, NodeGuidHash>;
  static bool HandlerKeyOfText(const String& guidText, NodeGuid& key);
  static NodeGuid HandlerKeyOf(NodeId* node);

  EventSource m_events;
  Ref<TreeView> m_tree;
  // What the project tree asks for the children of a folded item when it
  // first unfolds (a TreeItemSource; it outlives this controller in the tree
  // and then makes nothing).
  Ref<Object> m_itemSource;
  Ref<SocketServer> m_debugServer;
  // A start-up failure shown once the main window opens.
  String m_startError;
  // The text of a debug-session server that did not start: a taken port
  // names the program holding it.
  static String DebugPortError(uint32_t address);
  int32_t m_refreshPauseCount = 0;
  String m_progressText;
  int32_t m_progressPos = 0;
  uint32_t m_progressTick = 0;
  bool m_progressUnderWay = false;
  int32_t m_progressDraws = 0;
  Ref<Form> m_progressForm;
  bool m_navigationPending = false;
  HandlerTable m_handlers;
  bool m_closing = false;
  bool m_checkingFiles = false;  // CheckFilesOnDisk runs (its boxes activate the main window again)
  Ref<Object> m_fileCheck;       // the pending look of ScheduleFileCheck
  std::vector<OpenApp> m_openApps;
  std::vector<SaveEntry> m_saveList;
  // Attached processes and the index of their application.
  std::map<int32_t, int32_t> m_debugProcesses;
  // The application opened or shown last: the current one while there is
  // no project tree to select in.
  int32_t m_currentApp = -1;
  String m_lastFolder;
  String m_lastReport;
};

// The line end of an existing file (native path): "\r\n" unless its first
// line ends in LF alone; empty when there is no such file or it holds no
// line end.
std::string FileLineEnd(const std::string& native);

// The controller of this process, or null (before "Init", after "Term", and
// always in a second studio process).
StudioApp* GetStudioApp();

// Handlers of the studio application's own events (rows of the studio's
// handler table).
void OnAppInit(EventRecord& event);
void OnAppTerm(EventRecord& event);
// An application message ("IPC") and the debug-session server's
// "DataReceived".
void OnIpcMessage(EventRecord& event);
void OnDebugServerData(EventRecord& event);
// frmMain "Close": the exit; btnClose "Clicked": the current application
// closes; grdFiles "CellClicked" on a path: another file for that row.
void OnMainClose(EventRecord& event);
void OnMainActivate(EventRecord& event);
void OnCloseClicked(EventRecord& event);
void OnSaveListCellClicked(EventRecord& event);
// tvDoc "SelectionChanged" by the user shows the selection's page;
// "ItemDeleted" drops the item's handler.
void OnTreeSelectionChanged(EventRecord& event);
void OnTreeItemDeleted(EventRecord& event);
// An application node's "NodeStateChanged" and "DirtyChanged".
void OnNodeStateChanged(EventRecord& event);
void OnDirtyChanged(EventRecord& event);
// btnGetStarted "Clicked".
void OnGetStartedClicked(EventRecord& event);
// frmMain "Open": the main window's set-up.
void OnMainOpen(EventRecord& event);
// frmMain "AfterOpen": a main window that the kept size and position put
// partly off this screen is brought inside its work area.
void KeepMainWindowOnScreen(EventRecord& event);
// frmMain "AfterOpen": the file named on the command line opens.
void OnMainAfterOpen(EventRecord& event);
// The error collected while the studio started (devices that did not load,
// the debug port taken), shown once the main window is up.
void OnMainAfterOpenStartError(EventRecord& event);
