/*
 * Copies and frees the content of a track event. Both lists own their parameter objects, so a copy
 * creates new ones and ClearList deletes them before the list forgets its pointers. The source of
 * a copy must be another content, because the target's lists are emptied before the source's are
 * read.
 */
#include "DataEventContent.h"

void CDataEventContent::ClearList(CObjectCollection<CDataEventParam>& list)
{
    for (int i = 0; i < list.count; ++i)
        delete list.items[i];
    list.Clear();
}

void CDataEventContent::CopyFrom(const CDataEventContent& other)
{
    symbol = other.symbol;
    codeType = other.codeType;
    subType = other.subType;
    auxTextA = other.auxTextA;
    auxTextB = other.auxTextB;
    subName = other.subName;
    subShortcut = other.subShortcut;
    description = other.description;
    distanceSymbol = other.distanceSymbol;
    distanceUnit = other.distanceUnit;
    locationSymbol = other.locationSymbol;
    locationUnit = other.locationUnit;
    codeText = other.codeText;
    distanceValue = other.distanceValue;
    placedAtItsDistance = other.placedAtItsDistance;
    cardSample = other.cardSample;
    storedStep = other.storedStep;
    storedPosition = other.storedPosition;
    // The link belongs to the place the source has on its step; the copy has not been placed
    // there.
    previousOnStep = -1;
    locationValue = other.locationValue;
    confirm = other.confirm;
    confirmShift = other.confirmShift;
    origin = other.origin;
    level = other.level;
    visibility = other.visibility;
    usingFlag = other.usingFlag;
    dataVersion = other.dataVersion;
    sampleIndex = other.sampleIndex;
    sampleIndexGroup = other.sampleIndexGroup;
    locationGroup = other.locationGroup;
    auxValue = other.auxValue;
    auxText = other.auxText;
    const auto copyList = [](const CObjectCollection<CDataEventParam>& from, CObjectCollection<CDataEventParam>& to) {
        ClearList(to);
        // Capacity only grows: a list with room for 8 that receives 3 entries keeps its 8.
        if (to.capacity < from.count)
            to.SetCapacity(from.count);
        for (int i = 0; i < from.count; ++i) {
            auto* copy = new CDataEventParam();
            copy->CopyFrom(*from.items[i]);
            to.Add(copy);
        }
    };
    copyList(other.params, params);
    copyList(other.results, results);
}
