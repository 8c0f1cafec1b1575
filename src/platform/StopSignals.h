// The signals that ask the program to end: SIGTERM (a service manager, a shutdown), SIGINT (Ctrl-C) and
// SIGHUP (the terminal went away). Ending the process at once would lose the steps a running measurement
// still holds in memory, so they are blocked instead and taken by the console loop, which then ends the
// core as its quit key does. No signal handler runs: a blocked signal waits until Take collects it.
//
// The signals are blocked in the thread that makes the object, and so in every thread it starts afterwards:
// make it before any other thread exists, else a thread that does not block them ends the process on the
// signal. The destructor drops whatever signal still waits and gives the thread its old mask and actions.
#pragma once

#include <csignal>
#include <memory>
#include <string>

class CStopSignals {
public:
    CStopSignals();
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // The number of a stop signal that arrived and was not taken yet, 0 when none; never waits.
    int Take();

    // "SIGTERM", "SIGINT", "SIGHUP", else "signal <n>".
    static std::string Name(int signalNumber);

private:
    struct S_Saved;
    std::unique_ptr<S_Saved> m_saved;
};
