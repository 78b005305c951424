// A copy of the swatches example loaded through the repository, with the
// type library in its tree form, message boxes answered and recorded, and
// the history empty: the ground of the studio's editing tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HiveBuild.h"
#include "core/DT_Stream.h"
#include "platform/kernel/Kernel.h"
#include "repository/DT_Node.h"
#include "repository/DT_NodeId.h"
#include "repository/DT_Repository.h"
#include "studio/tree/AP_Action.h"
#include "studio/dialogs/AP_Common.h"
#include "types/DT_TypeLookup.h"

namespace studiotest {

inline std::string Utf8(const String& text) { return text.ToUtf8().GetChars(); }

inline std::vector<std::string> boxes;
inline int BoxHook(const char* text, const char*, uint32_t, void*) {
  boxes.push_back(text);
  return plat::IdOk;
}

// The repository with the type library in its tree form, as the studio
// reads it.
inline void StartTreeTypeInfo() {
  std::ifstream file(MORVANE_TEST_DATA "/../resources/typelib.xml", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  auto tree = ReadHiveXml(text.str(), "typelib.xml", &error);
  ASSERT_TRUE(tree) << error;
  Repository::Init();
  ASSERT_TRUE(InitTypeInfoFromTree(tree));
}

inline bool locked = false;
inline bool LockQuery(NodeId*) { return locked; }

class NodeEdit : public testing::Test {
protected:
  void SetUp() override {
    StartTreeTypeInfo();
    if (HasFatalFailure())
      return;
    app = Repository::LoadXmlDocument(String(MORVANE_TEST_DATA "/../examples/swatches/swatches.xml"), 7, nullptr,
                                      nullptr);
    ASSERT_TRUE(app);
    plat::SetMessageBoxHook(BoxHook, nullptr);
    SetAppLockQuery(LockQuery);
    boxes.clear();
    locked = false;
    ClearActionHistory();
  }
  void TearDown() override {
    ClearActionHistory();
    SetAppLockQuery(nullptr);
    plat::SetMessageBoxHook(nullptr, nullptr);
    app = nullptr;
    TermTypeInfo();
    Repository::Term();
  }

  // The node of that Name (any letter case) in the application, walking
  // the tree itself: names changed after insertion count.
  Ref<NodeId> Find(const char16_t* name, NodeId* from = nullptr) {
    Ref<NodeId> start = from ? Ref<NodeId>(from) : app;
    for (Ref<NodeId> c = start->GetFirstChild(); c; c = c->GetNextSibling()) {
      if (c->GetAttribute(u"Name", String()).EqualsNoCase(name))
        return c;
      if (Ref<NodeId> below = Find(name, c.Get()))
        return below;
    }
    return nullptr;
  }
  Ref<NodeId> Named(const char16_t* name) {
    Ref<NodeId> node = Find(name);
    EXPECT_TRUE(node) << Utf8(String(name));
    return node;
  }
  // The application written as XML: the node-by-node comparison.
  std::string Xml() {
    struct Capture : OutputStream {
      std::string bytes;
      int Write(const void* data, int count) override {
        bytes.append(static_cast<const char*>(data), size_t(count));
        return count;
      }
    } out;
    app->WriteXml(out);
    return out.bytes;
  }
  // Names of the children, in order.
  std::vector<std::string> Children(NodeId* parent) {
    std::vector<std::string> names;
    for (Ref<NodeId> c = parent->GetFirstChild(); c; c = c->GetNextSibling())
      names.push_back(Utf8(c->GetAttribute(u"Name", String())));
    return names;
  }
  static Ref<IdList> Ids(std::initializer_list<NodeId*> nodes) {
    Ref<IdList> ids = DT_NEW IdList();
    for (NodeId* n : nodes)
      ids->AddTail(GuidTextOf(n));
    return ids;
  }
  // A wrapper holding copies of the nodes.
  static Ref<Node> Fragment(std::initializer_list<Ref<Node>> nodes) {
    Ref<Node> root = Node::Create();
    for (const Ref<Node>& n : nodes)
      EXPECT_TRUE(root->InsertChild(n.Get(), nullptr, false));
    return root;
  }
  static Ref<Node> NewNode(const char16_t* type, const char16_t* name) {
    Ref<Node> node = Node::Create(type);
    if (name)
      node->SetString(u"Name", name);
    return node;
  }
  InsertionPoint At(NodeId* parent, NodeId* before = nullptr) {
    InsertionPoint where;
    where.parent = GuidTextOf(parent);
    where.before = GuidTextOf(before);
    return where;
  }

  Ref<NodeId> app;
};

using Names = std::vector<std::string>;

}  // namespace studiotest
