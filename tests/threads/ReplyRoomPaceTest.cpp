// The room of a connection's large replies over time: a GUI at a person's pace (seconds between requests) is
// served in the room of its last reply, and one left alone gets it back. The connection reads the time through
// a test's clock, so that half a minute passes at once.
#include "GuiServerFixture.h"
#include "support/ManualClock.h"

#include "threads/GuiIdleness.h"

#include "messages/CommonApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <chrono>
#include <string>
#include <thread>

using namespace guitest;
namespace pb = zav::protobuf;

namespace {

constexpr const char* kGivenBack = "took is given back";

TEST(GuiIdlenessTest, AGuiIsIdleOnlyOnceItHasAskedNothingForHalfAMinute)
{
    struct Case {
        int64_t pauseMs;
        bool idle;
    };
    for (const Case& pause : {Case{0, false}, Case{1500, false}, Case{10000, false},
                              Case{CGuiIdleness::kIdleAfterMs - 1, false}, Case{CGuiIdleness::kIdleAfterMs, true},
                              Case{120000, true}}) {
        SCOPED_TRACE(pause.pauseMs);
        CManualClock clock(5000);
        CGuiIdleness idleness(clock);
        clock.AdvanceMs(20000);
        idleness.Served();
        clock.AdvanceMs(pause.pauseMs);
        EXPECT_EQ(pause.idle, idleness.IsIdle());
    }
}

class ReplyRoomPaceTest : public GuiServerTest {
protected:
    // The connections of this server read the time since their GUI's last request on the test's clock.
    void SetUp() override { server.Start(&Model(), Poco::Net::SocketAddress("127.0.0.1", 0), clock); }

    // A reply larger than a connection keeps at rest (the custom data of a 2 MB variable).
    void AskLargeReply(FakeGuiClient& client)
    {
        pb::RequestCustomData request;
        request.add_keys("LastMeasurementPath");
        const auto reply = client.Ask<pb::ResponseCustomData>(pb::mc_RequestCustomData, request,
                                                              pb::mc_ResponseCustomData);
        ASSERT_EQ(1, reply.data_size());
        EXPECT_EQ(kVariableBytes, reply.data(0).value().size());
    }

    static constexpr std::size_t kVariableBytes = 2000000;
    CManualClock clock;
};

TEST_F(ReplyRoomPaceTest, AGuiAtAPersonsPaceKeepsTheRoomAndOneLeftAloneGivesItBack)
{
    log.KeepFrom(Poco::Message::PRIO_NOTICE);
    Model().SetVariableValue("LastMeasurementPath", std::string(kVariableBytes, 'p'));
    auto client = Connect();
    AskLargeReply(*client);
    // Pauses of seconds, together longer than the idle time: each request starts the wait anew. The real pause
    // lets the connection look at its GUI at least once between them (it looks every second).
    for (int64_t pauseMs : {5000, 10000, 20000}) {
        SCOPED_TRACE(pauseMs);
        clock.AdvanceMs(pauseMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(0, log.Count(kGivenBack)) << "a GUI at a person's pace got fresh room";
        AskLargeReply(*client);
    }
    // The connection notes its GUI served only once the reply is sent, which on a busy machine may come after
    // the test's clock moved on: the idle time is passed again until the room goes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (log.Count(kGivenBack) == 0 && std::chrono::steady_clock::now() < deadline) {
        clock.AdvanceMs(CGuiIdleness::kIdleAfterMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(1, log.Count(kGivenBack)) << "a GUI left alone kept the room of its replies";
    // A GUI that comes back is served from fresh room, and kept it again.
    AskLargeReply(*client);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(1, log.Count(kGivenBack));
}

}  // namespace
