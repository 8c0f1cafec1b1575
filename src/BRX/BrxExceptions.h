// The card driver's exception family. Which branch of POCO's tree a class sits on decides who catches it:
// the CRC and read exceptions are logic exceptions but deliberately not BRXLogicExceptions, and the
// card's own error reports (BRXException), link failures and warnings are no logic exceptions at all.
#pragma once

#include <Poco/Exception.h>

namespace BRX {
POCO_DECLARE_EXCEPTION(, BRXException, Poco::Exception)
POCO_DECLARE_EXCEPTION(, BRXCommException, Poco::Exception)
POCO_DECLARE_EXCEPTION(, BRXWarning, Poco::Exception)
POCO_DECLARE_EXCEPTION(, BRXLogicException, Poco::LogicException)
POCO_DECLARE_EXCEPTION(, BRXLogicCRCException, Poco::LogicException)
POCO_DECLARE_EXCEPTION(, BRXReadException, Poco::LogicException)
POCO_DECLARE_EXCEPTION(, BRXTimeoutException, Poco::TimeoutException)
POCO_DECLARE_EXCEPTION(, BRXInvalidArgumentException, Poco::InvalidArgumentException)
}  // namespace BRX
