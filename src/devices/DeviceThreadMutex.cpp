/*
 * Hands every caller the same mutex, constructed on the first call.
 */
#include "DeviceThreadMutex.h"

std::mutex& DeviceThreadMutex()
{
    static std::mutex mutex;
    return mutex;
}
