// Raised when a string handle is filled twice or a list handle is filled before its list exists: the
// caller passed a used handle, which the library cannot turn into a status of the operation it called.
#pragma once

#include "Export.h"

#include <stdexcept>
#include <string>

namespace opix {

class OPIX_EXPORT StringHandleError : public std::runtime_error {
public:
    explicit StringHandleError(const std::string& message);
    ~StringHandleError() override;
};

} // namespace opix
