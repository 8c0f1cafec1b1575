/*
 * Keeps two parallel arrays with the first and last valid index of each handler, where -1 marks an
 * end that is not set. A call by symbol looks up the handler index first and then goes through the
 * call by index, which locks the mutex and checks the index. The mutex is not recursive, so the
 * private helpers expect it held and never take it, and a public method that calls another public
 * one holds no lock at that moment. Init sizes the arrays; before it, setters have no effect.
 */
#include "DataVectorBufferState.h"

#include "DataVectorInfo.h"

#include <algorithm>

void CDataVectorBufferState::Init(CDataVectorInfo* layout)
{
    const Lock lock(m_mutex);
    m_layout = layout;
    // Without a layout the count is 0, so IsHandler refuses every index and the arrays stay empty.
    m_count = layout != nullptr ? layout->GetCount() : 0;
    m_from.assign(static_cast<size_t>(m_count), -1);
    m_to.assign(static_cast<size_t>(m_count), -1);
}

void CDataVectorBufferState::Clear()
{
    const Lock lock(m_mutex);
    // Unlike Init, this keeps the layout and the array sizes, so handler indices stay usable
    // afterwards.
    std::fill(m_from.begin(), m_from.end(), -1);
    std::fill(m_to.begin(), m_to.end(), -1);
}

void CDataVectorBufferState::SetFrom(const std::string& symbol, int value)
{
    // An unknown symbol becomes -1, which the call by index ignores. The lookup takes and releases
    // the lock itself, so it must not run under it.
    SetFrom(IndexOf(symbol), value);
}

void CDataVectorBufferState::SetFrom(int handler, int value)
{
    const Lock lock(m_mutex);
    if (IsHandler(handler))
        m_from[static_cast<size_t>(handler)] = value;
}

void CDataVectorBufferState::SetAllFrom(int value)
{
    const Lock lock(m_mutex);
    std::fill(m_from.begin(), m_from.end(), value);
}

int CDataVectorBufferState::GetFrom(const std::string& symbol) const
{
    return GetFrom(IndexOf(symbol));
}

int CDataVectorBufferState::GetFrom(int handler) const
{
    return GetRange(handler).from;
}

int CDataVectorBufferState::GetMinFrom() const
{
    const Lock lock(m_mutex);
    // min_element on an empty array gives the end iterator, which must not be read. One handler
    // still at -1 decides the result: starts of 5, 8 and -1 give -1.
    return m_from.empty() ? -1 : *std::min_element(m_from.begin(), m_from.end());
}

void CDataVectorBufferState::SetTo(const std::string& symbol, int value)
{
    SetTo(IndexOf(symbol), value);
}

void CDataVectorBufferState::SetTo(int handler, int value)
{
    const Lock lock(m_mutex);
    if (IsHandler(handler))
        m_to[static_cast<size_t>(handler)] = value;
}

void CDataVectorBufferState::SetAllTo(int value)
{
    const Lock lock(m_mutex);
    std::fill(m_to.begin(), m_to.end(), value);
}

int CDataVectorBufferState::GetTo(const std::string& symbol) const
{
    return GetTo(IndexOf(symbol));
}

int CDataVectorBufferState::GetTo(int handler) const
{
    return GetRange(handler).to;
}

int CDataVectorBufferState::GetMaxTo() const
{
    const Lock lock(m_mutex);
    // Here a handler at -1 hides nothing as long as another has a range: ends of 9 and -1 give 9.
    return m_to.empty() ? -1 : *std::max_element(m_to.begin(), m_to.end());
}

void CDataVectorBufferState::SetRange(int handler, int from, int to)
{
    const Lock lock(m_mutex);
    StoreRange(handler, from, to);
}

S_ValidRange CDataVectorBufferState::GetRange(int handler) const
{
    const Lock lock(m_mutex);
    if (!IsHandler(handler))
        return S_ValidRange();
    // Both ends are copied under one lock. Two calls, GetFrom and then GetTo, could have an update
    // fall between them.
    return S_ValidRange{m_from[static_cast<size_t>(handler)], m_to[static_cast<size_t>(handler)]};
}

void CDataVectorBufferState::Extend(const std::string& symbol, int value)
{
    Extend(IndexOf(symbol), value);
}

void CDataVectorBufferState::Extend(int handler, int value)
{
    const Lock lock(m_mutex);
    ExtendLocked(handler, value);
}

void CDataVectorBufferState::ExtendEach(const std::vector<int>& handlers, int value)
{
    // The lock is held over the whole list, so a reader sees the record marked for all its
    // handlers or for none.
    const Lock lock(m_mutex);
    for (int handler : handlers)
        ExtendLocked(handler, value);
}

void CDataVectorBufferState::ExtendAll(int value)
{
    const Lock lock(m_mutex);
    for (int i = 0; i < m_count; ++i)
        ExtendLocked(i, value);
}

bool CDataVectorBufferState::Contains(const std::string& symbol, int value) const
{
    return Contains(IndexOf(symbol), value);
}

bool CDataVectorBufferState::Contains(int handler, int value) const
{
    const Lock lock(m_mutex);
    return ContainsLocked(handler, value);
}

void CDataVectorBufferState::ContainsEach(const std::vector<int>& handlers, int value, std::vector<bool>& held) const
{
    // Old contents are dropped and the size made to match the list, so handlers outside the layout
    // also get an answer, false.
    held.assign(handlers.size(), false);
    const Lock lock(m_mutex);
    for (std::size_t i = 0; i < handlers.size(); ++i)
        held[i] = ContainsLocked(handlers[i], value);
}

bool CDataVectorBufferState::AnyContains(int value) const
{
    const Lock lock(m_mutex);
    for (int i = 0; i < m_count; ++i) {
        if (ContainsLocked(i, value))
            return true;
    }
    return false;
}

void CDataVectorBufferState::ClearRange(const std::string& symbol)
{
    ClearRange(IndexOf(symbol));
}

void CDataVectorBufferState::ClearRange(int handler)
{
    SetRange(handler, -1, -1);
}

void CDataVectorBufferState::SetEnd(const std::string& symbol, int value)
{
    SetEnd(IndexOf(symbol), value);
}

void CDataVectorBufferState::SetEnd(int handler, int value)
{
    // Turns the exclusive end into the stored inclusive one: 10 is kept as 9, and 0 as -1, the
    // cleared value.
    SetTo(handler, value - 1);
}

void CDataVectorBufferState::SetAllEnd(int value)
{
    SetAllTo(value - 1);
}

int CDataVectorBufferState::GetEnd(const std::string& symbol) const
{
    return GetEnd(IndexOf(symbol));
}

int CDataVectorBufferState::GetEnd(int handler) const
{
    const Lock lock(m_mutex);
    // A cleared handler answers 0 (-1 + 1), while an index outside the layout answers -1, so
    // callers can tell them apart.
    return IsHandler(handler) ? m_to[static_cast<size_t>(handler)] + 1 : -1;
}

int CDataVectorBufferState::GetMaxEnd() const
{
    return GetMaxTo() + 1;
}

int CDataVectorBufferState::GetCount() const
{
    const Lock lock(m_mutex);
    return m_count;
}

int CDataVectorBufferState::IndexOf(const std::string& symbol) const
{
    // Only the pointer is read under the lock; the symbol search runs after its release, so it
    // does not hold up the threads that use the ranges.
    CDataVectorInfo* layout = nullptr;
    {
        const Lock lock(m_mutex);
        layout = m_layout;
    }
    // The layout itself is fixed once the buffer is set up; only the pointer to it is the state's own.
    if (layout == nullptr || layout->FindBySymbol(symbol) == nullptr)
        return -1;
    return layout->IndexOfSymbol(symbol);
}

void CDataVectorBufferState::StoreRange(int handler, int from, int to)
{
    if (!IsHandler(handler))
        return;
    m_from[static_cast<size_t>(handler)] = from;
    m_to[static_cast<size_t>(handler)] = to;
}

void CDataVectorBufferState::ExtendLocked(int handler, int value)
{
    if (!IsHandler(handler))
        return;
    const int from = m_from[static_cast<size_t>(handler)];
    const int to = m_to[static_cast<size_t>(handler)];
    // From [5, 9], the value 10 gives [5, 10], while 12 leaves a gap and gives [12, 12], and 3
    // gives [3, 3]. A value inside the range becomes its new end: 7 gives [5, 7].
    StoreRange(handler, from < 0 || value < from || value > to + 1 ? value : from, value);
}

bool CDataVectorBufferState::ContainsLocked(int handler, int value) const
{
    // The handler check comes first, so that the arrays are never read outside their bounds.
    return IsHandler(handler) && m_from[static_cast<size_t>(handler)] <= value &&
           value <= m_to[static_cast<size_t>(handler)];
}
