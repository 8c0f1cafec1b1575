// Load and unload hooks of the library. On Linux sockets need no start-up, so loading only makes the three
// creation mutexes; unloading (process exit or dlclose) ends the log and the registries and then frees
// the mutexes, in the reverse order of their making. The hooks run while no other thread runs library code.
#include "LibraryLifetime.h"

#include "ComponentParserRegistry.h"
#include "TraitsParserRegistry.h"
#include "opix/ApiLog.h"

namespace opix {

namespace {

std::mutex* g_componentRegistryMutex = nullptr;
std::mutex* g_traitsRegistryMutex = nullptr;
std::mutex* g_logMutex = nullptr;

// Priority 101 runs before the library's ordinary static initialisers and is undone after them.
__attribute__((constructor(101))) void loadLibrary()
{
    g_componentRegistryMutex = new std::mutex;
    g_traitsRegistryMutex = new std::mutex;
    g_logMutex = new std::mutex;
}

__attribute__((destructor(101))) void unloadLibrary()
{
    ApiLog::destroy();
    delete g_logMutex;
    g_logMutex = nullptr;
    TraitsParserRegistry::destroy();
    ComponentParserRegistry::destroy();
    delete g_traitsRegistryMutex;
    g_traitsRegistryMutex = nullptr;
    delete g_componentRegistryMutex;
    g_componentRegistryMutex = nullptr;
}

} // namespace

std::mutex& componentRegistryCreationMutex()
{
    return *g_componentRegistryMutex;
}

std::mutex& traitsRegistryCreationMutex()
{
    return *g_traitsRegistryMutex;
}

std::mutex& logCreationMutex()
{
    return *g_logMutex;
}

} // namespace opix
