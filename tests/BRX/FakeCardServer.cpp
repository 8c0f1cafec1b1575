/*
 * Puts a fake card on one transport, chosen once in the constructor, and pumps it from a
 * background thread until destruction. Only the chosen port exists, so the accessors of the other
 * links answer with an empty value or 0. One mutex keeps the pumping thread apart from a test that
 * works on the card or reads the accept times.
 */
#include "FakeCardServer.h"

#include <chrono>

namespace {

// The card looks at its link about every half millisecond: far more often than a packet is due at 250 Hz.
const auto kPumpPause = std::chrono::microseconds(500);

}  // namespace

CFakeCardServer::CFakeCardServer(FakeCardLink link, int stallMs) : m_link(link)
{
    IFakeCardPort* port = nullptr;
    switch (link) {
    case FakeCardLink::Tcp: port = (m_tcp = std::make_unique<CFakeTcpPort>()).get(); break;
    case FakeCardLink::Udp: port = (m_udp = std::make_unique<CFakeUdpPort>()).get(); break;
    case FakeCardLink::Pty:
        port = (m_pty = std::make_unique<CFakePtyPort>(CFakePtyPort::ForAnotherProgram{})).get();
        break;
    }
    m_card = std::make_unique<CFakeCard>(*port);
    m_card->SampleOnItsOwn(stallMs);
    // The card closes each identification text with a NUL, which is no part of it.
    m_card->SetIdentification(0, std::string("SN-0042\0", 8));
    // The explicit length takes the NUL in: 7 characters and the NUL make 8, where a plain literal
    // would end before it.
    m_card->SetIdentification(1, std::string("BRX-HW3\0", 8));
    m_card->SetIdentification(2, std::string("BRX_FW_V2-18\0", 13));
    // Started last, since Run uses the card at once.
    m_thread = std::thread([this] { Run(); });
}

CFakeCardServer::~CFakeCardServer()
{
    m_stop = true;
    // Joined before the members go, as Run still uses the card and the mutex.
    m_thread.join();
}

std::string CFakeCardServer::Host() const
{
    return m_tcp ? m_tcp->Host() : m_udp ? m_udp->Host() : std::string();
}

uint16_t CFakeCardServer::CardPort() const
{
    return m_tcp ? m_tcp->CardPort() : m_udp ? m_udp->CardPort() : 0;
}

uint16_t CFakeCardServer::DriverPort() const
{
    return m_udp ? m_udp->DriverPort() : 0;
}

std::string CFakeCardServer::SlavePath() const
{
    return m_pty ? m_pty->SlavePath() : std::string();
}

std::vector<int64_t> CFakeCardServer::AcceptedUs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returned as a copy, since the pump may add to the list once the lock is released.
    return m_tcp ? m_tcp->AcceptedUs() : std::vector<int64_t>();
}

void CFakeCardServer::WithCard(const std::function<void(CFakeCard&)>& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    call(*m_card);
}

void CFakeCardServer::Run()
{
    while (!m_stop) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_card->Pump();
        }
        std::this_thread::sleep_for(kPumpPause);
    }
}
