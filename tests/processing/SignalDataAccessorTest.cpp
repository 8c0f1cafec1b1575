/*
 * Checks typed access to one signal's values inside ring-buffered records, and how a resampler
 * reads its step from text. The fixture gives each accessor test a ring of four records laid out
 * from three signals. An accessor must first be bound to the ring and a signal; its reads and
 * writes then depend on which records the ring holds and on the element count set. The written
 * range lives in the ring's state under the signal's name, apart from the values themselves.
 */
#include "ChainFixture.h"

#include "processing/Resampler.h"
#include "processing/SignalDataAccessor.h"

#include "core/DataVectorBufferState.h"

#include <gtest/gtest.h>

#include <stdexcept>

using chaintest::ChainModel;
using chaintest::MessageOf;
using chaintest::RecordRing;

class SignalDataAccessorTest : public ::testing::Test {
protected:
    // Members initialize in declaration order, so the model must come before the signals it
    // creates, and those before the ring that lays out their handlers. The values do not overlap:
    // digital starts at byte 0, ln fills 8 to 15 and the three doubles of profile fill 16 to 39.
    ChainModel model;
    CSignal* ln = model.AddSignal("ln", VALUE_FLOAT64, 8);
    CSignal* profile = model.AddSignal("profile", VALUE_FLOAT64, 16, 3);
    CSignal* digital = model.AddSignal("digital", VALUE_INT16, 0);
    RecordRing ring{4, {ln, profile, digital}};
};

TEST_F(SignalDataAccessorTest, BindingChecksHandlerAndValueType)
{
    CSignalDataAccessor<double> accessor;
    CSignal bare;  // a signal whose handler has been dropped is not possible; an unset one reports NONE
    const struct {
        const char* legend;
        CDataVectorBuffer* buffer;
        CSignal* signal;
        // An empty message means that Init must succeed.
        const char* message;
    } rows[] = {
        {"no signal", &ring.buffer, nullptr, "SignalDataAccessor::Init - invalid signal 'unknown' handler!"},
        {"no buffer", nullptr, ln, "SignalDataAccessor::Init - invalid signal 'ln' handler!"},
        {"INT16 signal", &ring.buffer, digital, "SignalDataAccessor::Init - invalid signal 'digital' data type!"},
        {"value type NONE", &ring.buffer, &bare, "SignalDataAccessor::Init - invalid signal '' data type!"},
        {"FLOAT64 signal", &ring.buffer, ln, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.message, MessageOf([&] { accessor.Init(row.buffer, row.signal); })) << row.legend;

    // An unsigned short accessor accepts a VALUE_INT16 signal, so signedness does not decide the
    // match.
    CSignalDataAccessor<unsigned short> shortAccessor;
    EXPECT_EQ("", MessageOf([&] { shortAccessor.Init(&ring.buffer, digital); }));
    // The cast reaches the base class's own Init, which rejects a null buffer with a different
    // message than the derived one.
    EXPECT_EQ("SignalDataAccessorBase::Init - invalid handler!",
              MessageOf([&] { static_cast<CSignalDataAccessorBase&>(shortAccessor).Init(nullptr, digital); }));
}

TEST_F(SignalDataAccessorTest, ReadsAndWritesHeldRecordsOnly)
{
    CSignalDataAccessor<double> accessor;
    accessor.Init(&ring.buffer, ln);
    EXPECT_EQ(0, accessor.GetStateIndex());
    EXPECT_EQ(8, accessor.GetValueOffset());
    EXPECT_FALSE(accessor.Write(0, 1.5)) << "nothing held yet";

    ring.FillUpTo(5);  // a ring of 4 now holds 2 .. 5
    for (int index = 2; index <= 5; ++index)
        EXPECT_TRUE(accessor.Write(index, index * 10.0));
    EXPECT_EQ(50.0, accessor.Get(5, -1.0));
    double value = 0.0;
    // Reads the bytes without the accessor, so a wrong offset shared by Write and Get would not go
    // unnoticed.
    std::memcpy(&value, ring.buffer.Get(3)->GetDataAt(8), sizeof value);
    EXPECT_EQ(30.0, value) << "the value lies at the handler's offset";
    // Outside the held range Get returns the caller's default, here -1.0.
    EXPECT_EQ(-1.0, accessor.Get(1, -1.0)) << "dropped by the ring";
    EXPECT_EQ(-1.0, accessor.Get(6, -1.0)) << "not produced yet";
}

TEST_F(SignalDataAccessorTest, ElementsStayInsideTheValue)
{
    ring.FillUpTo(0);
    CSignalDataAccessor<double> accessor;
    accessor.Init(&ring.buffer, profile);
    EXPECT_FALSE(accessor.Write(0, 1.0, 1)) << "without a recorded value count only element 0 is known";
    // Init leaves the count to the caller even though profile has three values; with 3 set,
    // elements 0 to 2 are valid.
    accessor.SetValueCount(3);
    EXPECT_TRUE(accessor.Write(0, 2.0, 2));
    EXPECT_FALSE(accessor.Write(0, 3.0, 3));
    EXPECT_FALSE(accessor.Write(0, 3.0, -1));
    EXPECT_EQ(2.0, accessor.Get(0, 0.0, 2));

    // A value placed past the end of the record is never touched.
    CSignal* outside = model.AddSignal("outside", VALUE_FLOAT64, chaintest::TestRecord::kPayloadBytes - 4);
    CSignalDataAccessor<double> broken;
    broken.Init(&ring.buffer, outside);
    // Record 0 is held, so the refusal comes from the position: eight bytes starting four before
    // the payload's end would overrun it by four.
    EXPECT_FALSE(broken.Write(0, 1.0));
}

TEST_F(SignalDataAccessorTest, MarkWrittenExtendsTheRange)
{
    CSignalDataAccessor<double> accessor;
    accessor.Init(&ring.buffer, ln);
    CDataVectorBufferState* state = ring.buffer.GetState();
    const struct {
        int index;
        int from;
        int to;
    } rows[] = {{10, 10, 10}, {11, 10, 11}, {5, 5, 11}, {8, 5, 11}};
    // The rows build on one another: 11 raises the end, 5 lowers the start, and 8 already lies
    // inside 5 to 11. No record is filled, so marking does not depend on held records.
    for (const auto& row : rows) {
        accessor.MarkWritten(row.index);
        EXPECT_EQ(row.from, state->GetFrom("ln")) << "after " << row.index;
        EXPECT_EQ(row.to, state->GetTo("ln")) << "after " << row.index;
    }
    EXPECT_EQ(-1, state->GetFrom("profile")) << "other signals keep their ranges";
}

TEST(Resampler, ResamplingParamsReadTheStep)
{
    CResampler resampler;
    const struct {
        const char* step;
        // Text after the number is ignored, so "2.5m" gives 2.5.
        double expected;
    } rows[] = {{"0.25", 0.25}, {"100", 100.0}, {"", 100.0}, {"2.5m", 2.5}};
    for (const auto& row : rows) {
        resampler.SetResamplingParams("ln", "Equidistant", "m", row.step);
        EXPECT_EQ(row.expected, resampler.GetStep()) << row.step;
    }
    EXPECT_EQ("ln", resampler.GetResamplingSignal());
    EXPECT_EQ("Equidistant", resampler.GetResamplingMethod());
    // Text without a leading number and a number beyond double's range fail with different
    // exception types, the same ones std::stod uses.
    EXPECT_THROW(resampler.SetResamplingParams("ln", "Equidistant", "m", "abc"), std::invalid_argument);
    EXPECT_THROW(resampler.SetResamplingParams("ln", "Equidistant", "m", "1e999"), std::out_of_range);
}
