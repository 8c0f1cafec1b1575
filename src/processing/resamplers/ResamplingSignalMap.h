// Which signal of a resampler's output record is filled from which field of which device's records: an
// ordered map from the output signal name to (device name, source field name). Keys are compared byte by
// byte (upper-case letters before lower-case), and a resampler walks its plan in that order. The map carries
// no aggregation kind: that is a property of the output signal.
#pragma once

#include <map>
#include <string>
#include <utility>

using ResamplingSignalMap = std::map<std::string, std::pair<std::string, std::string>>;

// The 33 rows of the measurement chain's main data vector: the card's channels, both cameras' profile,
// index and status, and the GPS fields. "ln" and "DbgResCnt" are no rows: the resampler writes them itself.
ResamplingSignalMap MeasurementResamplingSignalMap();
