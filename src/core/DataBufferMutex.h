// The one process-wide lock that guards every state change of every data buffer (reservations, commits,
// resets). It is re-entrant because compound operations (Append) call the others while holding it. Readers
// of a buffer never take it, and nobody waits for a record's readers while holding it (lock order: the holds
// of an opened measurement, the event insert lock, then this lock or one slot of a ring, never both).
#pragma once

#include <mutex>

std::recursive_mutex& DataBufferMutex();
