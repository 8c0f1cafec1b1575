/*
 * Keeps a step's event index list inside the record's own byte payload, next to its count.
 * GetIndexCount clamps the stored count to 0..10, and reading, changing and appending all work
 * from that clamped value. The count and the newest index beyond the list are moved with memcpy,
 * the entries through an int pointer.
 */
#include "TVKDataVector.h"

#include <cstring>

static_assert(CTVKDataVector::kIndexListOffset % 4 == 0, "event index entries lie on 4-byte boundaries");
// 92796 + 4 is exactly 92800, so another field after this one would not fit.
static_assert(CTVKDataVector::kLastBeyondListOffset + 4 <= CTVKDataVector::kPayloadBytes,
              "the newest event beyond the list lies inside the payload");

CTVKDataVector::CTVKDataVector()
{
    std::memset(m_payload, 0, sizeof m_payload);
    SetPayload(m_payload, kPayloadBytes);
}

CTVKDataVector::CTVKDataVector(OnZeroedMemory)
{
    SetPayload(m_payload, kPayloadBytes);
}

void CTVKDataVector::Reset()
{
    std::memset(m_payload, 0, sizeof m_payload);
}

int CTVKDataVector::AddIndex(int value)
{
    const int count = GetIndexCount();
    if (count >= kIndexCapacity)
        return -1;
    // The entry is written before the count that makes it visible. With ten entries present, the
    // test above has already returned -1.
    GetIndexList()[count] = value;
    SetIndexCount(count + 1);
    return count;
}

void CTVKDataVector::SetIndex(int position, int value)
{
    if (position >= 0 && position < GetIndexCount())
        GetIndexList()[position] = value;
}

int CTVKDataVector::GetIndex(int position) const
{
    // A stored 0 reads the same, so only GetIndexCount tells the two apart.
    if (position < 0 || position >= GetIndexCount())
        return 0;
    return GetIndexList()[position];
}

int CTVKDataVector::GetIndexCount() const
{
    int32_t count = 0;
    std::memcpy(&count, m_payload + kIndexCountOffset, sizeof count);
    // A payload copied in from a stored record could carry any count; never reach past the ten entries.
    if (count < 0)
        return 0;
    return count > kIndexCapacity ? kIndexCapacity : count;
}

int* CTVKDataVector::GetIndexList() const
{
    // Writes through this pointer bypass the count and its bounds.
    return reinterpret_cast<int*>(const_cast<uint8_t*>(m_payload + kIndexListOffset));
}

void CTVKDataVector::SetIndexCount(int count)
{
    const int32_t value = count;
    std::memcpy(m_payload + kIndexCountOffset, &value, sizeof value);
}

int CTVKDataVector::GetLastBeyondList() const
{
    int32_t index = 0;
    std::memcpy(&index, m_payload + kLastBeyondListOffset, sizeof index);
    return index;
}

void CTVKDataVector::SetLastBeyondList(int index)
{
    const int32_t value = index;
    std::memcpy(m_payload + kLastBeyondListOffset, &value, sizeof value);
}
