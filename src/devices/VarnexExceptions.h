// The camera wrapper's exception family. The branch of POCO's tree decides how the camera thread reports a
// failure: a VARNEXException is neither a logic nor a runtime error, the other two are logic errors.
// Messages end with the operation in parentheses; a library status is written into them as decimal text.
#pragma once

#include <Poco/Exception.h>

namespace VarnexWrap {
POCO_DECLARE_EXCEPTION(, VARNEXException, Poco::Exception)
POCO_DECLARE_EXCEPTION(, VARNEXLogicException, Poco::LogicException)
POCO_DECLARE_EXCEPTION(, VARNEXInvalidArgumentException, Poco::InvalidArgumentException)
}  // namespace VarnexWrap
