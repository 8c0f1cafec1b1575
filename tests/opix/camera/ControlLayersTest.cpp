// The control protocol's layers on byte strings: channel demultiplexing, segmenting and rebuilding, the
// camera's error messages and the request numbering.
#include "Compound.h"
#include "Control.h"
#include "Error.h"
#include "LogCapture.h"
#include "Physical.h"
#include "ProtocolFakes.h"

#include <opix/StringUtils.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

using namespace tavol_proto;
using opix::stringToU32;
using opix::u32ToString;

namespace {
// The offset counts bytes, so 12 reads the fourth word. An offset beyond the end makes substr
// throw, which fails the test rather than reading stray memory.
uint32_t wordAt(const std::string& bytes, size_t offset) { return stringToU32(bytes.substr(offset, 4)); }

// Builds one segment by hand: five header words (channel 0x10000, sequence, total length, index,
// own length) and the payload. The own length includes the 20 header bytes, so a payload of 2
// gives 22. Total length is left 0 here, and the caller sets the top bit of the index to mark the
// last segment.
std::string segmentDatagram(uint32_t index, const std::string& payload)
{
    return u32ToString(0x10000) + u32ToString(9) + u32ToString(0) + u32ToString(index) +
           u32ToString(static_cast<uint32_t>(payload.size() + 20)) + payload;
}

// Lays out a 164-byte error message: channel word, 8 filler bytes, code at offset 12, text at 16,
// 60 zero bytes from 96, line at 156 and kind at 160. The text field is exactly 80 bytes,
// zero-filled when shorter and cut when longer, so a full field has no terminating zero.
std::string errorMessage(uint32_t code, const std::string& text, uint32_t line, uint32_t kind)
{
    std::string message = u32ToString(0x1000) + std::string(8, 'x') + u32ToString(code);
    std::string field = text.substr(0, 80);
    field.resize(80, '\0');
    message += field + std::string(60, '\0') + u32ToString(line) + u32ToString(kind);
    return message;
}

// Two layers share one physical: a recorder on the control channel 0x100 and a real compound
// layer. A message rebuilt by compound goes back through physical and ends up in control.messages,
// which is where the tests look for it.
struct LayerStack {
    LayerStack() : physical("cam"), compound("cam", 1000), control(0x100)
    {
        // Without this link compound would have nowhere to hand a rebuilt message for delivery by
        // its own channel word.
        compound.setPhysical(&physical);
        physical.addChannel(&control);
        physical.addChannel(&compound);
        physical.setCom(&com);
    }
    RecordingCom com;
    Physical physical;
    Compound compound;
    RecordingLayer control;
};
} // namespace

TEST(Physical, DeliversByLogicalChannelAndReportsStrayDatagrams)
{
    LogCapture log;
    LayerStack stack;
    RecordingLayer second(0x100);
    // Adding a second layer for a taken channel still returns true, so the return value does not
    // tell whether the layer will receive anything.
    EXPECT_TRUE(stack.physical.addChannel(&second));

    const std::string message = u32ToString(0x100) + "reply";
    EXPECT_EQ(static_cast<int32_t>(message.size()), stack.physical.onData(message));
    ASSERT_EQ(1u, stack.control.messages.size());
    EXPECT_EQ(message, stack.control.messages[0]);
    EXPECT_TRUE(second.messages.empty()) << "the first layer of a channel stays";

    // One datagram names a channel nobody registered, the other is too short to hold a channel
    // word. Both end in the same log line, hence the count of 2.
    stack.physical.onData(u32ToString(0x4711) + "stray");
    stack.physical.onData("ab");
    EXPECT_EQ(2u, log.count("<cam-phy_proto> Message: Incoming data without a logical channel to receive it on com "
                            "channel."));
}

TEST(Physical, SendsUpTo1200BytesWholeAndLongerMessagesInSegments)
{
    LayerStack stack;
    // 4 + 1196 bytes is exactly the limit of 1200, so the message goes out unchanged in one write.
    EXPECT_EQ(1200, stack.physical.send(u32ToString(0x100) + std::string(1196, 'a')));
    ASSERT_EQ(1u, stack.com.writes().size());
    // 4 + 4 + 1193 makes 1201 bytes, one over the limit. A segmented send returns 0, not the byte
    // count that a whole one returns.
    EXPECT_EQ(0, stack.physical.send(u32ToString(0x100) + u32ToString(77) + std::string(1193, 'b')));
    std::vector<std::string> writes = stack.com.writes();
    ASSERT_EQ(3u, writes.size());
    EXPECT_EQ(1200u, writes[1].size());
    EXPECT_EQ(0u, wordAt(writes[1], 12));
    EXPECT_EQ(1200u, wordAt(writes[1], 16));
    EXPECT_EQ(77u, wordAt(writes[1], 4)) << "the carried message's sequence";
    // The third header word holds the length of the whole carried message, while the fifth holds
    // that of this segment alone.
    EXPECT_EQ(1201u, wordAt(writes[1], 8));
    // The first segment carries 1180 bytes behind its 20-byte header, which leaves 21 for the
    // second: 20 + 21 = 41.
    EXPECT_EQ(41u, writes[2].size());
    EXPECT_EQ(0x80000001u, wordAt(writes[2], 12));
    EXPECT_EQ(41u, wordAt(writes[2], 16));

    Physical withoutCompound("lonely");
    RecordingCom com;
    withoutCompound.setCom(&com);
    // Segmenting needs a compound layer on the physical. Without one a long message is refused
    // before any part of it is written.
    EXPECT_EQ(-1, withoutCompound.send(std::string(1201, 'c')));
    EXPECT_TRUE(com.writes().empty());
}

TEST(Compound, CutsMessagesInto1180BytePieces)
{
    // 4 + 4 + 2492 = 2500 bytes, cut into 1180 + 1180 + 140. With the header that gives the
    // lengths 1200, 1200 and 160 below, and only the last index carries the top bit.
    std::string message = u32ToString(0x100) + u32ToString(3) + std::string(2492, 'z');
    std::vector<std::string> segments = Compound::segment(message);
    ASSERT_EQ(3u, segments.size());
    const uint32_t indexes[] = {0, 1, 0x80000002};
    const uint32_t lengths[] = {1200, 1200, 160};
    std::string rebuilt;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(0x10000u, wordAt(segments[i], 0));
        EXPECT_EQ(indexes[i], wordAt(segments[i], 12));
        EXPECT_EQ(lengths[i], wordAt(segments[i], 16));
        EXPECT_EQ(lengths[i], segments[i].size());
        // Dropping the 20 header bytes and joining the rest must give back the message, its own
        // channel and sequence words included.
        rebuilt += segments[i].substr(20);
    }
    EXPECT_EQ(message, rebuilt);
}

TEST(Compound, RebuildsSegmentedMessagesAndReportsGaps)
{
    LogCapture log;
    LayerStack stack;
    const std::string head = u32ToString(0x100);
    // A segment other than index 0 is ignored while no message is being built, and without a
    // "Packets lost" line, as the count of 0 further down confirms.
    stack.compound.onMessage(segmentDatagram(0x80000001, "dropped while idle"));
    stack.compound.onMessage(segmentDatagram(0, head + "first-"));
    stack.compound.onMessage(segmentDatagram(1, "second-"));
    stack.compound.onMessage(segmentDatagram(0x80000002, "third"));
    ASSERT_EQ(1u, stack.control.messages.size());
    EXPECT_EQ(head + "first-second-third", stack.control.messages[0]);
    EXPECT_EQ(0u, log.count("Packets lost"));

    stack.compound.onMessage(segmentDatagram(0, head + "a"));
    // Index 2 after index 0 is reported and its payload discarded, but what was gathered so far is
    // kept and index 1 is still expected.
    stack.compound.onMessage(segmentDatagram(2, "gap"));
    EXPECT_TRUE(log.contains("Packets lost in compound message. Last segment id: 0 Incoming segment id: 2"));
    stack.compound.onMessage(segmentDatagram(0x80000003, "late last"));
    // The log shows the index as received, last-segment bit included: 0x80000003 is 2147483651.
    // Being out of order, it does not finish the message either.
    EXPECT_TRUE(log.contains("Incoming segment id: 2147483651"));
    stack.compound.onMessage(segmentDatagram(1, "b"));
    stack.compound.onMessage(segmentDatagram(0x80000002, "c"));
    ASSERT_EQ(2u, stack.control.messages.size()) << "the expected segment still continues the message";
    EXPECT_EQ(head + "abc", stack.control.messages[1]);

    stack.compound.onMessage(segmentDatagram(0, head + "old"));
    // Index 0 starts a message over, so the unfinished "old" vanishes and only "new!" is
    // delivered.
    stack.compound.onMessage(segmentDatagram(0, head + "new"));
    stack.compound.onMessage(segmentDatagram(0x80000001, "!"));
    ASSERT_EQ(3u, stack.control.messages.size());
    EXPECT_EQ(head + "new!", stack.control.messages[2]);
}

TEST(Compound, DropsAMessageThatGrowsBeyondItsBound)
{
    LogCapture log;
    LayerStack stack;
    const std::string piece(1180, 'p');
    stack.compound.onMessage(segmentDatagram(0, u32ToString(0x100) + piece));
    uint32_t index = 1;
    while (!log.contains("Compound - onMessage - message longer than")) {
        // The test does not name the bound, it sends until the log reports it. This limit, about
        // 23 MB of pieces, keeps a missing bound from looping forever.
        ASSERT_LT(index, 20000u) << "the partial message never stopped growing";
        stack.compound.onMessage(segmentDatagram(index++, piece));
    }
    // The closing segment carries the very next index, so it would complete the message if any of
    // it had been kept.
    stack.compound.onMessage(segmentDatagram(index | 0x80000000u, "end"));
    EXPECT_TRUE(stack.control.messages.empty());
    stack.compound.onMessage(segmentDatagram(0, u32ToString(0x100) + "a"));
    stack.compound.onMessage(segmentDatagram(0x80000001, "b"));
    ASSERT_EQ(1u, stack.control.messages.size()) << "the next message is rebuilt as usual";
}

TEST(Physical, SurvivesTruncatedAndGarbledDatagramsOnEveryChannel)
{
    LogCapture log;
    Physical physical("cam");
    Control control("cam", 1);
    Compound compound("cam", 1);
    Error error("cam");
    // The three layers cover the channels 0x100, 0x10000 and 0x1000 used below, so the garbage
    // reaches the parser of each layer rather than being dropped as stray.
    for (UpperProtocol* layer : std::initializer_list<UpperProtocol*>{&control, &compound, &error}) {
        layer->setPhysical(&physical);
        physical.addChannel(layer);
    }
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The generator
    // relies on unsigned wrap-around and takes its bytes from bit 16 upwards, as the lowest bits
    // of such a sequence repeat quickly.
    uint32_t seed = 12345;
    auto nextByte = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<char>(seed >> 16);
    };
    for (uint32_t channel : {0x100u, 0x1000u, 0x10000u}) {
        for (size_t length = 0; length < 200; ++length) {
            std::string datagram = u32ToString(channel);
            while (datagram.size() < length)
                datagram += nextByte();
            // For lengths 0 to 3 this cuts into the channel word itself; longer datagrams already
            // have their size.
            datagram.resize(length);
            // The full length is returned even for data that no layer could use: a bad datagram is
            // consumed, not reported as a failure to the channel.
            EXPECT_EQ(static_cast<int32_t>(length), physical.onData(datagram));
        }
    }
}

TEST(ErrorLayer, TurnsCameraMessagesIntoLogLinesByKind)
{
    // Kinds 0 to 3 map to severities 3 down to 0, and an unknown kind is treated like an error,
    // severity 2. Only kind 0 shows the line number, and only kind 3 leaves out the trace prefix.
    struct Case {
        const char* legend;
        uint32_t kind;
        int severity;
        std::string text;
    } cases[] = {
        {"trace with line", 0, 3, "Trace: 5 Line:-2. laser off"},
        {"error", 1, 2, "Trace: 5. laser off"},
        {"warning", 2, 1, "Trace: 5. laser off"},
        {"message", 3, 0, "laser off"},
        {"unknown kind", 7, 2, "Trace: 5. laser off"},
    };
    for (const Case& row : cases) {
        Error::LogLine line = Error::toLogLine(errorMessage((5u << 16) | 18u, "laser off", 0xFFFFFFFE, row.kind));
        EXPECT_EQ(18, line.code) << row.legend;
        EXPECT_EQ(row.severity, line.severity) << row.legend;
        EXPECT_EQ(row.text, line.text) << row.legend;
    }
    // The helper cuts the 90 letters to 80, which fills the field without a terminating zero. The
    // text must end at the field's edge and not run on into the bytes behind it.
    EXPECT_EQ(std::string(80, 'L'), Error::toLogLine(errorMessage(0, std::string(90, 'L'), 0, 3)).text);

    LogCapture log;
    Error layer("cam");
    layer.onMessage(errorMessage((5u << 16) | 18u, "laser off", 1, 1));
    EXPECT_TRUE(log.contains("<cam-err_proto> Error: 18", 2));
    EXPECT_TRUE(log.contains("Trace: 5. laser off"));
    // The first 100 of 164 bytes still contain the whole text, yet the message is dropped because
    // its line and kind are missing.
    layer.onMessage(errorMessage(1, "short", 1, 3).substr(0, 100));
    EXPECT_FALSE(log.contains("short"));
}

TEST(Control, NumbersRequestsAndTimesOutWithoutReply)
{
    LogCapture log;
    RecordingCom com;
    Physical physical("cam");
    physical.setCom(&com);
    Control control("cam", 1);
    control.setPhysical(&physical);
    std::string reply = "untouched";
    // Nothing answers the recording channel, so each request runs into the 1 ms timeout. The first
    // has no payload and the others have two bytes, which separates the bare header length from
    // the payload's share.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Control::kNoReply, control.transact(0x10006, i == 0 ? std::string() : std::string("ab"), reply));
    // On a timeout the caller's string is left as it was, so its content means nothing unless
    // transact returned 0.
    EXPECT_EQ("untouched", reply);
    std::vector<std::string> writes = com.writes();
    ASSERT_EQ(10u, writes.size());
    EXPECT_EQ(20u, writes[0].size());
    EXPECT_EQ(0x100u, wordAt(writes[0], 0));
    EXPECT_EQ(1u, wordAt(writes[0], 4));
    EXPECT_EQ(20u, wordAt(writes[0], 8));
    EXPECT_EQ(0x10006u, wordAt(writes[0], 12));
    EXPECT_EQ(2u, wordAt(writes[0], 16));
    // The sequence rises by one per request, timed out or not, and the transaction number is twice
    // that: 1 and 2 for the first request, 10 and 20 for the tenth. The length word is 20 + 2 =
    // 22.
    EXPECT_EQ(10u, wordAt(writes[9], 4));
    EXPECT_EQ(22u, wordAt(writes[9], 8));
    EXPECT_EQ(20u, wordAt(writes[9], 16));

    // The sequence and transaction match the first request, but no request is waiting any more, so
    // the message is logged and dropped.
    control.onMessage(Control::buildMessage(1, 0x20001, 2, "late"));
    EXPECT_TRUE(log.contains("<cam-ctrl_proto> Message: Unexpected incoming message. Ignoring it."));
}

namespace {
// A camera that answers every request written to a recording channel after the first `skipped` ones, from
// a thread of its own, as a channel's reader delivers replies. Just before its answer to the request with
// index lateBefore it sends lateReply.
struct AnsweringCamera {
    AnsweringCamera(RecordingCom& com, Physical& physical, std::function<uint32_t(const std::string&)> numbering,
                    size_t skipped = 0, size_t lateBefore = SIZE_MAX, std::string lateReply = std::string())
        : lateBefore(lateBefore), lateReply(std::move(lateReply)),
          thread([&com, &physical, numbering, skipped, this] {
              // Requests are told apart by their position in the channel's list of writes;
              // starting at skipped leaves the earlier ones unanswered.
              size_t answered = skipped;
              while (answering) {
                  const std::vector<std::string> writes = com.writes();
                  if (writes.size() <= answered) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  const std::string& request = writes[answered];
                  // The bare name would mean the constructor's parameter, which the lambda does
                  // not capture; this-> reaches the member that lives as long as the thread.
                  if (answered == this->lateBefore)
                      physical.onData(this->lateReply);
                  physical.onData(Control::buildMessage(wordAt(request, 4), 0x20001, numbering(request),
                                                        "answer " + std::to_string(answered)));
                  ++answered;
              }
          })
    {
    }
    // The flag ends the loop and the join waits for it, as destroying a joinable thread would
    // terminate the program. The thread uses com and physical by reference, so a camera must be
    // declared after them to be destroyed first.
    ~AnsweringCamera()
    {
        answering = false;
        thread.join();
    }
    std::atomic<bool> answering{true};
    const size_t lateBefore;
    const std::string lateReply;
    // Kept as the last member: members are initialised in declaration order, and the thread reads
    // answering, lateBefore and lateReply as soon as it starts.
    std::thread thread;
};
} // namespace

// A camera may echo the request's transaction number, answer with 0 or count its replies itself: the number
// is never compared, so every reply is taken.
TEST(Control, TakesRepliesWhateverTransactionNumberTheyCarry)
{
    RecordingCom com;
    Physical physical("cam");
    physical.setCom(&com);
    Control control("cam", 5000);
    control.setPhysical(&physical);
    physical.addChannel(&control);
    // Declared before the camera, whose thread is the only one to change it, so that it outlives
    // that thread.
    uint32_t ownCounter = 7;
    AnsweringCamera camera(com, physical, [&ownCounter](const std::string& request) {
        const uint32_t transaction = wordAt(request, 16);
        // Requests are numbered from 1, so the nine of them go through each case three times: the
        // first gets 0, the second 7 + 5 = 12, the third its own number.
        switch (wordAt(request, 4) % 3) {
        case 0: return transaction;
        case 1: return 0u;
        default: return ownCounter += 5;
        }
    });
    std::string reply;
    for (int request = 0; request < 9; ++request) {
        ASSERT_EQ(0, control.transact(0x10006, "", reply, {0x20001})) << request;
        // The first 8 bytes are the message id and the transaction number; the text behind them
        // proves which request the answer was made for.
        EXPECT_EQ("answer " + std::to_string(request), reply.substr(8)) << request;
    }
}

// A reply that came after its request timed out and waits on the channel when the next request is made is
// read away, while no request waits, before that request goes out.
TEST(Control, ReadsAwayWhatWaitsOnTheChannelBeforeARequestGoesOut)
{
    LogCapture log;
    RecordingCom com;
    Physical physical("cam");
    physical.setCom(&com);
    // Short, because the first request is meant to time out; it is raised before the second, which
    // needs time for a real answer.
    Control control("cam", 30);
    control.setPhysical(&physical);
    physical.addChannel(&control);
    std::string reply;
    ASSERT_EQ(Control::kNoReply, control.transact(0x10006, "", reply, {0x20001})) << "the camera answers too late";

    com.arrive(&physical, Control::buildMessage(1, 0x20001, 0, "late answer"));
    control.setTimeout(5000);
    // The timed-out request is still the first entry in the recorded writes. Skipping one keeps
    // the camera from answering it, so the second request gets "answer 1".
    AnsweringCamera camera(com, physical, [](const std::string&) { return 0u; }, 1);
    ASSERT_EQ(0, control.transact(0x10006, "", reply, {0x20001}));
    EXPECT_EQ("answer 1", reply.substr(8));
    // Exactly one such line shows that the late answer was handled while nothing waited, instead
    // of being taken as the reply to the new request.
    EXPECT_EQ(1u, log.count("<cam-ctrl_proto> Message: Unexpected incoming message. Ignoring it."));
}

// A reply whose id the waiting request does not await (most likely the late reply to an earlier request) is
// dropped, and the request waits on for its own: one late reply never shifts the replies of the requests
// after it.
TEST(Control, DropsRepliesOfAnIdTheWaitingRequestDoesNotAwait)
{
    LogCapture log;
    RecordingCom com;
    Physical physical("cam");
    physical.setCom(&com);
    Control control("cam", 5000);
    control.setPhysical(&physical);
    physical.addChannel(&control);
    // Just before answering the second request, index 1, the camera sends a reply with id 0x20006,
    // which is not among the awaited ids.
    AnsweringCamera camera(com, physical, [](const std::string& request) { return wordAt(request, 16); }, 0, 1,
                           Control::buildMessage(1, 0x20006, 2, "late answer"));
    std::string reply;
    for (int request = 0; request < 4; ++request) {
        // Either listed id would be accepted, and the camera's proper answers carry 0x20001. The
        // request ids run from 0x10006 to 0x10009, so the one that meets the late reply is
        // 0x10007, as the log line says.
        ASSERT_EQ(0, control.transact(0x10006 + request, "", reply, {0x20001, 0x20008})) << request;
        EXPECT_EQ("answer " + std::to_string(request), reply.substr(8)) << request;
    }
    EXPECT_TRUE(log.contains("<cam-ctrl_proto> Message: Control - transact - reply 0x20006 is not awaited by "
                             "request 0x10007. Ignoring it."));
}
