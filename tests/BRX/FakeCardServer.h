// The fake measuring card as a peer of a program of its own: it listens on a loopback address over TCP or UDP, or
// on a pseudo-terminal, and runs in a thread of its own on the steady clock, sampling while it measures
// (CFakeCard::SampleOnItsOwn). A test points the program at Endpoint(), scripts faults, and reads what the
// card made and sent through WithCard, which holds the card still meanwhile.
#pragma once

#include "FakeCard.h"
#include "FakeCardPort.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

enum class FakeCardLink { Tcp, Udp, Pty };

class CFakeCardServer {
public:
    explicit CFakeCardServer(FakeCardLink link, int stallMs = 1000);
    ~CFakeCardServer();
    CFakeCardServer(const CFakeCardServer&) = delete;
    CFakeCardServer& operator=(const CFakeCardServer&) = delete;

    FakeCardLink Link() const { return m_link; }
    // TCP and UDP: the card's address and port; UDP: also the port the card sends to. Pty: the slave's path.
    std::string Host() const;
    uint16_t CardPort() const;
    uint16_t DriverPort() const;
    std::string SlavePath() const;
    // When the card took each TCP connection (steady-clock microseconds); empty for the other links.
    std::vector<int64_t> AcceptedUs();

    // Runs a call on the card while its thread waits.
    void WithCard(const std::function<void(CFakeCard&)>& call);

private:
    void Run();

    FakeCardLink m_link;
    std::unique_ptr<CFakeTcpPort> m_tcp;
    std::unique_ptr<CFakeUdpPort> m_udp;
    std::unique_ptr<CFakePtyPort> m_pty;
    std::unique_ptr<CFakeCard> m_card;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
