// A processing domain with a saver: the saver starts and stops with the domain, writes only after a step
// that produced a record, its time is kept, and its failures come out named by the domain. Also the
// storage fields' behaviour when their archive code switches them off.
#include "StoreFixture.h"

#include "support/FileSizeLimit.h"

#include "storage/Loader.h"
#include "storage/Saver.h"
#include "storage/TVKSaver.h"
#include "storage/fields/LoaderEventBin.h"
#include "storage/fields/LoaderSignal.h"
#include "storage/fields/SaverEventBin.h"
#include "storage/fields/SaverSignal.h"
#include "storage/fields/SaverSignalEvent.h"

#include "core/ZavException.h"
#include "processing/Resampler.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace storetest;

namespace {

// Produces one record of the ring per step while `produces` is set.
class StepResampler : public CResampler {
public:
    // Holds the ring by reference, so the ring must outlive the resampler; the fixture declares
    // the ring first and destroys it last of the two.
    explicit StepResampler(StepRing& ring) : m_ring(ring) {}
    // Returns true only when a record was made, and the domain's own Process passes that result on
    // in the tests below.
    bool Process() override
    {
        if (!produces)
            return false;
        // The value encodes the record's index, so a file position can be checked against it:
        // record 3 holds 3 * 0.25 = 0.75.
        m_ring.Produce([](StepRecord& record, int index) { record.Put<double>(0, index * 0.25); });
        // Counted down after the record is made, so with waiting = 10 the tenth call leaves 0 and
        // IsBehind turns false after exactly ten records.
        if (waiting > 0)
            --waiting;
        return true;
    }
    bool IsBehind() const override { return waiting > 0; }
    void Stop() override
    {
        // Thrown only on request, to let a test make the resampler's half of the domain's stop
        // fail.
        if (failsToStop)
            throw Poco::IOException("the card did not stop");
    }
    bool produces = true;
    bool failsToStop = false;
    // Records a slowed data thread finds ready to be made.
    int waiting = 0;

private:
    StepRing& m_ring;
};

}  // namespace

class DomainStorageTest : public ::testing::Test {
protected:
    // The model is built from the folder's root, so folder has to stay declared before model.
    DomainStorageTest() : model(folder.Root(), "M1")
    {
        ln = model.AddStored("ln", VALUE_FLOAT64, 0, 1, 0x0200);
        // Three slots: with record 3 made, records 0 and 1 have been saved and 2 and 3 still wait
        // in the ring.
        ring = std::make_unique<StepRing>(3, std::vector<CSignal*>{ln});
        resampler = std::make_unique<StepResampler>(*ring);
        // Saver and domain are given the same ring buffer; the saver would otherwise not see the
        // records the resampler puts there.
        saver.Init(&model, &ring->buffer);
        CSegment* segment = model.AddSegment("SEG1");
        // The model takes ownership; the fixture and the segment work with the plain pointer it
        // hands back.
        domain = model.AddDomain(std::make_unique<CDomain>());
        domain->Init("TVK", &model, &ring->buffer, resampler.get(), nullptr, &saver, nullptr);
        segment->AddDomain(domain);
    }
    std::string File(const std::string& name) { return storagetest::ReadFile(model.GetMeasurementPath() + name); }

    chaintest::TempDataFolder folder;
    StoreModel model;
    CSignal* ln = nullptr;
    std::unique_ptr<StepRing> ring;
    std::unique_ptr<StepResampler> resampler;
    CSaver saver;
    CDomain* domain = nullptr;
};

TEST_F(DomainStorageTest, SaverFollowsTheDomainsRun)
{
    EXPECT_EQ(&saver, domain->GetSaver());
    // The fixture gives the saver no name of its own, so this one can only have come from the
    // domain's Init.
    EXPECT_EQ("TVK", saver.GetName());
    domain->Start();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(domain->Process());
    EXPECT_EQ(1, saver.GetLastSavedIndex()) << "records 0 and 1 written when 2 and 3 filled the ring";
    resampler->produces = false;
    EXPECT_FALSE(domain->Process());
    EXPECT_EQ(1, saver.GetLastSavedIndex()) << "no record produced, nothing saved";
    int64_t total = 0, resampling = 0, processing = 0, saving = 0;
    domain->GetTimes(total, resampling, processing, saving);
    // Read after the step without a record: the saving time is zero although earlier steps wrote
    // two records.
    EXPECT_EQ(0, saving);
    // Stopping writes the two records still in the ring, which is why the file is expected to hold
    // four values and not two.
    domain->Stop();
    const std::string file = File("Signal_ln.dat");
    // The values follow a head of 8192 bytes, eight bytes per record: 8192 + 32 = 8224.
    ASSERT_EQ(8192u + 4 * 8u, file.size());
    double last;
    std::memcpy(&last, file.data() + 8192 + 3 * 8, 8);
    EXPECT_EQ(0.75, last);
}

TEST_F(DomainStorageTest, SaverFailureIsNamedByTheDomain)
{
    // The largest 64-bit value is there to make the saver's Start throw, so that the domain's
    // wrapping of the failure can be seen.
    model.Configuration.InitSpace = std::numeric_limits<uint64_t>::max();
    auto error = chaintest::ExceptionOf([&] { domain->Start(); });
    ASSERT_TRUE(error);
    EXPECT_EQ("Domain 'TVK'- Process error during start", error->message());
    // The outer exception names the domain and the nested one keeps the saver's own message, so
    // both levels are checked.
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("CSaver::Start", error->nested()->message());
}

// The resampler fails to stop, and then the saver's last writes meet a full disk: the resampler's failure is the one
// raised, and the saver's cut files are logged and told to the operator all the same.
TEST_F(DomainStorageTest, AStopWhoseTwoPartsFailRaisesTheFirstAndTellsTheOther)
{
    const std::string kCut = "every file of " + model.GetMeasurementPath() + " ends after the first";
    // Set up before the domain starts, so that what is logged during the stop is captured.
    storagetest::CapturedLogger log("ZavLogger");
    domain->Start();
    for (int i = 0; i < 4; ++i)
        domain->Process();
    // Switched on only after the four steps, so the run itself is undisturbed and two records are
    // left for the stop to write.
    resampler->failsToStop = true;
    std::unique_ptr<Poco::Exception> raised;
    // Room for one step more than the file holds.
    const size_t held = File("Signal_ln.dat").size();
    {
        // Stop has records 2 and 3 to write, 16 bytes, but the limit leaves 8: record 2 fits and
        // record 3 is cut. The block confines the limit to the stop.
        const FileSizeLimit fullDisk(held + 8);
        ASSERT_TRUE(fullDisk.IsSet());
        raised = chaintest::ExceptionOf([&] { domain->Stop(); });
    }
    ASSERT_TRUE(raised) << "the failed stop was not raised";
    EXPECT_EQ("Domain 'TVK' - Process error during stop", raised->message());
    ASSERT_NE(nullptr, raised->nested());
    EXPECT_EQ("the card did not stop", raised->nested()->message());

    const auto logged = std::find_if(log.Lines().begin(), log.Lines().end(), [&](const std::string& line) {
        // Both texts must stand in the same line, which ties the cut to the domain's stop.
        return line.find("Domain 'TVK' - Process error during stop") != std::string::npos &&
               line.find(kCut) != std::string::npos;
    });
    EXPECT_NE(log.Lines().end(), logged) << "the saver's cut was not logged";
    // Exactly one notification: the resampler's failure is raised to the caller, and only the
    // saver's is told here.
    ASSERT_EQ(1, model.GetNotificationCount());
    const auto told = model.GetNotification(0);
    EXPECT_EQ(CDataModel::kStopErrorText, told->GetText());
    EXPECT_NE(std::string::npos, told->GetTechnicalDetail().find(kCut)) << told->GetTechnicalDetail();
    EXPECT_EQ(held + 8u, File("Signal_ln.dat").size()) << "the file ends at the one step more it had room for";
}

TEST_F(DomainStorageTest, SingleStoredRecordIsRewrittenInPlace)
{
    domain->Start();
    // Three steps fill the ring and let record 0 be saved, so the file already holds a first value
    // to rewrite.
    for (int i = 0; i < 3; ++i)
        domain->Process();
    auto* field = dynamic_cast<CSaverSignal*>(saver.GetField(0));
    ASSERT_NE(nullptr, field);
    StepRecord replacement;
    replacement.Put<double>(0, 9.5);
    field->SaveSingle(&replacement, 0);
    field->SaveSingle(&replacement, 7);  // not stored yet: nothing happens
    domain->Stop();
    const std::string file = File("Signal_ln.dat");
    // Still three values, 8192 + 24 = 8216 bytes: the rewrite appended nothing, and index 7 did
    // not lengthen the file.
    ASSERT_EQ(8192u + 3 * 8u, file.size());
    double first;
    std::memcpy(&first, file.data() + 8192, 8);
    EXPECT_EQ(9.5, first);
}

TEST(StorageFieldSwitches, ArchiveCodeZeroWritesAndReadsNothing)
{
    chaintest::TempDataFolder folder;
    StoreModel model(folder.Root(), "M1");
    model.AddEventSignals(512, 0x800, 0);  // GUIEvent without binary records
    CSignal* off = model.AddStored("Off", VALUE_FLOAT64, 0, 1, 0);
    StepRing ring(2, {off});
    CTVKSaver saver;
    saver.Init(&model, &ring.buffer);
    chaintest::EventRing gui(4);
    saver.SetGuiEventBuffer(&gui.buffer);
    AddMainDomain(model, ring.buffer, &saver, nullptr);
    saver.Start();
    saver.Stop();
    EXPECT_FALSE(Poco::File(model.GetMeasurementPath() + "Signal_Off.dat").exists());
    EXPECT_FALSE(Poco::File(model.GetMeasurementPath() + "Channel_TVK_GUI01_event_000.dat").exists());

    CLoaderSignal signalField;
    // No loader is given: a field whose signal has archive code zero must open and load without
    // one.
    signalField.Init(nullptr, off);
    signalField.Open();
    StepRecord record;
    record.Put<double>(0, 3.0);
    // Load reports success but leaves the record alone, so the 3.0 put in beforehand is still
    // there afterwards.
    EXPECT_TRUE(signalField.Load(&record, 5));
    EXPECT_TRUE(signalField.LoadNext(&record));
    EXPECT_EQ(3.0, record.Take<double>(0));

    CLoaderEventBin eventField;
    eventField.Init(model.FindSignal("GUIEvent"), nullptr, "TVK");
    auto factory = MakeFactory();
    eventField.SetEventFactory(factory.get());
    eventField.Open();
    CDataEvent event;
    // Unlike the signal field, a switched-off event field answers false, meaning there is no event
    // to take.
    EXPECT_FALSE(eventField.LoadNext(&event));

    // An event field for a signal without channel and without XML has nothing to write through.
    CSaverSignalEvent quiet;
    quiet.Init(&saver, off, true, false, true, "TVK");
    EXPECT_EQ(nullptr, quiet.GetXmlField());
    EXPECT_EQ(nullptr, quiet.GetBinaryField());
    EXPECT_EQ("", quiet.GetTypeName());
}

TEST(StorageFieldSwitches, BinaryEventRecordsAreReadWithTheCurrentRecordSize)
{
    chaintest::TempDataFolder folder;
    StoreModel model(folder.Root(), "M1");
    model.AddEventSignals(1024);
    CSignal* gui = model.FindSignal("GUIEvent");
    CSignal* ln = model.AddStored("ln", VALUE_FLOAT64, 0, 1, 0);
    StepRing ring(2, {ln});
    CTVKSaver saver;
    saver.Init(&model, &ring.buffer);
    AddMainDomain(model, ring.buffer, &saver, nullptr);
    chaintest::EventRing events(4);
    for (const char* symbol : {"A", "B"}) {
        // A slot is reserved, filled and only then committed, so the event is complete when it is
        // published.
        const int index = events.buffer.Reserve();
        events.At(index)->Content().symbol = symbol;
        events.buffer.Commit(index);
    }
    saver.SetGuiEventBuffer(&events.buffer);
    saver.Start();
    ring.Produce([](StepRecord&, int) {});
    saver.Stop();
    // Another writer's head that states other sizes is accepted all the same.
    const std::string path = model.GetMeasurementPath() + "Channel_TVK_GUI01_event_000.dat";
    std::string file = storagetest::ReadFile(path);
    std::string head = HeadText(file);
    // The replaced text is 19 characters long. Were it absent, find would give npos and replace
    // would throw, so the test cannot go on with an unchanged head.
    head.replace(head.find("<Bytes>1024</Bytes>"), 19, "<Bytes>999</Bytes>");
    // The new head is one character shorter, so it is padded back to 8192 bytes to keep the event
    // records at their old offset.
    storagetest::WriteFile(path, head + std::string(8192 - head.size(), ' ') + file.substr(8192));

    auto factory = MakeFactory();
    CLoader owner;
    owner.SetDataDir(model.GetMeasurementPath());
    CLoaderEventBin owned;
    owned.Init(gui, &owner, "TVK");
    owned.SetEventFactory(factory.get());
    owned.Open();
    CDataEvent event;
    EXPECT_TRUE(owned.LoadNext(&event));
    EXPECT_EQ("A", event.Content().symbol);
    EXPECT_TRUE(owned.LoadNext(&event));
    EXPECT_EQ("B", event.Content().symbol);
    // Two events were stored, so the third read meets the end and returns false without throwing.
    EXPECT_FALSE(owned.LoadNext(&event));
    EXPECT_EQ("LoaderEventBin - Load - incorrect event factory", chaintest::MessageOf([&] {
                  // This field is left without an event factory on purpose, and LoadNext must
                  // refuse with the message above.
                  CLoaderEventBin bare;
                  bare.Init(gui, &owner, "TVK");
                  CDataEvent any;
                  bare.LoadNext(&any);
              }));
}

TEST_F(DomainStorageTest, RecordsMadeToCatchUpAreEachSavedWhenTheyLeaveTheRing)
{
    domain->Start();
    // One Process call repeats the resampler's step while IsBehind is true, making records 0 to 9;
    // the last saved is then 9 - 2 = 7.
    resampler->waiting = 10;
    EXPECT_TRUE(domain->Process());
    EXPECT_EQ(9, ring->buffer.GetLast()) << "everything waiting made in one step";
    EXPECT_EQ(7, saver.GetLastSavedIndex()) << "each record saved as it left the ring of three";
    // Any further resampler step would now make no record, so the file's count stays at ten.
    resampler->produces = false;
    domain->Stop();
    const std::string file = File("Signal_ln.dat");
    ASSERT_EQ(8192u + 10 * 8u, file.size());
    for (int record = 0; record < 10; ++record) {
        // No record holds -1.0, so a value that was not copied would show up.
        double position = -1.0;
        std::memcpy(&position, file.data() + 8192 + 8 * record, 8);
        // Exact comparison works because multiples of 0.25 this small have no rounding in a
        // double.
        EXPECT_EQ(record * 0.25, position) << record;
    }
}
