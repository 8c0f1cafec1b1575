// The process-wide lock of the data model: Init, configuration loading, observer registration and state
// requests never interleave. Re-entrant, so the thread that holds it may load or request again.
#pragma once

#include <mutex>

std::recursive_mutex& DataModelMutex();
