// Every message of the link, every field filled, through serialisation and the frame of its code and
// back: what the core writes it reads again unchanged.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodeTable.h"
#include "messages/MessageFrame.h"
#include "messages/MessageFrameReader.h"

#include "MessageFiller.h"

namespace {

using google::protobuf::util::MessageDifferencer;

// Walks the code table: each entry gets a fresh message, which is filled, framed, read back by a
// new reader and parsed by the code found in the frame. A reader per entry keeps the bytes of one
// message out of the next check.
TEST(RoundTripTest, EveryMessageOfTheLinkComesBackUnchanged)
{
    for (const S_MessageCodeInfo& entry : CMessageCodeTable::Entries()) {
        std::unique_ptr<google::protobuf::Message> original = CMessageCodeTable::NewMessage(entry.code);
        MessageFiller::Fill(*original, entry.code);
        SCOPED_TRACE(original->GetTypeName());
        // In proto2 a message with an unset required field is not initialised and would not parse
        // back, so a gap in the filling shows here and not as a failed round trip.
        ASSERT_TRUE(original->IsInitialized());

        const std::string frame = CMessageFrame::Encode(static_cast<std::uint16_t>(entry.code), *original);
        CMessageFrameReader reader;
        // Append must report the whole frame as taken, or the steps below would work on a part of
        // it.
        ASSERT_EQ(frame.size(), reader.Append(frame.data(), frame.size()));
        CMessageFrameReader::S_Frame taken;
        ASSERT_EQ(CMessageFrameReader::EResult::Frame, reader.Next(taken));
        ASSERT_EQ(entry.code, taken.code);

        const auto parsed = CMessageCodeTable::ParseMessage(taken.code, taken.payload, taken.payloadBytes);
        ASSERT_NE(nullptr, parsed);
        EXPECT_TRUE(MessageDifferencer::Equals(*original, *parsed));
        EXPECT_EQ(original->SerializeAsString(), parsed->SerializeAsString());
    }
}

// Checks some values by their class or sign because == would mislead: NaN is unequal even to
// itself, and -0.0 equals 0.0.
TEST(RoundTripTest, ExtremeNumbersKeepTheirValue)
{
    zav::protobuf::ResponseNewSignalData response;
    response.set_ismeasurementrunning(true);
    response.set_isbacktracking(false);
    zav::protobuf::SignalData* data = response.add_signaldata();
    data->mutable_signalkey()->set_domain("online");
    data->mutable_signalkey()->set_signalid("km");
    data->mutable_signalkey()->set_israwdata(false);
    data->set_signaldatatype(zav::protobuf::yValues);
    data->set_index(UINT64_MAX);  // a signal without valid values
    data->add_yvalues(std::numeric_limits<double>::quiet_NaN());
    data->add_yvalues(-0.0);
    data->add_yvalues(std::numeric_limits<double>::infinity());

    zav::protobuf::ResponseNewSignalData parsed;
    ASSERT_TRUE(parsed.ParseFromString(response.SerializeAsString()));
    EXPECT_EQ(UINT64_MAX, parsed.signaldata(0).index());
    EXPECT_TRUE(std::isnan(parsed.signaldata(0).yvalues(0)));
    EXPECT_TRUE(std::signbit(parsed.signaldata(0).yvalues(1)));
    EXPECT_TRUE(std::isinf(parsed.signaldata(0).yvalues(2)));

    zav::protobuf::UserInfo info;
    // Name and note are required fields, so even an empty text has to be set, or ParseFromString
    // returns false.
    info.set_name("");
    info.set_note("");
    // Both fields are sint32 and travel zigzag encoded: INT32_MIN becomes 4294967295 and INT32_MAX
    // becomes 4294967294, the two largest 32-bit codes.
    info.set_kilometrage(INT32_MIN);
    info.set_orientation(INT32_MAX);
    info.set_startkm(-1e300);
    zav::protobuf::UserInfo parsedInfo;
    ASSERT_TRUE(parsedInfo.ParseFromString(info.SerializeAsString()));
    EXPECT_EQ(INT32_MIN, parsedInfo.kilometrage());
    EXPECT_EQ(INT32_MAX, parsedInfo.orientation());
    EXPECT_EQ(-1e300, parsedInfo.startkm());
}

}  // namespace
