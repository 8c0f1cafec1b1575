/*
 * Defines the three exception classes through POCO's macros, which supply names, copying and
 * rethrowing, so a caught exception keeps its type.
 */
#include "devices/VarnexExceptions.h"

#include <typeinfo>

namespace VarnexWrap {
POCO_IMPLEMENT_EXCEPTION(VARNEXException, Poco::Exception, "VARNEX Exception")
POCO_IMPLEMENT_EXCEPTION(VARNEXLogicException, Poco::LogicException, "VARNEX Logic Exception")
POCO_IMPLEMENT_EXCEPTION(VARNEXInvalidArgumentException, Poco::InvalidArgumentException,
                         "VARNEX Invalid Argument Exception")
}  // namespace VarnexWrap
