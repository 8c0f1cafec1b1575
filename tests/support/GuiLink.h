// One GUI's link to a real core as the tests that play several GUIs at once use it: it asks and keeps what it
// found wrong, on its own thread. Every exchange is bounded by the link's receive time-out; a broken link is a
// fault, and the GUI sends nothing more.
#pragma once

#include "CoreProcess.h"
#include "GuiOperator.h"

#include "threads/FakeGuiClient.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace realcore {

class GuiLink {
public:
    // A link of its own.
    GuiLink(CoreProcess& core, const std::string& name) : m_name(name)
    {
        try {
            m_own = std::make_unique<guitest::FakeGuiClient>(core.GuiAddress());
            m_client = m_own.get();
        } catch (const Poco::Exception& exception) {
            Fault("cannot connect: " + exception.displayText());
        }
    }
    // The operator's link: the core serves two GUI links at a time, the operator's one of them.
    GuiLink(GuiOperator& operatorGui, const std::string& name) : m_name(name), m_client(&operatorGui.Client()) {}

    template <typename Reply>
    bool Ask(int code, const google::protobuf::MessageLite& request, int replyCode, Reply& reply)
    {
        if (m_client == nullptr)
            return false;
        NoteRequestSent();
        try {
            m_client->Send(code, request);
            guitest::ReceivedFrame frame;
            if (!m_client->Receive(frame))
                return Broken("the core closed the link, asked code " + std::to_string(code));
            if (frame.code != replyCode)
                return Broken("code " + std::to_string(code) + " answered with code " + std::to_string(frame.code));
            if (!reply.ParseFromString(frame.payload))
                return Broken("the reply to code " + std::to_string(code) + " does not parse");
            return true;
        } catch (const Poco::Exception& exception) {
            return Broken("the link broke, asked code " + std::to_string(code) + ": " + exception.displayText());
        }
    }

    bool IsLinked() const { return m_client != nullptr; }
    // How long each exchange waits for its reply from now on.
    void WaitAtMost(int seconds)
    {
        if (m_client != nullptr)
            m_client->WaitAtMost(seconds);
    }
    // The longest time from one request of this link to its next, or to now after the last one (0 before the
    // first): the most the core can have seen the GUI ask nothing since it was last served, whatever the
    // machine's load made of the pauses between the requests.
    int64_t LongestPauseMs() const
    {
        if (!m_asked)
            return 0;
        return std::max(m_longestPauseMs, MsSince(m_lastRequest));
    }
    void Fault(const std::string& text)
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        m_faults.push_back(m_name + ": " + text);
    }
    std::vector<std::string> Faults() const
    {
        const std::lock_guard<std::mutex> lock(m_faultsMutex);
        return m_faults;
    }

private:
    using Clock = std::chrono::steady_clock;

    static int64_t MsSince(Clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
    void NoteRequestSent()
    {
        m_longestPauseMs = LongestPauseMs();
        m_lastRequest = Clock::now();
        m_asked = true;
    }
    bool Broken(const std::string& text)
    {
        Fault(text);
        m_client = nullptr;
        return false;
    }

    std::string m_name;
    std::unique_ptr<guitest::FakeGuiClient> m_own;
    guitest::FakeGuiClient* m_client = nullptr;
    mutable std::mutex m_faultsMutex;
    std::vector<std::string> m_faults;
    // Read and written by the thread that asks.
    bool m_asked = false;
    Clock::time_point m_lastRequest;
    int64_t m_longestPauseMs = 0;
};

// What both GUIs found wrong, the first's first.
inline std::vector<std::string> FaultsOf(const GuiLink& first, const GuiLink& second)
{
    std::vector<std::string> faults = first.Faults();
    for (const std::string& fault : second.Faults())
        faults.push_back(fault);
    return faults;
}

// "" while both links hold and the core runs, else that one broke, with the end of the core's output.
inline std::string BrokenLinkFault(CoreProcess& core, const GuiLink& first, const GuiLink& second)
{
    if (first.IsLinked() && second.IsLinked() && core.IsRunning())
        return "";
    const std::string output = core.Output();
    return "a link broke; the core's output ends:\n" + output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
}

// The first faults of a list, for a test's message.
inline std::string FaultText(const std::vector<std::string>& faults)
{
    std::string text = std::to_string(faults.size()) + " faults";
    for (std::size_t i = 0; i < faults.size() && i < 5; ++i)
        text += "\n  " + faults[i];
    return text;
}

}  // namespace realcore
