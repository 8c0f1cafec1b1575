/*
 * Tests limit values from the single descriptor up to the events that announce them. A descriptor
 * holds lower and upper levels for one signal, CLimits keeps descriptors under unique keys and
 * notes changes in a flag, and CLimitsModule walks through the records and places a SetLimits
 * event when that flag is set. The module tests therefore alternate between filling the ring,
 * changing the table and calling Process. Failures in the module arrive as nested exceptions, with
 * the cause on the inside.
 */
#include "processing/ChainFixture.h"

#include "model/DataEvent.h"
#include "model/LimitDesc.h"
#include "model/LimitSignalDesc.h"
#include "model/Limits.h"
#include "model/LimitsModule.h"

#include "core/ZavException.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using chaintest::ChainModel;
using chaintest::EventRing;
using chaintest::ExceptionOf;
using chaintest::MessageOf;
using chaintest::RecordRing;
using chaintest::TempDataFolder;

namespace {

// A three-level descriptor of the signal with the trolley's group and flag.
std::unique_ptr<CLimitSignalDesc> ThreeLevels(CSignal* signal, const std::string& group = "TVK")
{
    // The key is built from the three values given to Init, such as "PowerGauge:TVK:false"; the 3
    // is the number of levels on each side.
    auto descriptor = std::make_unique<CLimitSignalDesc>();
    descriptor->Init(signal, group, false, 3);
    return descriptor;
}

}  // namespace

TEST(LimitSignalDesc, LevelsFillTheArrayFromWidestLowerToWidestUpper)
{
    ChainModel model;
    auto gauge = ThreeLevels(model.AddSignal("PowerGauge", VALUE_FLOAT64, 0));
    EXPECT_EQ("PowerGauge:TVK:false", gauge->GetName());
    EXPECT_EQ("PowerGauge:TVK:false, 0, 0, 0, 0, 0, 0", gauge->ToText()) << "unset levels start at 0";
    // The rows are in the order of the text. With 3 levels there are 6 places: lower level n
    // stands at 3 - n and upper level n at 2 + n, counted from 0, so lower 3 comes first and upper
    // 3 last.
    const struct {
        int level;
        bool upper;
        double value;
    } rows[] = {{3, false, -0.03}, {2, false, -0.02}, {1, false, -0.01}, {1, true, 0.01}, {2, true, 0.02}, {3, true, 0.5}};
    for (const auto& row : rows)
        gauge->SetLimit(row.level, row.upper, row.value);
    EXPECT_EQ("PowerGauge:TVK:false, -0.03, -0.02, -0.01, 0.01, 0.02, 0.5", gauge->ToText());
    for (const auto& row : rows)
        EXPECT_EQ(row.value, gauge->GetLimit(row.level, row.upper)) << row.level << row.upper;

    gauge->SetLevelCount(3);
    EXPECT_EQ(0.5, gauge->GetLimit(3, true)) << "the same count keeps the values";
    // A different count drops all values, even those of level 1 that would still fit: two zeros
    // remain instead of -0.01 and 0.01.
    gauge->SetLevelCount(1);
    EXPECT_EQ("PowerGauge:TVK:false, 0, 0", gauge->ToText());
}

TEST(LimitSignalDesc, LevelsOutsideTheCountAreRefused)
{
    ChainModel model;
    auto gauge = ThreeLevels(model.AddSignal("PowerGauge", VALUE_FLOAT64, 0));
    const struct {
        bool set;
        int level;
        // False is the lower side and appears as 'N' in the message, true is the upper side and
        // appears as 'P'. Levels run from 1 to the count in brackets, so 0 and 4 are the nearest
        // refused values.
        bool upper;
        const char* message;
    } rows[] = {
        {true, 0, false, "LimitSignalDesc::SetLimit - invalid level Signal='PowerGauge:TVK:false'(3),Level='0',Type='N'!"},
        {true, 4, true, "LimitSignalDesc::SetLimit - invalid level Signal='PowerGauge:TVK:false'(3),Level='4',Type='P'!"},
        {false, -1, true, "LimitSignalDesc::GetLimit - invalid level Signal='PowerGauge:TVK:false'(3),Level='-1',Type='P'!"},
        {false, 4, false, "LimitSignalDesc::GetLimit - invalid level Signal='PowerGauge:TVK:false'(3),Level='4',Type='N'!"},
    };
    for (const auto& row : rows) {
        // ExceptionOf is used here because the type of the exception is checked as well as its
        // text.
        auto error = ExceptionOf([&] {
            if (row.set)
                gauge->SetLimit(row.level, row.upper, 1.0);
            else
                gauge->GetLimit(row.level, row.upper);
        });
        ASSERT_NE(nullptr, error) << row.message;
        EXPECT_NE(nullptr, dynamic_cast<ZavRuntimeException*>(error.get()));
        EXPECT_EQ(row.message, error->message());
    }
    EXPECT_EQ("LimitSignalDesc::SetLevelCount - invalid level count Signal='PowerGauge',Count='-2'!",
              MessageOf([&] { gauge->SetLevelCount(-2); }));
}

TEST(LimitSignalDesc, SignalIsRequired)
{
    CLimitSignalDesc descriptor;
    EXPECT_EQ("LimitSignalDesc::Init - invalid signal handler!",
              MessageOf([&] { descriptor.Init(nullptr, "TVK", false, 3); }));
    // The name is formed from the signal, so a descriptor whose Init was refused cannot give one
    // and throws the same message.
    EXPECT_EQ("LimitSignalDesc::Init - invalid signal handler!", MessageOf([&] { descriptor.GetName(); }));

    // The base descriptor has a name but stores no values: SetLimit is accepted without effect and
    // GetLimit gives 0.
    CLimitDesc plain;
    plain.Init("Plain", 2);
    EXPECT_EQ("Plain", plain.ToText());
    plain.SetLimit(1, true, 3.0);
    EXPECT_EQ(0.0, plain.GetLimit(1, true));
}

TEST(Limits, TableKeepsOneDescriptorPerKey)
{
    ChainModel model;
    CSignal* gauge = model.AddSignal("PowerGauge", VALUE_FLOAT64, 0);
    CLimits limits;
    EXPECT_EQ("CLimits::Init - invalid DataModel handler!", MessageOf([&] { limits.Init(nullptr, "TVKLimits"); }));
    limits.Init(&model, "TVKLimits");
    EXPECT_FALSE(limits.IsChanged());

    // With release() the descriptor passes to the table. The second one has the same signal but
    // another group, so its key differs and both are kept.
    limits.AddLimit(ThreeLevels(gauge).release());
    limits.AddLimit(ThreeLevels(gauge, "TVK2").release());
    EXPECT_TRUE(limits.IsChanged());
    limits.SetChanged(false);

    // A refused descriptor stays with the caller, so it is passed with get() and the unique_ptr
    // still deletes it. The flag was cleared just before to show that a refused add does not count
    // as a change.
    auto duplicate = ThreeLevels(gauge);
    EXPECT_EQ("CLimits::AddLimit - limit 'PowerGauge:TVK:false' already defined!",
              MessageOf([&] { limits.AddLimit(duplicate.get()); }));
    EXPECT_EQ(2, limits.GetCount());
    EXPECT_FALSE(limits.IsChanged());
    EXPECT_NE(nullptr, limits.FindLimit("PowerGauge:TVK2:false"));
    EXPECT_EQ(nullptr, limits.FindLimit("PowerGauge"));
    EXPECT_EQ(nullptr, limits.GetAt(2));

    limits.SetChanged(true);
    limits.Reset();
    EXPECT_EQ(0, limits.GetCount());
    EXPECT_TRUE(limits.IsChanged()) << "Reset leaves the flag";
}

TEST(Limits, EventCarriesEveryDescriptorOnItsOwnLine)
{
    ChainModel model;
    CLimits limits;
    limits.Init(&model, "TVKLimits");
    CDataEvent event;
    event.SetParamCapacity(2);
    event.SetResultCapacity(1);
    // These old entries must disappear: FillEvent replaces what the event held, so an event object
    // can be filled again, as done further down.
    event.AddParam(new CDataEventParam("Old", "1", "", "String", "", ""));
    event.AddResult(new CDataEventParam("Result", "1", "", "String", "", ""));
    EXPECT_TRUE(limits.FillEvent(&event));
    EXPECT_EQ("SetLimits", event.Content().symbol);
    EXPECT_EQ(3, event.Content().level);
    EXPECT_EQ(1, event.Content().visibility);
    EXPECT_EQ(2, event.Content().usingFlag);
    EXPECT_EQ(1, event.Content().dataVersion);
    ASSERT_EQ(1, event.GetParamCount());
    EXPECT_EQ("Limits", event.GetParam(0)->GetID());
    EXPECT_EQ("", event.GetParamValueByName("Limits")) << "an empty table gives an empty value";
    EXPECT_EQ(0, event.GetResultCount());

    limits.AddLimit(ThreeLevels(model.AddSignal("PowerGauge", VALUE_FLOAT64, 0)).release());
    limits.AddLimit(ThreeLevels(model.AddSignal("GrooveWidth", VALUE_FLOAT64, 8)).release());
    limits.FillEvent(&event);
    // Lines follow the order of adding, not the alphabet, with a line break between them and none
    // at the end.
    EXPECT_EQ("PowerGauge:TVK:false, 0, 0, 0, 0, 0, 0\nGrooveWidth:TVK:false, 0, 0, 0, 0, 0, 0",
              event.GetParamValueByName("Limits"));
}

// Sets up a limits module between a record ring and an event ring, each of 8 entries, with two
// descriptors in the table. The members depend on their order: the model needs the folder, the
// signals need the model and the ring needs the signals.
class LimitsModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        limits.Init(&model, "TVKLimits");
        limits.AddLimit(ThreeLevels(gauge).release());
        limits.AddLimit(ThreeLevels(width).release());
        // The module has two Init forms and needs both: one links the table, the other the model
        // and the record buffer. Start fails if the table is missing.
        module.Init(&limits);
        module.Init(&model, &ring.buffer);
        module.SetEventBuffer(&events.buffer);
    }

    // The sample indices of the SetLimits events placed so far.
    std::vector<int64_t> EventSamples() const
    {
        std::vector<int64_t> samples;
        // GetLast is -1 while no event has been placed, so the loop does not run and the list
        // stays empty.
        for (int i = 0; i <= events.buffer.GetLast(); ++i)
            samples.push_back(events.At(i)->Content().sampleIndex);
        return samples;
    }

    TempDataFolder folder;
    ChainModel model{folder.Root()};
    CSignal* gauge = model.AddSignal("PowerGauge", VALUE_FLOAT64, 0);
    CSignal* width = model.AddSignal("GrooveWidth", VALUE_FLOAT64, 8);
    RecordRing ring{8, {gauge, width}};
    EventRing events{8};
    CLimits limits;
    CLimitsModule module;
};

TEST_F(LimitsModuleTest, OneEventPerChangeOfTheLimits)
{
    module.Start();
    ring.FillUpTo(2);
    module.Process();
    ASSERT_EQ((std::vector<int64_t>{0}), EventSamples()) << "the start's limits go onto the first record";
    EXPECT_EQ("SetLimits", events.At(0)->Content().symbol);
    EXPECT_EQ("PowerGauge:TVK:false, 0, 0, 0, 0, 0, 0\nGrooveWidth:TVK:false, 0, 0, 0, 0, 0, 0",
              events.At(0)->GetParamValueByName("Limits"));

    // Adding a descriptor sets the flag again. Records 0 to 2 are done by then, so the new event
    // lands on record 3, the first one processed after the change.
    limits.AddLimit(ThreeLevels(gauge, "TVK2").release());
    ring.FillUpTo(4);
    module.Process();
    ring.FillUpTo(5);
    // Stop still handles record 5, which no Process call has seen, so the cursor ends at 6. The
    // limits did not change meanwhile, so no third event appears.
    module.Stop();
    EXPECT_EQ((std::vector<int64_t>{0, 3}), EventSamples());
    EXPECT_EQ(6, module.GetCursor());
    EXPECT_FALSE(limits.IsChanged());
}

TEST_F(LimitsModuleTest, EmptyTableStillAnnouncesItsLimits)
{
    limits.Reset();
    limits.Init(&model, "TVKLimits");
    module.Start();
    ring.FillUpTo(0);
    module.Process();
    ASSERT_EQ((std::vector<int64_t>{0}), EventSamples());
    // Without descriptors the event is still placed, with an empty value, so a reader can tell
    // that no limits were in force.
    EXPECT_EQ("", events.At(0)->GetParamValueByName("Limits"));
}

TEST_F(LimitsModuleTest, DroppedRecordsStopTheRun)
{
    module.Start();
    // The cursor is still at 0 when records 0 and 1 have been overwritten, so Process cannot go
    // through them all. It throws instead of skipping the gap and places no event.
    ring.FillUpTo(9);  // a ring of 8 holds 2 .. 9
    auto error = ExceptionOf([&] { module.Process(); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavDataModuleException*>(error.get()));
    EXPECT_EQ("LimitsModule::Process", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("Missing data processed = 0, first = 2", error->nested()->message());
    EXPECT_EQ(-1, events.buffer.GetLast());
}

TEST_F(LimitsModuleTest, DumpLeavesOneEmptyFilePerRecord)
{
    // The variable has to be set before Start, where the dump is switched on.
    model.SetVariable("DumpLimitsModule", 1.0, "", kVariableRuntime);
    module.Start();
    EXPECT_TRUE(module.IsDumpOn());
    ring.FillUpTo(2);
    module.Process();
    for (const char* name : {"LimitsModule_0000.dump", "LimitsModule_0001.dump", "LimitsModule_0002.dump"}) {
        Poco::File dump(model.GetTempDir() + name);
        ASSERT_TRUE(dump.exists()) << name;
        EXPECT_EQ(0u, dump.getSize()) << name;
    }
    // The index is padded with zeros to four digits, but a longer one is written in full.
    module.WriteDump(12345, "x");
    EXPECT_TRUE(Poco::File(model.GetTempDir() + "LimitsModule_12345.dump").exists());

    // Without its folder the next dump cannot be written. The error from saving is then found two
    // levels down, below the one that Process throws.
    Poco::File(model.GetTempDir()).remove(true);
    ring.FillUpTo(3);
    auto error = ExceptionOf([&] { module.Process(); });
    ASSERT_NE(nullptr, error);
    ASSERT_NE(nullptr, error->nested());
    ASSERT_NE(nullptr, error->nested()->nested());
    EXPECT_EQ("Cannot save into file '" + model.GetTempDir() + "LimitsModule_0003.dump'!",
              error->nested()->nested()->message());
}

TEST_F(LimitsModuleTest, StartAndInitNeedTheirLinks)
{
    CLimitsModule bare;
    EXPECT_EQ("CLimitsModule::Init - invalid Limits handler!", MessageOf([&] { bare.Init(nullptr); }));
    // The buffer is linked but the table is not, as the Init with null was refused, so Start has
    // to fail.
    bare.Init(&model, &ring.buffer);
    auto error = ExceptionOf([&] { bare.Start(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("LimitsModule::Start", error->message());

    module.Start();
    EXPECT_FALSE(module.IsDumpOn());
    EXPECT_TRUE(limits.IsChanged());
    // Reset drops the links to the table and the record buffer, so both Init calls are needed
    // before another Start.
    module.Reset();
    EXPECT_EQ(nullptr, module.GetLimits());
    EXPECT_EQ(nullptr, module.GetDataBuffer());
}
