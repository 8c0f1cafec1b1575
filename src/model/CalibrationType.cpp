/*
 * Supplies the base conversions: the untyped ToReal does nothing and leaves the target value as it
 * was, while the three typed ones raise ZavMathException through one helper.
 */
#include "CalibrationType.h"

#include "core/ZavException.h"

namespace {

[[noreturn]] void RefuseTypedConversion()
{
    throw ZavMathException("CalibrationType - unknown conversion ToReal - not implemented!");
}

}  // namespace

void CCalibrationType::ToReal(void*, uint32_t, int32_t, const void*, uint32_t, int32_t) {}

double CCalibrationType::ToReal(double)
{
    RefuseTypedConversion();
}

double CCalibrationType::ToReal(int64_t)
{
    RefuseTypedConversion();
}

double CCalibrationType::ToReal(uint16_t)
{
    RefuseTypedConversion();
}
