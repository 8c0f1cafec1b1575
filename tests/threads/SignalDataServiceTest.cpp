// The signal-data service and its encoders, called on a trolley connection without a socket: binding,
// the cursor of each registered signal with its maximum, held ranges, given ranges, and the value forms
// of each signal data type.
#include "GuiTestModel.h"
#include "LogLines.h"

#include "threads/TVKUIThread.h"

#include "core/DataVectorBufferState.h"
#include "core/DataVectorInfo.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace guitest;
namespace pb = zav::protobuf;

namespace {

pb::SignalKey Key(const std::string& domain, const std::string& signal, bool raw = false)
{
    pb::SignalKey key;
    key.set_domain(domain);
    key.set_signalid(signal);
    key.set_israwdata(raw);
    return key;
}

class SignalDataServiceTest : public ::testing::Test {
protected:
    // The handlers are called directly as methods, so the stream socket can stay unconnected.
    SignalDataServiceTest() : connection(Poco::Net::StreamSocket(), &Model()) {}

    GuiTestModel& Model() { return world.model; }

    // Steps until the newest index is last, each carrying its own index as "DbgResCnt".
    void StepsUpTo(int last)
    {
        // Appends nothing when the newest index is already at or above the target, so a test that
        // wants a lower newest index has to reset the buffer first. The value is stored as a
        // 16-bit integer, so it equals its index only within that range.
        while (Model().MainBuffer().GetLast() < last) {
            const int index = Model().AppendStep();
            Model().WriteValue<int16_t>(index, "DbgResCnt", 0, static_cast<int16_t>(index));
        }
    }

    // The number beside each key is its maximum of samples, where 0 stands for no maximum. A poll
    // returns the signals that could be bound in the order given here.
    pb::ResponseSetRequestedSignals Register(const std::vector<std::pair<pb::SignalKey, int>>& signals)
    {
        pb::CommandSetRequestedSignals command;
        for (const auto& signal : signals) {
            pb::SignalSpec* signalSpec = command.add_signals();
            signalSpec->mutable_signalkey()->CopyFrom(signal.first);
            signalSpec->set_maximumsamples(signal.second);
        }
        pb::ResponseSetRequestedSignals response;
        connection.SetRequestedSignals(command, response);
        return response;
    }

    // A poll moves the cursors of the registered signals on, so two calls in a row give different
    // answers. Keep the response in a variable when more than one thing is checked on it.
    pb::ResponseNewSignalData Poll()
    {
        pb::ResponseNewSignalData response;
        connection.ResponseNewSignalData(response);
        return response;
    }

    // Asking for a range also binds the key. Data answers only for keys bound this way, so some
    // tests call this first and drop its result.
    pb::ResponseBufferedSignalDataRanges Ranges(const std::vector<pb::SignalKey>& keys)
    {
        pb::RequestBufferedSignalRanges request;
        for (const auto& key : keys)
            request.add_signalkeys()->CopyFrom(key);
        pb::ResponseBufferedSignalDataRanges response;
        connection.ResponseBufferedSignalDataRange(request, response);
        return response;
    }

    // Start and stop are both part of the range: 3 to 5 gives three values.
    pb::ResponseSignalData Data(const pb::SignalKey& key, uint64_t start, uint64_t stop)
    {
        pb::RequestSignalData request;
        pb::SignalDataRange* range = request.add_signaldataranges();
        range->mutable_signalkey()->CopyFrom(key);
        range->set_startindex(start);
        range->set_stopindex(stop);
        pb::ResponseSignalData response;
        connection.ResponseSignalData(request, response);
        return response;
    }

    // Members are destroyed in reverse order. The connection holds a pointer to the model in world
    // and so must come after it, and the log comes first so that it is there while the other two
    // are built and torn down.
    LogLines log;
    ModelInFolder world;
    CTVKUIThread connection;
};

}  // namespace

TEST_F(SignalDataServiceTest, KeysBindToDomainsEventBuffersAndLiveValues)
{
    const auto response = Register({{Key("TVK", "Events"), 0},
                                    {Key("PointMeasurement", "pmEvents"), 0},
                                    {Key("online", "km"), 0},
                                    {Key("X", "Y"), 0}});
    // An unknown key is listed in the response and is not an error of the whole command. It is
    // left out of the polls as well, so four keys give three signals.
    ASSERT_EQ(1, response.nonexistentsignals_size());
    EXPECT_EQ("X", response.nonexistentsignals(0).signalkey().domain());
    EXPECT_FALSE(response.has_errormessage());
    const auto poll = Poll();
    ASSERT_EQ(3, poll.signaldata_size());
    EXPECT_EQ(pb::stringData, poll.signaldata(0).signaldatatype());
    EXPECT_EQ(pb::stringData, poll.signaldata(1).signaldatatype());
    EXPECT_EQ(pb::yValues, poll.signaldata(2).signaldatatype());
    // The number in front of the log line is the position of the key in the command, counted from
    // 0.
    EXPECT_EQ(1, log.Count("3. X:Y:UNKNOWN"));
    EXPECT_EQ(1, log.Count("0. TVK:Events:StringData:0:OK"));
}

TEST_F(SignalDataServiceTest, APollSendsTheNewRecordsUpToTheMaximumOfTheNewest)
{
    // With a maximum, the first index expected is the number of new records less the maximum: 25
    // records and a maximum of 10 start at 15. Without one, all records are sent from 0.
    struct Case {
        const char* legend;
        int newRecords;
        int maximum;
        int expectedFirst;
        int expectedCount;
    };
    const Case cases[] = {
        {"more new records than the maximum: the newest", 25, 10, 15, 10},
        {"exactly the maximum", 10, 10, 0, 10},
        {"one more than the maximum", 11, 10, 1, 10},
        {"no maximum", 12, 0, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Without the reset, the 25 records of the first case would leave the newest index at 24,
        // and StepsUpTo(9) of the second case would append nothing. The state is cleared too, as
        // it keeps the valid range of each signal apart from the records.
        Model().MainBuffer().Reset();
        Model().MainBuffer().GetState()->Clear();
        StepsUpTo(c.newRecords - 1);
        // Registering again also starts the cursor anew. The second case expects index 0 although
        // the first one was polled up to index 24.
        Register({{Key("TVK", "DbgResCnt"), c.maximum}});
        const auto data = Poll().signaldata(0);
        EXPECT_EQ(static_cast<uint64_t>(c.expectedFirst), data.index());
        ASSERT_EQ(c.expectedCount, data.yvalues_size());
        // Each value equals the index of its step, so this checks that the right records were sent
        // and that they come oldest first.
        for (int i = 0; i < c.expectedCount; ++i)
            EXPECT_DOUBLE_EQ(c.expectedFirst + i, data.yvalues(i));
    }
}

TEST_F(SignalDataServiceTest, CursorSendsEachRecordOnceAndFollowsARestartDown)
{
    StepsUpTo(4);
    Register({{Key("TVK", "DbgResCnt"), 0}});
    EXPECT_EQ(5, Poll().signaldata(0).yvalues_size());

    // The first poll sent records 0 to 4, so the cursor stands at 5. A signal with nothing new
    // still gets its entry, with its key and the index that comes next, but no values.
    auto nothingNew = Poll().signaldata(0);
    EXPECT_EQ(5u, nothingNew.index());
    EXPECT_EQ(0, nothingNew.yvalues_size());
    EXPECT_EQ("DbgResCnt", nothingNew.signalkey().signalid());

    StepsUpTo(6);
    const auto next = Poll().signaldata(0);
    EXPECT_EQ(5u, next.index());
    EXPECT_EQ(2, next.yvalues_size());

    // The buffer restarts lower: no values, and the cursor moves back to the new newest index.
    Model().MainBuffer().Reset();
    Model().MainBuffer().GetState()->Clear();
    // The newest index is now 1 while the cursor stands at 7. The poll that sees this sends
    // nothing and only moves the cursor, so records 0 and 1 of the restarted buffer are not sent
    // by it, nor by the next poll, which starts at 2.
    StepsUpTo(1);
    EXPECT_EQ(0, Poll().signaldata(0).yvalues_size());
    StepsUpTo(2);
    const auto afterRestart = Poll().signaldata(0);
    EXPECT_EQ(2u, afterRestart.index());
    ASSERT_EQ(1, afterRestart.yvalues_size());
    EXPECT_DOUBLE_EQ(2.0, afterRestart.yvalues(0));
}

TEST_F(SignalDataServiceTest, OnlyRecordsWithValidValuesAreSent)
{
    StepsUpTo(5);
    // The ring holds records 0 to 5, but the signal is valid only up to 3, which leaves the four
    // values of records 0 to 3.
    Model().MainBuffer().GetState()->SetTo("DbgResCnt", 3);
    Register({{Key("TVK", "DbgResCnt"), 0}});
    EXPECT_EQ(4, Poll().signaldata(0).yvalues_size());
}

TEST_F(SignalDataServiceTest, HeldRangesAndGivenRanges)
{
    StepsUpTo(9);
    // -1 at both ends marks a signal that is known but holds no valid record.
    Model().MainBuffer().GetState()->SetFrom("km", -1);
    Model().MainBuffer().GetState()->SetTo("km", -1);
    const auto ranges = Ranges({Key("TVK", "DbgResCnt"), Key("TVK", "km"), Key("TVK", "Nothing")});
    // Three keys give two ranges: the unknown "Nothing" is left out, while "km" is answered
    // although it holds nothing.
    ASSERT_EQ(2, ranges.signaldataranges_size());
    EXPECT_EQ(0u, ranges.signaldataranges(0).startindex());
    EXPECT_EQ(9u, ranges.signaldataranges(0).stopindex());
    // The range fields are unsigned, so the -1 of an empty range arrives as the largest 64-bit
    // number. A reader has to test for that value before using the range as indices.
    EXPECT_EQ(std::numeric_limits<uint64_t>::max(), ranges.signaldataranges(1).startindex());
    EXPECT_EQ(std::numeric_limits<uint64_t>::max(), ranges.signaldataranges(1).stopindex());
    EXPECT_FALSE(ranges.ismeasurementrunning());

    const auto data = Data(Key("TVK", "DbgResCnt"), 3, 5);
    ASSERT_EQ(1, data.signaldata_size());
    EXPECT_EQ(3u, data.signaldata(0).index());
    ASSERT_EQ(3, data.signaldata(0).yvalues_size());
    EXPECT_DOUBLE_EQ(5.0, data.signaldata(0).yvalues(2));

    // A range far beyond the ring yields what the ring holds, quickly.
    EXPECT_EQ(2, Data(Key("TVK", "DbgResCnt"), 8, 2000000000).signaldata(0).yvalues_size());
    EXPECT_EQ(0, Data(Key("TVK", "ln"), 0, 5).signaldata_size());  // never bound by a range request
}

// Once the ring has given up its oldest records, a range from step 0 is answered from the oldest step it still
// holds, under that step's index, and the held range starts there too.
TEST_F(SignalDataServiceTest, ARangeWiderThanTheRingIsAnsweredUnderTheIndexOfItsFirstValue)
{
    StepsUpTo(GuiTestModel::kStepRecords + 36);
    // The oldest index is read from the buffer, not worked out from its size. The assertion after
    // it makes sure that the ring did give up records; otherwise the range would start at 0 and
    // the test would show nothing.
    const int oldest = Model().MainBuffer().GetFirst();
    ASSERT_GT(oldest, 0);
    const auto ranges = Ranges({Key("TVK", "DbgResCnt")});
    ASSERT_EQ(1, ranges.signaldataranges_size());
    EXPECT_EQ(static_cast<uint64_t>(oldest), ranges.signaldataranges(0).startindex());
    // The range reaches beyond both ends of the ring: it starts before the oldest record and stops
    // after the newest.
    const auto data = Data(Key("TVK", "DbgResCnt"), 0, 100000).signaldata(0);
    EXPECT_EQ(static_cast<uint64_t>(oldest), data.index());
    ASSERT_GT(data.yvalues_size(), 0);
    // Each step carries its own index as value, so a shift of a single step between the reported
    // index and the values would show here.
    for (int i = 0; i < data.yvalues_size(); ++i)
        EXPECT_DOUBLE_EQ(oldest + i, data.yvalues(i)) << "value " << i;
}

TEST_F(SignalDataServiceTest, ValueFormsOfTheSignalDataTypes)
{
    StepsUpTo(0);
    // The four values 10, 11, 12, 13 hold the x of both points first and then their y, so the
    // points are (10, 12) and (11, 13), not (10, 11) and (12, 13).
    for (int i = 0; i < 4; ++i)
        Model().WriteValue<double>(0, "RefPowerProfileRight", i, 10.0 + i);
    // Three values make one point with x 20, y 21 and z 22.
    for (int i = 0; i < 3; ++i)
        Model().WriteValue<double>(0, "PowerWearingMaxPointRight", i, 20.0 + i);
    // A negative value shows that the sign is kept: the same 16 bits read as unsigned would give
    // 65529.
    Model().WriteValue<int16_t>(0, "pPowerProfileRight", 0, -7);
    Register({{Key("TVK", "RefPowerProfileRight"), 0},
              {Key("TVK", "PowerWearingMaxPointRight"), 0},
              {Key("TVK", "pPowerProfileRight"), 0}});
    const auto poll = Poll();

    const auto& xyPlot = poll.signaldata(0).xyplots(0);
    ASSERT_EQ(2, xyPlot.xyvalues_size());
    EXPECT_DOUBLE_EQ(10.0, xyPlot.xyvalues(0).x());
    EXPECT_DOUBLE_EQ(12.0, xyPlot.xyvalues(0).y());
    EXPECT_DOUBLE_EQ(13.0, xyPlot.xyvalues(1).y());

    ASSERT_EQ(1, poll.signaldata(1).xyzvalues_size());
    EXPECT_DOUBLE_EQ(22.0, poll.signaldata(1).xyzvalues(0).z());

    // The raw camera profile holds 16-bit integers: each is converted by its own type.
    const auto& profile = poll.signaldata(2).yplots(0);
    // The whole profile is sent, not just the one value written above.
    EXPECT_EQ(1536, profile.yvalues_size());
    EXPECT_DOUBLE_EQ(-7.0, profile.yvalues(0));
}

TEST_F(SignalDataServiceTest, RawDataKeysFailWhenTheirFirstRecordIsEncoded)
{
    StepsUpTo(1);
    // Registering a raw-data key is accepted. The failure comes with the first poll, and only
    // because there is a record to encode.
    Register({{Key("TVK", "DbgResCnt", true), 0}});
    try {
        Poll();
        FAIL() << "a raw-data key was encoded";
    } catch (const ZavRuntimeException& e) {
        // The outer exception names the place where encoding failed, and the nested one carries
        // the cause with the signal's key. Both texts are compared in full.
        EXPECT_EQ("ResponseSignalData::GetDataBuffer", e.message());
        ASSERT_NE(nullptr, e.nested());
        EXPECT_EQ("UIThread::GetData - not implemented send the 'TVK:DbgResCnt'->RAW data", e.nested()->message());
    }
}

TEST_F(SignalDataServiceTest, LiveDistanceValues)
{
    StepsUpTo(0);
    Model().Configuration.StartKm = 1234.5;
    // The poll is read by position below, so the order of these keys matters. "other" is an
    // unknown name in the "online" domain: it is bound and gets an entry without values, unlike an
    // unknown domain, which is refused at registration.
    Register({{Key("online", "km"), 0}, {Key("TVK", "ln"), 0}, {Key("online", "other"), 0}, {Key("TVK", "km"), 0}});
    const auto poll = Poll();
    ASSERT_EQ(1, poll.signaldata(0).yvalues_size());
    EXPECT_DOUBLE_EQ(Model().GetKilometrage(), poll.signaldata(0).yvalues(0));
    // Before the first step is complete: the track position is the start, the kilometre the start kilometre.
    ASSERT_EQ(1, poll.signaldata(1).yvalues_size());
    EXPECT_DOUBLE_EQ(0.0, poll.signaldata(1).yvalues(0));
    EXPECT_EQ(0, poll.signaldata(2).yvalues_size());
    ASSERT_EQ(1, poll.signaldata(3).yvalues_size());
    EXPECT_DOUBLE_EQ(1234.5, poll.signaldata(3).yvalues(0));
}

// The ring holds a step before the modules wrote its distance (its slot still holds an older step's): such a
// record is not read, whichever range the signal holds so far; a written and marked one is.
TEST_F(SignalDataServiceTest, LiveDistanceComesOnlyFromWrittenRecords)
{
    // The records are appended to the buffer directly and their distances written, but nothing
    // marks them as valid. Record n holds 100 + n, so a value that is sent tells which record it
    // came from.
    for (int index = 0; index <= 3; ++index)
        Model().WriteValue<double>(Model().MainBuffer().Append(), "ln", 0, 100.0 + index);
    Model().SetDistanceSample(3, 0.0);
    Register({{Key("TVK", "ln"), 0}});
    EXPECT_EQ(0, Poll().signaldata(0).yvalues_size()) << "no record is marked yet";

    // Record 0 is both written and marked here, yet nothing is sent: an older valid record does
    // not stand in for the current distance.
    Model().MainBuffer().GetState()->SetRange(Model().MainBuffer().GetState()->IndexOf("ln"), 0, 0);
    EXPECT_EQ(0, Poll().signaldata(0).yvalues_size()) << "only record 0 is marked";

    Model().MainBuffer().GetState()->SetRange(Model().MainBuffer().GetState()->IndexOf("ln"), 0, 2);
    const auto written = Poll().signaldata(0);
    // Records 0 to 2 are marked, but a live signal sends a single value and not one for each
    // record. It is 102, from record 2; the newest record, 3, is still unmarked and must not be
    // read.
    ASSERT_EQ(1, written.yvalues_size());
    EXPECT_DOUBLE_EQ(102.0, written.yvalues(0));
}

TEST_F(SignalDataServiceTest, EventsAreSentOnceTheEventProcessorPlacedThem)
{
    CDataVectorBuffer* events = Model().GetEventBuffer();
    ASSERT_GE(Model().InsertEventXML("<Event><Symbol>Note</Symbol><Origin>2</Origin><Level>0</Level>"
                                     "<Visibility>1</Visibility><Using>0</Using></Event>",
                                     events),
              0);
    // Called only to bind the key, since Data gives no entry for a key that was not bound.
    Ranges({Key("TVK", "Events")});
    // A sample index of -1 stands for an event that is not placed yet. Its signal still gets an
    // entry, but without text, and the log tells of the unprocessed event.
    dynamic_cast<CDataEvent*>(events->Get(0))->Content().sampleIndex = -1;
    EXPECT_EQ(0, Data(Key("TVK", "Events"), 0, 0).signaldata(0).stringdata_size());
    EXPECT_EQ(1, log.Count("Event: 0 - unprocessed events"));

    // Only the index changes between the two requests, so the text that now appears is due to the
    // placing alone.
    dynamic_cast<CDataEvent*>(events->Get(0))->Content().sampleIndex = 3;
    const auto data = Data(Key("TVK", "Events"), 0, 0).signaldata(0);
    ASSERT_EQ(1, data.stringdata_size());
    // Position 0 means that the text starts with this header. The test after the next one looks
    // for the closing tags, so the event is wrapped in a complete list.
    EXPECT_EQ(0u, data.stringdata(0).find("<Events version='4.1'><EventList>"));
    EXPECT_NE(std::string::npos, data.stringdata(0).find("<Symbol Confirm=\"0\" ConfirmShift=\"0\">Note</Symbol>"));
    EXPECT_NE(std::string::npos, data.stringdata(0).find("</EventList></Events>"));
}

TEST(SignalEncodingTest, LineSegmentsStopAtTheFirstNaN)
{
    ModelInFolder world;
    CTVKUIThread connection(Poco::Net::StreamSocket(), &world.model);
    const int index = world.model.AppendStep();
    // 512 values: 256 points, x in the first half, y in the second.
    const double nan = std::nan("");
    // Points 0 and 1 give one segment, from (0, 0) to (1, 1). Point 2 has no x and ends the line
    // there: point 3 is valid again but must not start or continue a segment.
    const double xs[] = {0, 1, nan, 3};
    const double ys[] = {0, 1, 2, 3};
    for (int k = 0; k < 4; ++k) {
        world.model.WriteValue<double>(index, "PowerProfileRightLowResolution", k, xs[k]);
        world.model.WriteValue<double>(index, "PowerProfileRightLowResolution", 256 + k, ys[k]);
    }
    // The record is put together by hand, not bound through a registration, so that the test can
    // choose the value form. Below, the same form is given to a signal of three values that a poll
    // would send as an x, y, z point.
    S_SignalRecord record;
    record.buffer = &world.model.MainBuffer();
    record.handler = world.model.GetMainVectorInfo().FindBySymbol("PowerProfileRightLowResolution");
    record.type = pb::lineSegmentPlots;
    pb::SignalData data;
    connection.GetData(data, record, world.model.MainBuffer().Get(index));
    ASSERT_EQ(1, data.linesegmentplots_size());
    ASSERT_EQ(1, data.linesegmentplots(0).linesegments_size());
    EXPECT_DOUBLE_EQ(1.0, data.linesegmentplots(0).linesegments(0).y2());

    // Three values hold one point (x at 0, y at 1): no pair, no segment.
    record.handler = world.model.GetMainVectorInfo().FindBySymbol("PowerWearingMaxPointRight");
    pb::SignalData three;
    world.model.WriteValue<double>(index, "PowerWearingMaxPointRight", 0, 5.0);
    connection.GetData(three, record, world.model.MainBuffer().Get(index));
    // The plot itself is still added, only without segments, so reading plot 0 is valid.
    EXPECT_EQ(0, three.linesegmentplots(0).linesegments_size());
}

TEST(SignalEncodingTest, GroupReductions)
{
    ModelInFolder world;
    CTVKUIThread connection(Poco::Net::StreamSocket(), &world.model);
    // A group size of 7 / 3 = 2 splits the values into {4, 1}, {3, 8}, {2, 6} and {5}, so a target
    // of 3 gives four groups. Kind 0 takes the smallest of each group, 1 the greatest and 2 the
    // mean; 7 stands for other kinds, which take the first value.
    const double values[] = {4, 1, 3, 8, 2, 6, 5};
    struct Case {
        int kind;
        std::vector<double> expected;
    };
    // Target 3 groups of 7 values: group size 2, the last group shorter.
    for (const Case& c : {Case{0, {1, 3, 2, 5}}, Case{1, {4, 8, 6, 5}}, Case{2, {2.5, 5.5, 4, 5}}, Case{7, {4, 3, 2, 5}}}) {
        pb::SignalData data;
        connection.AppendYValues(data, 3, values, 7, c.kind);
        ASSERT_EQ(static_cast<int>(c.expected.size()), data.yplots(0).yvalues_size()) << c.kind;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_DOUBLE_EQ(c.expected[i], data.yplots(0).yvalues(static_cast<int>(i))) << c.kind;
    }
    pb::SignalData none;
    connection.AppendYValues(none, 0, values, 7, 1);  // no target: one group, no division by zero
    EXPECT_EQ(1, none.yplots(0).yvalues_size());

    // x at 0..3, y at 4..7; 2 groups of 4 points: size 4 / 2 + 1 = 3.
    const double xy[] = {0, 1, 2, 3, 10, 20, 30, 40};
    // Groups of 3 split the points into 0 to 2 and point 3 alone. The greatest y of the first
    // group is 30, and the second group is its only point, (3, 40).
    pb::SignalData pairs;
    connection.AppendXYValues(pairs, 2, xy, 8, 2, 4, 1);
    ASSERT_EQ(2, pairs.xyplots(0).xyvalues_size());
    EXPECT_DOUBLE_EQ(30.0, pairs.xyplots(0).xyvalues(0).y());
    EXPECT_DOUBLE_EQ(3.0, pairs.xyplots(0).xyvalues(1).x());
    EXPECT_DOUBLE_EQ(40.0, pairs.xyplots(0).xyvalues(1).y());

    // One compare value for each of the four points. In the groups {5, 2, 2} and {9} the smallest
    // are at points 1 and 3, which gives x 1 and 3. Groups of 2 would give x 1 and 2 instead.
    const double compare[] = {5, 2, 2, 9};
    pb::SignalData tube;
    connection.ResamplePrfTube(tube, 2, xy, 8, compare, 4);
    ASSERT_EQ(2, tube.xyplots(0).xyvalues_size());
    EXPECT_DOUBLE_EQ(1.0, tube.xyplots(0).xyvalues(0).x());  // the smallest compare value, first on ties
    EXPECT_DOUBLE_EQ(3.0, tube.xyplots(0).xyvalues(1).x());
    // Three compare values for four points: the mismatch is refused with an exception, not
    // resampled over the points that have one.
    EXPECT_THROW(connection.ResamplePrfTube(tube, 2, xy, 8, compare, 3), ZavLogicException);
}
