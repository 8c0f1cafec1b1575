// The simulated trolley of the shipped data folder made many times faster, for tests that need more steps
// than the main ring holds (400) within a few seconds.
#pragma once

#include "CoreDataFolder.h"
#include "FastTrolleyConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace realcore {

// The simulated trolley many times faster (MakeTrolleyFast: 40 steps a second); fails the test when the
// configuration lacks a setting it changes.
inline void RunFast(const CoreDataFolder& folder)
{
    std::string text = folder.ReadConfig();
    std::string missing;
    ASSERT_TRUE(MakeTrolleyFast(text, missing)) << "no " << missing << " in the configuration";
    folder.WriteConfig(text);
}

}  // namespace realcore
