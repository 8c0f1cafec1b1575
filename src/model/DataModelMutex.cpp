/*
 * Gives every caller the same lock by reference.
 */
#include "DataModelMutex.h"

std::recursive_mutex& DataModelMutex()
{
    // Built thread-safely on first call, so even static initialisers can lock it.
    static std::recursive_mutex mutex;
    return mutex;
}
