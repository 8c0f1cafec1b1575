// Reading a stored measurement back: what the saver wrote loads by index and in sequence, heads that are
// broken or do not fit are refused in the system's words, and the stored events return to their buffers.
#include "StoreFixture.h"

#include "processing/GenericModuleFixture.h"

#include "storage/Loader.h"
#include "storage/Saver.h"
#include "storage/TVKLoader.h"
#include "storage/TVKSaver.h"
#include "storage/fields/LoaderChannel.h"
#include "storage/fields/LoaderSignal.h"
#include "storage/fields/LoaderSignalEvent.h"
#include "storage/fields/LoaderSignalVirtual.h"

#include "core/ZavException.h"
#include "datafiles/StagedFileSet.h"
#include "model/ZAVNotification.h"

#include <Poco/File.h>
#include <Poco/Logger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace storetest;

class LoaderTest : public ::testing::Test {
protected:
    LoaderTest() : model(folder.Root(), "M1"), factory(MakeFactory()), events(20), guiEvents(20)
    {
        model.AddEventSignals(512);
        model.AddRaw(2, RAW_UINT16);
        // "Gauge": FLOAT64 stored as FLOAT32; "Raw": a view of its UINT16 channel (value in the raw place),
        // channel stored as UINT16 and the value as FLOAT64; "Count": INT32 stored as INT16.
        gauge = model.AddStored("Gauge", VALUE_FLOAT64, 0, 2, 0x0100);
        raw = model.AddOnChannel("Raw", 2, RAW_UINT16, 16, 1, VALUE_INT16, 16, 1, 0x0402);
        count = model.AddStored("Count", VALUE_INT32, 24, 1, 0x0400);
        saveRing = std::make_unique<StepRing>(4, std::vector<CSignal*>{gauge, raw, count});
        saver.Init(&model, &saveRing->buffer);
        saver.SetEventBuffer(&events.buffer);
        saver.SetGuiEventBuffer(&guiEvents.buffer);
        domain = AddMainDomain(model, saveRing->buffer, &saver, nullptr);
    }

    // Stores `records` steps (record k: Gauge k + 0.5 and -k, Raw 100 + k, Count k - 3) and the events.
    // copyAfter > 0: the files are copied to KilledCopy() once that many steps are stored, before the
    // saver's stop: what a core killed at that moment leaves on disk.
    void Store(int records, const std::vector<std::string>& eventSymbols = {},
               const std::vector<std::string>& guiSymbols = {}, int copyAfter = 0)
    {
        saver.Start();
        for (const std::string& symbol : guiSymbols)
            AddEvent(guiEvents, symbol);
        std::vector<int> listed;
        for (const std::string& symbol : eventSymbols)
            listed.push_back(AddEvent(events, symbol));
        for (int i = 0; i < records; ++i) {
            saveRing->Produce([&](StepRecord& record, int index) {
                record.Put<double>(0, index + 0.5);
                record.Put<double>(8, -index);
                record.Put<uint16_t>(16, static_cast<uint16_t>(100 + index));
                record.Put<int32_t>(24, index - 3);
                if (index == 0)
                    for (int event : listed)
                        record.AddIndex(event);
            });
            saver.Process();
            if (i + 1 == copyAfter)
                Poco::File(model.GetMeasurementPath()).copyTo(KilledCopy());
        }
        saver.Stop();
    }
    std::string KilledCopy() const { return folder.Root() + "/data/Killed"; }
    static int AddEvent(chaintest::EventRing& ring, const std::string& symbol)
    {
        const int index = ring.buffer.Reserve();
        ring.At(index)->Content().symbol = symbol;
        ring.buffer.Commit(index);
        return index;
    }
    // A Note of that text at the Distance: placed on the step (its domain named with it), or for step -1 as its record
    // is written before it is placed (SampleIndex 0 without its domain); its index.
    static int AddNote(chaintest::EventRing& ring, const std::string& text, int64_t step, double distance)
    {
        CDataEvent* added = ring.At(AddEvent(ring, "Note"));
        added->Content().description = text;
        added->Content().distanceValue = distance;
        added->Content().sampleIndex = std::max<int64_t>(0, step);
        if (step >= 0)
            added->Content().sampleIndexGroup = "TVK";
        return added->GetAbsIndex();
    }

    // A loader over a fresh ring of the same layout, started on the stored measurement.
    // keepFiles: as a replay's loader, which keeps a file whose events it leaves out.
    // guiRing: the ring the GUI's events are read into, in place of loadedGuiEvents.
    CTVKLoader& Open(bool channels, bool signals, bool loadEvents, const std::string& dataDir = "",
                     bool keepFiles = false, CDataVectorBuffer* guiRing = nullptr)
    {
        loadRing = std::make_unique<StepRing>(8, std::vector<CSignal*>{gauge, raw, count});
        loader = std::make_unique<CTVKLoader>();
        loader->Init(&model, &loadRing->buffer);
        loader->SetDomain(domain);  // the GUI events' file carries the domain's name
        loader->SetEventBuffer(&loadedEvents.buffer);
        loader->SetGuiEventBuffer(guiRing != nullptr ? guiRing : &loadedGuiEvents.buffer);
        loader->SetEventFactory(factory.get());
        loader->SetFlags(channels, signals, loadEvents);
        loader->SetKeepFilesOfUnreadEvents(keepFiles);
        const std::string measurement = dataDir.empty() ? model.GetMeasurementPath() : dataDir;
        // A replay stages its files in the stored folder it reached at its start.
        if (keepFiles)
            model.GetStagedFiles().Hold(model.ReachStoredFolder(measurement));
        loader->SetDataDir(measurement);
        loader->Start();
        return *loader;
    }
    std::string Path(const std::string& name) { return model.GetMeasurementPath() + name; }
    // A loader as an open's (an evaluation core's, the summary's) over a fresh ring, started on the measurement: it
    // serves events.xml and tells what is damaged and which of the GUI's events only a replay gives back.
    CLoader& OpenToEvaluate(const std::string& dataDir)
    {
        loadRing = std::make_unique<StepRing>(8, std::vector<CSignal*>{gauge, raw, count});
        evaluation = std::make_unique<CLoader>();
        evaluation->Init(&model, &loadRing->buffer);
        evaluation->SetDomain(domain);
        evaluation->SetEventBuffer(&loadedEvents.buffer);
        evaluation->SetEventFactory(factory.get());
        evaluation->SetFlags(true, true, true);
        evaluation->SetOpenWithDamagedFiles(true);
        evaluation->SetTellUnstoredGuiEvents(true);
        evaluation->SetDataDir(dataDir);
        evaluation->Start();
        return *evaluation;
    }

    chaintest::TempDataFolder folder;
    StoreModel model;
    std::unique_ptr<CEventFactory> factory;
    chaintest::EventRing events;
    chaintest::EventRing guiEvents;
    chaintest::EventRing loadedEvents{4};
    chaintest::EventRing loadedGuiEvents{4};
    CSignal* gauge = nullptr;
    CSignal* raw = nullptr;
    CSignal* count = nullptr;
    std::unique_ptr<StepRing> saveRing;
    std::unique_ptr<StepRing> loadRing;
    CTVKSaver saver;
    CDomain* domain = nullptr;
    std::unique_ptr<CTVKLoader> loader;
    std::unique_ptr<CLoader> evaluation;
};

TEST_F(LoaderTest, WhatTheSaverWroteLoadsBackByIndex)
{
    Store(5);
    CTVKLoader& reader = Open(true, true, false);
    EXPECT_EQ(5, reader.GetRecordCount());
    for (int k : {3, 0, 4}) {
        loadRing->buffer.Restart(k);
        reader.LoadIndex(k, k);
        const StepRecord* record = loadRing->At(k);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(k + 0.5, record->Take<double>(0)) << "FLOAT32 file into a FLOAT64 signal";
        EXPECT_EQ(-k, record->Take<double>(8));
        EXPECT_EQ(100 + k, record->Take<uint16_t>(16)) << "the channel fills the view's place";
        EXPECT_EQ(k - 3, record->Take<int32_t>(24)) << "INT16 file into an INT32 signal, sign-extended";
    }
}

TEST_F(LoaderTest, LoadingAnIndexTwiceReadsEachFieldOnce)
{
    Store(3);
    CTVKLoader& reader = Open(true, true, false);
    loadRing->buffer.Restart(1);
    reader.LoadIndex(1, 1);
    StepRecord* record = loadRing->At(1);
    record->Put<double>(0, 42.0);
    reader.LoadIndex(1, 1);
    EXPECT_EQ(42.0, record->Take<double>(0)) << "the range already holds the index";
    EXPECT_TRUE(loadRing->buffer.GetState()->Contains(0, 1));
}

// A signal that the measurement did not store has no value in a loaded record: its range does not take the
// record, whatever the record's slot still holds, while the stored signals' ranges do.
TEST_F(LoaderTest, SignalThatWasNotStoredHasNoValueInALoadedRecord)
{
    Store(2);
    CSignal* unstored = model.AddStored("Unstored", VALUE_FLOAT64, 32, 1, 0);
    StepRing ring(4, {gauge, raw, count, unstored});
    CLoader reader;
    reader.Init(&model, &ring.buffer);
    reader.SetDomain(domain);
    reader.SetFlags(true, true, false);
    reader.SetDataDir(model.GetMeasurementPath());
    reader.Start();
    ring.buffer.Restart(1);
    ring.At(1)->Put<double>(32, 7.0);  // what an earlier step left in the slot
    reader.LoadIndex(1, 1);
    const CDataVectorBufferState& state = *ring.buffer.GetState();
    EXPECT_TRUE(state.Contains("Gauge", 1));
    EXPECT_TRUE(state.Contains("Raw", 1));
    EXPECT_TRUE(state.Contains("Count", 1));
    EXPECT_FALSE(state.Contains("Unstored", 1));
    EXPECT_EQ(1.5, ring.At(1)->Take<double>(0));
}

// A GUI that draws one signal loads that signal's values alone, and its channel's raw values where they are
// its values; another signal of the same record loads when it is asked for.
TEST_F(LoaderTest, OneSignalLoadsAloneWithTheChannelItIsMadeFrom)
{
    Store(3);
    CTVKLoader& reader = Open(true, true, false);
    CDataVectorBufferState& state = *loadRing->buffer.GetState();
    loadRing->buffer.Restart(2);
    reader.LoadSignalIndex(2, 2, state.IndexOf("Raw"));
    StepRecord* record = loadRing->At(2);
    EXPECT_EQ(102, record->Take<uint16_t>(16));
    EXPECT_TRUE(state.Contains("Raw", 2));
    EXPECT_FALSE(state.Contains("Gauge", 2));
    EXPECT_EQ(0.0, record->Take<double>(0)) << "another signal's file was read";

    reader.LoadSignalIndex(2, 2, state.IndexOf("Gauge"));
    EXPECT_EQ(2.5, record->Take<double>(0));
    EXPECT_EQ(102, record->Take<uint16_t>(16));
    EXPECT_TRUE(state.Contains("Gauge", 2));
}

TEST_F(LoaderTest, LoadNextReadsInSequenceUntilAFileRunsOut)
{
    Store(3);
    CTVKLoader& reader = Open(true, true, false);
    StepRecord record;
    for (int k = 0; k < 3; ++k) {
        reader.LoadNext(&record);
        EXPECT_EQ(k + 0.5, record.Take<double>(0));
        EXPECT_EQ(100 + k, record.Take<uint16_t>(16));
    }
    auto error = chaintest::ExceptionOf([&] { reader.LoadNext(&record); });
    ASSERT_TRUE(error);
    EXPECT_NE(nullptr, dynamic_cast<ZavLoaderNoDataWarning*>(error.get()));
}

TEST_F(LoaderTest, LoadNextOfALoaderWithoutFieldsIsTheEndOfTheStoredData)
{
    Store(3);
    CTVKLoader& nothing = Open(false, false, false);
    ASSERT_EQ(0, nothing.GetFieldCount());
    StepRecord record;
    auto error = chaintest::ExceptionOf([&] { nothing.LoadNext(&record); });
    ASSERT_TRUE(error);
    EXPECT_NE(nullptr, dynamic_cast<ZavLoaderNoDataWarning*>(error.get()));
}

// A stored file whose reads end before the bytes it held when it was opened (a disk or share that fails, the
// file cut back under the loader) fails the read, naming the file: it is not the end of the stored data. Once a
// read in sequence has failed, the fields before it have moved on a step, so no later LoadNext reads on, though
// the file reads again.
TEST_F(LoaderTest, AReadInSequenceThatFailsIsNoEndAndEndsTheSequence)
{
    Store(3);
    CTVKLoader& reader = Open(true, true, false);
    const std::string file = Path("Signal_Count.dat");
    const std::string stored = storagetest::ReadFile(file);
    storagetest::WriteFile(file, stored.substr(0, stored.size() - 1));
    StepRecord record;
    auto error = chaintest::ExceptionOf([&] { reader.LoadNext(&record); });
    ASSERT_TRUE(error);
    EXPECT_EQ(nullptr, dynamic_cast<ZavLoaderNoDataWarning*>(error.get())) << "taken for the end of the data";
    EXPECT_NE(std::string::npos, CDataModel::MessageForNotification(*error).find(file + ": the reads ended after "))
        << CDataModel::MessageForNotification(*error);

    storagetest::WriteFile(file, stored);
    error = chaintest::ExceptionOf([&] { reader.LoadNext(&record); });
    ASSERT_TRUE(error) << "read on: Gauge " << record.Take<double>(0) << " beside Count " << record.Take<int32_t>(24);
    EXPECT_NE(std::string::npos, CDataModel::MessageForNotification(*error).find(file + ": the reads ended after "))
        << CDataModel::MessageForNotification(*error);
}

TEST_F(LoaderTest, RecordCountIsTheSignalFilesStepsElseTheLongestFile)
{
    Store(3);
    // Two more complete records and half a record in the channel file.
    std::string channel = storagetest::ReadFile(Path("Channel_SEG1_BRX01_ad_002.dat"));
    channel += std::string(5, '\x01');
    storagetest::WriteFile(Path("Channel_SEG1_BRX01_ad_002.dat"), channel);
    EXPECT_EQ(3, Open(true, true, false).GetRecordCount()) << "a channel ahead of the signal files adds no step";
    EXPECT_EQ(5, Open(true, false, false).GetRecordCount()) << "the channels alone: the longest";
}

// A file whose last record was written only in part: what it holds of a fourth record.
struct PartlyWrittenRecord {
    const char* file;
    std::string part;
};

class PartlyWrittenRecordTest : public LoaderTest, public ::testing::WithParamInterface<PartlyWrittenRecord> {};

TEST_P(PartlyWrittenRecordTest, EndsTheSequenceBeforeIt)
{
    Store(3);
    const std::string file = Path(GetParam().file);
    storagetest::WriteFile(file, storagetest::ReadFile(file) + GetParam().part);
    CTVKLoader& reader = Open(true, true, false);
    EXPECT_EQ(3, reader.GetRecordCount());
    StepRecord record;
    for (int k = 0; k < 3; ++k)
        reader.LoadNext(&record);
    EXPECT_EQ(2.5, record.Take<double>(0));
    auto error = chaintest::ExceptionOf([&] { reader.LoadNext(&record); });
    ASSERT_TRUE(error);
    EXPECT_NE(nullptr, dynamic_cast<ZavLoaderNoDataWarning*>(error.get()));
}

INSTANTIATE_TEST_SUITE_P(LoaderTest, PartlyWrittenRecordTest,
                         ::testing::Values(
                             // half of the channel's one UINT16 element
                             PartlyWrittenRecord{"Channel_SEG1_BRX01_ad_002.dat", std::string(1, '\x01')},
                             // the first of the signal's two FLOAT32 elements, whole
                             PartlyWrittenRecord{"Signal_Gauge.dat", std::string(4, '\x01')}));

TEST_F(LoaderTest, FieldsFollowTheFlagsAndTheChannelViews)
{
    Store(1);
    CTVKLoader& all = Open(true, true, false);
    ASSERT_EQ(4, all.GetFieldCount());
    EXPECT_NE(nullptr, dynamic_cast<CLoaderSignal*>(all.GetField(0)));
    EXPECT_NE(nullptr, dynamic_cast<CLoaderChannel*>(all.GetField(1)));
    EXPECT_NE(nullptr, dynamic_cast<CLoaderSignalVirtual*>(all.GetField(2))) << "the view reads no file";
    EXPECT_EQ(1, all.GetField(2)->GetRecordCount());

    // Without channels the view reads its own signal file.
    CTVKLoader& signalsOnly = Open(false, true, false);
    ASSERT_EQ(3, signalsOnly.GetFieldCount());
    EXPECT_EQ(nullptr, dynamic_cast<CLoaderSignalVirtual*>(signalsOnly.GetField(1)));
    StepRecord record;
    signalsOnly.LoadNext(&record);
    EXPECT_EQ(100, record.Take<int16_t>(16));
}

TEST_F(LoaderTest, StoredEventsReturnToTheirBuffersInStoredOrder)
{
    Store(2, {"KM", "SW", "BR"}, {"G1", "G2"});
    Open(true, true, true);
    ASSERT_EQ(2, loadedEvents.buffer.GetLast()) << "three events from index 0";
    EXPECT_EQ(0, loadedEvents.buffer.GetFirst());
    EXPECT_EQ("KM", loadedEvents.At(0)->Content().symbol);
    EXPECT_EQ("BR", loadedEvents.At(2)->Content().symbol);
    ASSERT_EQ(1, loadedGuiEvents.buffer.GetLast());
    EXPECT_EQ("G1", loadedGuiEvents.At(0)->Content().symbol);
    EXPECT_EQ("G2", loadedGuiEvents.At(1)->Content().symbol);
}

// A replay's loader marks each GUI event with the step the run stored it on. A record that names its place (its step
// with the domain) keeps it; one written before its event was placed takes the step and Distance of the same event
// in the run's events.xml, the first of its text that no record took (a record naming its place takes its own
// first); one events.xml does not hold stands at the Distance its record holds, where the trolley was when it was
// sent, and the operator is told.
TEST_F(LoaderTest, EachGuiEventTakesTheStepTheRunStoredItOn)
{
    saver.Start();
    const auto event = &LoaderTest::AddNote;
    event(guiEvents, "twin", 2, 0.6);
    event(guiEvents, "twin", -1, 0.1);
    event(guiEvents, "alone", -1, 0.1);
    event(guiEvents, "not in events.xml", -1, 0.1);
    const std::vector<int> storedOnStep = {-1, event(events, "twin", 1, 0.3), event(events, "twin", 2, 0.6),
                                           event(events, "alone", 3, 0.9)};
    for (int i = 0; i < 4; ++i) {
        saveRing->Produce([&](StepRecord& record, int index) {
            if (storedOnStep[static_cast<std::size_t>(index)] >= 0)
                record.AddIndex(storedOnStep[static_cast<std::size_t>(index)]);
        });
        saver.Process();
    }
    saver.Stop();
    model.ClearNotifications();
    Open(true, true, true);
    ASSERT_EQ(3, loadedGuiEvents.buffer.GetLast());
    const struct {
        int64_t step;
        double distance;
    } expected[] = {{2, 0.6}, {1, 0.3}, {3, 0.9}, {-1, 0.1}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const CDataEventContent& loaded = loadedGuiEvents.At(k)->Content();
        EXPECT_EQ(expected[k].step, loaded.storedStep);
        EXPECT_DOUBLE_EQ(expected[k].distance, loaded.distanceValue);
        EXPECT_EQ(std::max<int64_t>(0, expected[k].step), loaded.sampleIndex);
        EXPECT_EQ(expected[k].step < 0, loaded.placedAtItsDistance);
    }
    ASSERT_EQ(1, model.GetNotificationCount());
    const Poco::AutoPtr<CZAVNotification> told = model.GetNotification(0);
    EXPECT_EQ("CTVKLoader::LoadStoredEvents - Channel_TVK_GUI01_event_000.dat: 1 event was written before the run "
              "placed it, and events.xml holds no place for it: it stands at the Distance its record holds",
              told->GetText());
    EXPECT_EQ("\"not in events.xml\" at 0.10 m", told->GetTechnicalDetail());
}

// Records written before their events were placed, of which events.xml holds no place, as a core killed before it
// wrote the steps it had made leaves them: those whose Distances lie on the stored steps are told to stand there, and
// those beyond the last step (of four steps of 0.25 m: step 3 from 0.75 m) to stand on it, with their Distances.
TEST_F(LoaderTest, GuiEventsWithoutAPlaceAreToldToStandAtTheirDistanceOrOnTheLastStepBeforeIt)
{
    domain->SetResamplingParams("Gauge", "Equidistant", "m", "0.25");
    saver.Start();
    for (const auto& sent : std::vector<std::pair<std::string, double>>{
             {"first", 0.30}, {"on the last step", 0.99}, {"past it", 1.0}, {"far past it", 7.5}}) {
        CDataEvent* event = guiEvents.At(AddEvent(guiEvents, "Note"));
        event->Content().description = sent.first;
        event->Content().distanceValue = sent.second;
        event->Content().sampleIndex = 0;
    }
    for (int i = 0; i < 4; ++i) {
        saveRing->Produce([](StepRecord&, int) {});
        saver.Process();
    }
    saver.Stop();
    model.ClearNotifications();
    Open(true, true, true);
    ASSERT_EQ(2, model.GetNotificationCount());
    const std::string written = "CTVKLoader::LoadStoredEvents - Channel_TVK_GUI01_event_000.dat: 2 events were "
                                "written before the run placed them, and events.xml holds no place for them: ";
    EXPECT_EQ(written + "each stands at the Distance its record holds",
              model.GetNotification(0)->GetText());
    EXPECT_EQ("\"first\" at 0.30 m, \"on the last step\" at 0.99 m", model.GetNotification(0)->GetTechnicalDetail());
    EXPECT_EQ(written + "the Distances their records hold lie beyond the stored measurement's last step (step 3 at "
                        "0.75 m), and each stands on that step with its Distance",
              model.GetNotification(1)->GetText());
    EXPECT_EQ("\"past it\" at 1.00 m, \"far past it\" at 7.50 m", model.GetNotification(1)->GetTechnicalDetail());
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(loadedGuiEvents.At(k)->Content().placedAtItsDistance) << "placed by its Distance, " << k;
}

// A measurement whose core was killed before it stored its last steps: the GUI's event file holds every accepted
// event (written at once, with its place once placed), events.xml those of the stored steps. An open serves
// events.xml and tells how many of the GUI's events it lacks, which a replay gives back: the one placed on a step not
// stored, and the one written before it was placed, whose Distance lies on such a step. The measurement the run
// completed holds each in events.xml, the one written before its place too: nothing is told.
TEST_F(LoaderTest, AnOpenTellsTheGuiEventsThatEventsXmlLacks)
{
    domain->SetResamplingParams("Gauge", "Equidistant", "m", "0.25");
    saver.Start();
    const auto event = &LoaderTest::AddNote;
    event(guiEvents, "early", 0, 0.1);
    event(guiEvents, "late", 6, 1.6);
    event(guiEvents, "written before its place", -1, 1.9);
    std::map<int, int> listedOn = {{0, event(events, "early", 0, 0.1)},
                                   {6, event(events, "late", 6, 1.6)},
                                   {7, event(events, "written before its place", 7, 1.9)}};
    for (int i = 0; i < 8; ++i) {
        saveRing->Produce([&](StepRecord& record, int index) {
            if (listedOn.count(index) > 0)
                record.AddIndex(listedOn[index]);
        });
        saver.Process();
        if (i + 1 == 7)
            Poco::File(model.GetMeasurementPath()).copyTo(KilledCopy());
    }
    saver.Stop();

    model.ClearNotifications();
    OpenToEvaluate(KilledCopy());
    EXPECT_EQ(0, loadedEvents.buffer.GetLast()) << "events.xml holds the stored steps' event";
    ASSERT_EQ(1, model.GetNotificationCount());
    EXPECT_EQ("CLoader::LoadEvents - Channel_TVK_GUI01_event_000.dat holds 2 events that events.xml lacks (the run "
              "ended before it stored them there): the measurement's event list is without them, and a replay of the "
              "measurement (/proc) gives them back",
              model.GetNotification(0)->GetText());
    EXPECT_EQ("\"late\", \"written before its place\"", model.GetNotification(0)->GetTechnicalDetail());

    model.ClearNotifications();
    OpenToEvaluate(model.GetMeasurementPath());
    EXPECT_EQ(2, loadedEvents.buffer.GetLast());
    EXPECT_EQ(0, model.GetNotificationCount()) << model.GetNotification(0)->GetText();
}

// A located Note the run placed after the Notes sent behind it, on a step its core was killed before it stored, where
// the buffer the open reads events.xml into holds fewer events than events.xml: the open tells the located Note,
// though the GUI's event file holds it before Notes events.xml holds, and none of the events the buffer gave up for
// newer ones.
TEST_F(LoaderTest, AnOpenTellsAGuiEventEventsXmlLacksWhereverItStandsInTheFile)
{
    domain->SetResamplingParams("Gauge", "Equidistant", "m", "0.25");
    saver.Start();
    std::map<int, std::vector<int>> listedOn;
    AddNote(guiEvents, "located", 7, 1.8);
    for (int k = 0; k < 6; ++k) {
        const std::string text = "behind " + std::to_string(k);
        AddNote(guiEvents, text, k / 2, 0.25 * (k / 2));
        listedOn[k / 2].push_back(AddNote(events, text, k / 2, 0.25 * (k / 2)));
    }
    listedOn[7].push_back(AddNote(events, "located", 7, 1.8));
    for (int i = 0; i < 8; ++i) {
        saveRing->Produce([&](StepRecord& record, int index) {
            for (const int listed : listedOn[index])
                record.AddIndex(listed);
        });
        saver.Process();
        if (i + 1 == 7)
            Poco::File(model.GetMeasurementPath()).copyTo(KilledCopy());
    }
    saver.Stop();

    model.ClearNotifications();
    OpenToEvaluate(KilledCopy());
    std::vector<std::string> told;
    for (int k = 0; k < model.GetNotificationCount(); ++k)
        told.push_back(model.GetNotification(k)->GetText() + " | " + model.GetNotification(k)->GetTechnicalDetail());
    EXPECT_EQ((std::vector<std::string>{
                  "CLoader::LoadEvents - events.xml holds 6 events, more than the event buffer holds: the "
                  "measurement's event list holds the newest 4, and the first 2 are left out of it | ",
                  "CLoader::LoadEvents - Channel_TVK_GUI01_event_000.dat holds 1 event that events.xml lacks (the run "
                  "ended before it stored it there): the measurement's event list is without it, and a replay of the "
                  "measurement (/proc) gives it back | \"located\""}),
              told);
}

// A record that names a step the stored measurement does not hold (its core was killed before it stored that step):
// the replay places the event on the last step it makes, and tells so, naming the event, its step and Distance. The
// replay makes a step of each record that every file it reads in sequence holds: a file that holds a record more than
// the others, as a kill in the middle of a step's write leaves it, adds no step.
TEST_F(LoaderTest, AGuiEventOfAStepTheMeasurementLacksStandsOnTheLastStepTheReplayMakes)
{
    domain->SetResamplingParams("Gauge", "Equidistant", "m", "0.25");
    saver.Start();
    AddNote(guiEvents, "stored", 1, 0.3);
    AddNote(guiEvents, "unstored", 6, 1.6);
    for (int i = 0; i < 4; ++i) {
        saveRing->Produce([](StepRecord&, int) {});
        saver.Process();
    }
    saver.Stop();
    const std::string ahead = Path("Signal_Gauge.dat");
    storagetest::WriteFile(ahead, storagetest::ReadFile(ahead) + std::string(8, '\x01'));
    model.ClearNotifications();
    CTVKLoader& replay = Open(true, true, true);
    EXPECT_EQ(5, replay.GetRecordCount()) << "the longest signal file";
    EXPECT_EQ(4, replay.GetRecordsInSequence());
    EXPECT_EQ(1, loadedGuiEvents.At(0)->Content().storedStep);
    EXPECT_EQ(3, loadedGuiEvents.At(1)->Content().storedStep) << "on the last step the replay makes";
    ASSERT_EQ(1, model.GetNotificationCount());
    EXPECT_EQ("CTVKLoader::LoadStoredEvents - Channel_TVK_GUI01_event_000.dat: 1 event was placed on a step that the "
              "run ended before it stored, beyond the stored measurement's last step (step 3 at 0.75 m): it stands on "
              "that step with its Distance",
              model.GetNotification(0)->GetText());
    EXPECT_EQ("\"unstored\" of step 6 at 1.60 m", model.GetNotification(0)->GetTechnicalDetail());
}

// A replay's GUI event ring may hold fewer records than the run stored events. The loader reads into it no more than
// it has room for beside the events the replay has not placed yet (the event processor marks each placed), or, where
// the replay's saver writes the ring anew (a re-evaluation), not stored yet: a newer event would take the place of
// one of them. It reads on before each step as they are placed and stored, each marked with its place as the first
// ones are. Where the ring stays full of them to the end of the steps, the replay ends told instead of leaving the
// rest out.
TEST_F(LoaderTest, GuiEventsBeyondTheRingAreReadAsTheReplayPlacesAndStoresThem)
{
    saver.Start();
    for (int i = 0; i < 10; ++i) {
        CDataEvent* event = guiEvents.At(AddEvent(guiEvents, "G" + std::to_string(i)));
        event->Content().sampleIndex = i / 4;
        event->Content().sampleIndexGroup = "TVK";
    }
    for (int i = 0; i < 3; ++i) {
        saveRing->Produce([](StepRecord&, int) {});
        saver.Process();
    }
    saver.Stop();
    const struct {
        const char* legend;
        bool saverWritesTheRing;
        bool placed;
        bool stored;
        bool readsAll;
    } cases[] = {
        {"a batch run, which places each", false, true, false, true},
        {"a batch run, which places none", false, false, false, false},
        {"a re-evaluation, which places and stores each", true, true, true, true},
        {"a re-evaluation, which places each and stores none", true, true, false, false},
    };
    for (const auto& replayed : cases) {
        SCOPED_TRACE(replayed.legend);
        moduletest::MarkedEventRing ring(4);
        saver.SetGuiEventBuffer(replayed.saverWritesTheRing ? &ring.buffer : &guiEvents.buffer);
        CTVKLoader& replay = Open(true, false, true, "", false, &ring.buffer);
        EXPECT_EQ(3, ring.buffer.GetLast()) << "as many as the ring holds";
        std::vector<std::string> readLater;
        StepRecord step;
        for (int k = 0; k < 3; ++k) {
            const int read = ring.buffer.GetLast();
            if (replayed.placed)
                ring.buffer.GetState()->ExtendAll(read);
            if (replayed.stored)
                ring.buffer.CountStored(read + 1 - ring.buffer.GetStoredCount());
            replay.LoadNext(&step);
            for (int index = read + 1; index <= ring.buffer.GetLast(); ++index) {
                const CDataEventContent& event = ring.At(index)->Content();
                readLater.push_back(event.symbol + " on step " + std::to_string(event.storedStep));
            }
        }
        const auto end = chaintest::ExceptionOf([&] { replay.LoadNext(&step); });
        ASSERT_TRUE(end);
        if (replayed.readsAll) {
            EXPECT_EQ((std::vector<std::string>{"G4 on step 1", "G5 on step 1", "G6 on step 1", "G7 on step 1",
                                                "G8 on step 2", "G9 on step 2"}),
                      readLater);
            EXPECT_NE(nullptr, dynamic_cast<ZavLoaderNoDataWarning*>(end.get())) << end->displayText();
            continue;
        }
        EXPECT_TRUE(readLater.empty());
        EXPECT_EQ(nullptr, dynamic_cast<ZavLoaderNoDataWarning*>(end.get()));
        EXPECT_EQ("CTVKLoader - replay - Channel_TVK_GUI01_event_000.dat holds more events than the replay carries: "
                  "the first 4 are replayed, and the GUI event buffer holds 4 events not placed or not stored yet, as "
                  "many as it has records, at the last step",
                  end->message());
    }
    saver.SetGuiEventBuffer(&guiEvents.buffer);
}

// One stored event that cannot be read costs neither the other events nor the measurement: it is left out,
// named by its file and place, and the operator is told once per file. The event read next in its record
// keeps nothing of what the reader left there. A replay's loader keeps the file that held it under another
// name, in the replay's staged set.
TEST_F(LoaderTest, AnEventThatCannotBeReadIsLeftOutNamedAndItsFileKeptByAReplay)
{
    Store(2, {"KM", kUnreadableSymbol, "BR", kUnreadableSymbol}, {"G1", kUnreadableSymbol, "G3"});
    const std::string guiFile = "Channel_TVK_GUI01_event_000.dat";
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "replay" : "evaluation");
        model.ClearNotifications();
        CTVKLoader& reader = Open(true, true, true, "", replay);
        EXPECT_EQ(2, reader.GetRecordCount());
        ASSERT_EQ(1, loadedEvents.buffer.GetLast());
        EXPECT_EQ("KM", loadedEvents.At(0)->Content().symbol);
        EXPECT_EQ("BR", loadedEvents.At(1)->Content().symbol);
        EXPECT_EQ("", loadedEvents.At(1)->Content().description) << "what the reader left of the event before";
        ASSERT_EQ(1, loadedGuiEvents.buffer.GetLast());
        EXPECT_EQ("G1", loadedGuiEvents.At(0)->Content().symbol);
        EXPECT_EQ("G3", loadedGuiEvents.At(1)->Content().symbol);
        EXPECT_EQ("", loadedGuiEvents.At(1)->Content().description);

        // The third tells that the GUI's events read name no place, as their records were written here.
        ASSERT_EQ(3, model.GetNotificationCount());
        EXPECT_NE(std::string::npos, model.GetNotification(2)->GetText().find(": 2 events were written before the run "
                                                                                "placed them"));
        const Poco::AutoPtr<CZAVNotification> xml = model.GetNotification(0);
        const Poco::AutoPtr<CZAVNotification> binary = model.GetNotification(1);
        EXPECT_EQ(kNotificationWarning, xml->GetType());
        EXPECT_EQ(kNotificationWarning, binary->GetType());
        const auto keptAs = [&](const std::string& file) {
            return replay ? "; the file is kept as " + file + ".damaged when the replay completes" : "";
        };
        EXPECT_EQ("CLoader::LoadEvents - events.xml: 2 stored events cannot be read and are left out (event 2, "
                  "event 4)" + keptAs("events.xml"),
                  xml->GetText());
        // Record 2 of 512 bytes, behind the head of 8192.
        EXPECT_EQ("CLoader::LoadEvents - " + guiFile +
                      ": 1 stored event cannot be read and is left out (record 2 at byte 8704)" + keptAs(guiFile),
                  binary->GetText());
        EXPECT_EQ("record 2 at byte 8704: SymbolParser - the event cannot be read", binary->GetTechnicalDetail());
    }
    // The copy appears with the replay's files, as the file it was.
    model.GetStagedFiles().Commit(Poco::Logger::get("LoaderTest"));
    EXPECT_EQ(storagetest::ReadFile(Path(guiFile)), storagetest::ReadFile(Path(guiFile + ".damaged")));
    EXPECT_EQ(storagetest::ReadFile(Path("events.xml")), storagetest::ReadFile(Path("events.xml.damaged")));
}

// The event list serves the newest events a buffer holds, and the operator learns which are left out of it.
TEST_F(LoaderTest, MoreStoredEventsThanSlotsKeepsTheNewestAndTellsTheRest)
{
    Store(1, {"E0", "E1", "E2", "E3", "E4", "E5"});
    Open(true, true, true);
    EXPECT_EQ(5, loadedEvents.buffer.GetLast());
    EXPECT_EQ(nullptr, loadedEvents.At(1));
    EXPECT_EQ("E2", loadedEvents.At(2)->Content().symbol) << "every slot holds one of the newest";
    EXPECT_EQ("E5", loadedEvents.At(5)->Content().symbol);
    ASSERT_EQ(1, model.GetNotificationCount());
    EXPECT_EQ("CLoader::LoadEvents - events.xml holds 6 events, more than the event buffer holds: the measurement's "
              "event list holds the newest 4, and the first 2 are left out of it",
              model.GetNotification(0)->GetText());
}

// As many stored events as the event buffer has slots: the end of the file gives none of them up.
TEST_F(LoaderTest, AsManyStoredEventsAsSlotsAreAllKeptUntold)
{
    Store(1, {"E0", "E1", "E2", "E3"});
    model.ClearNotifications();
    Open(true, true, true);
    EXPECT_EQ(0, loadedEvents.buffer.GetFirst());
    EXPECT_EQ(3, loadedEvents.buffer.GetLast());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ("E" + std::to_string(k), loadedEvents.At(k)->Content().symbol);
    EXPECT_EQ(0, model.GetNotificationCount());
}

TEST_F(LoaderTest, EventListWithoutEventsCommitsNothing)
{
    Store(1);
    Open(true, true, true);
    EXPECT_EQ(-1, loadedEvents.buffer.GetLast());
    EXPECT_EQ(-1, loadedGuiEvents.buffer.GetLast());
}

TEST_F(LoaderTest, MeasurementWhoseCoreWasKilledOpensWithEveryRecordAndEventWrittenBeforeTheKill)
{
    Store(9, {"KM", "SW"}, {"G1"}, 7);
    CTVKLoader& reader = Open(true, true, true, KilledCopy());
    EXPECT_EQ(4, reader.GetRecordCount()) << "seven steps through a ring of four: records 0 to 3 were written";
    StepRecord record;
    for (int k = 0; k < 4; ++k) {
        reader.LoadNext(&record);
        EXPECT_EQ(k + 0.5, record.Take<double>(0));
        EXPECT_EQ(100 + k, record.Take<uint16_t>(16));
        EXPECT_EQ(k - 3, record.Take<int32_t>(24));
    }
    EXPECT_TRUE(chaintest::ExceptionOf([&] { reader.LoadNext(&record); })) << "nothing beyond the written records";
    ASSERT_EQ(1, loadedEvents.buffer.GetLast());
    EXPECT_EQ("SW", loadedEvents.At(1)->Content().symbol);
    ASSERT_EQ(0, loadedGuiEvents.buffer.GetLast());
    EXPECT_EQ("G1", loadedGuiEvents.At(0)->Content().symbol);
}

// events.xml as a core killed while writing it may leave it: the events before the end are read.
TEST_F(LoaderTest, UnfinishedEventsXmlIsReadUpToItsLastCompleteEvent)
{
    Store(1, {"KM", "SW"});
    const std::string finished = storagetest::ReadFile(Path("events.xml"));
    const std::string closing = "    </EventList>\r\n</Events>\r\n";
    const std::string open = finished.substr(0, finished.size() - closing.size());
    const std::string secondEvent = open.substr(open.rfind("        <Event>"));
    const std::string third = events.At(1)->WriteXml();
    const struct {
        const char* name;
        std::string text;
        int events;
    } cases[] = {
        {"without the closing lines", open, 2},
        {"cut inside the second event", open.substr(0, open.size() - secondEvent.size() / 2), 1},
        {"cut inside the first event", open.substr(0, open.find("<Symbol")), 0},
        {"a third event half written over the closing lines", open + third.substr(0, 20) + closing.substr(20), 2},
        {"the closing lines half written after a third event", open + third + closing.substr(0, 12), 3},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        storagetest::WriteFile(Path("events.xml"), test.text);
        Open(true, true, true);
        EXPECT_EQ(test.events - 1, loadedEvents.buffer.GetLast());
        if (test.events > 1) {
            EXPECT_EQ("SW", loadedEvents.At(1)->Content().symbol);
        }
    }
}

// The signals of a measurement do not depend on its events: an events.xml missing or with a garbled head opens
// with no events, and the operator is warned naming the file; one cut after an event warns that the rest is lost.
TEST_F(LoaderTest, EventsXmlThatCannotBeReadOpensWithoutItsEventsAndAWarning)
{
    Store(1, {"KM", "SW"});
    const std::string stored = storagetest::ReadFile(Path("events.xml"));
    std::string garbled = stored;
    garbled.replace(garbled.find("<EventsInfo>"), 12, "<Events<Info>");
    const std::string cut = stored.substr(0, stored.rfind("<Symbol"));
    const struct {
        const char* name;
        std::string text;
        int events;
        const char* warning;
    } cases[] = {
        {"garbled head", garbled, 0,
         "LoaderEvent - Open - events.xml cannot be read: the measurement opens without its events"},
        {"missing", "", 0, "LoaderEvent - Open - events.xml cannot be read: the measurement opens without its events"},
        {"cut inside the second event", cut, 1,
         "LoaderEvent - Open - events.xml is cut short: the measurement opens with the events before the cut"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.text.empty())
            Poco::File(Path("events.xml")).remove();
        else
            storagetest::WriteFile(Path("events.xml"), test.text);
        model.ClearNotifications();
        Open(true, true, true);
        EXPECT_EQ(test.events - 1, loadedEvents.buffer.GetLast());
        ASSERT_EQ(1, model.GetNotificationCount());
        const Poco::AutoPtr<CZAVNotification> warning = model.GetNotification(0);
        EXPECT_EQ(kNotificationWarning, warning->GetType());
        EXPECT_EQ(test.warning, warning->GetText());
        EXPECT_EQ(0u, warning->GetTechnicalDetail().find(
                          "Events.xml - Cannot open file events.xml or file corrupted!\n\tOffset: "));
    }
    // A whole file opens without a word.
    storagetest::WriteFile(Path("events.xml"), stored);
    model.ClearNotifications();
    Open(true, true, true);
    EXPECT_EQ(1, loadedEvents.buffer.GetLast());
    EXPECT_EQ(0, model.GetNotificationCount());
}

// An event of events.xml that does not parse costs no other event: it is named by its number and byte with
// those the factory cannot read, and the events after it keep their numbers in the file.
TEST_F(LoaderTest, AnEventThatDoesNotParseIsNamedByItsNumberAndByteAndCostsNoOtherEvent)
{
    Store(1, {"KM", "SW", kUnreadableSymbol, "BR"});
    std::string text = storagetest::ReadFile(Path("events.xml"));
    const std::size_t second = text.rfind("<Event>", text.find(">SW<"));
    const std::size_t nul = text.find("<Level>", second) + 7;
    text[nul] = '\0';
    storagetest::WriteFile(Path("events.xml"), text);
    model.ClearNotifications();
    Open(true, true, true);
    ASSERT_EQ(1, loadedEvents.buffer.GetLast());
    EXPECT_EQ("KM", loadedEvents.At(0)->Content().symbol);
    EXPECT_EQ("BR", loadedEvents.At(1)->Content().symbol);
    ASSERT_EQ(1, model.GetNotificationCount());
    const Poco::AutoPtr<CZAVNotification> warning = model.GetNotification(0);
    const std::string place = "event 2 at byte " + std::to_string(second);
    EXPECT_EQ("CLoader::LoadEvents - events.xml: 2 stored events cannot be read and are left out (" + place +
                  ", event 3)",
              warning->GetText());
    EXPECT_EQ(0u, warning->GetTechnicalDetail().find(place + ": Offset: " + std::to_string(nul) + ", Message: "))
        << warning->GetTechnicalDetail();
}

TEST_F(LoaderTest, EventsXmlOfAnotherVersionLoadsAndAnyChildIsAnEvent)
{
    Store(1, {"KM"});
    std::string text = storagetest::ReadFile(Path("events.xml"));
    text.replace(text.find("version=\"4.1\""), 13, "version=\"9.9\"");
    text.insert(text.find("    </EventList>"), "        <Marker><Symbol>MK</Symbol></Marker>\r\n");
    storagetest::WriteFile(Path("events.xml"), text);
    Open(true, true, true);
    ASSERT_EQ(1, loadedEvents.buffer.GetLast());
    EXPECT_EQ("MK", loadedEvents.At(1)->Content().symbol);
}

// Heads that are refused ---------------------------------------------------------------------------------

namespace {

// The innermost message of the exception's chain.
std::string Innermost(const Poco::Exception& error)
{
    const Poco::Exception* inner = &error;
    while (inner->nested() != nullptr)
        inner = inner->nested();
    return inner->message();
}

}  // namespace

TEST_F(LoaderTest, BrokenOrUnfittingHeadsAreRefusedInTheSystemsWords)
{
    Store(2);
    const std::string original = storagetest::ReadFile(Path("Signal_Count.dat"));
    const std::string head = HeadText(original);
    struct Row {
        const char* legend;
        std::string file;
        std::string innermost;  // "" : only the chain's outer texts are checked
    };
    const auto withHead = [&](const std::string& from, const std::string& to) {
        std::string text = head;
        text.replace(text.find(from), from.size(), to);
        return text + std::string(8192 - text.size(), ' ') + original.substr(8192);
    };
    const Row rows[] = {
        {"no XML", std::string(8192, ' ') + original.substr(8192),
         "Loader - invalid header in file : " + Path("Signal_Count.dat")},
        {"cut inside the head", original.substr(0, 4000), ""},
        {"other Length", withHead("<Length>1</Length>", "<Length>2</Length>"), "incorrect Length!"},
        {"other Bytes", withHead("<Bytes>2</Bytes>", "<Bytes>4</Bytes>"), "incorrect Bytes!"},
        {"unknown Type", withHead("<Type>INT16</Type>", "<Type>WORD</Type>"), "incorrect Type!"},
        {"no Format", withHead("<Format>", "<Formal>"), ""},
    };
    for (const Row& row : rows) {
        storagetest::WriteFile(Path("Signal_Count.dat"), row.file);
        auto error = chaintest::ExceptionOf([&] { Open(true, true, false); });
        ASSERT_TRUE(error) << row.legend;
        EXPECT_EQ("CLoader::Start", error->message()) << row.legend;
        ASSERT_NE(nullptr, error->nested()) << row.legend;
        EXPECT_EQ("Loader - start - incorrect inicialization!", error->nested()->message()) << row.legend;
        if (!row.innermost.empty()) {
            EXPECT_NE(std::string::npos, Innermost(*error).find(row.innermost))
                << row.legend << ": " << Innermost(*error);
        }
    }
}

TEST_F(LoaderTest, HeadsOfOtherWritersThatFitAreRead)
{
    Store(2);
    const std::string original = storagetest::ReadFile(Path("Signal_Gauge.dat"));
    std::string head = HeadText(original);
    head.replace(head.find("<Type>FLOAT32</Type>"), 20, "<Type>FLOAT32_ARRAY</Type>");
    head.replace(head.find("version=\"1.0\">"), 14, "version=\"2.7\">");
    storagetest::WriteFile(Path("Signal_Gauge.dat"),
                           head + std::string(8192 - head.size(), ' ') + original.substr(8192) + "abc");
    CTVKLoader& reader = Open(true, true, false);
    EXPECT_EQ(2, reader.GetField(0)->GetRecordCount()) << "a partly written last record is not counted";
    StepRecord record;
    reader.LoadNext(&record);
    EXPECT_EQ(0.5, record.Take<double>(0));
}

TEST_F(LoaderTest, LoadByIndexBeyondTheFileAndSequenceEndLeaveTheRecord)
{
    Store(3);
    Open(true, true, false);
    CLoaderField* field = loader->GetField(0);
    StepRecord record;
    record.Put<double>(0, 7.0);
    EXPECT_FALSE(field->Load(&record, 3));
    EXPECT_EQ(7.0, record.Take<double>(0));
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(field->LoadNext(&record));
    record.Put<double>(0, 7.0);
    EXPECT_FALSE(field->LoadNext(&record));
    EXPECT_EQ(7.0, record.Take<double>(0));
    EXPECT_FALSE(field->Load(&record, 0)) << "after the end every read answers false until reopened";
}

TEST_F(LoaderTest, ChannelFileOfJpegTypeIsReadAsBlock)
{
    Store(1);
    const std::string original = storagetest::ReadFile(Path("Channel_SEG1_BRX01_ad_002.dat"));
    std::string head = HeadText(original);
    head.replace(head.find("<Type>UINT16</Type>"), 19, "<Type>JPEG_IMAGE</Type>");
    head.replace(head.find("<Bytes>2</Bytes>"), 16, "<Bytes>1</Bytes>");
    storagetest::WriteFile(Path("Channel_SEG1_BRX01_ad_002.dat"),
                           head + std::string(8192 - head.size(), ' ') + original.substr(8192));
    CTVKLoader& reader = Open(true, true, false);
    EXPECT_EQ(RAW_BLOCK, reader.GetField(1)->GetFileTypeCode());
}

TEST(LoaderNames, SymbolWithADotLoadsTheFileTheSaverWrote)
{
    chaintest::TempDataFolder folder;
    StoreModel model(folder.Root(), "M1");
    CSignal* dotted = model.AddStored("Gauge.v2", VALUE_FLOAT64, 0, 1, 0x0200);
    StepRing ring(2, {dotted});
    CSaver saver;
    saver.Init(&model, &ring.buffer);
    AddMainDomain(model, ring.buffer, &saver, nullptr);
    saver.Start();
    ring.Produce([](StepRecord& record, int) { record.Put<double>(0, 4.25); });
    saver.Stop();
    ASSERT_TRUE(Poco::File(model.GetMeasurementPath() + "Signal_Gauge.v2.dat").exists());

    StepRing target(2, {dotted});
    CLoader loader;
    loader.Init(&model, &target.buffer);
    loader.SetDataDir(model.GetMeasurementPath());
    loader.Start();
    StepRecord record;
    loader.LoadNext(&record);
    EXPECT_EQ(4.25, record.Take<double>(0));
}

TEST_F(LoaderTest, SetUpErrors)
{
    CTVKLoader fresh;
    EXPECT_EQ("Loader - init - incorrect inicialization!", chaintest::MessageOf([&] { fresh.Init(&model, nullptr); }));
    EXPECT_EQ("Loader - event - EventBuffer - incorrect inicialization!",
              chaintest::MessageOf([&] { fresh.SetEventBuffer(nullptr); }));
    EXPECT_EQ("Loader - GUI event - EventBuffer - incorrect inicialization!",
              chaintest::MessageOf([&] { fresh.SetGuiEventBuffer(nullptr); }));
    EXPECT_EQ("Loader - EventFactory - incorrect ", chaintest::MessageOf([&] { fresh.SetEventFactory(nullptr); }));
    CLoaderSignalEvent field;
    EXPECT_EQ("LoaderSignalEvent::SetEventBuffer - incorrect inicialization!",
              chaintest::MessageOf([&] { field.SetEventBuffer(nullptr); }));
    EXPECT_EQ("LoaderSignalEvent - EventFactory - incorrect ",
              chaintest::MessageOf([&] { field.SetEventFactory(nullptr); }));
    EXPECT_FALSE(field.Load(nullptr, 0));
}

// The domain drives saver and loader ----------------------------------------------------------------------

TEST_F(LoaderTest, DomainOpensLoadsCountsAndClosesAStoredMeasurement)
{
    Store(4);
    auto stepRing = std::make_unique<StepRing>(8, std::vector<CSignal*>{gauge, raw, count});
    CLoader plain;
    plain.Init(&model, &stepRing->buffer);
    plain.SetFlags(false, true, false);
    CDomain evaluation;
    evaluation.Init("TVK", &model, &stepRing->buffer, nullptr, nullptr, nullptr, &plain);
    EXPECT_EQ(&evaluation, plain.GetDomain());
    EXPECT_TRUE(evaluation.Open());
    EXPECT_EQ(4, evaluation.GetRecordCount());
    evaluation.Load(2);
    ASSERT_NE(nullptr, stepRing->At(2));
    EXPECT_EQ(2.5, stepRing->At(2)->Take<double>(0));
    evaluation.Close();
    EXPECT_EQ(-1, stepRing->buffer.GetLast()) << "closing empties the buffer";

    CDomain withoutLoader;
    withoutLoader.Init("X", &model, &stepRing->buffer, nullptr, nullptr);
    EXPECT_FALSE(withoutLoader.Open());
    EXPECT_EQ(-1, withoutLoader.GetRecordCount());
}

TEST_F(LoaderTest, DomainReportsALoaderFailureWithItsName)
{
    auto stepRing = std::make_unique<StepRing>(8, std::vector<CSignal*>{gauge, raw, count});
    CLoader plain;
    plain.Init(&model, &stepRing->buffer);
    CDomain evaluation;
    evaluation.Init("TVK", &model, &stepRing->buffer, nullptr, nullptr, nullptr, &plain);
    auto error = chaintest::ExceptionOf([&] { evaluation.Open(); });  // nothing stored yet
    ASSERT_TRUE(error);
    EXPECT_EQ("Domain 'TVK' - Process error during open", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("CLoader::Start", error->nested()->message());
}
