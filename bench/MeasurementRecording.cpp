#include "MeasurementRecording.h"

#include "CoreOperator.h"
#include "GuiLink.h"
#include "support/CoreLauncher.h"

#include "messages/CommonApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double kWaitSeconds = 60.0;
constexpr double kRecordingLimitSeconds = 600.0;
// The fast trolley makes a step each 25 ms: polls this often stop a measurement close to its step count.
constexpr double kStepPollSeconds = 0.005;

// The folder that the measurement just made added to data/; empty when it added none.
std::string AddedFolder(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    for (const std::string& folder : after)
        if (std::find(before.begin(), before.end(), folder) == before.end())
            return folder;
    return "";
}

std::string RecordSteps(CoreOperator& gui, const BenchDataFolder& folder, int64_t steps)
{
    const std::vector<std::string> before = folder.Measurements();
    if (!gui.StartMeasurement(kWaitSeconds))
        return "";
    const bool made = gui.WaitForSteps(steps, kRecordingLimitSeconds, kStepPollSeconds);
    if (!gui.StopMeasurement(kWaitSeconds) || !made)
        return "";
    return AddedFolder(before, folder.Measurements());
}

bool PlayRecording(CoreOperator& gui, const BenchDataFolder& folder, const CoreBenchSettings& settings,
                   RecordedMeasurements& recorded)
{
    if (!gui.HwUp(kWaitSeconds))
        return false;
    recorded.shortMeasurement = RecordSteps(gui, folder, settings.shortSteps);
    if (recorded.shortMeasurement.empty())
        return false;
    recorded.longMeasurement = RecordSteps(gui, folder, settings.longSteps);
    return !recorded.longMeasurement.empty();
}

}  // namespace

bool RecordMeasurements(const CoreBenchSettings& settings, const BenchDataFolder& folder,
                        RecordedMeasurements& recorded)
{
    if (!folder.MakeTrolleyFast())
        return false;
    const std::string log = folder.Path("record.log");
    realcore::CoreLauncher core(settings.core, "/meas", {"/appdata_path:" + folder.Root()}, folder.CoreEnvironment(),
                                log);
    GuiLink link;
    CoreOperator gui(link);
    const bool played = link.Connect(core.GuiAddress(), kWaitSeconds) && PlayRecording(gui, folder, settings, recorded);
    // A core that did not play its part is asked to end as a service manager would: it stops a running
    // measurement first.
    return gui.EndCore(core, played, "recording the measurements failed", log, kWaitSeconds);
}
