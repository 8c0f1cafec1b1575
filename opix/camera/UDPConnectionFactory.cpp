#include "UDPConnectionFactory.h"

#include "UDPConnectionClassic.h"

namespace opix {

IUDPConnection* UDPConnectionFactory::createConnection() { return new UDPConnectionClassic(); }

} // namespace opix
