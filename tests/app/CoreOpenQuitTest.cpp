// A quit while a stored measurement is opened from a disk that holds each read for 30 s (a stalled USB or
// network disk). The open reads the stored folder before the state machine takes another request, for minutes
// on such a disk: the GUI's quit and a stop signal wait for it only as long as a quit waits for a
// re-evaluation's start, and the core then ends without it. An open writes nothing, so every stored file stays
// as it was. The evaluation core's open, and a measurement core's preview of a stored measurement alike; the
// real program on the shipped data folder. The other GUI's request that waits for the opened measurement
// meanwhile (its info, its event list, a range) keeps no quit from ending the core: it is answered with why, or
// its connection ends with the core.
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
// Long enough to tell a request that waits for the open from one answered at once, on a busy machine too.
constexpr int kReaderWaitsMs = 2000;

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

    // The other GUI's request that describes or reads the opened measurement, sent while the open reads and
    // left waiting for it.
    static void SendWaitingRequest(GuiOperator& reader, int code)
    {
        pb::RequestBufferedSignalRanges ranges;
        pb::SignalKey* key = ranges.add_signalkeys();
        key->set_domain("TVK");
        key->set_signalid("ln");
        key->set_israwdata(false);
        pb::RequestCustomData events;
        events.add_keys("events");
        if (code == pb::mc_RequestBufferedSignalRanges)
            reader.Client().Send(code, ranges);
        else if (code == pb::mc_RequestCustomData)
            reader.Client().Send(code, events);
        else
            reader.Client().Send(code, pb::RequestMeasurementInfo());
    }
};

}  // namespace

// The open of a hung disk holds the measurement for its whole read; the other GUI asks for what describes or
// holds it meanwhile, then the opening GUI quits (once its open was answered) or a stop signal comes. The core
// ends within the bound, the waiting GUI is told why or its connection ends, and the folder stays as it was.
TEST_F(CoreOpenQuitTest, AQuitDuringAHungOpenEndsTheCoreWhileTheOtherGuisWaitingReaderWaits)
{
    const struct {
        const char* legend;
        int request;
        int stopSignal;  // 0: the opening GUI's quit
    } cases[] = {
        {"the info, the GUI's quit", pb::mc_RequestMeasurementInfo, 0},
        {"the info, SIGTERM", pb::mc_RequestMeasurementInfo, SIGTERM},
        {"the event list, the GUI's quit", pb::mc_RequestCustomData, 0},
        {"a range, SIGTERM", pb::mc_RequestBufferedSignalRanges, SIGTERM},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.legend);
        const FolderListing before = ListFolder(measurementFolder);
        CoreProcess core(folder, "/eval", SlowDisk(kHungReadMs));
        GuiOperator opener(core);
        GuiOperator reader(core);
        ASSERT_TRUE(opener.IsConnected() && reader.IsConnected());
        ASSERT_TRUE(opener.WaitForState("HWStandby"));

        pb::CommandOpenMeasurement open;
        open.set_measurementpath(measurement);
        opener.Client().Send(pb::mc_CommandOpenMeasurement, open);
        ASSERT_TRUE(core.WaitForOutput(kOpenReads, kWaitMs)) << core.Output();
        SendWaitingRequest(reader, test.request);
        EXPECT_FALSE(reader.Client().FrameArrivesWithin(kReaderWaitsMs)) << "the request did not wait for the open";
        if (test.stopSignal == 0)
            opener.Client().Expect<pb::SuccessResponse>(pb::mc_SuccessResponse);
        QuitAndExpectTheEnd(core, opener, test.stopSignal, kEndedBesideAHungOpenMs);

        // Told why instead of its answer, or its connection ended with the core.
        guitest::ReceivedFrame frame;
        bool answered = false;
        try {
            answered = reader.Client().Receive(frame);
        } catch (const Poco::Exception&) {
        }
        if (answered) {
            EXPECT_EQ(pb::mc_MessageProcessingFailed, frame.code);
        }
        EXPECT_EQ("", ListingChanges(before, ListFolder(measurementFolder))) << "the open changed the folder";
    }
}

TEST_F(CoreOpenQuitTest, AQuitDuringAnEvaluationOpenOfAHungDiskEndsTheCoreWithinTheBound)
{
    ExpectAQuitToEndAHungOpen("/eval");
}

TEST_F(CoreOpenQuitTest, AQuitDuringAPreviewOpenOfAHungDiskEndsTheMeasurementCoreWithinTheBound)
{
    ExpectAQuitToEndAHungOpen("/meas");
}
