// A reply that one frame cannot carry, over a real connection: the request is answered with why, and the
// connection goes on.
#include "GuiServerFixture.h"

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"

#include <string>
#include <vector>

using namespace guitest;
namespace pb = zav::protobuf;

using OversizedReplyTest = GuiServerTest;

// Custom data that one frame cannot carry: the request is answered with why, and the connection goes on. The
// event list takes its room as it is written, also over several keys of one request, and the refusal names the
// signal by whose ranges the events are served instead; any other reply is refused when it is sent.
TEST_F(OversizedReplyTest, CustomDataLargerThanAFrameIsRefusedWithItsReasonAndTheConnectionGoesOn)
{
    // Notes near the longest an event may be: the model's ring of eight takes a list of some 60 KB.
    const std::string longNote = "<Event><Symbol>Note</Symbol><Origin>2</Origin><Description>" +
                                 std::string(7000, 'n') +
                                 "</Description><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
    // The refusals are warnings; the debug lines would carry every list and the variable, megabytes each.
    log.KeepFrom(Poco::Message::PRIO_INFORMATION);
    for (int event = 0; event < GuiTestModel::kEventRecords; ++event)
        ASSERT_GE(Model().InsertEventXML(longNote, Model().GetEventBuffer()), 0);
    Model().SetVariableValue("LastMeasurementPath", std::string(20000000, 'p'));
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::vector<std::string> reasonParts;
    };
    const std::vector<Case> cases = {
        {"400 event lists of 60 KB", std::vector<std::string>(400, "events"),
         {"CUIThread - RequestCustomData - the reply would not fit the 19983610 bytes one reply carries: "
          "TVK:Events would not fit from index ",
          "; ask for TVK:Events by ranges (RequestSignalData)"}},
        {"a variable of 20 MB",
         {"LastMeasurementPath"},
         {"CUIThread - SendResponse - the reply zav.protobuf.ResponseCustomData takes 200000",
          "bytes, more than the 20000000 that one frame carries: it is not sent"}},
    };
    // Each refused request makes the connection write some 20 MB before it knows: a hang is still told apart.
    const int kHeavyAnswerS = 180;
    auto client = Connect();
    client->WaitAtMost(kHeavyAnswerS);
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        pb::RequestCustomData request;
        for (const std::string& key : refused.keys)
            request.add_keys(key);
        client->Send(pb::mc_RequestCustomData, request);
        const std::string reason =
            client->Expect<pb::MessageProcessingFailed>(pb::mc_MessageProcessingFailed).message().msgid();
        EXPECT_EQ(0u, reason.find("UISERVER outgoing buffer is to small -> ")) << reason;
        for (const std::string& part : refused.reasonParts) {
            EXPECT_NE(std::string::npos, reason.find(part)) << reason;
            EXPECT_EQ(1, log.Count(part));
        }
        EXPECT_TRUE(client->Ask<pb::ResponseStatus>(pb::mc_RequestStatus, pb::RequestStatus(), pb::mc_ResponseStatus)
                        .has_corestatehwstandby());
    }
    pb::RequestCustomData oneList;
    oneList.add_keys("events");
    const auto reply =
        client->Ask<pb::ResponseCustomData>(pb::mc_RequestCustomData, oneList, pb::mc_ResponseCustomData);
    ASSERT_EQ(1, reply.data_size());
    EXPECT_GT(reply.data(0).value().size(), 8u * 7000u);
}
