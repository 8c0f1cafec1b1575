/*
 * Switches transparent huge pages off through prctl for an object's lifetime, and reads a
 * process's state from /proc.
 */
#include "HugePages.h"

#include <fstream>
#include <string>
#include <sys/prctl.h>

WithoutHugePages::WithoutHugePages() : m_before(::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0))
{
    (void)::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

// Restores the state found at construction, so nested objects work; a failed query (-1) counts as
// not disabled.
WithoutHugePages::~WithoutHugePages()
{
    (void)::prctl(PR_SET_THP_DISABLE, m_before > 0 ? 1 : 0, 0, 0, 0);
}

bool TakesHugePages(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string field = "THP_enabled:";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, field.size(), field) == 0)
            return line.find('1', field.size()) != std::string::npos;
    return false;
}
