// The TCP server through which the GUI reaches the core, in every run mode but batch processing: its port
// by run mode, its own pool of connection threads and the server itself. The supervision thread starts it
// after the core threads and stops it first when the core ends.
//
// It listens on 127.0.0.1, since the GUI runs beside the core; the environment variable TVK_GUI_ADDRESS
// names another address to listen on.
#pragma once

#include "core/Clock.h"
#include "core/RunMode.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Poco {
namespace Net {
class TCPServer;
}
}  // namespace Poco

class CDataModel;

class CGuiServer {
public:
    static constexpr int kListenBacklog = 64;
    static constexpr int kMaxConnectionThreads = 2;
    static constexpr int kMaxQueuedConnections = 2;
    static constexpr int kThreadIdleTimeS = 100;
    static constexpr int kPoolMinThreads = 2;
    static constexpr int kPoolMaxThreads = 16;
    static constexpr int kPoolIdleTimeS = 60;
    static constexpr const char* kDefaultHost = "127.0.0.1";
    static constexpr const char* kAddressVariable = "TVK_GUI_ADDRESS";

    CGuiServer();
    ~CGuiServer();
    CGuiServer(const CGuiServer&) = delete;
    CGuiServer& operator=(const CGuiServer&) = delete;

    // EVAL 12346, CALIB 12347, any other mode 12345.
    static int GetGuiPort(RunMode mode);
    // The host to listen on: TVK_GUI_ADDRESS when set and not empty, else 127.0.0.1.
    static std::string GetGuiHost();
    // GetGuiHost with the port. A TVK_GUI_ADDRESS that names no address (neither an IP address nor a host
    // name that resolves) raises Poco::InvalidArgumentException naming the variable, its value and why.
    static Poco::Net::SocketAddress GetGuiAddress(int port);

    // Listens on the mode's port; a port that cannot be bound raises a POCO network exception.
    void StartGuiServer(CDataModel* dataModel, RunMode mode);
    // Listens on the given address (port 0: the system chooses). idleClock: the clock by which each connection
    // tells that its GUI is idle (a test's clock passes the idle time at once).
    void Start(CDataModel* dataModel, const Poco::Net::SocketAddress& address, CClock& idleClock = CClock::System());
    // No more connections are accepted; then every thread of the own pool is stopped and joined.
    void Stop();

    // Readable from any thread: a GUI or a test may ask while the supervision thread starts the server.
    bool IsStarted() const { return m_started.load(); }
    // The address the server listens on; valid once started.
    Poco::Net::SocketAddress GetAddress() const;

private:
    Poco::ThreadPool m_pool;
    std::shared_ptr<std::atomic<bool>> m_stopping;
    std::unique_ptr<Poco::Net::TCPServer> m_server;
    std::atomic<bool> m_started{false};
    mutable std::mutex m_addressMutex;
    Poco::Net::SocketAddress m_address;
};
