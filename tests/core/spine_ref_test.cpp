// Object counting, kind names and Ref.
#include "core/DT_Ref.h"
#include "core/DT_String.h"

#include <gtest/gtest.h>

namespace {

// Checks how objects are counted, deleted and recognised by kind. The small classes form two
// families, one with plain kind names and one with script type names too, plus special cases for
// destruction and for objects outside counting. Deletions are counted through a pointer to an
// integer in the test, which can still be read once the object is gone. A new object starts with a
// count of zero, and references raise and lower it from there.
class Handle : public Object {
  DT_OBJECT(Handle, Object)
public:
  explicit Handle(int* deletions = nullptr) : m_deletions(deletions) {}
  ~Handle() override {
    if (m_deletions) ++*m_deletions;
  }

private:
  int* m_deletions;
};

class Thread : public Handle {
  DT_OBJECT(Thread, Handle)
public:
  using Handle::Handle;
};

// Declares no name of its own: keeps "Thread".
class WorkerThread : public Thread {
public:
  using Thread::Thread;
};

class Element : public Object {
  DT_OBJECT(Element, Object)
  DT_SCRIPT_TYPE("ui-Element", Object)
};

// Names Element as its script base, which lets a lookup for "ui-Element" succeed on a Window.
class Window : public Element {
  DT_OBJECT(Window, Element)
  DT_SCRIPT_TYPE("ui-Window", Element)
};

// Takes and drops references to itself while it is destroyed.
class SelfReferencing : public Object {
  DT_OBJECT(SelfReferencing, Object)
public:
  explicit SelfReferencing(int* deletions) : m_deletions(deletions) {}
  // Three references are taken here and four are dropped, counting `twice` at the end of the
  // scope. None of those drops may start a second delete, which would raise the counter to 2.
  ~SelfReferencing() override {
    ++*m_deletions;
    Ref<SelfReferencing> again(this);
    Ref<SelfReferencing> twice = again;
    again.Release();
    AddRef();
    Release();
    Release();
  }

private:
  int* m_deletions;
};

class Uncounted : public Object {
public:
  // Puts the count at -1, where taking and dropping references no longer changes it. That lets the
  // tests keep such an object on the stack.
  Uncounted() { MakeUncounted(); }
};

TEST(SpineRef, ObjectIsDeletedOnceWhenTheLastRefGoes) {
  int deletions = 0;
  Handle* raw = DT_NEW Handle(&deletions);
  EXPECT_EQ(raw->GetRefCount(), 0);
  {
    Ref<Handle> a(raw);
    EXPECT_EQ(raw->GetRefCount(), 1);
    Ref<Handle> b = a;
    Ref<Handle> c;
    // Assigning to an empty reference adds one, which makes three holders: a, b and c.
    c = b;
    c = b;  // the same object again changes nothing
    EXPECT_EQ(raw->GetRefCount(), 3);
    b.Release();
    c = nullptr;
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(raw->GetRefCount(), 1);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(SpineRef, MovedRefTransfersWithoutCounting) {
  int deletions = 0;
  Ref<Handle> a(DT_NEW Handle(&deletions));
  // The move empties `a` and leaves the count at 1, since the holder changes but not the number of
  // holders.
  Ref<Handle> b(std::move(a));
  EXPECT_FALSE(a.Exists());
  EXPECT_EQ(b->GetRefCount(), 1);
  Ref<Object> base = b;  // to a base class
  EXPECT_EQ(b->GetRefCount(), 2);
  // Only `base` holds the object after this, so its release must delete it through the base class.
  b = Ref<Handle>();
  base.Release();
  EXPECT_EQ(deletions, 1);
}

// References raised at once on an object nobody else holds yet, each taken
// by Adopt, count as references taken one by one: the object goes with the
// last of them, whichever way each is dropped.
TEST(SpineRef, AdoptedRefsRaisedAtOnceCountAsTakenOneByOne) {
  int deletions = 0;
  Handle* raw = DT_NEW Handle(&deletions);
  // Raises the count by three in one step. The three Adopt calls below take over those references
  // without adding to the count, so it still reads 3 afterwards.
  raw->AddUnsharedRefs(3);
  EXPECT_EQ(raw->GetRefCount(), 3);
  Ref<Handle> a = Ref<Handle>::Adopt(raw);
  Ref<Handle> b = Ref<Handle>::Adopt(raw);
  Ref<Object> c = Ref<Handle>::Adopt(raw);
  EXPECT_EQ(raw->GetRefCount(), 3);
  Ref<Handle> d = a;  // an ordinary reference beside them
  EXPECT_EQ(raw->GetRefCount(), 4);
  a.Release();
  b = Ref<Handle>();
  // Detach gives up the pointer without lowering the count, and Adopt takes it over without
  // raising it. With `a` and `b` gone, the 4 has become 2, held by `c` and `e`.
  Handle* detached = d.Detach();  // given up, then taken back
  Ref<Handle> e = Ref<Handle>::Adopt(detached);
  EXPECT_EQ(raw->GetRefCount(), 2);
  c.Release();
  EXPECT_EQ(deletions, 0);
  e.Release();
  EXPECT_EQ(deletions, 1);

  Uncounted object;  // stays uncounted
  object.AddUnsharedRefs(2);
  EXPECT_EQ(object.GetRefCount(), -1);
  { Ref<Uncounted> r = Ref<Uncounted>::Adopt(&object); }
  EXPECT_EQ(object.GetRefCount(), -1);
}

TEST(SpineRef, DestructorThatTakesSelfReferencesDeletesOnce) {
  int deletions = 0;
  { Ref<SelfReferencing> r(DT_NEW SelfReferencing(&deletions)); }
  EXPECT_EQ(deletions, 1);
}

TEST(SpineRef, NegativeCountIsNeverCountedNorDeleted) {
  Uncounted object;
  EXPECT_EQ(object.GetRefCount(), -1);
  // Five drops without a matching take would delete a counted object; this one lives on the stack
  // and must stay at -1.
  for (int i = 0; i < 5; ++i) object.Release();
  object.AddRef();
  EXPECT_EQ(object.GetRefCount(), -1);
  { Ref<Uncounted> r(&object); }
  EXPECT_EQ(object.GetRefCount(), -1);
}

// The walk through the bases starts at the nearest declared name, so a WorkerThread answers to
// "Thread" and "handle" but not to its own C++ name. The root's name matches only a plain Object:
// asking a Thread for "Object" gives false.
TEST(SpineRef, IsKindOfFollowsNamedBasesIgnoringCase) {
  Ref<Object> root(DT_NEW Object());
  Ref<Thread> thread(DT_NEW Thread());
  Ref<WorkerThread> worker(DT_NEW WorkerThread());
  struct Case {
    Object* object;
    const char16_t* name;
    bool expected;
  } cases[] = {
      {thread.Get(), u"Thread", true},   {thread.Get(), u"thread", true},  {thread.Get(), u"HANDLE", true},
      {thread.Get(), u"Object", false},  {thread.Get(), u"Window", false}, {root.Get(), u"object", true},
      {root.Get(), u"Handle", false},    {worker.Get(), u"Thread", true},  {worker.Get(), u"handle", true},
      {worker.Get(), u"WorkerThread", false},
  };
  for (const Case& c : cases) {
    String name(c.name);
    EXPECT_EQ(c.object->IsKindOf(c.name), c.expected) << name.ToUtf8().GetChars();
  }
  EXPECT_EQ(String(worker->GetClassName()), u"Thread");
}

// Case is ignored for letters only. '@' and '`' differ by the same bit, 0x20, as 'A' and 'a', and
// so do '[' and '{', yet they must stay different. Accented letters do fold, and null equals only
// null.
TEST(SpineRef, KindNamesCompareWithoutCase) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  } cases[] = {
      {u"Form", u"form", true},     {u"FORM", u"Form", true},    {u"Form", u"Group", false},
      {u"Form", u"Forms", false},   {u"", u"", true},            {u"", u"Form", false},
      {u"@x", u"`x", false},        {u"[x", u"{x", false},       {u"\u00C9t", u"\u00E9T", true},
      {u"\u00C9t", u"Et", false},    {nullptr, nullptr, true},    {nullptr, u"Form", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KindNameEquals(c.a, c.b), c.equal) << (c.a ? String(c.a).ToUtf8().GetChars() : "(null)") << " / "
                                                  << (c.b ? String(c.b).ToUtf8().GetChars() : "(null)");
}

TEST(SpineRef, ScriptTypesFollowScriptBases) {
  Ref<Window> window(DT_NEW Window());
  EXPECT_EQ(window->AsScriptType(u"UI-window"), window.Get());
  EXPECT_EQ(window->AsScriptType(u"ui-Element"), window.Get());
  EXPECT_EQ(window->AsScriptType(u"ui-Form"), nullptr);
  EXPECT_EQ(String(window->GetScriptTypeName()), u"ui-Window");
  Ref<Object> root(DT_NEW Object());
  EXPECT_EQ(root->AsScriptType(u""), nullptr);
  EXPECT_EQ(String(root->GetScriptTypeName()), u"");
}

TEST(SpineRef, CastToTakesMatchingKindsAndEmptiesOtherwise) {
  Ref<Object> object(DT_NEW Thread());
  Ref<Handle> handle;
  EXPECT_TRUE(object.CastTo(handle));
  EXPECT_EQ(handle.Get(), object.Get());
  // One count for `object` and one for `handle`: a successful cast shares the object.
  EXPECT_EQ(object->GetRefCount(), 2);

  Ref<Element> element(DT_NEW Element());
  // A failed cast also clears the destination, which drops the Element it held.
  EXPECT_FALSE(object.CastTo(element));
  EXPECT_FALSE(element.Exists());

  Ref<Object> empty;
  EXPECT_FALSE(empty.CastTo(handle));
  EXPECT_FALSE(handle.Exists());
  // The failed cast from an empty reference cleared `handle`, leaving `object` as the only holder.
  EXPECT_EQ(object->GetRefCount(), 1);
}

TEST(SpineRefDeathTest, EmptyRefUseEndsTheProcess) {
  Ref<Handle> empty;
  // The statement runs in a child process, so the exit does not end the test program. It must
  // leave with code 1 and print the message to standard error.
  EXPECT_EXIT(empty->GetClassName(), testing::ExitedWithCode(1),
              "Failed to initialize reference before use");
  EXPECT_EXIT((void)*empty, testing::ExitedWithCode(1), "Failed to initialize reference before use");
}

}  // namespace
