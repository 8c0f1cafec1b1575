/*
 * Raises a configuration exception from InitGuard; Init sets the function name.
 */
#include "ConnectionTypeFunc.h"

#include "core/ZavException.h"

void CConnectionTypeFunc::InitGuard()
{
    throw ZavCfgException("ConnectionTypeFunc - init - inappropriate Init call");
}
