// Paths taken from the command line and from GUI messages, written the way the core compares them: made
// absolute against the working directory and with "." and ".." folded away, on the text alone (symbolic
// links are not followed, so a path keeps the folders the operator named).
#pragma once

#include <string>
#include <vector>

namespace NormalPath {

// The folders and the last part of a path ('/' or '\' separated) with "." and ".." folded away; a ".." that
// climbs above the start is kept, so that the caller sees it.
std::vector<std::string> Parts(const std::string& path);

// The parts of the path below the folder, both compared as their text stands ("." and ".." folded); empty unless
// the path lies strictly below the folder (both absolute or both relative, every part of the folder first, then
// at least one more).
std::vector<std::string> PartsBelow(const std::string& path, const std::string& folder);

// The path made absolute against the working directory and folded, without a separator at its end ("/" for
// the root itself).
std::string Absolute(const std::string& path);

}  // namespace NormalPath
