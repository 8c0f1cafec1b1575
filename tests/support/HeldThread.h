// The environment of a core one of whose threads a test holds between two of its steps (HoldThreadAtSleep,
// preloaded; tests that use it are built with TVK_HOLD_THREAD_AT_SLEEP), and the wait for the moment it is held;
// the names of the core's threads that tests hold.
#pragma once

namespace realcore {

// The name the core gives its data thread, which reads the device rings and runs the savers.
inline constexpr const char* kDataThreadName = "Data";
// The name of the thread of the shipped configuration's measuring card (its device's name), which takes its samples.
inline constexpr const char* kCardThreadName = "BRX01";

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

// Adds to a core's environment of holds: the thread's sleep-th sleep once the first hold has begun creates markPath.
// The simulated card sleeps once a sample: its mark tells that it took that many samples since, however slowly a
// loaded machine lets it run.
inline void MarkAtSleep(std::map<std::string, std::string>& environment, const std::string& thread, int sleep,
                        const std::string& markPath)
{
    environment["TVK_TEST_IDLE_THREAD"] = thread;
    environment["TVK_TEST_IDLE_SLEEPS"] = std::to_string(sleep);
    environment["TVK_TEST_IDLE_MARK"] = markPath;
}

// Adds to a core's environment of two holds (TwoThreadsHeldWhile): the second is taken at its thread's yields instead
// of its sleeps. A data or device thread yields once after each state change it acknowledges and sleeps only in its
// passes: a file holding 2, made while the core is idle, holds the card's thread once it acknowledged a run's Measure,
// before it took the run's first sample.
inline void SecondHoldAtYields(std::map<std::string, std::string>& environment)
{
    environment["TVK_TEST_HOLD_AT_2"] = "yield";
}

// The same as ThreadHeldWhile, and the thread idleThread's second sleep once the hold has begun creates idleMarkPath: a
// whole pass of it that began after the hold found nothing to do (the data thread has read every sample the held card
// gave).
inline std::map<std::string, std::string> ThreadHeldWhileAnotherIdles(const std::string& thread,
                                                                       const std::string& holdingPath,
                                                                       const std::string& markPath,
                                                                       const std::string& idleThread,
                                                                       const std::string& idleMarkPath)
{
    std::map<std::string, std::string> environment = ThreadHeldWhile(thread, holdingPath, markPath);
    MarkAtSleep(environment, idleThread, 2, idleMarkPath);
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
