// The application's default database (the db-Database its DefaultDatabase
// attribute names), for data-bound forms, widgets and scripts.
#pragma once

#include "core/DT_Ref.h"

class App;
class Connection;

// Clears the status; resolves the connection once and holds it until
// shutdown. Null when the application names no default database.
Ref<Connection> GetDefaultConnection(App* app);
// The same for the running application.
Ref<Connection> GetDefaultConnection();
// Closes the held connection (it stays held).
void CloseDefaultDatabase(App* app);
