// An event list longer than one reply carries, on the real program while the trolley measures: the operator's
// long notes make the custom data "events" outgrow the 20 MB frame with a few thousand events (the core takes
// 100,000). The request is answered with why it cannot be, the same link is answered after it, and the events
// the list could not carry are served by ranges of the signal the reason names, each once. Any other reply too
// large for a frame (a stored measurement's description carrying 21 MB of notes) is answered the same way: with
// why it is not sent, and the link is answered after it.
#include "support/FastMeasurement.h"
#include "support/GuiLink.h"
#include "support/LiveSteps.h"
#include "support/RealCore.h"
#include "support/ReplyParts.h"
#include "support/ServedRecords.h"

#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

using namespace realcore;

namespace {

// Near the longest text a Note may carry (its stored form takes at most 8064 bytes): some 7 KB of the list each.
constexpr std::size_t kNoteTextBytes = 7000;
// About 21 MB of list: more than the 19,983,610 bytes one reply leaves for it.
constexpr int kNotes = 3000;
// Well under the 1,000,000 bytes of a GUI's frame.
constexpr int kNotesPerCommand = 100;
constexpr int kPlacedWithinMs = 120000;

std::string NoteMarker(int note)
{
    return "note " + std::to_string(note) + " ";
}

std::string NoteXml(int note)
{
    return "<Event><Symbol>Note</Symbol><Origin>2</Origin><Description>" + NoteMarker(note) +
           std::string(kNoteTextBytes, 'x') +
           "</Description><Level>0</Level><Visibility>1</Visibility><Using>0</Using></Event>";
}

// Every note inserted; the reason of the first refused command, "" when all were taken.
std::string InsertNotes(GuiLink& gui)
{
    for (int first = 0; first < kNotes; first += kNotesPerCommand) {
        pb::CommandInsertTrackEvents insert;
        for (int note = first; note < first + kNotesPerCommand && note < kNotes; ++note)
            insert.add_trackeventsxml(NoteXml(note));
        pb::SuccessResponse answer;
        if (!gui.Ask(pb::mc_CommandInsertTrackEvents, insert, pb::mc_SuccessResponse, answer))
            return "the link broke";
        if (!answer.wasactionsuccessful())
            return answer.failurereason().msgid();
    }
    return "";
}

pb::RequestCustomData EventListRequest()
{
    pb::RequestCustomData request;
    request.add_keys("events");
    return request;
}

// The answer to the event list: its code and, for a refusal, its text; the list's notes when it came whole.
struct EventListAnswer {
    int code = -1;
    std::string refusal;
    std::size_t notes = 0;
};

EventListAnswer AskEventList(guitest::FakeGuiClient& client)
{
    EventListAnswer answer;
    client.Send(pb::mc_RequestCustomData, EventListRequest());
    guitest::ReceivedFrame frame;
    if (!client.Receive(frame))
        return answer;
    answer.code = frame.code;
    if (frame.code == pb::mc_MessageProcessingFailed) {
        pb::MessageProcessingFailed failed;
        if (failed.ParseFromString(frame.payload))
            answer.refusal = failed.message().msgid();
        return answer;
    }
    pb::ResponseCustomData list;
    if (frame.code == pb::mc_ResponseCustomData && list.ParseFromString(frame.payload) && list.data_size() == 1)
        for (std::size_t at = list.data(0).value().find("<Symbol>Note</Symbol>"); at != std::string::npos;
             at = list.data(0).value().find("<Symbol>Note</Symbol>", at + 1))
            ++answer.notes;
    return answer;
}

// The event list once the data thread has placed the notes: while it still fits, the notes not yet placed are
// missing from it, and it is asked again.
EventListAnswer AskEventListOnceTooLong(GuiOperator& gui)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPlacedWithinMs);
    EventListAnswer answer = AskEventList(gui.Client());
    while (answer.code == pb::mc_ResponseCustomData && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        answer = AskEventList(gui.Client());
    }
    return answer;
}

// How often each note was served by ranges of TVK:Events, each range asked on from where the reply before it
// ended; replies is the number of replies it took.
std::map<int, int> NotesServedByRanges(GuiLink& gui, int& replies)
{
    std::map<int, int> served;
    pb::RequestBufferedSignalRanges bind;
    *bind.add_signalkeys() = TrackSignalKey("Events");
    pb::ResponseBufferedSignalDataRanges bound;
    if (!gui.Ask(pb::mc_RequestBufferedSignalRanges, bind, pb::mc_ResponseBufferedSignalDataRanges, bound))
        return served;
    const std::string markerStart = "<Description>note ";
    int64_t first = 0;
    while (first >= 0 && replies < 100) {
        pb::RequestSignalData request;
        pb::SignalDataRange* range = request.add_signaldataranges();
        *range->mutable_signalkey() = TrackSignalKey("Events");
        range->set_startindex(static_cast<uint64_t>(first));
        range->set_stopindex(1000000);
        pb::ResponseSignalData reply;
        if (!gui.Ask(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData, reply) ||
            reply.signaldata_size() != 1)
            break;
        ++replies;
        for (const std::string& event : reply.signaldata(0).stringdata()) {
            const std::size_t at = event.find(markerStart);
            if (at != std::string::npos)
                ++served[std::stoi(event.substr(at + markerStart.size()))];
        }
        first = StepToAskOnFrom(reply);
    }
    return served;
}

// More than the 20,000,000 bytes of one frame, once in the measurement's description.
constexpr std::size_t kLongNotesBytes = 21u * 1000u * 1000u;

// The code of the answer to a request sent raw and, for a refusal, its text.
struct RawAnswer {
    int code = -1;
    std::string refusal;
};

RawAnswer AskRaw(guitest::FakeGuiClient& client, int code, const google::protobuf::MessageLite& request)
{
    RawAnswer answer;
    client.Send(code, request);
    guitest::ReceivedFrame frame;
    if (!client.Receive(frame))
        return answer;
    answer.code = frame.code;
    pb::MessageProcessingFailed failed;
    if (frame.code == pb::mc_MessageProcessingFailed && failed.ParseFromString(frame.payload))
        answer.refusal = failed.message().msgid();
    return answer;
}

}  // namespace

TEST(CoreLongEventListTest, AnyOtherReplyTooLargeForAFrameIsRefusedWithItsReasonAndTheLinkStays)
{
    CoreDataFolder folder;
    const std::string recorded = RecordMeasurement(folder);
    ASSERT_FALSE(recorded.empty());
    CoreDataFolder::WriteText(recorded + "/Notes.txt", std::string(kLongNotesBytes, 'n'));
    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    ASSERT_NO_FATAL_FAILURE(gui.OpenMeasurement(Poco::Path(recorded).getFileName()));

    for (int ask = 0; ask < 2; ++ask) {
        const RawAnswer info = AskRaw(gui.Client(), pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo());
        ASSERT_EQ(pb::mc_MessageProcessingFailed, info.code)
            << "ask " << ask << (info.code < 0 ? ": the core closed the link" : ": the description came whole");
        EXPECT_EQ(0u, info.refusal.find("UISERVER outgoing buffer is to small -> ")) << info.refusal;
        EXPECT_NE(std::string::npos, info.refusal.find("the reply zav.protobuf.ResponseMeasurementInfo takes "))
            << info.refusal;
        EXPECT_NE(std::string::npos, info.refusal.find("more than the 20000000 that one frame carries"))
            << info.refusal;
        // The same link is answered after it.
        const RawAnswer status = AskRaw(gui.Client(), pb::mc_RequestStatus, pb::RequestStatus());
        EXPECT_EQ(pb::mc_ResponseStatus, status.code) << "ask " << ask;
    }
    EXPECT_TRUE(gui.OfflineState().has_openedmeasurement());
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}

TEST(CoreLongEventListTest, AnEventListLongerThanAReplyIsRefusedWithWhereToAskAndTheLinkStays)
{
    CoreDataFolder folder;
    FastMeasurement measurement(folder);
    ASSERT_EQ("", measurement.Fault());
    GuiOperator& gui = measurement.Operator();
    GuiLink link(gui, "operator");
    ASSERT_EQ("", InsertNotes(link)) << FaultText(link.Faults());

    const EventListAnswer tooLong = AskEventListOnceTooLong(gui);
    ASSERT_EQ(pb::mc_MessageProcessingFailed, tooLong.code)
        << (tooLong.code < 0 ? "the core closed the link" : "the list came whole with " +
                                                                 std::to_string(tooLong.notes) + " notes");
    EXPECT_EQ(0u, tooLong.refusal.find("UISERVER outgoing buffer is to small -> ")) << tooLong.refusal;
    EXPECT_NE(std::string::npos, tooLong.refusal.find("19983610 bytes")) << "the limit: " << tooLong.refusal;
    EXPECT_NE(std::string::npos, tooLong.refusal.find("ask for TVK:Events by ranges")) << tooLong.refusal;

    // The same link is answered after it, the list asked again included.
    EXPECT_EQ(pb::mc_MessageProcessingFailed, AskEventList(gui.Client()).code);
    EXPECT_EQ("Measuring", gui.State());
    int replies = 0;
    const std::map<int, int> served = NotesServedByRanges(link, replies);
    EXPECT_GE(replies, 2) << "the events came in one reply";
    EXPECT_EQ(static_cast<std::size_t>(kNotes), served.size()) << "notes missing from the ranges";
    for (const auto& [note, times] : served)
        EXPECT_EQ(1, times) << "note " << note;
    EXPECT_TRUE(link.Faults().empty()) << FaultText(link.Faults());
    gui.StopMeasurement();
    EXPECT_EQ(0, gui.Quit()) << measurement.Core().Output();
}
