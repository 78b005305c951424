// The database wizard: configures a new db-Database element (not yet in the
// document) for a new or an existing database of one of five kinds, imports
// the chosen part of an existing schema, names the element and can make it
// the application's default database.
//
// The pages run pageStart, pageType, the kind's connection page, then for a
// new database pageName and pageDone; an existing database is opened on the
// way (the test connection) and adds pageSchema and pageSync before pageName.
#pragma once

#include "core/DT_String.h"

class Node;

// Runs the wizard modally on the element; false when the user cancelled.
bool RunDatabaseWizard(Node* element);

// --- The wizard's rules, apart from its form ---------------------------------
namespace dbwizard {

enum Kind { KindProprietary = 0, KindAccess = 1, KindSqlServer = 2, KindMySql = 3, KindOther = 4 };

// The connection page of the kind.
const char16_t* KindPage(int kind);
bool IsConnectionPage(const String& page);
// Where Next goes without the connection step (empty: stay), and where Back goes.
String NextPage(const String& page, bool isNew, int kind);
String BackPage(const String& page, bool isNew, int kind);

struct Buttons {
  bool next, back, finish;
};
Buttons ButtonsOf(const String& page);

// The entry fields of the connection pages.
struct ConnectionFields {
  String ptyPath, mdbPath, accessUser, accessPassword;
  String sqlServer, sqlName, sqlUser, sqlPassword;
  bool sqlIntegrated = false;
  String myServer, myPort, myName, myUser, myPassword;
  String otherLink;
};
// What the kind writes on the element, and the name it suggests from.
struct ConnectionSettings {
  String driver, attribute, value, baseName;
};
// expandedPtyPath: the proprietary path with its macros expanded.
ConnectionSettings SettingsOf(int kind, const ConnectionFields& fields, const String& expandedPtyPath);

// The connect options of a new database, or of an existing one with the
// synchronisation rights given.
String ConnectOptionsOf(bool isNew, bool add, bool remove, bool modify);
// "db" and the base name without "{appDir}", its first character upper-cased.
String SuggestedName(const String& baseName);

}  // namespace dbwizard
