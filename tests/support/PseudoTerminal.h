// A pseudo-terminal pair for serial tests: the code under test opens the slave by its path (through
// TVK_COMn), the test plays the device on the master. The pair keeps a slave descriptor of its own, so
// that the master stays usable while the code under test closes and opens the port, and so that it can
// see when bytes written to the master have reached the slave (a pty moves bytes asynchronously).
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

class CPseudoTerminal {
public:
    CPseudoTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            throw std::runtime_error("CPseudoTerminal - cannot open a pseudo-terminal");
        char name[128] = {};
        if (::ptsname_r(m_master, name, sizeof(name)) != 0)
            throw std::runtime_error("CPseudoTerminal - no slave name");
        m_slavePath = name;
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_slave < 0)
            throw std::runtime_error("CPseudoTerminal - cannot open the slave");
        termios settings{};
        ::tcgetattr(m_slave, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(m_slave, TCSANOW, &settings);
    }
    ~CPseudoTerminal()
    {
        ::close(m_slave);
        ::close(m_master);
    }
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }

    // Points "COMn" at the slave for the code under test.
    void ExportAs(int portNumber) const { ::setenv(("TVK_COM" + std::to_string(portNumber)).c_str(), m_slavePath.c_str(), 1); }

    // Bytes waiting at the slave, not yet read by the code under test.
    size_t SlaveQueued() const
    {
        int count = 0;
        ::ioctl(m_slave, FIONREAD, &count);
        return count > 0 ? static_cast<size_t>(count) : 0;
    }

    // The line settings of the slave, as the code under test left them.
    termios SlaveSettings() const
    {
        termios settings{};
        ::tcgetattr(m_slave, &settings);
        return settings;
    }

    // Writes to the master and waits (really, at most a second) until the bytes can be read at the slave.
    void Write(const std::vector<uint8_t>& bytes)
    {
        const size_t target = SlaveQueued() + bytes.size();
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("CPseudoTerminal - write failed");
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (SlaveQueued() < target && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }

    // Writes to the master without waiting for a reader, as a device on a serial line does: while the
    // terminal's buffer is full it tries again for up to giveUpMs (really), then the rest is lost. False
    // if the write failed.
    bool WriteWithoutWaiting(const void* bytes, size_t size, int giveUpMs)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(giveUpMs);
        const uint8_t* data = static_cast<const uint8_t*>(bytes);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_master, data + done, size - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                return false;
            if (std::chrono::steady_clock::now() >= giveUp)
                return true;
            pollfd entry{m_master, POLLOUT, 0};
            ::poll(&entry, 1, kRetryPollMs);  // the reader has not taken the earlier bytes yet
        }
        return true;
    }

    // Reads what the master holds, waiting (really) up to graceMs for the first byte: bytes written to
    // the slave take a moment to cross.
    std::vector<uint8_t> Read(int graceMs = 1)
    {
        std::vector<uint8_t> bytes;
        pollfd entry{m_master, POLLIN, 0};
        if (::poll(&entry, 1, graceMs) <= 0)
            return bytes;
        uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

private:
    static constexpr int kRetryPollMs = 10;

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};
