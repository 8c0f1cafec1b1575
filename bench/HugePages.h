// Huge pages for the programs the benchmark starts. Where the system offers them (transparent huge pages,
// always or on advice), the core backs its large blocks with them, a fault for every 2 MB; without them each
// 4 KB written fresh costs one. Figures that hang on fresh memory are measured both ways on one machine: a
// process that turns huge pages off for itself hands that on to every program it starts.
#pragma once

#include <sys/types.h>

// While it lives, the programs this process starts take no huge pages (PR_SET_THP_DISABLE, which a started
// program keeps); this process's own memory goes without them too meanwhile.
class WithoutHugePages {
public:
    WithoutHugePages();
    ~WithoutHugePages();
    WithoutHugePages(const WithoutHugePages&) = delete;
    WithoutHugePages& operator=(const WithoutHugePages&) = delete;

private:
    int m_before = 0;
};

// Whether the process may take huge pages at all (THP_enabled of its status); false also when it cannot be read.
bool TakesHugePages(pid_t pid);
