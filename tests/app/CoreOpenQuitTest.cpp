// A quit while a stored measurement is opened from a disk that holds each read for 30 s (a stalled USB or
// network disk). The open reads the stored folder before the state machine takes another request, for minutes
// on such a disk: the GUI's quit and a stop signal wait for it only as long as a quit waits for a
// re-evaluation's start, and the core then ends without it. An open writes nothing, so every stored file stays
// as it was. The evaluation core's open, and a measurement core's preview of a stored measurement alike; the
// real program on the shipped data folder.
#include "support/StoredReadQuit.h"

#include <csignal>

using namespace realcore;

namespace {

constexpr int kWaitMs = 60000;
// The data thread has begun to read the stored folder.
const char* const kOpenReads = "LoadHeaderXml : ";
// The quit's wait for the open (20 s), the supervision's short wait for the data thread, and room for a busy
// machine; a core that waited for the open's reads would need minutes.
constexpr int kEndedBesideAHungOpenMs = 25000;
const char* const kStateChangeRefusal = "System cannot change state";

class CoreOpenQuitTest : public RecordedMeasurementTest {
protected:
    // The GUI's quit after the open was answered (at its 20 s bound), and a stop signal while the open reads;
    // either ends the core (started with modeSwitch) within the bound, every stored file as it was.
    void ExpectAQuitToEndAHungOpen(const std::string& modeSwitch)
    {
        const struct {
            const char* legend;
            int stopSignal;  // 0: the GUI's quit
        } cases[] = {
            {"the GUI's quit after the open's answer", 0},
            {"SIGTERM while the open reads", SIGTERM},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.legend);
            const FolderListing before = ListFolder(measurementFolder);
            CoreProcess core(folder, modeSwitch, SlowDisk(kHungReadMs));
            GuiOperator gui(core);
            ASSERT_TRUE(gui.IsConnected());
            ASSERT_TRUE(gui.WaitForState("HWStandby"));

            if (test.stopSignal == 0) {
                EXPECT_FALSE(Open(gui, measurement).wasactionsuccessful()) << "the open did not hang";
                // A later open is told that the first one still reads, not that a state cannot be changed.
                pb::CommandOpenMeasurement reopen;
                reopen.set_measurementpath(measurement);
                const std::string reopenRefusal =
                    ReasonOrUnanswered(gui, pb::mc_CommandOpenMeasurement, reopen);
                EXPECT_NE(std::string::npos, reopenRefusal.find("is still being opened")) << reopenRefusal;
                EXPECT_EQ(std::string::npos, reopenRefusal.find(kStateChangeRefusal)) << reopenRefusal;
            } else {
                pb::CommandOpenMeasurement open;
                open.set_measurementpath(measurement);
                gui.Client().Send(pb::mc_CommandOpenMeasurement, open);
                ASSERT_TRUE(core.WaitForOutput(kOpenReads, kWaitMs)) << core.Output();
            }
            QuitAndExpectTheEnd(core, gui, test.stopSignal, kEndedBesideAHungOpenMs);
            EXPECT_NE(std::string::npos, core.Output().find(kQuitWithoutTheStoredRead)) << core.Output();
            EXPECT_EQ("", ListingChanges(before, ListFolder(measurementFolder))) << "the open changed the folder";
        }
    }
};

}  // namespace

TEST_F(CoreOpenQuitTest, AQuitDuringAnEvaluationOpenOfAHungDiskEndsTheCoreWithinTheBound)
{
    ExpectAQuitToEndAHungOpen("/eval");
}

TEST_F(CoreOpenQuitTest, AQuitDuringAPreviewOpenOfAHungDiskEndsTheMeasurementCoreWithinTheBound)
{
    ExpectAQuitToEndAHungOpen("/meas");
}
