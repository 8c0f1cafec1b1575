/*
 * Writes points into an array owned by the caller, through a cursor that stands one slot past the
 * last point written. Setup must come first, because without slots every append fails. Append
 * moves the cursor on, while FindTrailingAtOrAbove looks back from it and leaves it in place.
 */
#include "PPWCPointWriter.h"

void S_PPWCPointWriter::Setup(S_PPWCPoint* slots, int capacity)
{
    first = slots;
    last = capacity > 0 ? slots + capacity - 1 : nullptr;
    position = capacity > 0 ? slots : nullptr;
    lastWritten = nullptr;
    direction = 1;
}

int S_PPWCPointWriter::Remaining() const
{
    if (position == nullptr || last == nullptr || position > last)
        return 0;
    return static_cast<int>(last - position) + 1;
}

bool S_PPWCPointWriter::Append(double y, double z)
{
    if (Remaining() < 1)
        return false;
    // The second gap is dropped but reported as success, so the caller reads on: z values 1, NaN,
    // NaN, 2 take three slots.
    if ((std::isnan(y) || std::isnan(z)) && position > first && std::isnan((position - 1)->z))
        return true;
    position->y = y;
    position->z = z;
    lastWritten = position;
    ++position;
    return true;
}

S_PPWCPoint* S_PPWCPointWriter::FindTrailingAtOrAbove(double z) const
{
    if (std::isnan(z) || position == nullptr || position == first)
        return nullptr;
    S_PPWCPoint* earliest = nullptr;
    for (S_PPWCPoint* point = position - 1;; --point) {
        if (!point->IsGap()) {
            if (!(point->z >= z))
                break;
            earliest = point;
        }
        if (point == first)
            break;
    }
    return earliest;
}
