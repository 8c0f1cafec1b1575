// The operator's proof that stored measurements are whole: each one opens in an evaluation core and
// replays in the batch processor with exit code 0, as the measurement core's own later users take it.
#pragma once

#include "RealCore.h"

#include <Poco/Path.h>

#include <string>
#include <vector>

namespace realcore {

class ReopenedMeasurements {
public:
    static constexpr int kBatchExitTimeoutMs = 60000;
    static constexpr int kBackFromFailedOpenMs = 30000;

    // The folder names in data/ of every measurement the data folder holds.
    static std::vector<std::string> Names(const CoreDataFolder& folder)
    {
        std::vector<std::string> names;
        for (const std::string& path : folder.Measurements())
            names.push_back(Poco::Path(path).getFileName());
        return names;
    }

    // Opens each measurement in one evaluation core; a refusal fails the test with its reason and what the
    // operator was told.
    static void ExpectEachOpens(const CoreDataFolder& folder, const std::vector<std::string>& names)
    {
        CoreProcess core(folder, "/eval");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        for (const std::string& name : names) {
            pb::CommandOpenMeasurement open;
            open.set_measurementpath(name);
            const pb::SuccessResponse answer = gui.Command(pb::mc_CommandOpenMeasurement, open);
            EXPECT_TRUE(answer.wasactionsuccessful())
                << name << " does not open: " << (answer.has_failurereason() ? answer.failurereason().msgid() : "")
                << "\n" << gui.NotificationText();
            // After a failed open the core returns to HW standby before it takes the next one.
            if (!answer.wasactionsuccessful()) {
                ASSERT_TRUE(gui.WaitForState("HWStandby", kBackFromFailedOpenMs));
            }
        }
        EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    }

    // Replays each measurement in a batch processor of its own.
    static void ExpectEachReplays(const CoreDataFolder& folder, const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            CoreProcess batch(folder, "/proc", {}, {"/input:" + name});
            EXPECT_EQ(0, batch.WaitForExit(kBatchExitTimeoutMs)) << name << " does not replay:\n" << batch.Output();
        }
    }

    static void ExpectEachOpensAndReplays(const CoreDataFolder& folder)
    {
        const std::vector<std::string> names = Names(folder);
        ExpectEachOpens(folder, names);
        ExpectEachReplays(folder, names);
    }
};

}  // namespace realcore
