/*
 * Copies at most 15 characters, since pthread_setname_np refuses a longer name, and names the
 * calling thread.
 */
#include "ThreadName.h"

#include <pthread.h>

#include <cstring>

namespace opix {

void setThreadName(const char* name)
{
    const size_t kMaxNameChars = 15;
    char shortName[kMaxNameChars + 1];
    std::strncpy(shortName, name, kMaxNameChars);
    // strncpy writes no terminator when the name fills all 15 characters.
    shortName[kMaxNameChars] = '\0';
    pthread_setname_np(pthread_self(), shortName);
}

} // namespace opix
