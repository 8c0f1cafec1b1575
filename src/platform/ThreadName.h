// Names the calling thread for debuggers and the system's thread lists; Linux keeps at most 15
// characters, so longer names are cut.
#pragma once

#include <string>

void SetCurrentThreadName(const std::string& name);
