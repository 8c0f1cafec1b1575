// The GUI connection's framing and dispatch over a real TCP connection: replies to well-formed, garbled,
// split, merged, refused and oversized frames, the end of a connection, and the server's two threads.
#include "GuiServerFixture.h"

#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"
#include "messages/OfflineApp.pb.h"

using namespace guitest;
namespace pb = zav::protobuf;

namespace {

// Takes exactly one frame from the stream. A test must call it once for each failure the core
// reports, or the next Expect meets the leftover frame.
std::string FailureText(FakeGuiClient& client)
{
    return client.Expect<pb::MessageProcessingFailed>(pb::mc_MessageProcessingFailed).message().msgid();
}

}  // namespace

using GuiConnectionTest = GuiServerTest;

TEST_F(GuiConnectionTest, StatusRequestIsAnsweredWhateverItsPayloadHolds)
{
    auto client = Connect();
    // The second payload is given with its length, 10 bytes, and is no valid message. The status
    // request is answered all the same, while a command with a garbled payload is reported in the
    // next test.
    for (const std::string& payload : {std::string(), std::string("\xff\xfe garbage", 10)}) {
        client->SendRaw(FakeGuiClient::Header(static_cast<std::uint32_t>(payload.size()), pb::mc_RequestStatus) +
                        payload);
        const auto status = client->Expect<pb::ResponseStatus>(pb::mc_ResponseStatus);
        EXPECT_TRUE(status.has_corestatehwstandby());
        EXPECT_TRUE(status.islocalcontrolenabled());
    }
}

// Sends four bad frames over one connection and reads five failure replies, since the unknown code
// gives two. The status at the end would meet any surplus frame, so it also proves the count.
TEST_F(GuiConnectionTest, RefusedCodesAndGarbledPayloadsAreReportedAndTheConnectionGoesOn)
{
    auto client = Connect();
    client->SendRaw(FakeGuiClient::Header(0, pb::mc_CommandReplaceSignalData));
    EXPECT_EQ("Invalid in message {0} ! -> 2005", FailureText(*client));

    // An unknown code is reported twice, first as an invalid type and then as an invalid message.
    // Both replies have to be read.
    client->SendRaw(FakeGuiClient::Header(0, 77));
    EXPECT_EQ("Invalid message type! -> 77", FailureText(*client));
    EXPECT_EQ("Invalid in message {0} ! -> 77", FailureText(*client));

    client->SendRaw(FakeGuiClient::Header(3, pb::mc_CommandHWUp) + "\x0a\xff\x01");
    EXPECT_EQ("Invalid in message {0} ! -> CommandHWUp", FailureText(*client));

    // A required field missing counts as a payload that does not parse.
    pb::CommandStartMeasurement withoutMode;
    withoutMode.mutable_userinfo()->set_name("A");
    // Serializing partially is needed because the required mode is missing; SerializeAsString
    // expects a complete message. The reply calls the command CommandMeasureStart, which is not
    // the name of its type.
    const std::string partial = withoutMode.SerializePartialAsString();
    client->SendRaw(FakeGuiClient::Header(static_cast<std::uint32_t>(partial.size()), pb::mc_CommandStartMeasurement) +
                    partial);
    EXPECT_EQ("Invalid in message {0} ! -> CommandMeasureStart", FailureText(*client));

    client->Send(pb::mc_RequestStatus, pb::RequestStatus());
    client->Expect<pb::ResponseStatus>(pb::mc_ResponseStatus);
}

TEST_F(GuiConnectionTest, FramesSplitOrMergedInTheStreamAreEachAnswered)
{
    auto client = Connect();
    pb::CommandPauseMeasurement pause;
    pause.set_pause(true);
    const std::string frames = CMessageFrame::Encode(pb::mc_RequestStatus, pb::RequestStatus()) +
                               CMessageFrame::Encode(pb::mc_CommandPauseMeasurement, pause);
    // The core has to collect bytes until header and payload are complete, however they arrive.
    // Sent together afterwards, the second frame must not be lost behind the first.
    for (char byte : frames)
        client->SendRaw(std::string(1, byte));
    client->Expect<pb::ResponseStatus>(pb::mc_ResponseStatus);
    // Refused because nothing is being measured. The replies come in the order of the frames.
    EXPECT_FALSE(client->Expect<pb::SuccessResponse>(pb::mc_SuccessResponse).wasactionsuccessful());

    client->SendRaw(frames);
    client->Expect<pb::ResponseStatus>(pb::mc_ResponseStatus);
    client->Expect<pb::SuccessResponse>(pb::mc_SuccessResponse);
}

TEST_F(GuiConnectionTest, OversizedFrameEndsTheConnectionWithoutReply)
{
    auto client = Connect();
    // Only the header is sent. The core must act on the announced length alone, as the payload
    // never follows.
    client->SendRaw(FakeGuiClient::Header(1000000, pb::mc_RequestStatus));
    EXPECT_TRUE(client->ClosedByCore());
    EXPECT_EQ(1, log.Count("Received message is to big (CUIThread::ParseIncomingMessage)"));
}

TEST_F(GuiConnectionTest, ClientClosingEndsTheConnectionWithItsNumberInTheLog)
{
    auto client = Connect();
    // The round trip makes sure the connection is being served before the client closes it.
    client->Send(pb::mc_RequestStatus, pb::RequestStatus());
    client->Expect<pb::ResponseStatus>(pb::mc_ResponseStatus);
    client->Close();
    server.Stop();  // returns once every connection has ended
    EXPECT_EQ(1, log.Count("Client closes connection!"));
    EXPECT_EQ(1, log.Count("Connection finished!"));
    // The client's port differs from run to run, so the text compared ends before it.
    EXPECT_EQ(1, log.Count("New connection from: 127.0.0.1:"));
    for (const std::string& line : log.Lines())
        if (line.find("Connection finished!") != std::string::npos) {
            // Position 0 means the line begins with the connection's number, which tells the
            // connections apart in the log.
            EXPECT_EQ(0u, line.find("GUI-ID:")) << line;
        }
}

TEST_F(GuiConnectionTest, QuitStateEndsEveryConnection)
{
    auto first = Connect();
    auto second = Connect();
    for (auto* client : {first.get(), second.get()}) {
        client->Send(pb::mc_RequestStatus, pb::RequestStatus());
        client->Expect<pb::ResponseStatus>(pb::mc_ResponseStatus);
    }
    // The state is changed in the model, not by a client's command, so both connections have to
    // notice it by themselves.
    ASSERT_TRUE(Model().ChangeState(SystemState::Quit));
    EXPECT_TRUE(first->ClosedByCore());
    EXPECT_TRUE(second->ClosedByCore());
}

TEST_F(GuiConnectionTest, ThirdConnectionWaitsUntilOneOfTheFirstTwoEnds)
{
    auto first = Connect();
    auto second = Connect();
    for (auto* client : {first.get(), second.get()}) {
        client->Send(pb::mc_RequestStatus, pb::RequestStatus());
        client->Expect<pb::ResponseStatus>(pb::mc_ResponseStatus);
    }
    // Connecting works although both server threads are taken: the connection and its request
    // wait, and the request is answered later without being sent again.
    auto third = Connect();
    third->Send(pb::mc_RequestStatus, pb::RequestStatus());
    EXPECT_FALSE(third->FrameArrivesWithin(300));
    first->Close();
    third->Expect<pb::ResponseStatus>(pb::mc_ResponseStatus);
}

// Here the client never closes, so Stop has to end the connection from the core's side instead of
// waiting for the GUI to leave.
TEST_F(GuiConnectionTest, StoppingTheServerEndsConnectionsOfAGuiThatStays)
{
    auto client = Connect();
    client->Send(pb::mc_RequestStatus, pb::RequestStatus());
    client->Expect<pb::ResponseStatus>(pb::mc_ResponseStatus);
    server.Stop();
    EXPECT_TRUE(client->ClosedByCore());
}

// Three run modes have a port of their own, while PROC shares 12345 with MEAS. The host is the
// loopback address, so a GUI has to run on the same machine.
TEST(GuiServerPortTest, PortsByRunMode)
{
    EXPECT_EQ(12345, CGuiServer::GetGuiPort(MEAS));
    EXPECT_EQ(12346, CGuiServer::GetGuiPort(EVAL));
    EXPECT_EQ(12347, CGuiServer::GetGuiPort(CALIB));
    EXPECT_EQ(12345, CGuiServer::GetGuiPort(PROC));
    EXPECT_EQ("127.0.0.1", CGuiServer::GetGuiHost());
}
