// The environment of a core one of whose threads a test holds between two of its steps (HoldThreadAtSleep,
// preloaded; tests that use it are built with TVK_HOLD_THREAD_AT_SLEEP), and the wait for the moment it is held;
// the names of the core's threads that tests hold.
#pragma once

namespace realcore {

// The name the core gives its data thread, which reads the device rings and runs the savers.
inline constexpr const char* kDataThreadName = "Data";

}  // namespace realcore

#ifdef TVK_HOLD_THREAD_AT_SLEEP

#include "PreloadedCore.h"

#include <Poco/File.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace realcore {

// The thread of that name held at its first sleep once a file of path holdingPath exists, until that file is
// removed; markPath is created as the hold begins. A file that holds a number n holds it at its n-th sleep.
inline std::map<std::string, std::string> ThreadHeldWhile(const std::string& thread, const std::string& holdingPath,
                                                          const std::string& markPath)
{
    return PreloadedInto(TVK_HOLD_THREAD_AT_SLEEP, {{"TVK_TEST_HOLD_THREAD", thread},
                                                    {"TVK_TEST_HOLD_WHILE", holdingPath},
                                                    {"TVK_TEST_HOLD_MARK", markPath}});
}

// Two threads held at once, each as ThreadHeldWhile holds one, by files and marks of their own.
inline std::map<std::string, std::string> TwoThreadsHeldWhile(const std::string& thread, const std::string& holdingPath,
                                                               const std::string& markPath, const std::string& other,
                                                               const std::string& otherHoldingPath,
                                                               const std::string& otherMarkPath)
{
    std::map<std::string, std::string> environment = ThreadHeldWhile(thread, holdingPath, markPath);
    environment["TVK_TEST_HOLD_THREAD_2"] = other;
    environment["TVK_TEST_HOLD_WHILE_2"] = otherHoldingPath;
    environment["TVK_TEST_HOLD_MARK_2"] = otherMarkPath;
    return environment;
}

// The same, and the thread idleThread's second sleep once the hold has begun creates idleMarkPath: a whole pass of
// it that began after the hold found nothing to do (the data thread has read every sample the held card gave).
inline std::map<std::string, std::string> ThreadHeldWhileAnotherIdles(const std::string& thread,
                                                                       const std::string& holdingPath,
                                                                       const std::string& markPath,
                                                                       const std::string& idleThread,
                                                                       const std::string& idleMarkPath)
{
    std::map<std::string, std::string> environment = ThreadHeldWhile(thread, holdingPath, markPath);
    environment["TVK_TEST_IDLE_THREAD"] = idleThread;
    environment["TVK_TEST_IDLE_MARK"] = idleMarkPath;
    return environment;
}

// Waits until what a test needs holds, looking again after each poll; false after the time.
inline bool WaitUntil(const std::function<bool()>& holds, int timeoutMs,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// Waits until a file of the path exists (the mark of a hold); false after the time.
inline bool WaitUntilExists(const std::string& path, int timeoutMs)
{
    return WaitUntil([&] { return Poco::File(path).exists(); }, timeoutMs);
}

}  // namespace realcore

#endif
