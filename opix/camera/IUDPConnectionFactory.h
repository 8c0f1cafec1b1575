// Maker of the sockets of a camera's control and error channels.
#pragma once

namespace opix {

class IUDPConnection;

class IUDPConnectionFactory {
public:
    // A new connection, owned by the caller.
    virtual IUDPConnection* createConnection() = 0;
    virtual ~IUDPConnectionFactory() = default;
};

} // namespace opix
