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
  // "Morvane Error" and "Morvane Question" boxes owned by the main form.
  void ShowError(const String& text);
  int AskQuestion(const String& text, int buttons);

  SocketServer* GetDebugServer() const { return m_debugServer.Get(); }
  bool IsClosing() const { return m_closing; }
  void SetClosing(bool closing) { m_closing = closing; }

private:
  Ref<SocketServer> m_debugServer;
  bool m_closing = false;
};

// The controller of this process, or null (before "Init", after "Term", and
// always in a second studio process).
StudioApp* GetStudioApp();

// Handlers of the studio application's own events (rows of the studio's
// handler table).
void OnAppInit(EventRecord& event);
void OnAppTerm(EventRecord& event);
