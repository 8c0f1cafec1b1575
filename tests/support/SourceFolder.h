// The project's source folder, where tests find the shipped data folder, the scripts and the README: the one
// ctest names (TVK_SOURCE_DIR), else the one the test was built from.
#pragma once

#include <cstdlib>
#include <string>

inline std::string SourceFolder()
{
    const char* source = std::getenv("TVK_SOURCE_DIR");
    return source != nullptr ? source : TVK_REPO_DIR;
}
