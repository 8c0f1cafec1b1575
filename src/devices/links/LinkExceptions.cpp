/*
 * Gives the link exceptions their POCO bodies: the display name, and the clone and rethrow that
 * keep the concrete type when an exception is passed on through a base reference.
 */
#include "devices/links/LinkExceptions.h"

#include <typeinfo>

namespace Rs232 {
// The four types are siblings: a handler for RS232CommException does not catch a time-out or a
// logic failure.
POCO_IMPLEMENT_EXCEPTION(RS232CommException, Poco::Exception,
                         "Communication interface - communication/file handle exception")
POCO_IMPLEMENT_EXCEPTION(RS232Warning, Poco::Exception, "Communication interface - warning")
POCO_IMPLEMENT_EXCEPTION(RS232TimeoutException, Poco::TimeoutException, "Communication interface - Timeout Exception")
POCO_IMPLEMENT_EXCEPTION(RS232LogicException, Poco::LogicException, "Communication interface - Logic Exception")
}  // namespace Rs232

namespace UDP {
// The time-out type derives from Poco::TimeoutException, so generic code can tell it from
// UDPException without knowing the link.
POCO_IMPLEMENT_EXCEPTION(UDPException, Poco::Exception, "UDP Communication interface - exception")
POCO_IMPLEMENT_EXCEPTION(UDPInvalidArgument, Poco::InvalidArgumentException,
                         "UDP Communication interface - Invalid Argument Exception")
POCO_IMPLEMENT_EXCEPTION(UDPTimeoutException, Poco::TimeoutException,
                         "UDP Communication interface - Timeout Exception")
}  // namespace UDP

namespace TCPIP {
// Same split as for UDP: only Poco::Exception is a base common to all three.
POCO_IMPLEMENT_EXCEPTION(TCPIPException, Poco::Exception, "TCPIP Communication interface - exception")
POCO_IMPLEMENT_EXCEPTION(TCPIPInvalidArgument, Poco::InvalidArgumentException,
                         "TCPIP Communication interface - Invalid Argument Exception")
POCO_IMPLEMENT_EXCEPTION(TCPIPTimeoutException, Poco::TimeoutException,
                         "TCPIP Communication interface - Timeout Exception")
}  // namespace TCPIP
