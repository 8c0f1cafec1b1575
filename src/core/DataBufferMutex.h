// The one process-wide lock that guards every state change of every data buffer (reservations, commits,
// resets). It is re-entrant because compound operations (Append) call the others while holding it. Readers
// of a buffer never take it.
#pragma once

#include <mutex>

std::recursive_mutex& DataBufferMutex();
