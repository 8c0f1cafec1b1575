// A GPS receiver for tests of the real program: it replays NMEA text, epoch by epoch (the sentences a
// receiver sends for one fix), one epoch per period, round and round until it is stopped, over a link of
// its own: UDP datagrams on a loopback address or a pseudo-terminal that the program opens as its serial port.
// The pace is the receiver's (10 Hz for a 100 ms period) or faster, so that a test sees many fixes in a
// few seconds. Like a real receiver it never waits for its reader: what the link cannot take is dropped.
#pragma once

#include "support/LoopbackPort.h"
#include "support/PseudoTerminal.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gpsfeed {

// The lines of NMEA text, each with its line end.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The sentence formatter of a line ("GGA" of "$GNGGA,..."), or "" for a line that is no sentence.
inline std::string Formatter(const std::string& line)
{
    const size_t dollar = line.find_first_not_of('$');
    if (dollar == 0 || dollar == std::string::npos || line.size() < dollar + 5)
        return "";
    return line.substr(dollar + 2, 3);
}

// Cuts a receiver's log into epochs: a receiver starts each epoch with the same sentence, so an epoch
// begins wherever the formatter of the log's first sentence comes again (whatever the talker).
inline std::vector<std::string> NmeaEpochs(const std::string& log)
{
    std::vector<std::string> epochs;
    std::string first;
    for (const std::string& line : Lines(log)) {
        const std::string formatter = Formatter(line);
        if (first.empty())
            first = formatter;
        if (epochs.empty() || (!formatter.empty() && formatter == first))
            epochs.emplace_back();
        epochs.back() += line;
    }
    return epochs;
}

// Sends one sentence; the feeder calls it from its own thread.
using SentenceSink = std::function<void(const std::string& sentence)>;

class GpsFeeder {
public:
    GpsFeeder(std::vector<std::string> epochs, std::chrono::milliseconds period, SentenceSink sink)
        : m_epochs(std::move(epochs)), m_period(period), m_sink(std::move(sink))
    {
    }
    ~GpsFeeder() { Stop(); }
    GpsFeeder(const GpsFeeder&) = delete;
    GpsFeeder& operator=(const GpsFeeder&) = delete;

    void Start()
    {
        m_running = true;
        m_thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    int64_t EpochsSent() const { return m_epochsSent; }

private:
    void Run()
    {
        auto next = std::chrono::steady_clock::now();
        for (size_t epoch = 0; m_running && !m_epochs.empty(); epoch = (epoch + 1) % m_epochs.size()) {
            for (const std::string& sentence : Lines(m_epochs[epoch]))
                m_sink(sentence);
            ++m_epochsSent;
            next += m_period;
            std::this_thread::sleep_until(next);
        }
    }

    std::vector<std::string> m_epochs;
    std::chrono::milliseconds m_period;
    SentenceSink m_sink;
    std::atomic<bool> m_running{false};
    std::atomic<int64_t> m_epochsSent{0};
    std::thread m_thread;
};

// The port that NMEA 0183 over IP uses: a reader on an address of the test's own (OwnLoopbackHost) is bound
// to it, so that the port is never probed free and left for another process to take.
constexpr uint16_t kNmeaUdpPort = 10110;

// A receiver on the network: one datagram per sentence from a port that the system chose on the receiver's
// host to the reader's address.
class UdpSentenceLink {
public:
    UdpSentenceLink(const std::string& host, uint16_t readerPort)
        : m_socket(Poco::Net::SocketAddress(host, 0), false, false),
          m_reader(Poco::Net::SocketAddress(host, readerPort))
    {
    }
    // On 127.0.0.1: for a reader whose port the test holds bound itself.
    explicit UdpSentenceLink(uint16_t readerPort) : UdpSentenceLink(LoopbackHost(), readerPort) {}
    std::string Host() const { return m_socket.address().host().toString(); }
    uint16_t Port() const { return m_socket.address().port(); }
    SentenceSink Sink()
    {
        return [this](const std::string& sentence) {
            try {
                m_socket.sendTo(sentence.data(), static_cast<int>(sentence.size()), m_reader);
            } catch (const Poco::Exception&) {
                // Nobody listens yet (the reader's port is closed): the sentence is lost, as on a network.
            }
        };
    }

private:
    Poco::Net::DatagramSocket m_socket;
    Poco::Net::SocketAddress m_reader;
};

// A receiver on a serial line: the sentences are written to the master side of a pseudo-terminal whose
// slave the program opens as "COMn". While the program does not read, the terminal's buffer fills and
// the rest of the sentence is dropped, as a serial line loses what its reader did not fetch in time.
class SerialSentenceLink {
public:
    explicit SerialSentenceLink(CPseudoTerminal& terminal) : m_terminal(terminal) {}
    // The sink outlives this object: it holds on to the terminal only.
    SentenceSink Sink() const
    {
        CPseudoTerminal* terminal = &m_terminal;
        return [terminal](const std::string& sentence) {
            terminal->WriteWithoutWaiting(sentence.data(), sentence.size(), 0);
        };
    }

private:
    CPseudoTerminal& m_terminal;
};

}  // namespace gpsfeed
