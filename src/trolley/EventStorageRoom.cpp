#include "EventStorageRoom.h"

#include "core/DataVectorBuffer.h"
#include "core/DataVectorBufferState.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

#include <algorithm>
#include <string>

namespace {

void RefuseWhenFull(int notStored, const CDataVectorBuffer& ring, const std::string& ringName)
{
    if (notStored < ring.GetCount())
        return;
    throw ZavRuntimeException(Poco::format("TVKDataModel::InsertEventXML - cannot add event into queue! %d events of "
                                           "the run are not stored yet, as many as the %s buffer holds: one more "
                                           "would take the place of the oldest before it is stored",
                                           notStored, ringName));
}

}  // namespace

namespace EventStorageRoom {

void RequireRoom(const CDataVectorBuffer& guiEvents, const CDataVectorBuffer* events)
{
    // The GUI's ring changes only under the caller's lock; the main ring and the counts move on meanwhile. Each is
    // read so that what moves meanwhile can only make the count of events not stored higher: the stored counts
    // first, the copied ones before the main ring's newest.
    RefuseWhenFull(guiEvents.GetLast() + 1 - guiEvents.GetStoredCount(), guiEvents, "GUI event");
    if (events == nullptr)
        return;
    const int stored = events->GetStoredCount();
    const CDataVectorBufferState* state = guiEvents.GetState();
    const int copied = std::max(-1, state != nullptr ? state->GetMaxTo() : -1);
    const int toCopy = guiEvents.GetLast() - copied;
    RefuseWhenFull(events->GetLast() + 1 - stored + toCopy, *events, "event");
}

}  // namespace EventStorageRoom
