// The eight parameters that both version 0 reply readers collect into a CameraFormatV0Header, and the
// component attributes as version 0 keeps them (name verbatim, valuetype simplified).
#pragma once

#include "CameraFormatV0Header.h"
#include "ParameterList.h"

#include <QDomElement>

namespace opix {

void addV0HeaderParameters(ParameterList& parameters, CameraFormatV0Header& header);
void readV0Attributes(const QDomElement& element, CameraFormatV0Header& header);

} // namespace opix
