// PointerList: a doubly linked list of pointer-sized values (in practice
// pointers to records the caller owns; the list never frees them), with nodes
// recycled through a free list instead of going back to the allocator.
//
// A position is a ListNode pointer, null for none. Iterate with
//     for (ListNode* pos = list.Head(); pos != nullptr;) { void* v = *list.GetNext(pos); ... }
// Add and Insert return null and leave the list unchanged when no node can be
// allocated. Not locked: one thread at a time.
#pragma once

#include <cstdint>

namespace zv {

struct ListNode {
    ListNode* next;
    ListNode* prev;
    void* value;
};

class PointerList {
  public:
    PointerList() = default;
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

    // Empties the list (RemoveAll when it has a head) and frees the recycled
    // nodes.
    virtual ~PointerList();

    // Count 0 with head and tail null, or count >= 1 with both set and
    // head == tail exactly when count is 1.
    virtual bool IsConsistent() const;
    // Recycles every node of a consistent list, then resets head, tail and
    // count; an inconsistent list is only reset (its nodes are not walked).
    virtual void RemoveAll();
    // Unlinks pos and recycles it. Returns the following position, or the
    // preceding one when pos was last (null when it was the only node, or
    // for a null pos).
    virtual ListNode* RemoveAt(ListNode* pos);
    // A new node before / after pos; a null pos means AddHead / AddTail.
    virtual ListNode* InsertBefore(ListNode* pos, void* value);
    virtual ListNode* InsertAfter(ListNode* pos, void* value);
    // First node holding value, searching from after's successor (from the
    // head when after is null); null when none.
    virtual ListNode* Find(void* value, ListNode* after = nullptr) const;
    // A linked-in-nothing node with prev, next and value 0, counted; taken
    // from the free list or allocated. Null when allocation fails.
    virtual ListNode* NewNode(ListNode* prev, ListNode* next);
    // Puts node on the free list and uncounts it; null is ignored.
    virtual void FreeNode(ListNode* node);

    ListNode* AddHead(void* value);
    ListNode* AddTail(void* value);
    // The address of pos's value; pos moves to the next node (null after the
    // last).
    void** GetNext(ListNode*& pos) const;
    void** GetAt(ListNode* pos) const { return &pos->value; }

    ListNode* Head() const { return head_; }
    ListNode* Tail() const { return tail_; }
    int Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

  protected:
    ListNode* head_ = nullptr;
    ListNode* tail_ = nullptr;
    ListNode* free_nodes_ = nullptr;
    std::int32_t count_ = 0;
};

}  // namespace zv
