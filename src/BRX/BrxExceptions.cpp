/*
 * Supplies the members behind the declared exception classes, with the text each reports as its
 * name. The base given here must match the header's. Their clone and rethrow keep the concrete
 * type, which the stream recovery needs to store an error and throw it later.
 */
#include "BRX/BrxExceptions.h"

#include <typeinfo>

namespace BRX {
POCO_IMPLEMENT_EXCEPTION(BRXException, Poco::Exception, "BRX Exception")
POCO_IMPLEMENT_EXCEPTION(BRXCommException, Poco::Exception, "BRX Communication with device exception")
POCO_IMPLEMENT_EXCEPTION(BRXWarning, Poco::Exception, "BRX Warning")
POCO_IMPLEMENT_EXCEPTION(BRXLogicException, Poco::LogicException, "BRX Logic Exception")
POCO_IMPLEMENT_EXCEPTION(BRXLogicCRCException, Poco::LogicException, "BRX Logic - CRC Exception")
POCO_IMPLEMENT_EXCEPTION(BRXReadException, Poco::LogicException, "BRX Reading on BRX cartd Exception")
POCO_IMPLEMENT_EXCEPTION(BRXTimeoutException, Poco::TimeoutException, "BRX Timeout Exception")
POCO_IMPLEMENT_EXCEPTION(BRXInvalidArgumentException, Poco::InvalidArgumentException,
                         "BRX Invalid Argument Exception")
}  // namespace BRX
