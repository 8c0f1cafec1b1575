// Serves the replacements of one file one after the other, across the threads of a process and across
// processes (two cores whose data folders share one configuration through a link). A file is known by where
// it lies, not by how its name is spelt: the folder's device and inode and the file's name in it, so that
// "data/m1/x" and "data//m1/./x" share one lock. Threads of the process wait on a mutex of that identity;
// another process is kept out by flock on the file itself, taken again should that process replace the file
// (a new inode) while this one waited. A file that does not exist yet has no inode to lock: its first
// writers are served in turn within a process only, and each stages under a name of its own anyway. So are the
// writers of a file on a file system that keeps no locks (flock answers "No locks available" or "Operation not
// supported"), which the log says once per file system; any other failure of flock refuses the save.
//
// One bound covers the whole wait, counted from when the lock is asked for: the wait for the other threads
// and the wait for the other process share it. Each waiter that queues behind a save held up elsewhere is
// therefore refused after the bound, not after the bound times its place in the queue.
#pragma once

#include "FileDescriptor.h"

#include <chrono>
#include <mutex>
#include <string>

class CReplacementLock {
public:
    // A save holds the lock for as long as it writes and reads back one file: a wait far longer than that
    // is for no save, and the save is refused rather than kept waiting (the core must stay able to quit).
    static constexpr std::chrono::milliseconds kLongestWait{10000};

    // Waits until no other replacement of the file runs; raises Poco::FileException, naming the file and
    // whether another save of this core or another process kept it, when that takes longer than longestWait,
    // and naming the file and the system's reason when flock fails otherwise than for a file system without
    // locks.
    explicit CReplacementLock(const std::string& file, std::chrono::milliseconds longestWait = kLongestWait);
    CReplacementLock(const CReplacementLock&) = delete;
    CReplacementLock& operator=(const CReplacementLock&) = delete;

private:
    std::unique_lock<std::mutex> m_threads;
    CFileDescriptor m_processes;
};
