// A stored file that a replay writes anew because it cannot be read whole is kept beside it first, so that
// what it held can still be recovered by hand: "<name>.damaged", or "<name>.damaged.2", ".3", ... when an
// earlier copy of other bytes holds that name (an earlier copy is never overwritten; one of the same bytes
// is taken as it is, so a replay repeated after a failure adds no copy).
#pragma once

#include <string>

namespace DamagedFileCopy {

// Copies the file in its folder and returns the copy's file name. A failed copy raises Poco::FileException.
std::string Keep(const std::string& folder, const std::string& fileName);

}  // namespace DamagedFileCopy
