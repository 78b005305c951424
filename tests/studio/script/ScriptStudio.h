// An application opened in an in-process studio controller over a fixture
// type library (the runtime's, plus a namespace "fx" reached through the
// global instance fx), with the JavaScript library, the script cache, the
// events and message boxes answered by the test; and a code editor that
// records what the script node asks of it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HiveBuild.h"
#include "core/DT_Status.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/app/AP_App.h"
#include "studio/tree/AP_AppNode.h"
#include "studio/script/AP_ScriptCache.h"
#include "studio/script/AP_ScriptNode.h"
#include "studio/script/AP_TypeMgr.h"
#include "system/DT_Event.h"
#include "types/DT_TypeLookup.h"
#include "ui/DT_UI.h"
#include "widgets/DT_UI_LineEdit_Win32.h"

namespace scripttest {

// The UTF-8 temporary lives until the end of the return statement, so its characters are copied
// before it goes.
inline std::string U(const String& text) { return text.ToUtf8().GetChars(); }

// Read as binary so that the bytes stay as they are. A file that can't be opened gives an empty
// string and no error; the callers notice when a search in the text fails.
inline std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Answers boxes from a queue (Yes when it is empty) and keeps their texts.
inline std::vector<std::string> boxes;
// Taken from the front, one for each box. Both lists are shared by all tests of the program, so
// SetUp empties them.
inline std::vector<int> answers;
inline int AnswerBox(const char* text, const char*, uint32_t, void*) {
  boxes.push_back(text);
  if (answers.empty())
    return plat::IdYes;
  int answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

// A code editor without a window: markers per line, the caret's line, and
// the last list and tip the node showed.
class RecordingEditor : public CodeEditor {
public:
  void StyleLine(int32_t, const String&) override {}
  void SetLanguage(const String&) override {}
  void DefineBackgroundMarker(int32_t, ColorRef) override {}
  void DefineMarker(int32_t, int32_t, ColorRef) override {}
  void AddMarker(int32_t line, int32_t marker) override { Bits(line) |= 1u << marker; }
  void DeleteMarker(int32_t line, int32_t marker) override { Bits(line) &= ~(1u << marker); }
  void DeleteAllMarkers(int32_t marker) override {
    for (uint32_t& bits : markers)
      bits &= ~(1u << marker);
  }
  void SetKeywords1(const std::vector<String>& words) override { keywords1 = words; }
  // Counted as well as kept, so a test can tell a second call with the same words from no call.
  void SetKeywords2(const std::vector<String>& words) override {
    keywords2 = words;
    ++keywordSets2;
  }
  // Only this moves the recorded caret; GoToPos leaves it where it is, and the column is always 0.
  void GoToLine(int32_t line) override { caretLine = line; }
  void GoToPos(int32_t) override {}
  int32_t GetCurrentLine() override { return caretLine; }
  int32_t GetCurrentColumn() override { return 0; }
  void AppendText(const String& text, bool) override { appended += U(text); }
  void SetReadOnly(bool on) override { readOnly = on; }
  // Keeps the latest list only, while the counter tells how often one was shown.
  void ShowAutoComplete(const std::vector<CompletionEntry>& entries, int32_t typed) override {
    list = entries;
    listTyped = typed;
    ++lists;
  }
  void ShowCallTip(const String& text, int32_t, int32_t) override {
    tip = U(text);
    ++tips;
  }
  // Answers with one [bits, line] pair for each line that has a marker in the mask, in line order.
  // With markers {0, 5} and mask 4 the result is the single pair [4, 1]: bits outside the mask are
  // dropped. No match leaves the result empty.
  void GetMarkerLines(uint32_t mask, Var& out) override {
    out.Clear();
    for (size_t line = 0; line < markers.size(); ++line)
      if (markers[line] & mask) {
        Var& entry = out.ElementAt(out.GetValueCount());
        entry.ElementAt(0).SetInt32(int32_t(markers[line] & mask));
        entry.ElementAt(1).SetInt32(int32_t(line));
      }
  }
  uint32_t GetMarkers(int32_t line) override { return Bits(line); }

  // Grows the vector on demand, so even asking for the markers of a new line adds zeroed words up
  // to it. Lines count from 0, and the reference holds only until the vector next grows.
  uint32_t& Bits(int32_t line) {
    if (size_t(line) >= markers.size())
      markers.resize(size_t(line) + 1, 0);
    return markers[size_t(line)];
  }
  // The list's entries as "text?image", in the order shown.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const CompletionEntry& entry : list)
      out.push_back(U(entry.name) + "?" + std::to_string(entry.image));
    return out;
  }
  // The whole "text?image" string must match, so an entry with the right name but another image
  // doesn't count.
  bool Has(const std::string& entry) const {
    std::vector<std::string> all = Entries();
    return std::find(all.begin(), all.end(), entry) != all.end();
  }
  // Forgets what was shown, so a test can check the next step alone. Markers, keywords, appended
  // text, the caret and listTyped stay.
  void Forget() {
    list.clear();
    tip.clear();
    lists = tips = 0;
  }

  std::vector<uint32_t> markers;
  std::vector<String> keywords1, keywords2;
  std::vector<CompletionEntry> list;
  // listTyped is -1 until a list is first shown, which sets it apart from a list shown with
  // nothing typed.
  int32_t listTyped = -1, lists = 0, tips = 0, caretLine = 0, keywordSets2 = 0;
  std::string tip, appended;
  bool readOnly = false;
};

class ScriptStudio : public testing::Test {
protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char pattern[] = "/tmp/mrv_script_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir = pattern;
    std::string library = ReadText(MORVANE_TEST_DATA "/../resources/typelib.xml");
    size_t global = library.find("<Interface Name=\"global\" Base=\"sys-ScriptObject\"");
    ASSERT_NE(global, std::string::npos);
    // Just behind the opening tag, which makes fx the first child of the global interface.
    size_t open = library.find('>', global) + 1;
    library.insert(open, "<Instance Name=\"fx\" Target=\"fx-Tools\"/>");
    // Looked up after the insertion above, which has shifted the text. The last closing tag is the
    // one wanted, so that the fixture's types land inside the outermost element.
    size_t last = library.rfind("</TypeInfo>");
    library.insert(last, ReadText(MORVANE_TEST_DATA "/studio/script/data/fixture-types.xml"));
    std::string error;
    auto tree = ReadHiveXml(library, "typelib.xml", &error);
    ASSERT_TRUE(tree) << error;
    // Events and the repository are started before the types are loaded, and the type manager and
    // script cache come last. TearDown stops them in roughly the opposite order, so a service
    // added here needs its place there too.
    InitEvents();
    SetMainThreadId();
    Repository::Init();
    ASSERT_TRUE(InitTypeInfoFromTree(tree));
    std::string js = ReadText(MORVANE_TEST_DATA "/../studio/resources/jstypes.xml");
    // The 10 is the length of "<TypeInfo>", which is swapped for the same tag carrying the GUID
    // constant of the JavaScript library.
    js.replace(js.find("<TypeInfo>"), 10, "<TypeInfo GUID=\"" + U(String(kJavaScriptTypesGuid)) + "\">");
    ASSERT_TRUE(Repository::LoadXmlBytes(js.data(), js.size(), 7, nullptr, nullptr));
    InitTypeManager();
    InitScriptCache();
    plat::SetMessageBoxHook(AnswerBox, nullptr);
    boxes.clear();
    answers.clear();
    // Drops any error the start-up left behind, so that a test sees only its own.
    Status::ClearError(true);
  }
  void TearDown() override {
    // The references go first, while the services behind them are still running.
    app = nullptr;
    studio = nullptr;
    root = nullptr;
    TermScriptCache();
    TermTypeManager();
    plat::SetMessageBoxHook(nullptr, nullptr);
    // Events still queued are delivered while the type library and the repository exist; after the
    // next two calls there would be neither.
    DispatchQueuedEvents();
    TermTypeInfo();
    Repository::Term();
    TermEvents();
    std::error_code ec;
    // With an error code the removal doesn't throw, so a leftover file can't disturb the end of a
    // test.
    std::filesystem::remove_all(dir, ec);
  }
  // Opens the fixture application, saved as a file in the test's folder,
  // with the external module's path set as given ("" keeps it inline).
  void Open(const std::string& externalPath = "lib/util.js") {
    std::string xml = ReadText(MORVANE_TEST_DATA "/studio/script/data/scriptapp.xml");
    size_t at = xml.find("@EXTERNAL@");
    // Replaces the 10 characters of the placeholder. With "" the attribute or text it stood in is
    // simply left empty.
    xml.replace(at, 10, externalPath);
    appFile = dir + "/scriptapp.xml";
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the next line loads it.
    std::ofstream(appFile, std::ios::binary) << xml;
    root = Repository::LoadXmlDocument(String::FromUtf8(appFile.c_str()), 7, nullptr, nullptr);
    ASSERT_TRUE(root);
    studio = DT_NEW StudioApp();
    app = studio->OpenApplication(root.Get(), false);
    ASSERT_TRUE(app);
  }
  // A name that isn't found fails the test but doesn't stop it, and the caller gets null.
  NodeHandler* Handler(const char16_t* name, const char16_t* prefix = nullptr) {
    Ref<NodeId> node = Find(root.Get(), name, prefix);
    EXPECT_TRUE(node) << U(String(name));
    return node ? studio->GetNodeHandler(node.Get()) : nullptr;
  }
  ScriptNode* Script(const char16_t* name, const char16_t* prefix = nullptr) {
    return CastToScriptNode(Handler(name, prefix));
  }
  // Depth first, the node itself before its children, so the first match in document order wins. A
  // null prefix accepts any; otherwise both attributes must match, which tells apart nodes that
  // share a name.
  static Ref<NodeId> Find(NodeId* node, const char16_t* name, const char16_t* prefix) {
    if (node->GetAttribute(u"Name", String()) == name &&
        (!prefix || node->GetAttribute(u"prefix", String()) == prefix))
      return Ref<NodeId>(node);
    for (Ref<NodeId> child = node->GetFirstChild(); child; child = child->GetNextSibling())
      if (Ref<NodeId> found = Find(child.Get(), name, prefix))
        return found;
    return nullptr;
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // An element of the studio's own document, made as the studio makes it.
  Ref<Element> StudioElement(const char16_t* name) {
    // Loads the studio's document only when the name isn't there yet, so a second element from it
    // is found without loading again. A name the document lacks gives null, which the callers
    // assert on.
    if (!Repository::FindByName(String(name), String()))
      EXPECT_TRUE(Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/../studio/resources/studio.xml"), 7, nullptr,
                                              nullptr));
    Ref<NodeId> node = Repository::FindByName(String(name), String());
    Ref<Object> made = node ? CreateInstanceFromNode(node.Get(), Var(), true) : nullptr;
    Ref<Element> element;
    if (made)
      made.CastTo(element);
    return element;
  }

  std::string dir, appFile;
  // Filled by Open, not by SetUp: a test that never calls Open has no application here, and
  // Handler can't be used.
  Ref<NodeId> root;
  Ref<StudioApp> studio;
  Ref<AppNode> app;
};

}  // namespace scripttest
