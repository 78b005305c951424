// The command line and the choice of the application to run.
//
// Arguments are name=value pairs. The text is split into tokens at blanks; a
// double-quoted run belongs to the token it stands in (the quotes are dropped,
// an empty pair stays as the two quote characters), and a lone "=" is a token
// of its own, so "_appdir = /x" and "_appdir=/x" both give /x. A value may hold
// "/", "-" and any other character.
//
// State: the token list, the _appdir and _multipleinst values, the chosen
// application node and the compatibility bits; all released by TermCommandLine.
#pragma once

#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include <cstdint>
#include <vector>

class NodeId;

// Sets the command line from a program's arguments (argv[0] is the program).
// Without this, the process's own arguments are read at ParseCommandLine.
void SetCommandLineArguments(int argc, const char* const* argv);
// Sets the command line from one text, split by the rules above.
void SetCommandLineText(const String& text);
// The whole command line as one text (arguments with blanks quoted).
String GetCommandLineText();

// Splits a text into tokens by the rules above.
std::vector<String> TokenizeCommandLine(const String& text);

// The value of the named argument (empty when absent). The search starts at
// *index (0 when null) and leaves *index after the tokens used, so repeated
// calls return the repeated occurrences in order.
String GetCommandLineArg(const char16_t* name, int* index = nullptr);
String GetCommandLineToken(int index);
int GetCommandLineTokenCount();
// True when some token begins with the name, ignoring case.
bool HasCommandLineSwitch(const char16_t* name);

// Start-up step: loads every _file document and _hive file in order, then the
// hive file path (UTF-8, may be null), and chooses the application node. A load
// error stays in the status record and ends the step at once.
void ParseCommandLine(const char* hiveFilePath);
// The chosen application node (null before ParseCommandLine or after a failure).
Ref<NodeId> GetApplicationNode();
// Releases all state of the command line.
void TermCommandLine();
// When the documents and hives hold no application, ParseCommandLine runs an
// empty default application unless this is turned off (the desktop loader does:
// an application with nothing to run would wait for ever); then it reports the
// files tried on the debug stream and chooses no node.
void SetDefaultApplicationAllowed(bool allowed);
bool IsDefaultApplicationAllowed();
// The application files of the command line (_file, _hive and the hive file
// path), comma-separated, for messages.
String DescribeApplicationFiles(const char* hiveFilePath);

// True for a null node, and when the node's application root has the running
// application's identity or the node has no application root.
bool IsRunningApplicationNode(NodeId* node);
String GetAppDirArgument(NodeId* node);
String GetMultipleInstanceArgument(NodeId* node);

// The runtime's release text.
const char16_t* GetRuntimeVersionText();
// The runtime's build date text ("Mon dd yyyy @ hh:mm").
String GetRuntimeBuildText();
// The next dot-separated decimal component of *text; moves *text past it (to
// null after the last). A null text gives 0.
int32_t NextVersionNumber(const char16_t** text);
// Sets compatibility bits 1, 2 and 4 when the node's RuntimeVersion is below 0.0.0.95.
void CheckRuntimeVersion(NodeId* applicationNode);
uint32_t GetCompatibilityFlags();
// Whether an application built for one target may run on the host target.
bool IsTargetCompatible(const String& applicationTarget, const String& hostTarget);
