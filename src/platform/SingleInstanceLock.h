// The single-instance lock of a run mode: a lock file held with flock. The lock belongs to the open file,
// so it is released by the system when the process ends, also when it crashes; a second process (or a
// second lock object) of the same name cannot take it meanwhile.
//
// The lock files lie in the folder named by the environment variable TVK_LOCK_DIR, else in /tmp: the lock
// is machine-wide, one per mode for every data folder. A lock file that cannot be opened (a missing folder)
// is no proof of another instance: GetOpenFailure tells it apart.
#pragma once

#include <string>

class CSingleInstanceLock {
public:
    static constexpr const char* kFolderVariable = "TVK_LOCK_DIR";
    static constexpr const char* kDefaultFolder = "/tmp";

    explicit CSingleInstanceLock(const std::string& name);
    // Closing the file releases the lock; the program keeps its lock object until it ends.
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // True when this object holds the lock (now or from an earlier call); never waits.
    bool TryLock();
    const std::string& GetPath() const { return m_path; }
    // Why the last TryLock could not open the lock file; empty when it was opened (a refused lock then
    // means that another instance holds it).
    std::string GetOpenFailure() const;

private:
    std::string m_folder;
    std::string m_path;
    int m_openErrno = 0;
    int m_fd = -1;
    bool m_locked = false;
};
