// Two GUIs on one real measurement core ask what describes the system, the measurement info and the
// identification, without pause, while one of them starts and stops measurements again and again. Each stop
// reloads cfg_zav.xml and names the measuring software anew on the data thread, each return to HW up lets
// every device thread enter its board in the board list, and each start stores the operator's user
// information: every answer is whole, and under ThreadSanitizer no read of a GUI races with those writers.
#include "support/GuiLink.h"
#include "support/PreloadedCore.h"
#include "support/RealCore.h"

#include "messages/MeasurementApp.pb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

using namespace realcore;

namespace {

const int kCycles = 5;
// Each read of cfg_zav.xml is this slow: every stop's reload, and the naming of the software right after it,
// meet many answers that nothing orders with them, so that a racy read shows at every run.
const char* const kSlowReadMs = "300";
// Descriptions the operator's GUI asks while a measurement runs, and while the core is back in HW up.
const int kAsksPerPhase = 10;

bool HasThreadSanitizerReport(const std::string& output)
{
    return output.find("WARNING: ThreadSanitizer") != std::string::npos;
}

// What every answer must show alike: the software's version, the system's identification, each board's
// version under its name. The first answer of each sets it; both GUIs check against the same.
class DescriptionChecks {
public:
    void CheckIdent(GuiLink& gui, const pb::Ident& ident)
    {
        if (ident.protobufversion() != pb::measurementAppVersion)
            gui.Fault("Ident announces protocol version " + std::to_string(ident.protobufversion()));
        const std::string version = ident.applicationversion().SerializePartialAsString();
        if (ident.applicationversion().applicationname().empty() ||
            ident.applicationversion().applicationname() == "unknown")
            gui.Fault("Ident names no software: " + ident.applicationversion().ShortDebugString());
        SameAsFirst(gui, "the software version", m_softwareVersion, version);
    }

    void CheckInfo(GuiLink& gui, const pb::ResponseMeasurementInfo& info)
    {
        const pb::Description& description = info.description();
        if (description.measswversion_size() != 1) {
            gui.Fault("the info lists " + std::to_string(description.measswversion_size()) + " measuring softwares");
        } else {
            SameAsFirst(gui, "the software version", m_softwareVersion,
                        description.measswversion(0).SerializePartialAsString());
        }
        SameAsFirst(gui, "the identification", m_identification, description.identification());
        std::set<std::string> boards;
        for (const pb::HardwareVersion& board : description.hwversion()) {
            if (board.id().empty() || !boards.insert(board.id()).second)
                gui.Fault("the info lists the board '" + board.id() + "' empty or twice");
            SameAsFirst(gui, "board " + board.id(), m_boardVersions[board.id()], board.version());
        }
        if (info.userinfo().customdata_size() != 7)
            gui.Fault("the info's user information holds " + std::to_string(info.userinfo().customdata_size()) +
                      " entries: " + info.userinfo().ShortDebugString());
    }

    int BoardsSeen()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_boardVersions.size());
    }

private:
    void SameAsFirst(GuiLink& gui, const std::string& what, std::optional<std::string>& first, const std::string& seen)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!first)
            first = seen;
        else if (*first != seen)
            gui.Fault(what + " changed between answers");
    }

    std::mutex m_mutex;
    std::optional<std::string> m_softwareVersion;
    std::optional<std::string> m_identification;
    std::map<std::string, std::optional<std::string>> m_boardVersions;
};

// The GUI introduces itself as an operator's GUI does.
pb::Ident GuiIdent()
{
    pb::Ident ident;
    ident.set_protobufversion(pb::measurementAppVersion);
    pb::ApplicationVersion* version = ident.mutable_applicationversion();
    version->set_applicationname("GUI");
    version->set_version("1.0.0.0");
    version->set_scmversion("test");
    version->set_builddate(0);
    return ident;
}

// One measurement info and one identification, each checked; false once the link is gone.
bool AskDescription(GuiLink& gui, DescriptionChecks& checks)
{
    pb::ResponseMeasurementInfo info;
    if (!gui.Ask(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(), pb::mc_ResponseMeasurementInfo, info))
        return false;
    checks.CheckInfo(gui, info);
    pb::Ident ident;
    if (!gui.Ask(pb::mc_Ident, GuiIdent(), pb::mc_Ident, ident))
        return false;
    checks.CheckIdent(gui, ident);
    return true;
}

}  // namespace

TEST(CoreTwoGuisDescriptionTest, InfoAndIdentAskedWithoutPauseThroughStopsAndStartsAreWholeAndUnraced)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas",
                     PreloadedInto(TVK_SLOW_FILE_ACCESS,
                                   {{"TVK_TEST_SLOW_UNDER", folder.ConfigPath()}, {"TVK_TEST_SLOW_MS", kSlowReadMs}}));
    GuiOperator operatorGui(core);
    ASSERT_TRUE(operatorGui.IsConnected());
    GuiLink operatorLink(operatorGui, "operator");
    GuiLink asker(core, "asker");
    ASSERT_TRUE(asker.IsLinked());
    operatorGui.HwUp();
    DescriptionChecks checks;

    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::thread asking([&] {
        while (!stop.load() && AskDescription(asker, checks))
            ++asked;
    });
    const pb::CommandStartMeasurement start = GuiOperator::ContinuousStart();
    for (int cycle = 0; cycle < kCycles && !::testing::Test::HasFailure() && operatorLink.IsLinked(); ++cycle) {
        const pb::SuccessResponse started = operatorGui.CommandUntilAccepted(pb::mc_CommandStartMeasurement, start);
        EXPECT_TRUE(started.wasactionsuccessful()) << started.ShortDebugString();
        if (!operatorGui.WaitForState("Measuring"))
            break;
        for (int ask = 0; ask < kAsksPerPhase && AskDescription(operatorLink, checks); ++ask) {
        }
        operatorGui.StopMeasurement();
        for (int ask = 0; ask < kAsksPerPhase && AskDescription(operatorLink, checks); ++ask) {
        }
    }
    stop = true;
    asking.join();

    std::cout << "the asking GUI was answered " << asked.load() << " times; " << checks.BoardsSeen()
              << " boards seen" << std::endl;
    EXPECT_TRUE(FaultsOf(operatorLink, asker).empty()) << FaultText(FaultsOf(operatorLink, asker));
    EXPECT_GT(asked.load(), kCycles);
    EXPECT_GT(checks.BoardsSeen(), 0);
    EXPECT_FALSE(HasThreadSanitizerReport(core.Output())) << core.Output();
    ASSERT_TRUE(core.IsRunning()) << "the core ended:\n" << core.Output();
    EXPECT_EQ(0, operatorGui.QuitWhenAccepted()) << core.Output();
    EXPECT_FALSE(HasThreadSanitizerReport(core.Output())) << core.Output();
}
