// PointerList: linking, unlinking and node recycling.
#include "foundation/pointer_list.h"

#include <new>

namespace zv {

// RemoveAll moves the linked nodes to the free list, so the loop below deletes used and recycled
// nodes alike. The stored values are not deleted; they stay the caller's concern.
PointerList::~PointerList() {
    if (head_ != nullptr) {
        PointerList::RemoveAll();
    } else {
        tail_ = nullptr;
        count_ = 0;
    }
    while (free_nodes_ != nullptr) {
        ListNode* next = free_nodes_->next;
        delete free_nodes_;
        free_nodes_ = next;
    }
}

// Both ends are null exactly when the count is 0, and they are the same node exactly when it is 1.
bool PointerList::IsConsistent() const {
    if (count_ == 0) return head_ == nullptr && tail_ == nullptr;
    return count_ >= 1 && head_ != nullptr && tail_ != nullptr && (head_ == tail_) == (count_ == 1);
}

void PointerList::RemoveAll() {
    if (IsConsistent() && head_ != nullptr) {
        for (ListNode* node = head_; node != nullptr;) {
            // Read before FreeNode, which overwrites next with the free list link.
            ListNode* next = node->next;
            FreeNode(node);
            node = next;
        }
    }
    count_ = 0;
    tail_ = nullptr;
    head_ = nullptr;
}

// Returns the following node, or the preceding one when the tail was removed, or null once the
// list is empty. In A, B, C removing B returns C, and removing C then returns A, so a forward loop
// can meet a node it has already visited.
ListNode* PointerList::RemoveAt(ListNode* pos) {
    if (pos == nullptr) return nullptr;
    if (pos->prev != nullptr) {
        pos->prev->next = pos->next;
    } else {
        head_ = pos->next;
    }
    if (pos->next != nullptr) {
        pos->next->prev = pos->prev;
    } else {
        tail_ = pos->prev;
    }
    ListNode* result = pos->next != nullptr ? pos->next : pos->prev;
    FreeNode(pos);
    return result;
}

// NewNode has already counted the node and set its own links; what remains is the old head's back
// link and the ends. If allocation fails the list is unchanged.
ListNode* PointerList::AddHead(void* value) {
    ListNode* node = NewNode(nullptr, head_);
    if (node == nullptr) return nullptr;
    node->value = value;
    if (head_ != nullptr) {
        head_->prev = node;
    } else {
        tail_ = node;
    }
    head_ = node;
    return node;
}

ListNode* PointerList::AddTail(void* value) {
    ListNode* node = NewNode(tail_, nullptr);
    if (node == nullptr) return nullptr;
    node->value = value;
    if (tail_ != nullptr) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    return node;
}

ListNode* PointerList::InsertBefore(ListNode* pos, void* value) {
    if (pos == nullptr) return AddHead(value);
    ListNode* node = NewNode(pos->prev, pos);
    if (node == nullptr) return nullptr;
    node->value = value;
    // This must come before pos->prev is replaced; in the other order pos->prev would be the new
    // node, which would then link to itself.
    if (pos->prev != nullptr) {
        pos->prev->next = node;
    } else {
        head_ = node;
    }
    pos->prev = node;
    return node;
}

ListNode* PointerList::InsertAfter(ListNode* pos, void* value) {
    if (pos == nullptr) return AddTail(value);
    ListNode* node = NewNode(pos, pos->next);
    if (node == nullptr) return nullptr;
    node->value = value;
    if (pos->next != nullptr) {
        pos->next->prev = node;
    } else {
        tail_ = node;
    }
    pos->next = node;
    return node;
}

// The search begins behind after, so passing the previous result finds the next duplicate. Values
// are compared as addresses, not by content.
ListNode* PointerList::Find(void* value, ListNode* after) const {
    for (ListNode* node = after != nullptr ? after->next : head_; node != nullptr;
         node = node->next) {
        if (node->value == value) return node;
    }
    return nullptr;
}

ListNode* PointerList::NewNode(ListNode* prev, ListNode* next) {
    ListNode* node = free_nodes_;
    if (node != nullptr) {
        free_nodes_ = node->next;
    } else {
        node = new (std::nothrow) ListNode;
        if (node == nullptr) return nullptr;
    }
    node->prev = prev;
    node->next = next;
    node->value = nullptr;
    // Counted only once a node is in hand, so a failed allocation leaves the count correct.
    ++count_;
    return node;
}

// The node must already be unlinked from its neighbours. It is kept for reuse, so a position still
// held by a caller may later denote a different entry.
void PointerList::FreeNode(ListNode* node) {
    if (node == nullptr) return;
    node->next = free_nodes_;
    free_nodes_ = node;
    --count_;
}

// Gives the address of the node's value field, so the caller can replace the stored pointer in
// place. pos must not be null on entry and becomes null after the last node.
void** PointerList::GetNext(ListNode*& pos) const {
    void** value = &pos->value;
    pos = pos->next;
    return value;
}

}  // namespace zv
