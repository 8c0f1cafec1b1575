// A reply of signal values within the room of one frame: the bytes each step's values add to the message as
// it is serialised, the steps cut from the back, and where a full reply ends.
#include "threads/ReplyRoom.h"
#include "threads/SignalDataValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pb = zav::protobuf;

namespace {

// One value form of a SignalData: adds the values of one step.
struct ValueForm {
    const char* name;
    std::function<void(pb::SignalData&, int step)> addStep;
};

// In four of the five forms the size of a step grows with its number, so counting or cutting the
// wrong steps gives a different sum. The text of step 2 has 101 bytes and that of step 3 has 151,
// which also crosses the 127 bytes up to which a protobuf length fits in one byte. Step 0 of
// binaryData has empty contents.
const std::vector<ValueForm> kForms = {
    {"yValues", [](pb::SignalData& data, int step) { data.add_yvalues(step * 0.25); }},
    {"yPlots",
     [](pb::SignalData& data, int step) {
         pb::YValues* plot = data.add_yplots();
         for (int i = 0; i < 100 + step * 40; ++i)
             plot->add_yvalues(i);
     }},
    {"xyPlots",
     [](pb::SignalData& data, int step) {
         pb::XYValues* plot = data.add_xyplots();
         for (int i = 0; i < 20 + step; ++i) {
             pb::XYPair* pair = plot->add_xyvalues();
             pair->set_x(i);
             pair->set_y(-i);
         }
     }},
    {"stringData", [](pb::SignalData& data, int step) { data.add_stringdata(std::string(50 * step + 1, 'e')); }},
    {"binaryData",
     [](pb::SignalData& data, int step) { data.add_binarydata()->set_contents(std::string(300 * step, '\1')); }},
};

// Two messages of the same form share key, type and index, so they differ in their values alone.
// The type stays yValues whichever form is filled, so the expected results hold only if the values
// are found without going by the type.
pb::SignalData WithSteps(const ValueForm& form, int steps)
{
    pb::SignalData data;
    data.mutable_signalkey()->set_domain("TVK");
    data.mutable_signalkey()->set_signalid("signal");
    data.mutable_signalkey()->set_israwdata(false);
    data.set_signaldatatype(pb::yValues);
    data.set_index(7);
    for (int step = 0; step < steps; ++step)
        form.addStep(data, step);
    return data;
}

}  // namespace

TEST(SignalDataValuesTest, TheBytesOfTheLastStepsAreWhatTheyAddToTheSerialisedMessage)
{
    for (const ValueForm& form : kForms) {
        SCOPED_TRACE(form.name);
        const pb::SignalData whole = WithSteps(form, 12);
        // The four starts cover all steps, a part of them, the last step alone, and none: from
        // step 12 of 12 the difference must be 0.
        for (int first : {0, 5, 11, 12}) {
            const pb::SignalData before = WithSteps(form, first);
            EXPECT_EQ(whole.ByteSizeLong() - before.ByteSizeLong(), SignalDataValues::EncodedBytesFrom(whole, first))
                << "from step " << first;
        }
    }
}

TEST(SignalDataValuesTest, TheLastStepsAreCutFromTheBack)
{
    for (const ValueForm& form : kForms) {
        SCOPED_TRACE(form.name);
        pb::SignalData data = WithSteps(form, 12);
        SignalDataValues::DropLast(data, 4);
        EXPECT_EQ(8, SignalDataValues::Count(data));
        // Comparing the whole serialised message shows that the first eight steps are the ones
        // left, and that key, type and index are untouched by the cut.
        EXPECT_EQ(WithSteps(form, 8).SerializeAsString(), data.SerializeAsString());
        // More steps than the eight that are left: the values are emptied and the call does not
        // fail.
        SignalDataValues::DropLast(data, 20);
        EXPECT_EQ(0, SignalDataValues::Count(data));
    }
}

TEST(ReplyRoomTest, AReplyTakesTheStepsThatFitAndEndsBeforeTheFirstThatDoesNot)
{
    CReplyRoom room;
    EXPECT_TRUE(room.TakeForStep(1u << 30, "TVK", "pPowerProfileRight", 0)) << "outside a reply the room is unbounded";
    {
        // The room is bounded for as long as this object lives, so it needs a name: a temporary
        // would end the reply in the same statement.
        const CReplyRoom::CReply reply(room, 1000);
        EXPECT_TRUE(room.TakeForStep(600, "TVK", "pPowerProfileRight", 40));
        EXPECT_TRUE(room.TakeForStep(400, "TVK", "pPowerProfileRight", 41));
        EXPECT_FALSE(room.IsCut());
        // 600 and 400 fill the 1000 bytes exactly, which is still no cut. The first byte beyond
        // them is refused, and that refusal marks the reply as cut.
        EXPECT_FALSE(room.TakeForStep(1, "TVK", "pPowerProfileRight", 42));
        // Once full, the reply takes nothing more: a later, smaller step of another signal would leave a gap.
        EXPECT_FALSE(room.TakeForStep(0, "TVK", "ln", 43));
        ASSERT_TRUE(room.IsCut());
        pb::LocalizableMessage reason;
        room.DescribeCut(reason);
        EXPECT_EQ(pb::LocalizableMessage::messageFormat, reason.formatsyntax());
        ASSERT_EQ(4, reason.parameters_size());
        // The parameters are the room, the domain, the signal and the step of the first refusal.
        // The later refusal of step 43 of "ln" must not replace them.
        EXPECT_EQ(1000, reason.parameters(0).intparameter());
        EXPECT_EQ("TVK", reason.parameters(1).stringparameter());
        EXPECT_EQ("pPowerProfileRight", reason.parameters(2).stringparameter());
        EXPECT_EQ(42, reason.parameters(3).intparameter());
        EXPECT_NE(std::string::npos, room.CutText().find("TVK:pPowerProfileRight ends before step 42"))
            << room.CutText();
    }
    EXPECT_FALSE(room.IsCut()) << "the next reply starts with its room whole";
    EXPECT_TRUE(room.TakeForStep(1u << 30, "TVK", "ln", 0));
}

TEST(ReplyRoomTest, EverySignalDataTakesRoomBesideItsValues)
{
    CReplyRoom room;
    const CReplyRoom::CReply reply(room, 200);
    room.TakeForSignal("TVK", "speed");
    room.TakeForSignal("TVK", "speed");
    // The step alone would fit in 200 bytes. It is refused only if the two signals before it took
    // more than 100 bytes together, even though they carry no values.
    EXPECT_FALSE(room.TakeForStep(100, "TVK", "speed", 0));
}
