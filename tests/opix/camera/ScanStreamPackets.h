// A socket double that hands queued scan stream datagrams to the receiver, and the builders of those
// datagrams.
#pragma once

#include "IUDPConnection.h"
#include "ScanPacketBuilders.h"

#include <opix/StringUtils.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

// Hands out queued datagrams; an empty queue reads as a cancelled wait (0).
class QueuedDatagrams : public opix::IUDPConnection {
public:
    // Filled by the test; read() takes from the front.
    std::deque<std::string> datagrams;
    // What send() was given, in order. sendTo() and sendWithLoss() report success but leave no
    // record here.
    std::vector<std::string> sent;
    // Set to true to make connect() return -1.
    bool failConnect = false;

    int open(const char*, int, const char*, int, int, int) override { return 0; }
    int recv(char*, int) override { return -1; }
    // Never waits, whatever time is asked for. A queued datagram of length zero also returns 0 and
    // so looks like an empty queue.
    int read(char* buffer, int length, uint32_t) override
    {
        if (datagrams.empty())
            return 0;
        std::string next = datagrams.front();
        datagrams.pop_front();
        // The datagram has already left the queue, so one that is too long is lost and the next
        // read() gets its successor.
        if (static_cast<int>(next.size()) > length)
            return -1;
        std::memcpy(buffer, next.data(), next.size());
        return static_cast<int>(next.size());
    }
    // Only looks at the queue; 1 means that read() has a datagram to take.
    int waitForData(uint32_t) override { return datagrams.empty() ? 0 : 1; }
    int send(const char* data, int length) override
    {
        sent.emplace_back(data, static_cast<size_t>(length));
        return length;
    }
    int sendTo(const char*, int length, const sockaddr_in&) override { return length; }
    int sendWithLoss(const char*, int length, float) override { return length; }
    int close() override { return 0; }
    uint32_t getLocalPort() override { return 1; }
    const sockaddr_in* getRemoteAddress() override { return &m_address; }
    const sockaddr_in* getLocalAddress() override { return &m_address; }
    void cancelRead() override {}
    int getLastError() override { return 111; }
    int connect(const char*, int) override { return failConnect ? -1 : 0; }
    void setBroadcast() override {}

private:
    // Serves as both local and remote address and stays all zero.
    sockaddr_in m_address{};
};
