// An ordered list of features with a pool of spare nodes. The list is built with its nodes and never
// allocates afterwards, so it holds at most that many features; a feature that finds the pool empty is
// dropped. Nodes move between the list and the pool.
#pragma once

#include "PPWCFeature.h"

#include <vector>

struct S_PPWCFeatureNode {
    S_PPWCFeature feature;
    S_PPWCFeatureNode* previous = nullptr;
    S_PPWCFeatureNode* next = nullptr;
};

class C_PPWCFeatureList {
public:
    static constexpr int kPoolNodes = 30;

    explicit C_PPWCFeatureList(int nodes = kPoolNodes);
    C_PPWCFeatureList(const C_PPWCFeatureList&) = delete;
    C_PPWCFeatureList& operator=(const C_PPWCFeatureList&) = delete;

    // Appends a copy; false when the pool is empty.
    bool AddFeature(const S_PPWCFeature& feature);
    // Inserts a copy before the node (at the end for null); false when the pool is empty.
    bool InsertBefore(S_PPWCFeatureNode* before, const S_PPWCFeature& feature);
    // Moves a listed node to the end of the pool.
    void Release(S_PPWCFeatureNode* node);
    void Clear();

    S_PPWCFeatureNode* Head() const { return m_head; }
    S_PPWCFeatureNode* Tail() const { return m_tail; }
    int Count() const { return m_count; }
    bool HasSpare() const { return m_poolHead != nullptr; }

private:
    S_PPWCFeatureNode* TakeSpare();

    std::vector<S_PPWCFeatureNode> m_nodes;
    S_PPWCFeatureNode* m_head = nullptr;
    S_PPWCFeatureNode* m_tail = nullptr;
    S_PPWCFeatureNode* m_poolHead = nullptr;
    S_PPWCFeatureNode* m_poolTail = nullptr;
    int m_count = 0;
};
