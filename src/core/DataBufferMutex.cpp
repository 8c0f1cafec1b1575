/*
 * Hands every caller the same mutex, built on first use.
 */
#include "DataBufferMutex.h"

std::recursive_mutex& DataBufferMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
