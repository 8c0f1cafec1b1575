// Per data handler of a record layout, the range [from, to] of absolute indices whose records hold valid
// values of that signal or raw block. The buffer's users keep it up to date; the buffer only clears it.
// A handler index outside the layout is ignored: setters do nothing, getters answer -1.
// The data thread writes the ranges while GUI connections read them: every operation takes the object's own
// lock, and GetRange gives both ends of one range as one update left them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class CDataVectorInfo;

// One handler's range as read at one moment; both -1 when the handler holds no valid value.
struct S_ValidRange {
    int from = -1;
    int to = -1;
};

class CDataVectorBufferState {
public:
    CDataVectorBufferState() = default;
    virtual ~CDataVectorBufferState() = default;
    CDataVectorBufferState(const CDataVectorBufferState&) = delete;
    CDataVectorBufferState& operator=(const CDataVectorBufferState&) = delete;

    virtual void Init(CDataVectorInfo* layout);
    virtual void Clear();
    virtual void SetFrom(const std::string& symbol, int value);
    virtual void SetFrom(int handler, int value);
    virtual void SetAllFrom(int value);
    virtual int GetFrom(const std::string& symbol) const;
    virtual int GetFrom(int handler) const;
    // -1 for a layout without handlers.
    virtual int GetMinFrom() const;
    virtual void SetTo(const std::string& symbol, int value);
    virtual void SetTo(int handler, int value);
    virtual void SetAllTo(int value);
    virtual int GetTo(const std::string& symbol) const;
    virtual int GetTo(int handler) const;
    // -1 for a layout without handlers.
    virtual int GetMaxTo() const;
    // Both ends at once, so that no reader sees one end moved and the other not yet.
    virtual void SetRange(int handler, int from, int to);
    virtual S_ValidRange GetRange(int handler) const;
    // Adds the index to the range; an index that does not continue the range starts a new one there.
    virtual void Extend(const std::string& symbol, int value);
    virtual void Extend(int handler, int value);
    virtual void ExtendAll(int value);
    // Extend for each handler of the list, under one lock: a loader marks a whole record's signals at once.
    virtual void ExtendEach(const std::vector<int>& handlers, int value);
    virtual bool Contains(const std::string& symbol, int value) const;
    virtual bool Contains(int handler, int value) const;
    virtual bool AnyContains(int value) const;
    // Contains for each handler of the list, under one lock; held[i] answers for handlers[i].
    virtual void ContainsEach(const std::vector<int>& handlers, int value, std::vector<bool>& held) const;
    virtual void ClearRange(const std::string& symbol);
    virtual void ClearRange(int handler);
    // The end is one past the last valid index.
    virtual void SetEnd(const std::string& symbol, int value);
    virtual void SetEnd(int handler, int value);
    virtual void SetAllEnd(int value);
    virtual int GetEnd(const std::string& symbol) const;
    virtual int GetEnd(int handler) const;
    virtual int GetMaxEnd() const;
    virtual int GetCount() const;
    virtual int IndexOf(const std::string& symbol) const;

private:
    using Lock = std::lock_guard<std::mutex>;

    // The operations on the arrays themselves; the caller holds m_mutex.
    bool IsHandler(int handler) const { return handler >= 0 && handler < m_count; }
    void StoreRange(int handler, int from, int to);
    void ExtendLocked(int handler, int value);
    bool ContainsLocked(int handler, int value) const;

    mutable std::mutex m_mutex;
    std::vector<int> m_from;
    std::vector<int> m_to;
    int m_count = 0;
    CDataVectorInfo* m_layout = nullptr;
};
