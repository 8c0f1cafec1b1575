// A driver connected to a fake card over one of the three links, with a pumped manual clock: every 1 ms
// the driver waits, the fake card gets its turn. The fixture only wires them together; the tests decide
// what the card does.
#pragma once

#include "BRX/BrxDevice.h"
#include "FakeCard.h"
#include "support/PumpedClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

enum class LinkKind { Serial, Udp, Tcp };

inline std::string LinkName(const ::testing::TestParamInfo<LinkKind>& info)
{
    switch (info.param) {
    case LinkKind::Serial: return "Serial";
    case LinkKind::Udp: return "Udp";
    case LinkKind::Tcp: return "Tcp";
    }
    return "Unknown";
}

class CFakeCardRig {
public:
    static constexpr int kComNumber = 5;

    explicit CFakeCardRig(LinkKind kind) : m_kind(kind)
    {
        switch (kind) {
        case LinkKind::Serial: m_pty.reset(new CFakePtyPort(kComNumber)); break;
        case LinkKind::Udp: m_udp.reset(new CFakeUdpPort()); break;
        case LinkKind::Tcp: m_tcp.reset(new CFakeTcpPort()); break;
        }
        card.reset(new CFakeCard(Port()));
        clock.SetPump([this] { card->Pump(); });
        driver.reset(new BRX::BrxDevice(clock));
    }

    ~CFakeCardRig() { driver.reset(); }

    IFakeCardPort& Port()
    {
        if (m_pty)
            return *m_pty;
        if (m_udp)
            return *m_udp;
        return *m_tcp;
    }

    // The card thread's way in: the setter of the link kind, which initialises the driver.
    void Connect(bool reset = false)
    {
        switch (m_kind) {
        case LinkKind::Serial: driver->SetRs232Config(kComNumber, 19200, true, true); break;
        case LinkKind::Udp:
            driver->SetUdpConfig(m_udp->Host(), m_udp->DriverPort(), m_udp->Host(), m_udp->CardPort(), reset,
                                 BRX::BrxDevice::kInterfaceUdp);
            break;
        case LinkKind::Tcp:
            driver->SetTcpConfig(m_tcp->Host(), m_tcp->CardPort(), reset, BRX::BrxDevice::kInterfaceTcp);
            break;
        }
    }

    CFakeTcpPort* Tcp() { return m_tcp.get(); }
    LinkKind Kind() const { return m_kind; }

    CPumpedClock clock;
    std::unique_ptr<CFakeCard> card;
    std::unique_ptr<BRX::BrxDevice> driver;

private:
    LinkKind m_kind;
    std::unique_ptr<CFakePtyPort> m_pty;
    std::unique_ptr<CFakeUdpPort> m_udp;
    std::unique_ptr<CFakeTcpPort> m_tcp;
};

// Runs a call and returns the exception's message, or "" when nothing was raised.
template <typename Call>
std::string MessageOf(Call call)
{
    try {
        call();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return "";
}
