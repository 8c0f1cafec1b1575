// What the tests of a quit share while a core reads a stored measurement (an open, a re-evaluation): a
// measurement of a few seconds recorded anew in a data folder of its own, a disk made slow under it
// (SlowFileAccess, preloaded; tests that use it are built with TVK_SLOW_FILE_ACCESS), the stored files as they
// were, and the quit that ends the core, the GUI's or a stop signal's.
#pragma once

#include "FolderListing.h"
#include "GuiRequests.h"
#include "RealCore.h"
#include "SlowDisk.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

namespace realcore {

// A disk that holds every read of the measurement folder longer than a quit waits for the core's read of it.
constexpr int kHungReadMs = 30000;
// What the core logs when a quit left the read of a stored measurement behind.
const char* const kQuitWithoutTheStoredRead = "the core quits without waiting for the read";

// The files of a measurement folder, each as it was written (size, time and content); the folder's own entry
// is left out, as a replay changes it by staging its files beside them.
inline FolderListing StoredFiles(const std::string& folder)
{
    FolderListing files = ListFolder(folder);
    files.erase(".");
    return files;
}

// The stored files without what a killed rewrite left staged beside them, which the next open or replay of the
// folder removes.
inline FolderListing StoredFilesBesideStaged(const std::string& folder)
{
    FolderListing files = StoredFiles(folder);
    for (auto it = files.begin(); it != files.end();) {
        const std::string& name = it->first;
        const bool staged = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
        it = staged ? files.erase(it) : std::next(it);
    }
    return files;
}

// Each test acts on a measurement of a few seconds, recorded anew in a data folder of its own.
class RecordedMeasurementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        measurement = Poco::Path(RecordMeasurement(folder, std::chrono::seconds(3))).getFileName();
        ASSERT_FALSE(measurement.empty());
        measurementFolder = folder.Path("data/" + measurement);
    }

    // The environment of a core whose every read and write in the measurement folder takes delayMs.
    std::map<std::string, std::string> SlowDisk(int delayMs = 10) const
    {
        return SlowDiskUnder(folder.Path("data/" + measurement + "/"), delayMs);
    }

    CoreDataFolder folder;
    std::string measurement;
    std::string measurementFolder;
};

// The reason a command was refused ("" when it was accepted), or that it was not answered within the GUI's
// receive time-out, as a core that waits for a hung disk leaves it.
inline std::string ReasonOrUnanswered(GuiOperator& gui, int code, const google::protobuf::MessageLite& command)
{
    try {
        const pb::SuccessResponse answer = gui.Command(code, command);
        return answer.wasactionsuccessful() ? "" : Reason(answer);
    } catch (const Poco::TimeoutException&) {
        return "not answered within " + std::to_string(guitest::FakeGuiClient::kReceiveTimeoutS) + " s";
    }
}

// Ends the core by the GUI's quit (stopSignal 0), which must be accepted, or by the stop signal, and expects
// the core to end with exit code 0 within endMs of the quit; a core still running then is killed.
inline void QuitAndExpectTheEnd(CoreProcess& core, GuiOperator& gui, int stopSignal, int endMs)
{
    const auto quit = std::chrono::steady_clock::now();
    if (stopSignal == 0) {
        const std::string refusal = ReasonOrUnanswered(gui, pb::mc_CommandQuit, pb::CommandQuit());
        EXPECT_EQ("", refusal) << "the GUI's quit";
    } else {
        core.Kill(stopSignal);
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit).count();
    const int exitCode = core.WaitForExit(waited < endMs ? endMs - static_cast<int>(waited) : 1);
    EXPECT_EQ(0, exitCode) << "within " << endMs << " ms of the quit; the core's output:\n" << core.Output();
    if (exitCode == CoreProcess::kNotEnded) {
        core.Kill();
        core.WaitForExit(GuiOperator::kExitTimeoutMs);
    }
}

}  // namespace realcore
