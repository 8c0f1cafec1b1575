// The lock that keeps the card thread's device set-up apart from the device threads' publication of their
// board identification in the configuration's board list: the card learns its identification while it is
// being set up, and the list must not change under a thread that searches or extends it.
#pragma once

#include <mutex>

std::mutex& DeviceThreadMutex();
