// Raised by the image operations over a format that is not an image ("Not an image format"), has no
// component 0 ("Empty DataFormat") or whose component 0 has no image traits ("DataFormat without image
// traits"): such a format has no width or height to answer with.
#pragma once

#include "Export.h"

#include <stdexcept>
#include <string>

namespace opix {

class OPIX_EXPORT ImageFormatError : public std::runtime_error {
public:
    explicit ImageFormatError(const std::string& message);
    ~ImageFormatError() override;
};

} // namespace opix
