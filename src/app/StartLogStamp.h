// The stamp that names the log files of one start: the start time ("%Y%m%d_%H%M%S"), and for a later start
// within the same second on the same data folder the next free "<time>_2", "<time>_3", ... Cores started
// together would otherwise write one file with their lines mixed, and a start would add to a file it did
// not make: the main log is created new, exclusively, and the stamp is the first whose main log was free.
// The device logs of the start take the same stamp.
#pragma once

#include <functional>
#include <string>

namespace StartLogStamp {

// Creates the main log exclusively (never through a link, never an existing file) under the first free
// stamp; mainLogPathOf names the main log of a stamp. When the file cannot be made for another reason than
// a taken name (a log folder without room or rights), the start time's own stamp is kept: the log channel
// says on standard error why its lines cannot be written, and the core runs on.
std::string CreateMainLog(const std::string& startTimeStamp,
                          const std::function<std::string(const std::string& stamp)>& mainLogPathOf);

}  // namespace StartLogStamp
