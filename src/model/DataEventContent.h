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

    // Deep copy of everything but the extra text and the event before it on its step.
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
    // The step a stored measurement holds the event on, for a replay to place it there again, whatever its location
    // or the steps of the events before it say; -1 for any other event. Never stored: the stored event names it as
    // its SampleIndex.
    int64_t storedStep = -1;
    // Where the stored measurement lists the event among the events of its step (0 for the first), for a replay to
    // list it there again (a point measurement, which the replay inserts where the run made it, not where the run
    // made the events around it); -1 for any other event. Never stored.
    int storedPosition = -1;
    // The event placed on the same step before this one, where the step's list of ten was full when this one was
    // placed (the list's last for the first such): a reader of the step's events follows these back from the step's
    // newest; -1 for any other event. The placed event's own: never copied, never stored.
    int previousOnStep = -1;
    int64_t auxValue = 0;
    std::string auxText;
    std::string extraText;
    // Owned.
    CObjectCollection<CDataEventParam> params;
    CObjectCollection<CDataEventParam> results;
};
