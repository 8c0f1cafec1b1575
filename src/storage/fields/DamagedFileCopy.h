// A stored file that a replay writes anew because it cannot be read whole is kept beside it first, so that
// what it held can still be recovered by hand: "<name>.damaged", or "<name>.damaged.2", ".3", ... when an
// earlier copy of other bytes holds that name (an earlier copy is never overwritten; one of the same bytes
// is taken as it is, so a replay repeated after a failure adds no copy).
//
// The copy belongs to the replay's staged set: it appears with the replay's other files when the run
// completes, and a run that does not complete leaves no copy. The damaged file is read, and the copy's names
// looked at, compared and staged, through the stored folder that the set holds, never by a path (a link that
// folder holds under the damaged file's name is followed, as a read by path followed it). A copy name held by
// anything but a regular file (a symbolic link, a directory) is refused with its name: nothing is written
// through it.
#pragma once

#include <string>

class CStagedFileSet;

namespace DamagedFileCopy {

// Stages the copy of the file of the stored folder (the one the staged set holds) and returns the name the copy
// has once the set is in place. A failed copy raises Poco::FileException.
std::string Keep(const std::string& folder, const std::string& fileName, CStagedFileSet& stagedFiles);

}  // namespace DamagedFileCopy
