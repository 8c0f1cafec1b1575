// The exception families of the byte links, one per link kind. Messages end with the operation in
// parentheses; serial failures carry the system error code (errno) as the exception's code.
#pragma once

#include <Poco/Exception.h>

namespace Rs232 {
POCO_DECLARE_EXCEPTION(, RS232CommException, Poco::Exception)
POCO_DECLARE_EXCEPTION(, RS232Warning, Poco::Exception)
POCO_DECLARE_EXCEPTION(, RS232TimeoutException, Poco::TimeoutException)
POCO_DECLARE_EXCEPTION(, RS232LogicException, Poco::LogicException)
}  // namespace Rs232

namespace UDP {
POCO_DECLARE_EXCEPTION(, UDPException, Poco::Exception)
POCO_DECLARE_EXCEPTION(, UDPInvalidArgument, Poco::InvalidArgumentException)
POCO_DECLARE_EXCEPTION(, UDPTimeoutException, Poco::TimeoutException)
}  // namespace UDP

namespace TCPIP {
POCO_DECLARE_EXCEPTION(, TCPIPException, Poco::Exception)
POCO_DECLARE_EXCEPTION(, TCPIPInvalidArgument, Poco::InvalidArgumentException)
POCO_DECLARE_EXCEPTION(, TCPIPTimeoutException, Poco::TimeoutException)
}  // namespace TCPIP
