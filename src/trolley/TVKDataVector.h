// The combined record of one distance step (or of one point of a point measurement): everything the core
// knows about one step of track in one fixed payload of 92800 bytes held inside the object. The payload's
// last 48 bytes carry the list of the indices of the events placed on the step (ten 32-bit entries and
// their count) and the newest event placed on it beyond the list, so whatever clears or copies the payload
// clears or copies the list with it.
#pragma once

#include "core/DataVector.h"
#include "core/ZeroedMemory.h"

#include <cstdint>

class CTVKDataVector : public CDataVector {
public:
    static constexpr int kPayloadBytes = 92800;
    static constexpr int kIndexCapacity = 10;
    // Byte offsets of the event index list and its count inside the payload.
    static constexpr int kIndexListOffset = kPayloadBytes - 48;
    static constexpr int kIndexCountOffset = kIndexListOffset + kIndexCapacity * 4;
    static constexpr int kLastBeyondListOffset = kIndexCountOffset + 4;

    CTVKDataVector();
    // Made in memory that reads as zero (a ring's fresh pages): the payload is zero already, and leaving it
    // untouched keeps its pages unused until the step is written.
    explicit CTVKDataVector(OnZeroedMemory);
    ~CTVKDataVector() override = default;

    CTVKDataVector(const CTVKDataVector&) = delete;
    CTVKDataVector& operator=(const CTVKDataVector&) = delete;

    // Zeroes the whole payload, event list included; the absolute index, the key and the tag stay.
    void Reset() override;

    // Appends the value; its position, or -1 (nothing changes) when the list is full.
    int AddIndex(int value) override;
    // Changes a used position; other positions are ignored.
    void SetIndex(int position, int value) override;
    // The entry, or 0 for a position that is not used.
    int GetIndex(int position) const override;
    int GetIndexCount() const override;
    // The first of the ten entries inside the payload.
    int* GetIndexList() const override;
    int GetIndexCapacity() const override { return kIndexCapacity; }
    int GetLastBeyondList() const override;
    void SetLastBeyondList(int index) override;
    int* GetIndexArray() const { return GetIndexList(); }

private:
    void SetIndexCount(int count);

    // Aligned so that the 32-bit entries at the payload's end lie on their natural boundary.
    alignas(8) uint8_t m_payload[kPayloadBytes];
};
