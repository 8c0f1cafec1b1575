// Whether a run can take one more of the operator's events without giving away one it has not stored yet. The
// GUI's event ring gives its oldest record to a new event once it is full, and so does the event ring into which
// the event processor copies each of them: the GUI's event file stores an event once it is placed, events.xml once
// its step has left the ring of steps, and an event given away before is stored nowhere. The savers count what
// they have stored in each ring (CDataObjectBuffer::GetStoredCount); an event is refused while either ring holds
// as many events not stored yet as it has records, counting in the main ring the GUI's events still to be copied
// into it.
#pragma once

class CDataVectorBuffer;

namespace EventStorageRoom {

// Raises ZavRuntimeException "TVKDataModel::InsertEventXML - cannot add event into queue! ..." with the reason
// when one more event would give away one not stored yet. guiEvents is the GUI's ring, whose state marks the events
// the event processor has copied into events, the main ring (null without one). The caller holds the lock that
// keeps other events out of the GUI's ring meanwhile.
void RequireRoom(const CDataVectorBuffer& guiEvents, const CDataVectorBuffer* events);

}  // namespace EventStorageRoom
