// Defines the handler's vtable and typeinfo in the library.
#include "opix/ErrorHandler.h"

namespace opix {

ErrorHandler::~ErrorHandler() = default;

} // namespace opix
