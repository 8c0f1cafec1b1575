// What a filled track event holds (see CDataEvent): its texts, its numbers, and its named parameters and
// results. An event record of a ring allocates its content when it is first filled, so the rings of many
// thousand records an event buffer keeps ready cost a pointer per unused record, not a set of empty texts.
#pragma once

#include "DataEventParam.h"

#include "core/ObjectCollection.h"

#include <cmath>
#include <cstdint>
#include <string>

struct CDataEventContent {
    CDataEventContent() = default;
    ~CDataEventContent()
    {
        ClearList(params);
        ClearList(results);
    }
    CDataEventContent(const CDataEventContent&) = delete;
    CDataEventContent& operator=(const CDataEventContent&) = delete;

    // Deep copy of everything but the extra text.
    void CopyFrom(const CDataEventContent& other);
    static void ClearList(CObjectCollection<CDataEventParam>& list);

    std::string symbol, codeType, subType, auxTextA, auxTextB, subName, subShortcut, description;
    std::string distanceSymbol, distanceUnit, locationSymbol, locationUnit, codeText;
    int16_t confirm = 0, confirmShift = 0, origin = 0, level = 0, visibility = 0, usingFlag = 0;
    int dataVersion = 0;
    int64_t sampleIndex = -1;
    std::string sampleIndexGroup;
    double locationValue = 0.0;  // base unit of the location unit
    std::string locationGroup;
    double distanceValue = std::nan("");  // base unit of the distance unit; NaN until set
    // The event was made at the distance it holds, for the track's step that holds that distance (a point
    // measurement at its window), not for the step being processed when it reaches the track's event processor.
    // Never stored: the stored event names its step.
    bool placedAtItsDistance = false;
    // The first card sample the card took after the operator sent the event from a GUI during a run, -1 for any
    // other event: the event stands at that sample's track position. Never stored.
    int64_t cardSample = -1;
    int64_t auxValue = 0;
    std::string auxText;
    std::string extraText;
    // Owned.
    CObjectCollection<CDataEventParam> params;
    CObjectCollection<CDataEventParam> results;
};
