/*
 * Runs a small logging module over a record ring and an event ring to fix the contract of the
 * module base class and of the processor that chains modules. Records enter through the ring;
 * Process hands them one by one to ProcessData, and the cursor holds the index of the next record
 * to take. Events go the other way: InsertEvent reserves a slot, lets FillEvent complete it, then
 * commits or cancels it. A module needs its model and record buffer before it starts, and an event
 * buffer only if it is to insert events.
 */
#include "ChainFixture.h"

#include "processing/DataModule.h"
#include "processing/DataProcessor.h"
#include "processing/Domain.h"

#include "core/ZavException.h"
#include "model/DataEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using chaintest::ChainModel;
using chaintest::EventRing;
using chaintest::ExceptionOf;
using chaintest::MessageOf;
using chaintest::RecordRing;

namespace {

// A module that logs the records it processes and can refuse one or fill events its own way.
class WalkingModule : public CDataModule {
public:
    explicit WalkingModule(std::vector<std::string>* log = nullptr, std::string name = "m") :
        m_log(log), m_name(std::move(name))
    {
        // EventLookupBySymbolSubstring depends on this filter: CORKM and CHKM pass it, START does
        // not.
        SetEventFilter("CHKM|CORKM|TurnVehicle");
    }
    void Start() override
    {
        CDataModule::Start();
        Note("Start");
    }
    void Process() override
    {
        // Comes before the walk, so that a gap in the records raises an exception before any later
        // record is processed.
        CheckNoRecordDropped();
        ProcessPendingRecords();
    }
    void Stop() override { ProcessPendingRecords(); }
    bool ProcessData(int recordIndex) override
    {
        // Noted before the verdict, so a refused record shows up in the list once for each
        // attempt.
        processed.push_back(recordIndex);
        return recordIndex != refuse;
    }
    // Offers both ways an insertion can fail: an exception when throwInFill is set, or false when
    // the argument is 0.
    bool FillEvent(int64_t, int argument, CDataEvent* event) override
    {
        if (throwInFill)
            throw ZavRuntimeException("fill failed");
        event->Content().symbol = "KM";
        return argument != 0;
    }
    using CDataModule::SetEventFilter;

    std::vector<int> processed;
    int refuse = -1;
    bool throwInFill = false;

private:
    void Note(const char* call)
    {
        if (m_log != nullptr)
            m_log->push_back(m_name + "." + call);
    }
    std::vector<std::string>* m_log;
    std::string m_name;
};

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module.Init(&model, &ring.buffer);
        module.SetEventBuffer(&events.buffer);
        module.Start();
    }

    ChainModel model;
    // Members are built in declaration order: the signal needs the model, and the ring's layout
    // needs the signal's data handler, so these three must stay in this order.
    CSignal* ln = model.AddSignal("ln", VALUE_FLOAT64, 0);
    RecordRing ring{4, {ln}};
    EventRing events{8};
    WalkingModule module;
};

}  // namespace

// The processor has no model or buffer to pass on, so AddModule throws, yet the module stays in
// its list: a caller that catches the exception still finds a count of 1.
TEST(DataProcessor, ModuleAddedBeforeInitIsRefusedButListed)
{
    CDataProcessor processor;
    processor.SetCapacity(CDataProcessor::kChainCapacity);
    WalkingModule module;
    EXPECT_EQ("DataModule - init - incorrect inicialization!", MessageOf([&] { processor.AddModule(&module); }));
    EXPECT_EQ(1, processor.GetModuleCount());
}

TEST(DataProcessor, ChainHoldsTwentyModulesInInsertionOrder)
{
    ChainModel model;
    RecordRing ring{4};
    CDataProcessor processor;
    processor.Init(&model, &ring.buffer);
    processor.SetCapacity(CDataProcessor::kChainCapacity);
    std::vector<std::string> log;
    std::vector<std::unique_ptr<WalkingModule>> modules;
    for (int i = 0; i < 20; ++i) {
        modules.push_back(std::make_unique<WalkingModule>(&log, std::to_string(i)));
        processor.AddModule(modules.back().get());
    }
    WalkingModule extra;
    // The twenty-first module overflows the capacity, and the capacity cannot be lowered beneath
    // the 20 modules already held.
    EXPECT_EQ("ObjectCollection - collection overflow (size:20)", MessageOf([&] { processor.AddModule(&extra); }));
    EXPECT_EQ("ObjectCollection - invalid size (current :20, requested :10)",
              MessageOf([&] { processor.SetCapacity(10); }));

    processor.Start();
    ASSERT_EQ(20u, log.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(std::to_string(i) + ".Start", log[static_cast<size_t>(i)]);
    // AddModule gave the module the processor's own model and buffer; the test never calls Init on
    // it.
    EXPECT_EQ(&model, modules[7]->GetDataModel());
    EXPECT_EQ(&ring.buffer, modules[7]->GetDataBuffer());
}

TEST_F(DataModuleTest, LinksAreRequired)
{
    WalkingModule other;
    EXPECT_EQ("DataModule - init - incorrect inicialization!", MessageOf([&] { other.Init(nullptr, &ring.buffer); }));
    EXPECT_EQ("DataModule - init - incorrect inicialization!", MessageOf([&] { other.Init(&model, nullptr); }));
    EXPECT_EQ("DataModule::SetEventBuffer - incorrect inicialization!",
              MessageOf([&] { other.SetEventBuffer(nullptr); }));
    EXPECT_EQ(1, other.GetPairFirst());
    EXPECT_EQ(0, other.GetPairSecond());
}

TEST_F(DataModuleTest, WalksEveryNewRecordOnceInIndexOrder)
{
    ring.FillUpTo(1);
    module.Process();
    ring.FillUpTo(3);
    module.Process();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), module.processed);
    EXPECT_EQ(4, module.GetCursor());
}

TEST_F(DataModuleTest, RefusedRecordIsTakenUpAgain)
{
    // Records 0 to 2 are waiting. The first pass takes 0, is refused at 1 and stops there without
    // trying 2; the second resumes at 1, which gives 0, 1, 1, 2.
    ring.FillUpTo(2);
    module.refuse = 1;
    module.Process();
    EXPECT_EQ(1, module.GetCursor());
    module.refuse = -1;
    module.Process();
    EXPECT_EQ((std::vector<int>{0, 1, 1, 2}), module.processed);
}

TEST(DataModule, MissingDataNamesCursorAndOldestRecord)
{
    ChainModel model;
    // Larger than the fixture's ring: with four slots, filling up to index 4 would already push
    // out record 0 before the first Process.
    RecordRing ring{8};
    WalkingModule module;
    module.Init(&model, &ring.buffer);
    module.Start();
    ring.FillUpTo(4);
    module.Process();
    ASSERT_EQ(5, module.GetCursor());
    ring.FillUpTo(13);  // holds 6 .. 13: record 5 left the ring unseen
    EXPECT_EQ("Missing data processed = 5, first = 6", MessageOf([&] { module.Process(); }));
    EXPECT_EQ(5, module.GetCursor());
}

TEST_F(DataModuleTest, ConstantsAreRoundedHalfUp)
{
    const struct {
        double value;
        // Halves go towards positive infinity, not away from zero: -2.5 gives -2 and -0.5 gives 0.
        int expected;
    } rows[] = {{2.5, 3}, {-2.5, -2}, {2.4999, 2}, {-0.5, 0}, {7.0, 7}};
    for (const auto& row : rows) {
        model.SetVariable("DumpTest", row.value, "", kVariableRuntime);
        EXPECT_EQ(row.expected, module.GetConstantInt("DumpTest")) << row.value;
    }
    EXPECT_EQ(4, module.GetConstantInt("NoSuchConstant", 4));
    EXPECT_EQ(2.5, module.GetConstant("NoSuchConstant", 2.5));
    EXPECT_EQ("x", module.GetConstantText("NoSuchConstant", "x"));
    // 1e12 lies far above the largest 32-bit integer, 2147483647.
    model.SetVariable("Huge", 1e12, "", kVariableRuntime);
    EXPECT_EQ(INT32_MIN, module.GetConstantInt("Huge")) << "out of range gives the lowest value";
}

TEST_F(DataModuleTest, InsertedEventIsStampedAndCommitted)
{
    CDataEvent source;
    source.Content().symbol = "CHKM";
    source.Content().description = "kilometre post";
    source.Content().locationValue = 12.0;
    source.Content().distanceValue = 13.0;
    // The argument 1 makes FillEvent accept. The source's location 12 and distance 13 are not
    // carried over: both read NaN in the inserted event, while the description survives the copy.
    const int index = module.InsertEvent(&events.buffer, 42, 1, &source);
    ASSERT_EQ(0, index);
    EXPECT_EQ(0, events.buffer.GetLast());
    CDataEvent* event = events.At(0);
    EXPECT_EQ("KM", event->Content().symbol) << "FillEvent runs after the copy";
    EXPECT_EQ("kilometre post", event->Content().description);
    EXPECT_EQ(42, event->Content().sampleIndex);
    EXPECT_TRUE(std::isnan(event->Content().locationValue));
    EXPECT_TRUE(std::isnan(event->Content().distanceValue));
    EXPECT_EQ(0.0, event->GetKey());
}

TEST_F(DataModuleTest, RefusedOrFailedEventIsCancelled)
{
    EXPECT_EQ(-1, module.InsertEvent(5, 0)) << "FillEvent refuses with argument 0";
    EXPECT_EQ(-1, events.buffer.GetLast());
    EXPECT_EQ(-1, events.buffer.GetReservedIndex()) << "no reservation left pending";

    module.throwInFill = true;
    EXPECT_EQ("fill failed", MessageOf([&] { module.InsertEvent(5, 1); }));
    EXPECT_EQ(-1, events.buffer.GetReservedIndex());
    module.throwInFill = false;
    // Neither the refused nor the failed attempt used up an index, so this event still gets 0.
    EXPECT_EQ(0, module.InsertEvent(5, 1)) << "the next event takes the first index";

    WalkingModule withoutEvents;
    withoutEvents.Init(&model, &ring.buffer);
    // A module without an event buffer reports -1 quietly, whereas a buffer that was passed but
    // never initialised raises an exception.
    EXPECT_EQ(-1, withoutEvents.InsertEvent(5, 1));

    CDataVectorBuffer unusable;
    EXPECT_EQ("DataModule::InsertEvent - event buffer cannot take an event!",
              MessageOf([&] { module.InsertEvent(&unusable, 5, 1, nullptr); }));
}

TEST_F(DataModuleTest, EventLookupBySymbolSubstring)
{
    const char* symbols[] = {"START", "CORKM", "CHKM"};
    std::vector<int> indices;
    for (const char* symbol : symbols) {
        CDataEvent source;
        module.InsertEvent(&events.buffer, 0, 1, &source);
        // Set after the insertion, because FillEvent has just overwritten the symbol with KM.
        events.At(events.buffer.GetLast())->Content().symbol = symbol;
        indices.push_back(events.buffer.GetLast());
    }
    // The order of the indices decides, not that of the filter: CORKM stands before CHKM in the
    // list and is returned, although the filter names CHKM first.
    CDataEvent* found = module.GetEvent(indices.data(), static_cast<int>(indices.size()));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ("CORKM", found->Content().symbol);
    EXPECT_EQ(nullptr, module.GetEvent(indices.data(), 1));
    // Only events 0 to 2 exist. An index without an event is an error, unlike a list with no
    // match, which gives null.
    const int gone = 99;
    EXPECT_EQ("DataModule::GetEvent - invalid Event handler!", MessageOf([&] { module.GetEvent(&gone, 1); }));
}

TEST_F(DataModuleTest, DomainFoundThroughTheLayoutsFirstSignal)
{
    // The layout's first signal, ln, belongs to no domain yet, so the lookup gives null instead of
    // throwing.
    EXPECT_EQ(nullptr, module.GetDomain());
    auto* domain = model.AddDomain(std::make_unique<CDomain>());
    domain->Init("TVK", &model, &ring.buffer, nullptr, nullptr);
    CSegment* segment = model.AddSegment("TVK");
    domain->SetSegment(segment);
    EXPECT_EQ(domain, module.GetDomain());
    EXPECT_EQ(segment, module.GetSegment());
}
