// Names the calling thread for debuggers and system tools; no effect on behaviour.
#pragma once

namespace opix {

// Linux keeps 15 characters of a thread name: longer names are cut.
void setThreadName(const char* name);

} // namespace opix
