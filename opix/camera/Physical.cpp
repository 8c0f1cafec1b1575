/*
 * Passes messages between one control channel and the protocol layers above it: onData picks the
 * layer by the channel number in the datagram, and send chooses the way out by message size.
 * Layers and channel are held as plain pointers that are not freed here, so they must stay alive
 * while messages flow.
 */
#include "Physical.h"

#include "Compound.h"
#include "ControlProtocolConstants.h"
#include "IComObject.h"
#include "UpperProtocol.h"

#include "opix/ApiLog.h"
#include "opix/LogSource.h"
#include "opix/StringUtils.h"

namespace tavol_proto {

Physical::Physical(const std::string& name)
    : m_com(nullptr), m_log(opix::ApiLog::instance()->createSource(name + "-phy_proto"))
{
}

Physical::~Physical() = default;

bool Physical::addChannel(UpperProtocol* layer)
{
    m_channels.emplace(layer->channel(), layer);
    return true;
}

int32_t Physical::onData(const std::string& datagram)
{
    // The size is tested first because the channel number takes four bytes; a shorter datagram is
    // logged and ignored like one for an unknown channel.
    auto layer = datagram.size() >= 4 ? m_channels.find(opix::stringToU32(datagram)) : m_channels.end();
    if (layer == m_channels.end())
        m_log->log(0, "Incoming data without a logical channel to receive it on com channel.",
                   opix::ApiLog::SevMessage);
    else
        layer->second->onMessage(datagram);
    return static_cast<int32_t>(datagram.size());
}

int32_t Physical::readWaiting() { return m_com == nullptr ? 0 : m_com->readWaiting(); }

int32_t Physical::send(const std::string& message, int)
{
    if (message.size() <= kMaxDatagramBytes) {
        if (m_com == nullptr)
            return -3;
        return m_com->write(message.data(), static_cast<int32_t>(message.size()));
    }
    // The cast also gives null when a layer of another type holds this channel, so that case ends
    // in -1 too.
    auto layer = m_channels.find(kCompoundChannel);
    Compound* compound = layer == m_channels.end() ? nullptr : dynamic_cast<Compound*>(layer->second);
    if (compound == nullptr)
        return -1;
    return compound->sendSegmented(message);
}

} // namespace tavol_proto
