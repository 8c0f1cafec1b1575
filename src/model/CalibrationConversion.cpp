/*
 * Builds the exception for a pair of types that a calibration cannot convert, naming both; it
 * never returns, so callers need no result after it.
 */
#include "CalibrationConversion.h"

#include "core/DataTypeInfo.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

namespace CalibrationConversion {

void RefuseConversion(int32_t rawType, int32_t valueType)
{
    throw ZavConvertException(Poco::format("CCalibrationTypeKQ::ToReal - unsupported conversion %s -> %s",
                                           DataTypeInfo::RawTypeToText(rawType),
                                           DataTypeInfo::ValueTypeToText(valueType)));
}

}  // namespace CalibrationConversion
