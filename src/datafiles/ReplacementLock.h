// Serves the replacements of one file one after the other, across the threads of a process and across
// processes (two cores whose data folders share one configuration through a link). A file is known by where
// it lies, not by how its name is spelt: the folder's device and inode and the file's name in it, so that
// "data/m1/x" and "data//m1/./x" share one lock. Threads of the process wait on a mutex of that identity;
// another process is kept out by flock on the file itself, taken again should that process replace the file
// (a new inode) while this one waited. A file that does not exist yet has no inode to lock: its first
// writers are served in turn within a process only, and each stages under a name of its own anyway.
#pragma once

#include "FileDescriptor.h"

#include <mutex>
#include <string>

class CReplacementLock {
public:
    // Waits until no other replacement of the file runs; raises Poco::FileException when another process
    // keeps the file locked for longer than a save could take.
    explicit CReplacementLock(const std::string& file);
    CReplacementLock(const CReplacementLock&) = delete;
    CReplacementLock& operator=(const CReplacementLock&) = delete;

private:
    std::unique_lock<std::mutex> m_threads;
    CFileDescriptor m_processes;
};
