/*
 * Keeps features in a doubly linked list whose nodes all come from one vector allocated by the
 * constructor. Insertion takes a node from the head of the pool and Release returns it to the
 * pool's tail. The vector is never resized, so node pointers stay valid as long as the list object
 * lives.
 */
#include "PPWCFeatureList.h"

C_PPWCFeatureList::C_PPWCFeatureList(int nodes) : m_nodes(static_cast<size_t>(nodes > 0 ? nodes : 0))
{
    for (auto& node : m_nodes) {
        node.previous = m_poolTail;
        node.next = nullptr;
        if (m_poolTail != nullptr)
            m_poolTail->next = &node;
        else
            m_poolHead = &node;
        m_poolTail = &node;
    }
}

S_PPWCFeatureNode* C_PPWCFeatureList::TakeSpare()
{
    S_PPWCFeatureNode* node = m_poolHead;
    if (node == nullptr)
        return nullptr;
    m_poolHead = node->next;
    if (m_poolHead != nullptr)
        m_poolHead->previous = nullptr;
    else
        m_poolTail = nullptr;
    // Both links are cleared because an append relies on next already being null.
    node->previous = node->next = nullptr;
    return node;
}

bool C_PPWCFeatureList::AddFeature(const S_PPWCFeature& feature)
{
    return InsertBefore(nullptr, feature);
}

bool C_PPWCFeatureList::InsertBefore(S_PPWCFeatureNode* before, const S_PPWCFeature& feature)
{
    S_PPWCFeatureNode* node = TakeSpare();
    if (node == nullptr)
        return false;
    node->feature = feature;
    if (before == nullptr) {
        node->previous = m_tail;
        if (m_tail != nullptr)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
    } else {
        node->next = before;
        node->previous = before->previous;
        if (before->previous != nullptr)
            before->previous->next = node;
        else
            m_head = node;
        before->previous = node;
    }
    ++m_count;
    return true;
}

// The node must be in this list, since a missing neighbour is taken to mean the list's head or
// tail. Its next link is cleared, so a loop that releases while walking must fetch the next node
// first.
void C_PPWCFeatureList::Release(S_PPWCFeatureNode* node)
{
    if (node == nullptr)
        return;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        m_head = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        m_tail = node->previous;
    --m_count;
    node->next = nullptr;
    node->previous = m_poolTail;
    if (m_poolTail != nullptr)
        m_poolTail->next = node;
    else
        m_poolHead = node;
    m_poolTail = node;
}

void C_PPWCFeatureList::Clear()
{
    while (m_head != nullptr)
        Release(m_head);
}
