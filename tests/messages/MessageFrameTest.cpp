// The frame of the GUI link: header layout, the outgoing limits and the reassembly of frames from a
// byte stream that splits and merges them at will.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZavException.h"
#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"
#include "messages/MessageFrame.h"
#include "messages/MessageFrameReader.h"

#include "HexBytes.h"

namespace {

namespace pb = zav::protobuf;
using HexBytes::FromHex;
using HexBytes::ToHex;
using EResult = CMessageFrameReader::EResult;

// Builds a bare header, so that tests can announce payloads that never follow. The length is
// passed to the string because a header usually contains zero bytes.
std::string Header(std::uint16_t code, std::uint32_t payloadBytes)
{
    char header[CMessageFrame::kHeaderBytes];
    CMessageFrame::WriteHeader(header, code, payloadBytes);
    return std::string(header, sizeof header);
}

TEST(MessageFrameTest, HeaderIsBigEndianLengthThenCode)
{
    EXPECT_EQ("00 00 00 00 03 E8", ToHex(Header(pb::mc_RequestStatus, 0)));
    // Six different bytes make any swap visible, and neither number has to be a real code or a
    // sensible length: WriteHeader only lays out what it is given.
    EXPECT_EQ("12 34 56 78 FF FE", ToHex(Header(0xFFFE, 0x12345678)));
    // The bytes live in a temporary that is gone after this statement, so the header has to hold
    // values and not point into them.
    const CMessageFrame::S_Header header = CMessageFrame::ReadHeader(FromHex("80 0F 42 3F 0B B8").data());
    // The top bit is set on purpose: reading the first byte as a signed char or the length as a
    // signed number would give a wrong result.
    EXPECT_EQ(0x800F423Fu, header.payloadBytes);
    EXPECT_EQ(3000, header.code);
}

TEST(MessageFrameTest, LengthCountsThePayloadOnly)
{
    pb::CommandRespond respond;
    respond.set_response("acceptAutoCalibrationResult");
    const std::string frame = CMessageFrame::Encode(pb::mc_CommandRespond, respond);
    // The text has 27 characters, and its tag and length add two bytes, which makes 29 or 0x1D.
    // Had the six header bytes been counted, it would read 0x23.
    EXPECT_EQ("00 00 00 1D 03 FA", ToHex(frame.substr(0, 6)));
    EXPECT_EQ(respond.SerializeAsString(), frame.substr(6));

    // CommandQuit has code 0 and no fields, so its whole frame is six zero bytes. A receiver
    // therefore cannot take zeros for the absence of a frame.
    EXPECT_EQ("00 00 00 00 00 00", ToHex(CMessageFrame::Encode(pb::mc_CommandQuit, pb::CommandQuit())));
}

TEST(MessageFrameTest, WriteFillsTheCallersBufferAndRefusesWhatDoesNotFit)
{
    pb::CommandRespond respond;
    respond.set_response("no");
    std::vector<char> buffer(16, 'x');
    // The payload has 4 bytes and the frame 10, exactly the capacity that is passed in, although
    // the buffer is larger. The eleventh byte must still be the 'x' it was filled with.
    ASSERT_EQ(10u, CMessageFrame::Write(pb::mc_CommandRespond, respond, buffer.data(), 10));
    EXPECT_EQ("00 00 00 04 03 FA 0A 02 6E 6F 78", ToHex(std::string(buffer.data(), 11)));

    // One byte too small. The size has to be checked before the first byte is written, as the
    // caller's buffer must come back untouched.
    std::vector<char> small(9, 'x');
    EXPECT_THROW(CMessageFrame::Write(pb::mc_CommandRespond, respond, small.data(), small.size()), ZavLogicException);
    EXPECT_EQ(std::string(9, 'x'), std::string(small.data(), small.size()));
}

TEST(MessageFrameTest, IncompleteMessagesAreNotSent)
{
    pb::SuccessResponse response;  // wasActionSuccessful missing
    try {
        CMessageFrame::Encode(pb::mc_SuccessResponse, response);
        // Reached only if Encode did not throw. FAIL records the failure and returns from the
        // test; it throws nothing that the catch below could swallow.
        FAIL() << "an incomplete message was framed";
    } catch (const ZavLogicException& error) {
        EXPECT_EQ("MessageFrame - Encode - zav.protobuf.SuccessResponse lacks required fields: wasActionSuccessful",
                  error.message());
    }
}

TEST(MessageFrameTest, OutgoingFramesStayWithinTheSendBuffer)
{
    pb::CommandInsertTrackEvents events;
    // A payload of 1 + 4 + n bytes: the frame is exactly at the limit, then one byte beyond it.
    const std::size_t fitting = CMessageFrame::kMaxOutgoingFrameBytes - CMessageFrame::kHeaderBytes - 5;
    // The 5 bytes taken off are one for the tag and four for the length. Four is right only for
    // texts of 2097152 to 268435455 bytes, so a limit moved out of that range needs another number
    // here.
    events.add_trackeventsxml(std::string(fitting, 'e'));
    EXPECT_EQ(CMessageFrame::kMaxOutgoingFrameBytes,
              CMessageFrame::Encode(pb::mc_CommandInsertTrackEvents, events).size());
    // Only the text grows, by one byte; tag and length keep their size, so the frame is exactly
    // one byte over the limit.
    events.mutable_trackeventsxml(0)->push_back('e');
    EXPECT_THROW(CMessageFrame::Encode(pb::mc_CommandInsertTrackEvents, events), ZavLogicException);
}

// Keeps its own copy of a payload, because S_Frame gives only a pointer and a length while the
// comparison comes after the reader has gone on to later data.
struct S_Taken {
    std::uint16_t code;
    std::string payload;
    bool operator==(const S_Taken& other) const { return code == other.code && payload == other.payload; }
};

// Feeds the stream in pieces of the given sizes (the last one repeated) and takes every whole frame.
std::vector<S_Taken> Feed(CMessageFrameReader& reader, const std::string& stream, std::vector<std::size_t> pieces)
{
    std::vector<S_Taken> taken;
    std::size_t offset = 0;
    std::size_t piece = 0;
    while (offset < stream.size()) {
        // Uses each size once and then stays at the last one, so {3, 4, 5} cuts 3, 4, 5, 5, 5 and
        // so on; the outer min shortens the final piece to what is left. The list must not be
        // empty and no size may be zero, or the loop would not advance.
        std::size_t size = std::min(pieces[std::min(piece++, pieces.size() - 1)], stream.size() - offset);
        // Append may take less than it is offered when the buffer is full. Taking the whole frames
        // out makes room, and the rest of the piece is offered again. This ends only if the reader
        // accepts every frame in the stream.
        while (size > 0) {
            const std::size_t appended = reader.Append(stream.data() + offset, size);
            offset += appended;
            size -= appended;
            CMessageFrameReader::S_Frame frame;
            // One piece may complete several frames, so Next is called until it has no further one
            // to give.
            while (reader.Next(frame) == EResult::Frame) {
                taken.push_back({frame.code, std::string(frame.payload, frame.payloadBytes)});
            }
        }
    }
    return taken;
}

// Provides one stream of five frames and the list of what must come out of it. Frames without
// payload stand at both ends, which shows that a bare header is delivered without waiting for more
// bytes, and one of the largest allowed size lies between small ones.
class MessageFrameReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        pb::CommandRespond respond;
        respond.set_response("acceptAutoCalibrationResult");
        pb::RequestCustomData request;
        request.add_keys("BatteryStatus");
        request.add_keys("GPSQuality");
        pb::CommandInsertTrackEvents largest;  // a payload of the largest allowed length
        // The 4 bytes are one for the tag and three for the length, which fits texts of 16384 to
        // 2097151 bytes. The assertion at the end of SetUp fails if the limit leaves that range.
        largest.add_trackeventsxml(std::string(CMessageFrame::kMaxIncomingPayloadBytes - 4, '<'));
        for (const auto& [code, message] : std::vector<std::pair<std::uint16_t, const google::protobuf::MessageLite*>>{
                 {pb::mc_RequestStatus, &m_empty},
                 {pb::mc_CommandRespond, &respond},
                 {pb::mc_CommandInsertTrackEvents, &largest},
                 {pb::mc_RequestCustomData, &request},
                 {pb::mc_CommandQuit, &m_empty}}) {
            m_stream += CMessageFrame::Encode(code, *message);
            m_expected.push_back({code, message->SerializeAsString()});
        }
        ASSERT_EQ(CMessageFrame::kMaxIncomingPayloadBytes, m_expected[2].payload.size());
    }

    // Serves for both RequestStatus and CommandQuit: a message without fields serializes to
    // nothing, so its type leaves no trace in the frame.
    pb::RequestStatus m_empty;
    std::string m_stream;
    std::vector<S_Taken> m_expected;
};

TEST_F(MessageFrameReaderTest, FramesComeOutWholeHoweverTheStreamIsCut)
{
    const std::vector<std::vector<std::size_t>> cuts = {
        {1},                       // byte by byte
        {3, 4, 5},                 // headers split across receives
        {7, 31, 65536},            // small frames merged with the start of the next
        {m_stream.size()},         // everything in one receive
        {6, 29, 500000, 1000000},  // whole frames in some receives, large pieces in others
    };
    for (const std::vector<std::size_t>& pieces : cuts) {
        // A fresh reader for each way of cutting, so that nothing left by one can help or disturb
        // the next.
        CMessageFrameReader reader;
        EXPECT_EQ(m_expected, Feed(reader, m_stream, pieces)) << "first piece " << pieces.front();
        EXPECT_EQ(0u, reader.BufferedBytes());
    }
}

TEST_F(MessageFrameReaderTest, ReceivesGoStraightIntoTheBuffer)
{
    CMessageFrameReader reader;
    std::vector<S_Taken> taken;
    std::size_t offset = 0;
    while (offset < m_stream.size()) {
        // Asked for anew in each round, because committing bytes and taking frames changes where
        // the free room begins.
        char* target = reader.WritePointer();
        // Without free room nothing would be received and the loop would never end, so the test
        // stops here instead.
        ASSERT_GT(reader.WritableBytes(), 0u);
        const std::size_t received = std::min<std::size_t>({reader.WritableBytes(), 77777, m_stream.size() - offset});
        std::copy_n(m_stream.data() + offset, received, target);
        // The reader cannot know what was copied behind its back; the bytes count only once they
        // are committed, which must happen before Next.
        reader.Commit(received);
        offset += received;
        CMessageFrameReader::S_Frame frame;
        while (reader.Next(frame) == EResult::Frame) {
            taken.push_back({frame.code, std::string(frame.payload, frame.payloadBytes)});
        }
    }
    EXPECT_EQ(m_expected, taken);
    // One byte more than the whole buffer cannot have been written, however empty it is, so the
    // call is refused.
    EXPECT_THROW(reader.Commit(CMessageFrameReader::kCapacityBytes + 1), ZavLogicException);
}

TEST(MessageFrameReaderLimitTest, AnnouncedPayloadOfAMillionBytesIsRefusedBeforeItArrives)
{
    CMessageFrameReader reader;
    const std::string header = Header(pb::mc_CommandInsertTrackEvents, 1000000);
    // Only the six header bytes go in, so the refusal below can rest on nothing but the announced
    // length.
    reader.Append(header.data(), header.size());
    CMessageFrameReader::S_Frame frame;
    EXPECT_EQ(EResult::Oversized, reader.Next(frame));
    EXPECT_EQ(1000000u, reader.OversizedPayloadBytes());
    // The stream cannot be resynchronised: it stays refused until the reader is reset.
    EXPECT_EQ(EResult::Oversized, reader.Next(frame));

    reader.Reset();
    const std::string next = Header(pb::mc_RequestStatus, 0);
    reader.Append(next.data(), next.size());
    ASSERT_EQ(EResult::Frame, reader.Next(frame));
    EXPECT_EQ(pb::mc_RequestStatus, frame.code);
    EXPECT_EQ(0u, frame.payloadBytes);

    // Adding the header size to this length in 32 bits would wrap round to 5 and look like a tiny
    // frame, so the limit must hold without such a sum.
    const std::string huge = Header(pb::mc_RequestStatus, 0xFFFFFFFF);
    reader.Append(huge.data(), huge.size());
    EXPECT_EQ(EResult::Oversized, reader.Next(frame));
}

TEST(MessageFrameReaderLimitTest, BufferNeverTakesMoreThanOneLargestFrame)
{
    CMessageFrameReader reader;
    // The largest frame, then the start of a frame whose 10 payload bytes have not all arrived.
    const std::string stream = Header(pb::mc_CommandInsertTrackEvents, CMessageFrame::kMaxIncomingPayloadBytes) +
                               std::string(CMessageFrame::kMaxIncomingPayloadBytes, 'z') +
                               Header(pb::mc_CommandRespond, 10) + "0123";
    // The buffer holds exactly the largest frame. The 10 bytes behind it, a header and four of its
    // payload bytes, are left for the caller to offer again.
    EXPECT_EQ(CMessageFrameReader::kCapacityBytes, reader.Append(stream.data(), stream.size()));
    EXPECT_EQ(0u, reader.WritableBytes());
    CMessageFrameReader::S_Frame frame;
    ASSERT_EQ(EResult::Frame, reader.Next(frame));
    EXPECT_EQ(10u, reader.Append(stream.data() + CMessageFrameReader::kCapacityBytes,
                                 stream.size() - CMessageFrameReader::kCapacityBytes));
    EXPECT_EQ(EResult::NeedMore, reader.Next(frame));
    // An incomplete frame stays in the buffer with its header, 6 + 4 bytes, and the large frame
    // taken before no longer counts.
    EXPECT_EQ(10u, reader.BufferedBytes());
}

// A GUI's reader may take replies of 20 MB, yet a link of small frames keeps it small: the buffer grows to the
// frame whose header has come, and a header beyond the limit makes it grow no further.
TEST(MessageFrameReaderLimitTest, TheBufferGrowsToTheFramesThatComeAndNoFurther)
{
    CMessageFrameReader reader(CMessageFrameReader::kMaxReplyPayloadBytes);
    std::string small;
    std::vector<S_Taken> expected;
    for (int i = 0; i < 100; ++i) {
        // The letter changes from frame to frame, so a payload taken from a neighbouring frame
        // would not compare equal.
        const std::string payload(1000, static_cast<char>('a' + i % 26));
        small += Header(pb::mc_ResponseSignalData, static_cast<std::uint32_t>(payload.size())) + payload;
        expected.push_back({pb::mc_ResponseSignalData, payload});
    }
    EXPECT_EQ(expected, Feed(reader, small, {small.size()}));
    // About 100 KB have passed through, yet the capacity is unchanged: it follows the size of a
    // single frame and not the amount of traffic.
    EXPECT_EQ(CMessageFrameReader::kInitialBytes, reader.CapacityBytes());

    const std::string large(5000000, 'L');
    const std::string stream = Header(pb::mc_ResponseSignalData, static_cast<std::uint32_t>(large.size())) + large;
    const std::vector<S_Taken> whole{{pb::mc_ResponseSignalData, large}};
    EXPECT_EQ(whole, Feed(reader, stream, {77777}));
    // Grown to exactly the 5000006 bytes of this frame, with no reserve on top.
    EXPECT_EQ(CMessageFrame::kHeaderBytes + large.size(), reader.CapacityBytes());

    const std::string beyond = Header(pb::mc_ResponseSignalData, CMessageFrameReader::kMaxReplyPayloadBytes + 1);
    reader.Append(beyond.data(), beyond.size());
    CMessageFrameReader::S_Frame frame;
    EXPECT_EQ(EResult::Oversized, reader.Next(frame));
    // Neither grown for the refused header nor shrunk after the large frame was taken.
    EXPECT_EQ(CMessageFrame::kHeaderBytes + large.size(), reader.CapacityBytes());
}

}  // namespace
