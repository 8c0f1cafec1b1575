/*
 * Creates connections that share one data model, stop flag and idle clock.
 */
#include "TVKUIThreadServerConnectionFactory.h"

#include "TVKUIThread.h"

Poco::Net::TCPServerConnection* CTVKUIThreadServerConnectionFactory::createConnection(
    const Poco::Net::StreamSocket& socket)
{
    auto* connection = new CTVKUIThread(socket, m_dataModel);
    // Set before returning, as the server may then run the connection.
    connection->SetServerStopFlag(m_stopFlag);
    connection->SetIdleClock(m_idleClock);
    return connection;
}
