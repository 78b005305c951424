// The settings database: small named values kept per application (or in a
// common scope) in one embedded database with one table of properties.
//
// The store is process-wide: one connection, opened on first use from the
// definition the runtime carries, closed at shutdown or on request. A key is
// the scope ("~cmn" for the common scope, else the scope node's identity), a
// backslash and the name; keys reach SQL only as bound parameters, and LIKE
// wildcards act only in the pattern operations (Enumerate, DeleteMatching).
//
// Batches nest; the outermost pair wraps the work in one transaction with
// fast writes. An end without a begin does nothing (the level never goes
// below 0).
//
// Main thread only.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"
#include "values/DT_Var.h"

class Connection;
class NodeId;

namespace Settings {

// Makes sure the connection exists and is open; false with the error in the status.
bool Open();
void Close();
// The open connection, or null.
Connection* GetConnection();

void BeginBatch();
void EndBatch();
int32_t GetBatchLevel();

// scope null: the common scope.
String MakeKey(NodeId* scope, const String& name);
void Save(NodeId* scope, const String& name, const Var& value);
Var Load(NodeId* scope, const String& name, const Var& defaultValue);
// Each match as [key, value]; false (result untouched) when nothing matches.
bool Enumerate(NodeId* scope, const String& pattern, Var& result);
void Delete(NodeId* scope, const String& name);
void DeleteMatching(NodeId* scope, const String& pattern);

// The running application's scope: its node, or the common scope when its
// commonSettings attribute is set.
void SaveApp(const String& name, const Var& value);
Var LoadApp(const String& name, const Var& defaultValue);
bool EnumerateApp(const String& pattern, Var& result);
void DeleteMatchingApp(const String& pattern);

}  // namespace Settings
