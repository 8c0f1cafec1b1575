// The factory of blocking UDP connections that every Ethernet camera receives.
#pragma once

#include "IUDPConnectionFactory.h"

namespace opix {

class UDPConnectionFactory : public IUDPConnectionFactory {
public:
    IUDPConnection* createConnection() override;
};

} // namespace opix
