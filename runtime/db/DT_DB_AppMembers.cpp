// The application object's default database: `defaultConnection` (also read
// as `defaultDatabase`, the name of the attribute that names it) and
// `closeDefaultDatabase` of app-Application, answered here because the host
// cannot name connections. The connection is the script object of the node
// the DefaultDatabase attribute names, bound as a named child of the
// application's engine object, and held until shutdown.
#include "db/DT_DB_AppMembers.h"

#include "core/DT_Status.h"
#include "db/DT_DB_Connection.h"
#include "db/DT_DB_Settings.h"
#include "host/DT_App.h"
#include "host/DT_App_Win32.h"
#include "host/DT_EntryPoint.h"
#include "host/DT_HostSteps.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeId.h"
#include "types/DT_TypeLookup.h"

namespace {

struct DefaultConnection {
  App* owner = nullptr;  // the application object it was resolved for (identity only)
  Ref<Connection> connection;
};

DefaultConnection& Held() {
  static DefaultConnection held;
  return held;
}

void ReleaseDefaultConnection() {
  Held().connection.Release();
  Held().owner = nullptr;
}

}  // namespace

Ref<Connection> GetDefaultConnection(App* app) {
  Status::ClearError();
  if (!app) return nullptr;
  DefaultConnection& held = Held();
  if (held.owner != app) {
    held.connection.Release();
    held.owner = app;
  }
  if (held.connection) return held.connection;
  Ref<NodeId> node = app->GetDefaultDatabaseNode();
  if (!node) return nullptr;
  Ref<Object> object = FindNodeObject(node.Get());
  if (!object) {
    // Binding the node's name on the application makes the connection its named child.
    app->ResolveName(node->GetAttribute(u"Name", String()));
    object = FindNodeObject(node.Get());
  }
  Ref<Connection> connection;
  if (object && object.CastTo(connection)) held.connection = connection;
  return held.connection;
}

Ref<Connection> GetDefaultConnection() {
  Ref<PlatformApp> app = GetPlatformApp();
  return GetDefaultConnection(app.Get());
}

void CloseDefaultDatabase(App* app) {
  if (app && Held().owner == app && Held().connection) (void)Held().connection->Close();
}

void CloseSettingsDatabase() { Settings::Close(); }

// After the event system: the default database, then the settings database
// (registered together so their order is this one).
DT_SHUTDOWN_STEP(Settings, "ReleaseDefaultDatabase", &ReleaseDefaultConnection);
DT_SHUTDOWN_STEP(Settings, "CloseSettingsDatabase", &CloseSettingsDatabase);

namespace {

App* Self(void* self) { return static_cast<App*>(static_cast<Object*>(self)); }

// Resolves on first read: a console application has no form that would have
// resolved it, and a script asking for the default database means to use it.
void GetDefaultConnectionMember(void* self, Var& out) {
  Ref<Connection> connection = GetDefaultConnection(Self(self));
  if (connection)
    out.SetObject(connection.Get());
  else
    out.SetNull();
}

void CloseDefaultDatabaseMember(void* self, Var&, Var&, Var&) { CloseDefaultDatabase(Self(self)); }

}  // namespace

DT_NATIVE_BEGIN(DbAppMembers)
  DT_NATIVE(u"app-Application", u"defaultConnection-~get", GetDefaultConnectionMember);
  DT_NATIVE(u"app-Application", u"defaultDatabase-~get", GetDefaultConnectionMember);
  DT_NATIVE(u"app-Application", u"closeDefaultDatabase", CloseDefaultDatabaseMember);
DT_NATIVE_END(DbAppMembers)
