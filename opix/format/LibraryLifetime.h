// What the library sets up when it is loaded and tears down when it is unloaded: the mutexes that guard the
// first creation of the two parser registries and of the log. They exist before any library operation can
// run and go only after the registries and the log are gone.
#pragma once

#include <mutex>

namespace opix {

std::mutex& componentRegistryCreationMutex();
std::mutex& traitsRegistryCreationMutex();
std::mutex& logCreationMutex();

} // namespace opix
