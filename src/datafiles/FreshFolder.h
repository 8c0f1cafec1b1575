// The proof that a folder opened by name just after it was made is the folder made. Linux has no call that makes a
// folder and opens it in one step: between the two another process may rename a folder of its own over the new,
// empty one, and the name then leads to that folder. What can be checked on the opened folder is checked: it holds
// nothing, and it was made no earlier than just before the making (where the file system tells when a folder was
// made). Its owner is not compared: a data disk mounted for one user (vfat with uid=) shows every folder as that
// user's, whoever made it. A folder that fails a check is not the one made: the caller leaves it untouched.
#pragma once

#include "FileDescriptor.h"

#include <string>
#include <sys/stat.h>
#include <time.h>

namespace FreshFolder {

// The moment to take just before a folder is made: on the clock the file system stamps a new folder with.
struct timespec MomentBeforeMaking();

// Whether a folder stamped as made at madeAt was made no earlier than the moment. A file system stamps to a precision
// of its own (whole seconds, hundredths of a second on FAT), rounding down: the moment is compared at the precision
// the stamp shows, so that a stamp rounded down is not taken for an earlier one.
bool MadeNoEarlier(const struct statx_timestamp& madeAt, const struct timespec& moment);

// Raises Poco::FileException "<path> is not the folder the start made: <why>" when the opened folder fails a check.
void RequireMadeSince(const CFileDescriptor& folder, const std::string& path, const struct timespec& beforeMaking);

}  // namespace FreshFolder
