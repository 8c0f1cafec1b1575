// The simulated trolley of the shipped data folder made many times faster, for tests that need more steps
// than the main ring holds (400) within a few seconds.
#pragma once

#include "CoreDataFolder.h"
#include "FastTrolleyConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace realcore {

// The simulated trolley many times faster (MakeTrolleyFast: 40 steps a second); "" when it is, else what the
// configuration lacks, and nothing is changed.
inline std::string MakeFolderTrolleyFast(const CoreDataFolder& folder)
{
    std::string text = folder.ReadConfig();
    std::string missing;
    if (!MakeTrolleyFast(text, missing))
        return "no " + missing + " in the configuration";
    folder.WriteConfig(text);
    return "";
}

// The same; fails the test when the configuration lacks a setting it changes.
inline void RunFast(const CoreDataFolder& folder)
{
    const std::string fault = MakeFolderTrolleyFast(folder);
    ASSERT_TRUE(fault.empty()) << fault;
}

}  // namespace realcore
