/*
 * Forwards a message only when its priority equals PRIO_WARNING, so errors stop here too.
 */
#include "WarningChannel.h"

#include <Poco/Message.h>

CWarningChannel::CWarningChannel(Poco::AutoPtr<Poco::Channel> target) : m_target(std::move(target)) {}

void CWarningChannel::log(const Poco::Message& message)
{
    if (message.getPriority() == Poco::Message::PRIO_WARNING)
        m_target->log(message);
}
