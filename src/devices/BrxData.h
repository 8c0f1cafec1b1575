// The measuring card's sample record, whatever trolley lays it out: a data-vector record and nothing more.
// The trolley's record (CTVKBrxData) gives it its payload.
#pragma once

#include "core/DataVector.h"

class CBrxData : public CDataVector {
};
