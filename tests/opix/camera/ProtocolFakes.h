// Test doubles of the control protocol's neighbours: a channel that records what the layers write and holds
// datagrams that have arrived but were not read yet, and a layer that records what the physical layer
// delivers to it.
#pragma once

#include "IComListener.h"
#include "IComObject.h"
#include "UpperProtocol.h"

#include <mutex>
#include <string>
#include <vector>

class RecordingCom : public opix::IComObject {
public:
    int open() override { return 0; }
    int write(const char* data, int32_t length) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_writes.emplace_back(data, static_cast<size_t>(length));
        return length;
    }
    int lockedRead(char*, int32_t) override { return 0; }
    int readWaiting() override
    {
        std::vector<std::string> waiting;
        opix::IComListener* listener = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            waiting.swap(m_waiting);
            listener = m_listener;
        }
        for (const std::string& datagram : waiting)
            if (listener != nullptr)
                listener->onData(datagram);
        return static_cast<int>(waiting.size());
    }
    int cancel() override { return 0; }
    int close() override { return 0; }

    std::vector<std::string> writes() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_writes;
    }
    // A datagram that has arrived for listener and waits until the next readWaiting.
    void arrive(opix::IComListener* listener, const std::string& datagram)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_listener = listener;
        m_waiting.push_back(datagram);
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_writes;
    std::vector<std::string> m_waiting;
    opix::IComListener* m_listener = nullptr;
};

class RecordingLayer : public tavol_proto::UpperProtocol {
public:
    explicit RecordingLayer(uint32_t channel) : UpperProtocol(channel, "test-layer") {}
    int32_t onMessage(const std::string& message) override
    {
        messages.push_back(message);
        return static_cast<int32_t>(message.size());
    }
    std::vector<std::string> messages;
};
