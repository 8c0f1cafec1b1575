// Per data handler of a record layout, the range [from, to] of absolute indices whose records hold valid
// values of that signal or raw block. The buffer's users keep it up to date; the buffer only clears it.
// A handler index outside the layout is ignored: setters do nothing, getters answer -1.
#pragma once

#include <string>
#include <vector>

class CDataVectorInfo;

class CDataVectorBufferState {
public:
    CDataVectorBufferState() = default;
    virtual ~CDataVectorBufferState() = default;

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
    // Adds the index to the range; an index that does not continue the range starts a new one there.
    virtual void Extend(const std::string& symbol, int value);
    virtual void Extend(int handler, int value);
    virtual void ExtendAll(int value);
    virtual bool Contains(const std::string& symbol, int value) const;
    virtual bool Contains(int handler, int value) const;
    virtual bool AnyContains(int value) const;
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
    bool IsHandler(int handler) const { return handler >= 0 && handler < m_count; }

    std::vector<int> m_from;
    std::vector<int> m_to;
    int m_count = 0;
    CDataVectorInfo* m_layout = nullptr;
};
