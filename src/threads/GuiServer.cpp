#include "GuiServer.h"

#include "TVKUIThreadServerConnectionFactory.h"

#include "platform/ThreadName.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/Net/TCPServerParams.h>

#include <google/protobuf/stubs/common.h>

namespace {

const int kMeasurementPort = 12345;
const int kEvaluationPort = 12346;
const int kCalibrationPort = 12347;
const char* const kServerThreadName = "GUI";

// The TCP server whose accepting thread carries the server's name, so that a thread list tells it apart.
class CNamedTcpServer : public Poco::Net::TCPServer {
public:
    using Poco::Net::TCPServer::TCPServer;

    void run() override
    {
        SetCurrentThreadName(kServerThreadName);
        Poco::Net::TCPServer::run();
    }
};

// POCO's server socket shares its port (SO_REUSEPORT) by default: a second core on the same address would then
// listen too, and the kernel would hand it part of the GUI's connections, so a Start or a Quit could reach the
// other core. The port is taken alone; SO_REUSEADDR stays, so that a core restarted after a crash binds at once.
Poco::Net::ServerSocket ListenExclusively(const Poco::Net::SocketAddress& address)
{
    Poco::Net::ServerSocket socket;
    socket.bind(address, true, false);
    socket.listen(CGuiServer::kListenBacklog);
    return socket;
}

}  // namespace

CGuiServer::CGuiServer() : m_pool(kPoolMinThreads, kPoolMaxThreads, kPoolIdleTimeS) {}

CGuiServer::~CGuiServer()
{
    Stop();
}

int CGuiServer::GetGuiPort(RunMode mode)
{
    switch (mode) {
    case EVAL:
        return kEvaluationPort;
    case CALIB:
        return kCalibrationPort;
    default:
        return kMeasurementPort;
    }
}

std::string CGuiServer::GetGuiHost()
{
    const std::string host = Poco::Environment::get(kAddressVariable, "");
    return host.empty() ? kDefaultHost : host;
}

Poco::Net::SocketAddress CGuiServer::GetGuiAddress(int port)
{
    const std::string host = GetGuiHost();
    try {
        return Poco::Net::SocketAddress(host, static_cast<Poco::UInt16>(port));
    } catch (const Poco::Exception& exception) {
        // Poco's own text names only the value ("Host not found: 127.0.0.300"); the operator has to learn
        // which setting holds it.
        throw Poco::InvalidArgumentException("GuiServer - GetGuiAddress - the environment variable " +
                                             std::string(kAddressVariable) + " is '" + host +
                                             "', which is neither an IP address nor a host name that resolves (" +
                                             exception.displayText() + ")");
    }
}

void CGuiServer::StartGuiServer(CDataModel* dataModel, RunMode mode)
{
    Start(dataModel, GetGuiAddress(GetGuiPort(mode)));
}

void CGuiServer::Start(CDataModel* dataModel, const Poco::Net::SocketAddress& address, CClock& idleClock)
{
    // The messages were generated for this runtime; a mismatch ends the process here.
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    Stop();
    Poco::Net::ServerSocket socket = ListenExclusively(address);
    auto* parameters = new Poco::Net::TCPServerParams;
    parameters->setMaxThreads(kMaxConnectionThreads);
    parameters->setMaxQueued(kMaxQueuedConnections);
    parameters->setThreadIdleTime(Poco::Timespan(kThreadIdleTimeS, 0));
    m_stopping = std::make_shared<std::atomic<bool>>(false);
    m_server = std::make_unique<CNamedTcpServer>(
        new CTVKUIThreadServerConnectionFactory(dataModel, m_stopping, idleClock), m_pool, socket, parameters);
    m_server->start();
    {
        std::lock_guard<std::mutex> lock(m_addressMutex);
        m_address = m_server->socket().address();
    }
    m_started = true;
}

void CGuiServer::Stop()
{
    if (m_server == nullptr)
        return;
    m_started = false;
    m_server->stop();
    // Connections end at their next poll, within a second, and give their threads back to the pool.
    m_stopping->store(true);
    m_pool.joinAll();
    m_pool.stopAll();
    m_server.reset();
}

Poco::Net::SocketAddress CGuiServer::GetAddress() const
{
    std::lock_guard<std::mutex> lock(m_addressMutex);
    return m_address;
}
