// Passes on the warnings among a logger's messages, and nothing else, to another channel. The batch
// processor runs unattended: whoever started it reads standard error, where every warning of its run must
// be, while its errors already reach standard error as the reasons of its exit.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>

class CWarningChannel : public Poco::Channel {
public:
    explicit CWarningChannel(Poco::AutoPtr<Poco::Channel> target);

    void log(const Poco::Message& message) override;

private:
    Poco::AutoPtr<Poco::Channel> m_target;
};
