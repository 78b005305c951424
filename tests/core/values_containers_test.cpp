// Lists, queues and growable arrays.
#include <gtest/gtest.h>

#include <thread>

#include "core/DT_Array.h"
#include "core/DT_List.h"
#include "platform/kernel/Kernel.h"

namespace {

// Checks the growth, ordering and ownership rules of the list, queue and array templates through
// their public calls. Ownership is watched from outside: by reference counts on shared objects, by
// a static count of live instances, and by an element that calls back into its own list while it
// is being destroyed. The queue test adds a producer thread and meets it through the queue's event
// and lock. The last test expects the process to die on misuse. Utf8 turns a String into a
// std::string so that failed comparisons print readable text.
std::string Utf8(const String& s) { return s.ToUtf8().GetChars(); }

TEST(ValuesList, RemoveMovesThePosition) {
  List<String> list;
  list.AddTail(String(u"a"));
  list.AddTail(String(u"b"));
  list.AddTail(String(u"c"));
  auto* pos = list.GetTail();
  // RemoveAt takes the position by reference and rewrites it, so pos is still usable after its
  // node is gone.
  list.RemoveAt(pos);  // the last: the position moves back
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(Utf8(pos->value), "b");
  pos = list.GetHead();
  list.RemoveAt(pos);  // the first: the position moves on
  EXPECT_EQ(Utf8(pos->value), "b");
  list.RemoveAt(pos);  // the only one
  EXPECT_EQ(pos, nullptr);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHead(), nullptr);
  EXPECT_EQ(list.GetTail(), nullptr);
}

TEST(ValuesList, JoinEqualsContains) {
  struct Case {
    std::vector<const char16_t*> items;
    const char* joined;
  };
  // An empty item at the front adds no separator, but one in the middle does: "", "a", "b" joins
  // to "a,b", while "a", "", "b" joins to "a,,b".
  const Case cases[] = {
    {{}, ""},
    {{u"a"}, "a"},
    {{u"", u"a", u"b"}, "a,b"},
    {{u"a", u"", u"b"}, "a,,b"},
  };
  for (const Case& c : cases) {
    List<String> list;
    for (const char16_t* s : c.items)
      list.AddTail(String(s));
    EXPECT_EQ(Utf8(list.Join(String(u","))), c.joined);
  }
  List<String> a, b, shorter;
  for (const char16_t* s : {u"One", u"Two"}) {
    a.AddTail(String(s));
  }
  for (const char16_t* s : {u"ONE", u"two"}) {
    b.AddTail(String(s));
  }
  shorter.AddTail(String(u"one"));
  // Equals ignores case but needs the same number of elements. Contains respects case, so "two" is
  // not found where "Two" is stored.
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a.Equals(shorter));
  EXPECT_TRUE(a.ContainsNoCase(String(u"tWo")));
  EXPECT_FALSE(a.Contains(String(u"two")));
  EXPECT_TRUE(a.Contains(String(u"Two")));
}

TEST(ValuesList, MoveToFrontAndRefElements) {
  List<Ref<Object>> list;
  Ref<Object> x = DT_NEW Object();
  Ref<Object> y = DT_NEW Object();
  list.AddTail(x);
  list.AddTail(y);
  EXPECT_EQ(x->GetRefCount(), 2);
  list.MoveToFront(list.GetTail());
  EXPECT_EQ(list.GetHead()->value.Get(), y.Get());
  EXPECT_EQ(list.GetTail()->value.Get(), x.Get());
  EXPECT_TRUE(list.Contains(x));
  list.RemoveAll();
  EXPECT_EQ(x->GetRefCount(), 1);
  EXPECT_EQ(list.GetCount(), 0);
}

// An element whose destructor tries to remove itself from its list while the
// list is clearing changes nothing.
struct SelfRemover {
  List<SelfRemover>* list = nullptr;
  List<SelfRemover>::Node* node = nullptr;
  ~SelfRemover() {
    if (list && node)
      list->RemoveNode(node);
  }
  bool operator==(const SelfRemover& o) const { return node == o.node; }
};

TEST(ValuesList, ClearingIgnoresRemovals) {
  List<SelfRemover> list;
  for (int i = 0; i < 3; ++i) {
    // The pointers are set on the stored element, after AddTail has taken it in. The temporary
    // keeps null pointers, so its own destructor leaves the list alone.
    auto* n = list.AddTail(SelfRemover{});
    n->value.list = &list;
    n->value.node = n;
  }
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.AddTail(SelfRemover{})->value.list, nullptr);
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(ValuesList, SynchronisedQueueSignalsWork) {
  Queue<int32_t> queue(true);
  plat::Event* ready = queue.GetNonEmptyEvent();
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->Wait(0), plat::WaitTimeout);
  std::thread producer([&] {
    for (int32_t i = 0; i < 100; ++i)
      queue.AddTail(i);
  });
  int32_t expected = 0;
  while (expected < 100) {
    // Each pass takes one item at most, so the event has to stay signalled while items remain: if
    // the producer has already queued all 100, 100 waits in a row must succeed.
    ASSERT_EQ(ready->Wait(5000), plat::WaitSignalled);
    queue.Lock();
    auto* head = queue.GetHead();
    if (head) {
      EXPECT_EQ(head->value, expected++);
      queue.RemoveAt(head);
    }
    queue.Unlock();
  }
  producer.join();
  EXPECT_EQ(queue.GetCount(), 0);
  EXPECT_EQ(ready->Wait(0), plat::WaitTimeout);  // reset when emptied
  EXPECT_TRUE(queue.IsKindOf(u"queue"));
  EXPECT_TRUE(queue.IsKindOf(u"List"));
}

TEST(ValuesArray, ObjArrayGrowthAndOrder) {
  ObjArray<String> a;
  EXPECT_EQ(a.GetCapacity(), 4);
  for (int i = 0; i < 5; ++i)
    a.Add(String(char16_t(u'a' + i)));
  EXPECT_EQ(a.GetCapacity(), 8);
  for (int i = 5; i < 9; ++i)
    a.Add(String(char16_t(u'a' + i)));
  EXPECT_EQ(a.GetCapacity(), 16);

  ObjArray<String> b;
  b.Add(String(u"x"));
  b.Add(String(u"y"));
  b.Add(String(u"z"));
  b.Insert(0, String(u"w"));
  EXPECT_EQ(Utf8(b.At(0)) + Utf8(b.At(1)) + Utf8(b.At(2)) + Utf8(b.At(3)), "wxyz");
  b.RemoveAt(4);  // equal to the count: nothing
  b.RemoveAt(-1);
  EXPECT_EQ(b.GetCount(), 4);
  b.RemoveAt(1);
  EXPECT_EQ(Utf8(b.At(1)), "y");
  b[3] = String(u"appended");  // the index equal to the count appends
  EXPECT_EQ(b.GetCount(), 4);
  b.Set(0, String(u"W"));
  EXPECT_EQ(Utf8(b.At(0)), "W");
  b.SetSize(20, false);
  // Doubling from 4 through 8 and 16 gives 32, the first capacity that holds 20. The count does
  // not change.
  EXPECT_EQ(b.GetCapacity(), 32);
  EXPECT_EQ(b.GetCount(), 4);
}

TEST(ValuesArray, ElementsAreReleased) {
  Ref<Object> o = DT_NEW Object();
  {
    ObjArray<Ref<Object>> a;
    for (int i = 0; i < 10; ++i)
      a.Add(o);
    EXPECT_EQ(o->GetRefCount(), 11);
    a.RemoveAt(0);
    EXPECT_EQ(o->GetRefCount(), 10);
  }
  // Leaving the block destroys the array, which gives up the nine references it still held and
  // leaves only o.
  EXPECT_EQ(o->GetRefCount(), 1);
}

struct Counted {
  // Only the default constructor counts, so a copied object would upset the balance. The tests
  // therefore create these with new and pass pointers.
  static int live;
  Counted() { ++live; }
  ~Counted() { --live; }
};
int Counted::live = 0;

TEST(ValuesArray, PtrArrayGrowthAndOwnership) {
  PtrArray<Counted> a(true);
  for (int i = 0; i < 4; ++i)
    a.Add(new Counted());
  EXPECT_EQ(a.GetCapacity(), 4);
  a.Add(new Counted());
  EXPECT_EQ(a.GetCapacity(), 8);
  for (int i = 5; i < 9; ++i)
    a.Add(new Counted());
  EXPECT_EQ(a.GetCapacity(), 16);
  EXPECT_EQ(Counted::live, 9);
  a.SetAt(0, new Counted());  // replaces and disposes
  EXPECT_EQ(Counted::live, 9);
  a.SetAt(1, a.At(1));  // storing the same pointer keeps it alive
  EXPECT_EQ(Counted::live, 9);
  Counted* kept = a.At(2);
  a.RemoveAt(2, false);
  EXPECT_EQ(Counted::live, 9);
  delete kept;
  a.RemoveAt(0, true);
  // Nine were alive; deleting the detached one by hand leaves 8, and this removal, told to
  // dispose, leaves 7.
  EXPECT_EQ(Counted::live, 7);
  a.RemoveAll();
  EXPECT_EQ(Counted::live, 0);
}

TEST(ValuesArrayDeath, MisuseIsFatal) {
  EXPECT_DEATH(
      {
        ObjArray<int> a;
        a.Cleanup();
        int x = 1;
        a.SetAt(0, &x);
      },
      "Did you call Cleanup");
  // An empty array has no valid index, so even 0 fails the check. The statement runs in a child
  // process, and the text is matched against what it prints on stderr.
  EXPECT_DEATH(
      {
        ObjArray<int> a;
        a.GetAt(0);
      },
      "idx < mNextIdx && idx >= 0");
  EXPECT_DEATH(
      {
        PtrArray<int> a;
        a.GetAt(-1);
      },
      "idx >= 0");
}

}  // namespace
