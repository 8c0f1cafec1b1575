// The lock another process keeps on a file (a second core saving the shared configuration, or one hung in the
// middle of it), as a test holds it: flock belongs to an open file description, so the file opened once more,
// by the test itself, conflicts with every other opening of it, in a core and in the test alike.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

class CFileLockHeldElsewhere {
public:
    explicit CFileLockHeldElsewhere(const std::string& path)
        : m_descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_EQ(0, ::flock(m_descriptor, LOCK_EX | LOCK_NB)) << "cannot lock " << path;
    }
    ~CFileLockHeldElsewhere() { LetGo(); }
    CFileLockHeldElsewhere(const CFileLockHeldElsewhere&) = delete;
    CFileLockHeldElsewhere& operator=(const CFileLockHeldElsewhere&) = delete;

    void LetGo()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    int m_descriptor;
};
