// The command line, the application lookup and the version and target tests.
#include "host/DT_CmdLine.h"

#include "core/DT_OutStreams.h"
#include "core/DT_Status.h"
#include "host/DT_EntryPoint.h"
#include "repository/DT_Attribute.h"
#include "repository/DT_Document.h"
#include "repository/DT_NodeGuid.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "repository/DT_Repository_Hive.h"

#include <cstdio>
#include <cstring>

namespace {

// Holds the command line as a list of tokens, answers questions about it and picks the application
// node to run. The tokens come from a caller's argument array, from one text, or, failing both,
// from the process itself on first use. ParseCommandLine reads its settings from them, loads the
// named documents and hives and then chooses the node, so the lookups that depend on the running
// application give useful answers only after it. All of this lives in one shared state without a
// lock, which TermCommandLine resets. The version and target tests at the end decide how an
// application is treated on this runtime.
struct CmdLineState {
  bool set = false;  // the tokens were given; otherwise they are read from the process
  std::vector<String> tokens;
  String appDir;
  String multipleInst;
  Ref<NodeId> appNode;
  uint32_t compatibility = 0;
  bool defaultApplication = true;  // run the empty default application when none is found
};

// Never destroyed: its texts come from the runtime heap, which is shut down
// before static destructors run.
CmdLineState& S() {
  static CmdLineState* state = new CmdLineState;
  return *state;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The process's own arguments, from the kernel's copy of them.
std::vector<String> ReadProcessArguments() {
  // The kernel separates the arguments with NUL bytes, so an empty argument becomes an empty token
  // and blanks inside an argument do not split it. A last argument without its NUL is still taken
  // after the loop.
  std::vector<String> out;
  FILE* f = fopen("/proc/self/cmdline", "rb");
  if (!f)
    return out;
  std::string arg;
  int c;
  while ((c = fgetc(f)) != EOF) {
    if (c == 0) {
      out.push_back(String::FromUtf8(arg.c_str(), int(arg.size())));
      arg.clear();
    } else {
      arg += char(c);
    }
  }
  if (!arg.empty())
    out.push_back(String::FromUtf8(arg.c_str(), int(arg.size())));
  fclose(f);
  return out;
}

std::vector<String>& Tokens() {
  CmdLineState& s = S();
  // The flag is set even when nothing could be read, so the process is asked once and not on each
  // call.
  if (!s.set) {
    s.tokens = ReadProcessArguments();
    s.set = true;
  }
  return s.tokens;
}

bool StartsWithNoCase(const String& text, const char16_t* prefix, int prefixLength) {
  return text.Length() >= prefixLength && text.Left(prefixLength).EqualsNoCase(prefix);
}

int Length16(const char16_t* text) {
  int n = 0;
  while (text[n])
    ++n;
  return n;
}

// The root named app-Application of the node's tree, if any.
Ref<NodeId> ApplicationRootOf(NodeId* node) { return node ? node->FindRoot(u"app-application") : Ref<NodeId>(); }

bool LoadDocuments() {
  // An empty result does not mean the end, since "_file=" also gives one. The loop therefore runs
  // on the index, which GetCommandLineArg moves forward by at least one token per call. LoadHives
  // works the same way.
  int index = 0;
  while (index < GetCommandLineTokenCount()) {
    String file = GetCommandLineArg(u"_file", &index);
    if (file.IsEmpty())
      continue;
    Repository::LoadXmlDocument(file, 7, nullptr, &ConsoleStream());
    if (!Status::IsOK())
      return false;
  }
  return true;
}

bool LoadHives() {
  int index = 0;
  while (index < GetCommandLineTokenCount()) {
    String hive = GetCommandLineArg(u"_hive", &index);
    if (hive.IsEmpty())
      continue;
    LoadApplicationHiveFile(hive);
    if (!Status::IsOK())
      return false;
  }
  return true;
}

constexpr const char16_t* kDefaultApplication =
    u"<app-Application GUID=\"471367B2D35F45f0B34EBA95537BDB35\" Manufacturer=\"MICROSOFT\" "
    u"Model=\"WINDESKTOP\" Target=\"WIN32\"/>";

}  // namespace

// The array is already split, so its entries are stored as they are and not passed through
// TokenizeCommandLine, which would drop quote characters.
void SetCommandLineArguments(int argc, const char* const* argv) {
  CmdLineState& s = S();
  s.tokens.clear();
  for (int i = 0; i < argc; ++i)
    s.tokens.push_back(String::FromUtf8(argv[i]));
  s.set = true;
}

void SetCommandLineText(const String& text) {
  S().tokens = TokenizeCommandLine(text);
  S().set = true;
}

String GetCommandLineText() {
  String out;
  for (const String& token : Tokens()) {
    if (!out.IsEmpty())
      out += u' ';
    // Empty tokens are quoted too; without that they would vanish when the text is split again.
    bool quote = token.IsEmpty();
    for (int i = 0; i < token.Length() && !quote; ++i)
      quote = IsBlank(token.GetAt(i));
    if (quote)
      out += u'"';
    out += token;
    if (quote)
      out += u'"';
  }
  return out;
}

std::vector<String> TokenizeCommandLine(const String& text) {
  std::vector<String> tokens;
  const int n = text.Length();
  int i = 0;
  while (i < n) {
    while (i < n && IsBlank(text.GetAt(i)))
      ++i;
    if (i >= n)
      break;
    // An "=" stands alone only before a blank or the end of the text. In "_appdir =/x" it stays
    // joined to its value, giving "_appdir" and "=/x", and GetCommandLineArg accepts that form as
    // well.
    if (text.GetAt(i) == u'=' && (i + 1 >= n || IsBlank(text.GetAt(i + 1)))) {
      tokens.push_back(String(u"="));
      ++i;
      continue;
    }
    String token;
    bool quotedEmpty = false;
    while (i < n && !IsBlank(text.GetAt(i))) {
      char16_t c = text.GetAt(i);
      if (c != u'"') {
        token += c;
        ++i;
        continue;
      }
      int close = -1;
      if (!text.FindChar(u'"', i + 1, &close))
        close = n;  // an unclosed quote runs to the end
      if (close == i + 1)
        quotedEmpty = true;
      // The quoted run is appended to the token in progress, so _appdir="/my dir" becomes the
      // single token _appdir=/my dir.
      token += text.Mid(i + 1, close - i - 1);
      i = close < n ? close + 1 : n;
    }
    // Only a token made of nothing but empty quotes becomes the two quote characters; _x="" stays
    // _x= with an empty value.
    if (token.IsEmpty() && quotedEmpty)
      token = u"\"\"";
    tokens.push_back(token);
  }
  return tokens;
}

// Three spellings are accepted, using one, two or three tokens: "_appdir=/x", "_appdir" "=/x", and
// "_appdir" "=" "/x". The index moves by the number used, so a value is not taken for a name on
// the next call. When nothing matches, the index ends at the token count and the result is empty.
String GetCommandLineArg(const char16_t* name, int* index) {
  const std::vector<String>& tokens = Tokens();
  const int nameLength = Length16(name);
  int i = index ? *index : 0;
  String value;
  const int count = int(tokens.size());
  while (i < count) {
    const String& token = tokens[size_t(i)];
    if (!StartsWithNoCase(token, name, nameLength)) {
      ++i;
      continue;
    }
    if (token.Length() > nameLength && token.GetAt(nameLength) == u'=') {
      value = token.Mid(nameLength + 1);
      ++i;
      break;
    }
    if (i + 1 < count && tokens[size_t(i + 1)].Length() > 0 && tokens[size_t(i + 1)].GetAt(0) == u'=') {
      const String& next = tokens[size_t(i + 1)];
      if (next.Length() > 1) {
        value = next.Mid(1);
        i += 2;
        break;
      }
      if (i + 2 < count) {
        value = tokens[size_t(i + 2)];
        i += 3;
        break;
      }
    }
    ++i;
  }
  if (index)
    *index = i;
  return value;
}

String GetCommandLineToken(int index) {
  const std::vector<String>& tokens = Tokens();
  return index >= 0 && size_t(index) < tokens.size() ? tokens[size_t(index)] : String();
}

int GetCommandLineTokenCount() { return int(Tokens().size()); }

bool HasCommandLineSwitch(const char16_t* name) {
  const int nameLength = Length16(name);
  for (const String& token : Tokens())
    if (StartsWithNoCase(token, name, nameLength))
      return true;
  return false;
}

void ParseCommandLine(const char* hiveFilePath) {
  CmdLineState& s = S();
  Status::ClearError();
  (void)Tokens();
  // Cleared before loading, so a start-up that fails leaves no node from an earlier run.
  s.appNode = nullptr;
  s.appDir = GetCommandLineArg(u"_appdir");
  s.multipleInst = GetCommandLineArg(u"_multipleinst");
  if (!LoadDocuments() || !LoadHives())
    return;
  if (hiveFilePath && *hiveFilePath) {
    LoadApplicationHiveFile(String::FromUtf8(hiveFilePath));
    if (!Status::IsOK())
      return;
  }

  // An _appid that is missing, unreadable or unknown is not an error: the choice falls back to an
  // app-Application root of the repository.
  Ref<NodeId> node;
  String appId = GetCommandLineArg(u"_appid");
  NodeGuid guid = ParseNodeGuid(appId);
  if (!guid.IsNull())
    node = Repository::FindById(guid);
  if (!node)
    node = Repository::FindRoot(u"app-Application");
  if (!node && !s.defaultApplication) {
    DebugStream().PrintLine((String(u"No application found in: ") + DescribeApplicationFiles(hiveFilePath)).GetWChars());
    return;
  }
  if (!node) {
    DebugStream().PrintLine(u"!!! Warning: No appid found, running default app object");
    // The built-in application goes through the repository like a loaded document, so later code
    // gets an ordinary node. This path returns before the splash picture.
    Ref<Document> doc = Document::Create();
    if (!doc->SetXmlText(kDefaultApplication) || !Status::IsOK())
      return;
    node = Repository::AddXmlDocument(doc.Get(), 7, nullptr, &ConsoleStream());
    if (!Status::IsOK())
      return;
    s.appNode = node;
    return;
  }
  s.appNode = node;
  // A desktop application shows its splash picture while start-up goes on;
  // the runtime's own application adds the release line.
  Ref<AttributeSet> attributes = node->GetAttributes();
  String runMode = attributes ? attributes->GetString(u"RunMode", String()) : String();
  if (runMode.IsEmpty() || runMode.EqualsNoCase(u"desktop") || runMode.EqualsNoCase(u"standard")) {
    ShowSplash(node.Get(), SplashShowsVersion(node.Get()), false);
  }
}

Ref<NodeId> GetApplicationNode() { return S().appNode; }

void SetDefaultApplicationAllowed(bool allowed) { S().defaultApplication = allowed; }

bool IsDefaultApplicationAllowed() { return S().defaultApplication; }

String DescribeApplicationFiles(const char* hiveFilePath) {
  String out;
  for (const char16_t* name : {u"_file", u"_hive"}) {
    int index = 0;
    while (index < GetCommandLineTokenCount()) {
      String file = GetCommandLineArg(name, &index);
      if (file.IsEmpty())
        continue;
      if (!out.IsEmpty())
        out += u", ";
      out += file;
    }
  }
  if (hiveFilePath && *hiveFilePath) {
    if (!out.IsEmpty())
      out += u", ";
    out += String::FromUtf8(hiveFilePath);
  }
  return out.IsEmpty() ? String(u"(no files)") : out;
}

// The state object is never destroyed, so the node reference and the texts have to be let go here.
// With the flag cleared, the next use reads the process arguments again. The default application
// setting keeps its value.
void TermCommandLine() {
  CmdLineState& s = S();
  s.appNode = nullptr;
  s.appDir.Empty();
  s.multipleInst.Empty();
  s.tokens.clear();
  s.set = false;
  s.compatibility = 0;
}

// Identity is compared by GUID text and not by pointer. While no application is chosen, a node
// that has an application root gets false. The two argument lookups below rely on this to keep the
// command line's values from other applications.
bool IsRunningApplicationNode(NodeId* node) {
  if (!node)
    return true;
  Ref<NodeId> root = ApplicationRootOf(node);
  if (!root)
    return true;
  Ref<NodeId> running = S().appNode;
  if (!running)
    return false;
  return root->GetGuid().ToString().EqualsNoCase(running->GetGuid().ToString());
}

String GetAppDirArgument(NodeId* node) { return IsRunningApplicationNode(node) ? S().appDir : String(); }

String GetMultipleInstanceArgument(NodeId* node) {
  return IsRunningApplicationNode(node) ? S().multipleInst : String();
}

const char16_t* GetRuntimeVersionText() { return u"1.0.0.33"; }

String GetRuntimeBuildText() {
  // __DATE__ is "Mmm dd yyyy"; the text reads "Mmm dd, yyyy @ hh:mm".
  static const char date[] = __DATE__;
  static const char time[] = __TIME__;
  // Characters 0 to 5 are month and day, 7 to 10 the year; a day below ten keeps its padding
  // blank, as in "Jan  5".
  String out(date, 6);
  out += u", ";
  out += String(date + 7, 4);
  out += u" @ ";
  out += String(time, 5);
  return out;
}

// Repeated calls on "1.2" give 1 and 2, after which the text is null and further calls give 0.
// Missing trailing parts thus compare as zero.
int32_t NextVersionNumber(const char16_t** text) {
  if (!text || !*text)
    return 0;
  const char16_t* p = *text;
  int length = 0;
  while (p[length] && p[length] != u'.')
    ++length;
  *text = p[length] ? p + length + 1 : nullptr;
  if (length > 19)
    length = 19;
  // Every character counts as a digit, as the version texts were always read.
  int64_t value = 0;
  for (int i = 0; i < length; ++i)
    value = value * 10 + (int64_t(p[i]) - 48);
  return int32_t(value);
}

void CheckRuntimeVersion(NodeId* applicationNode) {
  if (!applicationNode)
    return;
  String version = applicationNode->GetAttribute(u"RuntimeVersion", String());
  if (version.IsEmpty())
    return;
  const char16_t* p = version.GetWChars();
  static const int32_t kMinimum[4] = {0, 0, 0, 95};
  for (int i = 0; i < 4; ++i) {
    int32_t part = NextVersionNumber(&p);
    if (part < kMinimum[i]) {
      S().compatibility |= 1 | 2 | 4;
      return;
    }
    if (part > kMinimum[i])
      return;
  }
}

uint32_t GetCompatibilityFlags() { return S().compatibility; }

// Equal targets need no repository. Otherwise a TargetCompatibility entry must name this very
// pair, and the pair has a direction: an entry for A on host B says nothing about B on host A.
bool IsTargetCompatible(const String& applicationTarget, const String& hostTarget) {
  if (applicationTarget.EqualsNoCase(hostTarget))
    return true;
  if (!Repository::IsRunning())
    return false;
  Ref<NodeId> list = Repository::FindRoot(u"PlatformList");
  if (!list)
    return false;
  Ref<NodeIdIterator> it = list->GetChildren(u"TargetCompatibility", 0);
  for (Ref<NodeId> entry = it->GetCurrent(); entry; it->MoveNext(), entry = it->GetCurrent()) {
    if (entry->GetAttribute(u"Target", String()).EqualsNoCase(applicationTarget) &&
        entry->GetAttribute(u"HostTarget", String()).EqualsNoCase(hostTarget))
      return true;
  }
  return false;
}
