// The factory of the aggregates: the kind of reduction comes from the signal's aggregation kind, the sample
// and accumulator types from the raw data type of the signal's channel.
#pragma once

#include "AggregateBase.h"

#include <cstdint>
#include <memory>

// The aggregate for the pair, or null when the kind does not serve that data type (the resampler then
// leaves the signal out of its plan):
//   min, max, avg, tqs, vnx  UINT8 .. INT64
//   or, and                  UINT8, UINT16, INT8, INT16
//   irc                      UINT64, INT64
//   copy, last               every code, NONE and BLOCK included
std::unique_ptr<CAggregateBase> CreateAggregate(int32_t aggregationKind, int32_t rawDataType);
