// PointerList: linking at both ends and around a position, RemoveAt results,
// node recycling and the consistency check.
#include "foundation/pointer_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv {
namespace {

// Exercises a doubly linked list of untyped pointers through its positions, which are the nodes
// themselves. The elements of this array serve as distinct addresses to store, and their contents
// play no part. Tests build a list, change it around saved positions and then compare its order,
// ends and count. A derived class at the end reaches into the bookkeeping to see how the list
// behaves when its count and its end pointers disagree.
int g_values[8];
void* V(int i) {
    return &g_values[i];
}

std::vector<void*> Values(const PointerList& list) {
    std::vector<void*> values;
    // GetNext moves pos on to the following node itself, so the loop has no step of its own. It
    // returns a pointer to the stored value, hence the dereference.
    for (ListNode* pos = list.Head(); pos != nullptr;) values.push_back(*list.GetNext(pos));
    return values;
}

TEST(PointerListTest, AddAndInsertAroundPositions) {
    PointerList list;
    EXPECT_TRUE(list.IsConsistent());
    // The order grows as 2; 0 2; 0 2 4; 7 0 2 4; 7 0 1 2 4; 7 0 1 2 3 4.
    ListNode* two = list.AddTail(V(2));
    list.AddHead(V(0));
    list.InsertAfter(nullptr, V(4));   // appends
    list.InsertBefore(nullptr, V(7));  // prepends
    list.InsertBefore(two, V(1));
    list.InsertAfter(two, V(3));
    EXPECT_EQ(Values(list), (std::vector<void*>{V(7), V(0), V(1), V(2), V(3), V(4)}));
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(*list.GetAt(list.Head()), V(7));
    EXPECT_EQ(*list.GetAt(list.Tail()), V(4));
    EXPECT_TRUE(list.IsConsistent());
}

TEST(PointerListTest, RemoveAtReturnsTheFollowingOrThePrecedingPosition) {
    PointerList list;
    ListNode* only = list.AddTail(V(0));
    EXPECT_EQ(list.RemoveAt(only), nullptr);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.IsConsistent());

    ListNode* a = list.AddTail(V(1));
    ListNode* b = list.AddTail(V(2));
    ListNode* c = list.AddTail(V(3));
    EXPECT_EQ(list.RemoveAt(c), b);  // the last: the new last
    EXPECT_EQ(list.Tail(), b);
    // Puts a node behind b again, so that b is in the middle for the next removal.
    list.AddTail(V(3));
    ListNode* after_b = list.RemoveAt(b);  // the middle: its successor
    EXPECT_EQ(after_b, list.Tail());
    ListNode* after_a = list.RemoveAt(a);  // the head: the new head
    EXPECT_EQ(after_a, list.Head());
    EXPECT_EQ(Values(list), (std::vector<void*>{V(3)}));
    // A null position is accepted and removes nothing.
    EXPECT_EQ(list.RemoveAt(nullptr), nullptr);
    EXPECT_TRUE(list.IsConsistent());
}

TEST(PointerListTest, FindSearchesAfterAPosition) {
    PointerList list;
    ListNode* first = list.AddTail(V(1));
    list.AddTail(V(2));
    ListNode* second = list.AddTail(V(1));
    EXPECT_EQ(list.Find(V(1)), first);
    // The search starts behind the given node, so passing the last hit continues to the next one
    // instead of finding the same node again.
    EXPECT_EQ(list.Find(V(1), first), second);
    EXPECT_EQ(list.Find(V(1), second), nullptr);
    EXPECT_EQ(list.Find(V(5)), nullptr);
}

TEST(PointerListTest, RemovedNodesAreRecycled) {
    PointerList list;
    ListNode* node = list.AddTail(V(1));
    list.RemoveAt(node);
    // The new value lands in the node just removed. A position kept after RemoveAt may thus refer
    // to a different element later.
    EXPECT_EQ(list.AddHead(V(2)), node);
    list.RemoveAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.AddTail(V(3)), node);
}

// Lets a test break the list's bookkeeping and count the recycled nodes.
class InspectedList : public PointerList {
  public:
    void SetCount(int count) { count_ = count; }
    void FreeNode(ListNode* node) override {
        // Null calls are left out of the count, so freed gives the number of real nodes returned.
        if (node != nullptr) ++freed;
        PointerList::FreeNode(node);
    }
    int freed = 0;
};

TEST(PointerListTest, InconsistentListIsOnlyResetByRemoveAll) {
    InspectedList list;
    ListNode* a = list.AddTail(V(1));
    ListNode* b = list.AddTail(V(2));
    const struct {
        int count;
        bool consistent;
    } cases[] = {{2, true}, {1, false}, {0, false}, {5, true}, {-1, false}};
    for (const auto& c : cases) {
        // With two nodes the head and tail differ, which fits any count above 1. A count of 5
        // therefore passes: the check compares the count with the end pointers and does not walk
        // the nodes.
        list.SetCount(c.count);
        EXPECT_EQ(list.IsConsistent(), c.consistent) << c.count;
    }
    list.SetCount(1);  // head != tail with count 1
    list.RemoveAll();
    // On an inconsistent list RemoveAll resets the ends and the count but does not touch the
    // nodes, as following their links could go wrong.
    EXPECT_EQ(list.freed, 0);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    delete a;  // dropped from the list, so the caller's to free here
    delete b;

    InspectedList single;
    single.AddTail(V(1));
    single.SetCount(2);  // head == tail with count 2
    EXPECT_FALSE(single.IsConsistent());
    // Restores the true count, so RemoveAll takes its normal path and frees the one node.
    single.SetCount(1);
    single.RemoveAll();
    EXPECT_EQ(single.freed, 1);
}

}  // namespace
}  // namespace zv
