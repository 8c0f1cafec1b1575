// The newest record of the step, as CAggregateCopy takes it; a kind of its own so that configurations can
// name either.
#pragma once

#include "AggregateCopy.h"

class CAggregateLast : public CAggregateCopy {
};
