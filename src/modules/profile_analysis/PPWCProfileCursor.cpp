/*
 * Walks an array of doubles in either direction and hands out y and z with their signs applied, so
 * callers need not know the layout. Setup turns layout and direction into a start, an end and a
 * signed step, and the other methods rely on these. The look-ahead methods run on a copy of the
 * cursor, so measuring a run leaves the reading position alone; CopyPoints then consumes the
 * points.
 */
#include "PPWCProfileCursor.h"

#include "PPWCPointWriter.h"

#include <cstdlib>

void S_PPWCProfileCursor::Setup(const double* values, int n, bool interleaved, bool reverse, bool negateY,
                                bool negateZ)
{
    const int stride = interleaved ? 2 : 1;
    // With n = 100, point 3 has its z at index 103 when split; interleaved, its y is at index 6
    // and its z at 7.
    zOffset = interleaved ? 1 : n;
    ySign = negateY ? -1.0 : 1.0;
    zSign = negateZ ? -1.0 : 1.0;
    if (values == nullptr || n <= 0) {
        position = first = last = nullptr;
        step = stride;
        return;
    }
    const double* lastPoint = values + static_cast<long>(n - 1) * stride;
    if (reverse) {
        first = position = lastPoint;
        last = values;
        step = -stride;
    } else {
        first = position = values;
        last = lastPoint;
        step = stride;
    }
}

double S_PPWCProfileCursor::Y() const
{
    return position != nullptr ? ySign * position[0] : std::numeric_limits<double>::quiet_NaN();
}

double S_PPWCProfileCursor::SignedZ() const
{
    return position != nullptr ? zSign * position[zOffset] : std::numeric_limits<double>::quiet_NaN();
}

bool S_PPWCProfileCursor::CurrentIsValid() const
{
    return position != nullptr && !std::isnan(position[0]) && !std::isnan(position[zOffset]);
}

void S_PPWCProfileCursor::Next()
{
    // Testing for the last point before stepping keeps the pointer inside the array in both
    // directions.
    if (position == nullptr || position == last)
        position = nullptr;
    else
        position += step;
}

int S_PPWCProfileCursor::RemainingAfterCurrent() const
{
    if (position == nullptr)
        return 0;
    // Both differences are negative when reading backwards: interleaved, from index 8 to 0 with
    // step -2, 4 points remain.
    return static_cast<int>(std::labs(static_cast<long>(last - position)) / std::labs(static_cast<long>(step)));
}

bool S_PPWCProfileCursor::Advance(int k)
{
    if (k == 0)
        return true;
    if (position != nullptr && k > 0 && RemainingAfterCurrent() >= k) {
        position += static_cast<long>(k) * step;
        return true;
    }
    position = nullptr;
    return false;
}

int S_PPWCProfileCursor::SkipInvalid()
{
    int skipped = 0;
    while (position != nullptr && !CurrentIsValid()) {
        Next();
        ++skipped;
    }
    return skipped;
}

int S_PPWCProfileCursor::RisingRunLength(double& lastZ) const
{
    if (!CurrentIsValid())
        return 0;
    S_PPWCProfileCursor probe = *this;
    int count = 1;
    lastZ = probe.SignedZ();
    // Equal heights continue the run and an invalid point ends it: 1, 2, 2, 1 gives 3 with lastZ
    // 2.
    for (probe.Next(); probe.CurrentIsValid() && probe.SignedZ() >= lastZ; probe.Next()) {
        lastZ = probe.SignedZ();
        ++count;
    }
    return count;
}

int S_PPWCProfileCursor::CountBelow(int k, double level) const
{
    S_PPWCProfileCursor probe = *this;
    int count = 0;
    // Invalid points count as below: for level 5, the heights 3, NaN, 6 give 2.
    for (; count < k && probe.HasPoint(); probe.Next(), ++count)
        if (probe.CurrentIsValid() && probe.SignedZ() >= level)
            break;
    return count;
}

void CopyPoints(S_PPWCProfileCursor& cursor, S_PPWCPointWriter& writer, int k)
{
    for (int copied = 0; copied < k && cursor.HasPoint(); ++copied) {
        // Appending comes before moving, so a full writer leaves the cursor on the point that was
        // not written.
        if (!writer.Append(cursor.Y(), cursor.SignedZ()))
            return;
        cursor.Next();
    }
}
