// The script members of xml-Node, xml-NodeSet and xml-Document, called the way
// the script binding calls them: through the native member registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "core/DT_Status.h"
#include "repository/DT_Document.h"
#include "repository/DT_NativeMember.h"
#include "repository/DT_NodeSet.h"

#include "Shell.h"
namespace {

std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

// Keys join the script type and the member name. A method's key ends there, as in xml-Node-select,
// while "-~get", "-~put" and "-~ctor" mark a property's getter, its setter and a constructor. The
// caller then picks the matching accessor: AsMethod, AsGetter, AsSetter or AsCtor.
const NativeMember& Member(const char16_t* key) {
  const NativeMember* m = FindNativeMember(key);
  if (!m) ADD_FAILURE() << "missing " << Utf8(String(key));
  return *m;
}

// Calls a method with named arguments.
Var Call(Object* self, const char16_t* key, std::initializer_list<std::pair<const char16_t*, Var>> named) {
  // further stays empty, since the calls here pass named arguments only. result starts
  // uninitialized, so a method that answers nothing is seen by the tests as VarTypeUninit.
  Var args, further, result;
  for (const auto& [name, value] : named) args.ElementByName(name) = value;
  Member(key).AsMethod()(self, args, further, result);
  return result;
}

Var Get(Object* self, const char16_t* key) {
  Var out;
  Member(key).AsGetter()(self, out);
  return out;
}

void Put(Object* self, const char16_t* key, const Var& in) { Member(key).AsSetter()(self, in); }

Var Text(const char16_t* s) { return Var::VarFromString(String(s)); }
Var Int(int32_t v) { return Var::VarFromInt32(v); }
Var Obj(Object* o) {
  Var v;
  v.SetObject(o);
  return v;
}

// A failed parse is recorded with EXPECT_TRUE because the ASSERT macros can't be used in a
// function that returns a value. The document is returned either way.
Ref<Document> Parse(const char* text) {
  Ref<Document> doc = Document::Create();
  EXPECT_TRUE(doc->ParseBytes(text, strlen(text)));
  return doc;
}

TEST(ScriptMembers, NodeAttributesByNameAndPosition) {
  Ref<Document> doc = Parse("<a x=\"1\" y=\"2\"/>");
  Node* a = doc->GetRoot();
  // Attribute names match without regard to case: "Y" finds y. An Int index counts from 0 in
  // document order, so 0 is x and 1 is y.
  EXPECT_EQ(Utf8(Call(a, u"xml-Node-getAttribute", {{u"index", Text(u"Y")}}).GetString()), "2");
  EXPECT_EQ(Utf8(Call(a, u"xml-Node-getAttribute", {{u"index", Int(0)}}).GetString()), "1");
  // Position 5 lies beyond the two attributes, so the default is answered. With no default, as in
  // the next call, a miss leaves the result uninitialized.
  EXPECT_EQ(Utf8(Call(a, u"xml-Node-getAttribute", {{u"index", Int(5)}, {u"default", Text(u"d")}}).GetString()), "d");
  EXPECT_EQ(Call(a, u"xml-Node-getAttribute", {{u"index", Text(u"none")}}).GetType(), VarTypeUninit);
  EXPECT_EQ(Utf8(Call(a, u"xml-Node-getAttributeName", {{u"index", Int(1)}}).GetString()), "y");
  EXPECT_EQ(Call(a, u"xml-Node-getAttributeName", {{u"index", Int(2)}}).GetType(), VarTypeUninit);

  // z doesn't exist yet, so setting it by name adds a third attribute.
  Call(a, u"xml-Node-setAttribute", {{u"index", Text(u"z")}, {u"Value", Int(7)}});
  EXPECT_EQ(Utf8(a->GetString(u"z", u"")), "7");
  Call(a, u"xml-Node-setAttribute", {{u"index", Int(0)}, {u"Value", Int(9)}});
  Var x;
  a->GetValue(u"x", x);
  EXPECT_EQ(x.GetType(), VarTypeInt32);  // by position the value is stored unchanged
  // A position past the end adds nothing: the count stays 3, for x, y and z.
  Call(a, u"xml-Node-setAttribute", {{u"index", Int(10)}, {u"Value", Int(9)}});
  EXPECT_EQ(Get(a, u"xml-Node-attributeCount-~get").GetInt32(), 3);
  EXPECT_TRUE(Call(a, u"xml-Node-attributeExists", {{u"Name", Text(u"Z")}}).GetBool());
  Call(a, u"xml-Node-removeAttribute", {{u"Name", Text(u"z")}});
  EXPECT_FALSE(Call(a, u"xml-Node-attributeExists", {{u"Name", Text(u"z")}}).GetBool());
  Call(a, u"xml-Node-removeAllAttributes", {});
  EXPECT_EQ(a->GetCount(), 0);
}

TEST(ScriptMembers, NodeTreeMembers) {
  Ref<Document> doc = Parse("<r><x/><y><x/></y></r>");
  Node* r = doc->GetRoot();
  // Depth -1 searches the whole subtree and finds both x elements, the direct child first and then
  // the one inside y. Depth 0, used below, doesn't even reach the direct child, yet still answers
  // a NodeSet, an empty one.
  Var set = Call(r, u"xml-Node-select", {{u"nodeName", Text(u"x")}, {u"depth", Int(-1)}});
  Ref<Object> setObj = set.GetObject();
  ASSERT_TRUE(setObj && setObj->IsScriptType(u"xml-NodeSet"));
  EXPECT_EQ(Get(setObj.Get(), u"xml-NodeSet-count-~get").GetInt32(), 2);
  // Valid indexes are 0 and 1 here, so 2 is the first one out of range.
  EXPECT_EQ(Call(setObj.Get(), u"xml-NodeSet-getNode", {{u"index", Int(2)}}).GetType(), VarTypeUninit);
  EXPECT_EQ(Call(setObj.Get(), u"xml-NodeSet-getNode", {{u"index", Int(1)}}).GetObject().Get(),
            static_cast<Object*>(r->LastChild()->FirstChild()));
  Var none = Call(r, u"xml-Node-select", {{u"nodeName", Text(u"x")}, {u"depth", Int(0)}});
  EXPECT_EQ(Call(none.GetObject().Get(), u"xml-NodeSet-getNodeCount", {}).GetInt32(), 0);

  // A missing parent reads as null, unlike a missing attribute or set entry, which leaves the
  // result uninitialized.
  EXPECT_EQ(Get(r, u"xml-Node-parent-~get").GetType(), VarTypeNull);
  EXPECT_EQ(Get(r, u"xml-Node-childHead-~get").GetObject().Get(), static_cast<Object*>(r->FirstChild()));

  // addChild of a node still in the tree is refused with an error, not a crash.
  Status::ClearError();
  // The node passed is the x inside y, so it already has a parent. The error state was cleared
  // just before, so that the check sees only this call's outcome.
  Call(r, u"xml-Node-addChild", {{u"ChildNode", Obj(r->LastChild()->FirstChild())}});
  EXPECT_FALSE(Status::IsOK());
  Status::ClearError();
  // A duplicate can be added, before a given child.
  Var dup = Call(r->FirstChild(), u"xml-Node-duplicate", {{u"includeChildren", Var::VarFromBool(false)}});
  // The children are now the duplicate, the original x and y, so LastChild below is still y.
  Call(r, u"xml-Node-addChild", {{u"ChildNode", dup}, {u"InsertBefore", Obj(r->FirstChild())}});
  EXPECT_EQ(r->FirstChild(), static_cast<Node*>(dup.GetObject().Get()));
  // remove on a root does nothing; on a child it leaves the tree.
  Call(r, u"xml-Node-remove", {});
  // The reference keeps y alive once the tree lets go of it, so its parent can still be read.
  Ref<Node> y = r->LastChild();
  Call(y.Get(), u"xml-Node-remove", {});
  EXPECT_EQ(y->Parent(), nullptr);
  Call(r, u"xml-Node-removeAllChildren", {});
  EXPECT_EQ(r->FirstChild(), nullptr);
}

TEST(ScriptMembers, NodeConstructorAndProperties) {
  Var args;
  // The constructor takes the node's name as its first positional argument, not by name as the
  // methods above do.
  args.ElementAt(0) = Text(u"made");
  Ref<Object> made(Member(u"xml-Node-~ctor").AsCtor()(args, nullptr, nullptr, String()));
  ASSERT_TRUE(made && made->IsScriptType(u"xml-Node"));
  EXPECT_EQ(Utf8(Get(made.Get(), u"xml-Node-name-~get").GetString()), "made");
  Put(made.Get(), u"xml-Node-text-~put", Text(u"t"));
  EXPECT_EQ(Utf8(Get(made.Get(), u"xml-Node-text-~get").GetString()), "t");
  Put(made.Get(), u"xml-Node-textIsCDATA-~put", Var::VarFromBool(true));
  EXPECT_TRUE(Get(made.Get(), u"xml-Node-textIsCDATA-~get").GetBool());
}

TEST(ScriptMembers, DocumentMembers) {
  Ref<Document> doc = Document::Create();
  Put(doc.Get(), u"xml-Document-text-~put", Text(u"<a><b k=\"\u20AC\"/></a>"));
  ASSERT_TRUE(doc->GetRoot());
  // The text is written anew from the tree: four blanks of indent per level, CRLF line ends, and
  // the euro sign as three bytes once converted to UTF-8.
  EXPECT_EQ(Utf8(Get(doc.Get(), u"xml-Document-text-~get").GetString()), "<a>\r\n    <b k=\"\xE2\x82\xAC\"/>\r\n</a>\r\n");
  EXPECT_EQ(Get(doc.Get(), u"xml-Document-lastError-~get").GetType(), VarTypeUninit);
  // With quietParse set, the unclosed element below leaves Status untouched, and the failure shows
  // only in lastError.
  Put(doc.Get(), u"xml-Document-quietParse-~put", Var::VarFromBool(true));
  Put(doc.Get(), u"xml-Document-text-~put", Text(u"<a>"));
  EXPECT_TRUE(Status::IsOK());
  EXPECT_NE(Utf8(Get(doc.Get(), u"xml-Document-lastError-~get").GetString()).find("XML Parser error"), std::string::npos);

  Ref<Node> root = Node::Create(u"fresh");
  Put(doc.Get(), u"xml-Document-root-~put", Obj(root.Get()));
  EXPECT_EQ(doc->GetRoot(), root.Get());
  EXPECT_EQ(root->GetDocument(), doc.Get());
  // A value that isn't a node clears the root: it then reads as null and the document's text as
  // empty.
  Put(doc.Get(), u"xml-Document-root-~put", Text(u"not a node"));
  EXPECT_EQ(Get(doc.Get(), u"xml-Document-root-~get").GetType(), VarTypeNull);
  EXPECT_EQ(Utf8(Get(doc.Get(), u"xml-Document-text-~get").GetString()), "");
}

TEST(ScriptMembers, NodeKeptAcrossAReparseForgetsItsDocument) {
  Ref<Document> doc = Parse("<a><b/></a>");
  // Only b is held here. Nothing holds its parent a, which therefore goes when the second parse
  // replaces the tree.
  Ref<Node> kept = doc->GetRoot()->FirstChild();
  ASSERT_TRUE(doc->ParseString(u"<fresh/>"));
  EXPECT_EQ(kept->GetDocument(), nullptr);
  EXPECT_EQ(kept->Parent(), nullptr);  // the old root went with the old tree
  // Resets the flag so that the check after the edit can only be tripped by the kept node.
  doc->SetModified(false);
  kept->SetText(u"edited");  // concerns no document any more
  EXPECT_FALSE(doc->IsModified());
  doc = nullptr;
  kept->SetString(u"x", u"1");  // the document is gone: nothing points at it
  EXPECT_EQ(Utf8(kept->GetString(u"x", String())), "1");
}

TEST(ScriptMembers, NodeOutlivingItsDocumentForgetsIt) {
  Ref<Node> kept;
  {
    // The inner scope drops the only reference to the document before the check, while kept still
    // holds b.
    Ref<Document> doc = Parse("<a><b/></a>");
    kept = doc->GetRoot()->FirstChild();
  }
  EXPECT_EQ(kept->GetDocument(), nullptr);
}

}  // namespace

namespace {

TEST(ScriptMembers, SaveAndLoadFileTakeBackslashSeparators) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  std::string dir = "/tmp/mrv_docs_script_" + std::to_string(::getpid());
  std::string cmd = "mkdir -p " + dir;
  ASSERT_EQ(testshell::System(cmd.c_str()), 0);
  // A backslash is an ordinary file name character on POSIX systems, so saving and loading could
  // agree on a file literally named with one. The path check at the end rules that out by
  // expecting a forward slash.
  String file = String::FromUtf8((dir + "\\saved.mvx").c_str());
  Ref<Document> doc = Parse("<a x=\"1\"/>");
  Call(doc.Get(), u"xml-Document-saveFile", {{u"FileName", Var::VarFromString(file)}, {u"Format", Var::VarFromBool(true)}});
  ASSERT_TRUE(Status::IsOK()) << Utf8(Status::GetErrorText());
  Ref<Document> back = Document::Create();
  Call(back.Get(), u"xml-Document-loadFile", {{u"FileName", Var::VarFromString(file)}});
  ASSERT_TRUE(back->GetRoot());
  EXPECT_EQ(Utf8(back->GetRoot()->GetString(u"x", u"")), "1");
  EXPECT_EQ(Utf8(Get(back.Get(), u"xml-Document-path-~get").GetString()), dir + "/saved.mvx");
  cmd = "rm -rf " + dir;
  (void)testshell::System(cmd.c_str());
}

}  // namespace
