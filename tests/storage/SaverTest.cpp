// The saver's run: when records reach the files, the free-space checks, header.xml with header.ori, the
// fields it makes, and the event files.
#include "StoreFixture.h"

#include "processing/GenericModuleFixture.h"

#include "storage/Saver.h"
#include "storage/TVKSaver.h"
#include "storage/fields/SaverChannel.h"
#include "storage/fields/SaverSignalEvent.h"

#include "core/ZavException.h"

#include <Poco/File.h>
#include <Poco/Logger.h>

#include <gtest/gtest.h>

#include <limits>

using namespace storetest;

namespace {

// A saver whose volume reports the free bytes the test sets.
class SpaceSaver : public CTVKSaver {
public:
    uint64_t GetFreeDiskSpace() const override { return freeBytes; }
    uint64_t freeBytes = std::numeric_limits<uint64_t>::max();
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The number of records in a signal file of 8-byte records.
int RecordsIn(const std::string& file)
{
    return file.size() < 8192 ? -1 : static_cast<int>((file.size() - 8192) / 8);
}

}  // namespace

class SaverRunTest : public ::testing::Test {
protected:
    SaverRunTest() : model(folder.Root(), "M1")
    {
        signal = model.AddStored("ln", VALUE_FLOAT64, 0, 1, 0x0200);
    }
    void Build(int ringRecords)
    {
        ring = std::make_unique<StepRing>(ringRecords, std::vector<CSignal*>{signal});
        saver.Init(&model, &ring->buffer);
        AddMainDomain(model, ring->buffer, &saver, nullptr);
    }
    void Produce(int records)
    {
        for (int i = 0; i < records; ++i) {
            ring->Produce([](StepRecord& record, int index) { record.Put<double>(0, index); });
            saver.Process();
        }
    }
    std::string File(const std::string& name) { return storagetest::ReadFile(model.GetMeasurementPath() + name); }

    chaintest::TempDataFolder folder;
    StoreModel model;
    CSignal* signal = nullptr;
    std::unique_ptr<StepRing> ring;
    SpaceSaver saver;
};

TEST_F(SaverRunTest, RunShorterThanTheRingIsWrittenByStopInIndexOrder)
{
    Build(400);
    saver.Start();
    Produce(150);
    EXPECT_EQ(-1, saver.GetLastSavedIndex()) << "nothing is written while the ring is not full";
    saver.Stop();
    const std::string file = File("Signal_ln.dat");
    ASSERT_EQ(150, RecordsIn(file));
    for (int k = 0; k < 150; ++k) {
        double value;
        std::memcpy(&value, file.data() + 8192 + 8 * k, 8);
        ASSERT_EQ(k, value) << "record " << k;
    }
    EXPECT_EQ(149, saver.GetLastSavedIndex());
}

TEST_F(SaverRunTest, OldestRecordOfAFullRingIsWrittenInTheStepThatFilledIt)
{
    Build(4);
    saver.Start();
    Produce(3);
    EXPECT_EQ(-1, saver.GetLastSavedIndex());
    Produce(1);  // record 3 fills the ring: record 0 is written
    EXPECT_EQ(0, saver.GetLastSavedIndex());
    Produce(5);  // records 4..8 write records 1..5
    EXPECT_EQ(5, saver.GetLastSavedIndex());
    saver.Stop();
    EXPECT_EQ(9, RecordsIn(File("Signal_ln.dat")));
    EXPECT_EQ(8, saver.GetLastSavedIndex());
}

TEST_F(SaverRunTest, PointMeasurementRingOfTwoWritesEachRecordWithItsSuccessor)
{
    Build(2);
    saver.Start();
    Produce(1);
    EXPECT_EQ(-1, saver.GetLastSavedIndex());
    Produce(1);
    EXPECT_EQ(0, saver.GetLastSavedIndex());
    Produce(1);
    EXPECT_EQ(1, saver.GetLastSavedIndex());
    saver.Stop();
}

TEST_F(SaverRunTest, StopRightAfterStartLeavesTheHeadOnly)
{
    Build(4);
    saver.Start();
    saver.Stop();
    EXPECT_EQ(8192u, File("Signal_ln.dat").size());
    CSaver fresh;
    fresh.Stop();  // without Start there is nothing to write
}

TEST_F(SaverRunTest, StartCheckPassesWithExactlyInitSpaceAndFailsOneByteBelow)
{
    Build(4);
    model.Configuration.InitSpace = 5000;
    saver.freeBytes = 5000;
    saver.Start();
    saver.Stop();

    saver.freeBytes = 4999;
    auto error = chaintest::ExceptionOf([&] { saver.Start(); });
    ASSERT_TRUE(error);
    EXPECT_EQ("CSaver::Start", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("Not enough disk space before MeasurementStart;Check=Init;Path=" + model.GetMeasurementPath() +
                  ";AvailableSpace=4999;RequestedSpace=5000 (<InitSpace> of " + model.GetCfgZavPath() +
                  " asks for the requested space)",
              error->nested()->message());
}

TEST_F(SaverRunTest, FailedSpaceQueryCountsAsAFullDisk)
{
    CSaver plain;
    StepRing steps(2, {signal});
    plain.Init(&model, &steps.buffer);
    // The real query on a directory that does not exist answers 0.
    EXPECT_EQ(0u, plain.GetFreeDiskSpace());
    model.Configuration.InitSpace = 0;
    std::string text;
    EXPECT_TRUE(plain.CheckDiskSpace("Init", text));
    model.Configuration.InitSpace = 1;
    EXPECT_FALSE(plain.CheckDiskSpace("Init", text));
}

TEST_F(SaverRunTest, LowSpaceWarnsOncePerRunAndStopsBelowTheLowLimit)
{
    storagetest::CapturedLogger log("ZavLogger");
    Build(2);
    model.Configuration.InitSpace = 50;
    model.Configuration.WarnSpace = 100;
    model.Configuration.LowSpace = 10;
    saver.freeBytes = 50;  // between the low and the warning limit
    saver.Start();
    Produce(202);  // records 0, 100 and 200 are checked
    int warnLines = 0;
    for (const std::string& line : log.Lines())
        warnLines += line.rfind("Check=Warn;", 0) == 0 ? 1 : 0;
    EXPECT_EQ(1, warnLines);

    saver.freeBytes = 9;
    Produce(99);  // record 201 .. 299: the next check comes with record 300
    auto error = chaintest::ExceptionOf([&] { Produce(1); });
    ASSERT_TRUE(error);
    EXPECT_EQ("Low disk space limit during Measurement;Check=Low;Path=" + model.GetMeasurementPath() +
                  ";AvailableSpace=9;RequestedSpace=10",
              error->message());
    EXPECT_EQ(300, saver.GetLastSavedIndex()) << "the record was written before the check";
    saver.Stop();
    EXPECT_EQ(302, RecordsIn(File("Signal_ln.dat")));
}

TEST_F(SaverRunTest, HeaderIsRewrittenAndHeaderOriKeepsTheFirst)
{
    Build(4);
    saver.Start();
    saver.Stop();
    const std::string first = File("header.xml");
    EXPECT_EQ(0u, first.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Header"));
    EXPECT_EQ(first, File("header.ori"));

    storagetest::WriteFile(model.GetMeasurementPath() + "header.ori", "first run");
    saver.Start();
    saver.Stop();
    EXPECT_EQ(first, File("header.xml"));
    EXPECT_EQ("first run", File("header.ori")) << "an existing copy is never overwritten";
}

// A staging saver rewrites a stored measurement: its files take the place of the stored ones, through the
// data model's staged set, only after a run marked complete; any other end leaves the stored files as they
// were and no temporary behind.
TEST_F(SaverRunTest, StagedFilesReplaceTheStoredOnesOnlyAfterACompleteRun)
{
    Build(4);
    saver.Start();
    Produce(6);
    saver.Stop();
    const std::string storedSignal = File("Signal_ln.dat");
    const std::string storedHeader = File("header.xml");
    ASSERT_EQ(6, RecordsIn(storedSignal));
    const auto noTemporaries = [&] {
        for (const char* name : {"Signal_ln.dat.tmp", "header.xml.tmp"})
            EXPECT_FALSE(Poco::File(model.GetMeasurementPath() + name).exists()) << name;
    };

    saver.SetStaging(true);
    // A replay holds the stored folder it reached from its start on.
    model.GetStagedFiles().Hold(model.ReachStoredFolder(model.GetMeasurementPath()));
    ring->buffer.Reset();
    saver.Start();
    Produce(2);
    EXPECT_EQ(6, RecordsIn(File("Signal_ln.dat"))) << "the stored file is untouched during the run";
    {
        storagetest::CapturedLogger log("ZavLogger");
        saver.Stop();  // a stop before the end is no error: it changes nothing
        bool told = false;
        for (const std::string& line : log.Lines())
            told = told || line.rfind("Saver - Stop - the run did not reach its end", 0) == 0;
        EXPECT_TRUE(told);
    }
    EXPECT_TRUE(model.GetStagedFiles().IsEmpty());
    EXPECT_EQ(storedSignal, File("Signal_ln.dat"));
    EXPECT_EQ(storedHeader, File("header.xml"));
    noTemporaries();

    ring->buffer.Reset();
    saver.Start();
    Produce(3);
    saver.MarkRunComplete();
    saver.Stop();
    EXPECT_EQ(6, RecordsIn(File("Signal_ln.dat"))) << "the set replaces the stored files once every saver stopped";
    model.GetStagedFiles().Commit(Poco::Logger::get("ZavLogger"));
    EXPECT_EQ(3, RecordsIn(File("Signal_ln.dat")));
    EXPECT_EQ(storedHeader, File("header.ori")) << "the first header is kept";
    noTemporaries();
}

TEST_F(SaverRunTest, OneChannelFieldPerChannelAndNoneWithoutSavingChannels)
{
    model.AddRaw(1, RAW_UINT16);
    CSignal* a = model.AddOnChannel("A", 1, RAW_UINT16, 16, 1, VALUE_FLOAT64, 24, 1, 0x02);
    CSignal* b = model.AddOnChannel("B", 1, RAW_UINT16, 16, 1, VALUE_FLOAT64, 32, 1, 0x00);
    ring = std::make_unique<StepRing>(4, std::vector<CSignal*>{signal, a, b});
    saver.Init(&model, &ring->buffer);
    AddMainDomain(model, ring->buffer, &saver, nullptr);
    saver.Start();
    saver.Stop();
    int channelFields = 0;
    for (int i = 0; i < saver.GetFieldCount(); ++i)
        channelFields += dynamic_cast<CSaverChannel*>(saver.GetField(i)) != nullptr ? 1 : 0;
    EXPECT_EQ(1, channelFields);
    EXPECT_EQ(3 * 2 + 1, saver.GetFieldCount()) << "signal and text field per signal, one channel field";
    EXPECT_TRUE(Poco::File(model.GetMeasurementPath() + "Channel_SEG1_BRX01_ad_001.dat").exists())
        << "the first signal's SaveMask switches the channel file on";

    saver.SetFlags(false, true, true);
    saver.Start();
    saver.Stop();
    EXPECT_EQ(6, saver.GetFieldCount());
}

TEST_F(SaverRunTest, InitAndEventBufferErrors)
{
    CTVKSaver fresh;
    EXPECT_EQ("Saver - init - incorrect inicialization!", chaintest::MessageOf([&] { fresh.Init(nullptr, nullptr); }));
    EXPECT_EQ("Saver - event - incorrect inicialization!", chaintest::MessageOf([&] { fresh.SetEventBuffer(nullptr); }));
    EXPECT_EQ("Saver - GUI event - incorrect inicialization!",
              chaintest::MessageOf([&] { fresh.SetGuiEventBuffer(nullptr); }));
    CSaverSignalEvent field;
    EXPECT_EQ("SaverSignalEvent::SetEventBuffer - incorrect inicialization!",
              chaintest::MessageOf([&] { field.SetEventBuffer(nullptr); }));
}

// Events -------------------------------------------------------------------------------------------------

class SaverEventsTest : public SaverRunTest {
protected:
    SaverEventsTest() : events(20), guiEvents(20)
    {
        model.AddEventSignals(512);
        model.Configuration.LineName = "L1";
        model.Configuration.LineRail = "R&S";
    }
    // An event in the ring with its symbol and sample index.
    int AddEvent(chaintest::EventRing& ring, const std::string& symbol, int64_t sampleIndex)
    {
        const int index = ring.buffer.Reserve();
        CDataEvent* event = ring.At(index);
        event->Content().symbol = symbol;
        event->Content().sampleIndex = sampleIndex;
        ring.buffer.Commit(index);
        return index;
    }

    chaintest::EventRing events;
    chaintest::EventRing guiEvents;
};

TEST_F(SaverEventsTest, EventsXmlHoldsTheEventsListedByTheWrittenRecordsInRecordOrder)
{
    Build(2);
    saver.SetEventBuffer(&events.buffer);
    saver.Start();
    const int first = AddEvent(events, "KM", 0);
    const int second = AddEvent(events, "SW", 1);
    const int third = AddEvent(events, "BR", 1);
    ring->Produce([&](StepRecord& record, int) { record.AddIndex(first); });
    saver.Process();
    ring->Produce([&](StepRecord& record, int) {
        record.AddIndex(second);
        record.AddIndex(third);
    });
    saver.Process();
    ring->Produce([](StepRecord&, int) {});  // lists no event
    saver.Process();
    saver.Stop();

    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                           "<Events version=\"4.1\">\r\n"
                           "    <Comment></Comment>\r\n";
    expected += saver.WriteDescription("");
    expected += "    <Format>\r\n"
                "        <Bytes></Bytes>\r\n"
                "        <Type>XML</Type>\r\n"
                "        <Length></Length>\r\n"
                "        <Group>TVK</Group>\r\n"
                "        <Name>events name</Name>\r\n"
                "    </Format>\r\n"
                "    <EventsInfo>\r\n"
                "        <LineName>L1</LineName>\r\n"
                "        <LineCode></LineCode>\r\n"
                "        <LineDescription></LineDescription>\r\n"
                "        <LineTrack></LineTrack>\r\n"
                "        <SleeperType></SleeperType>\r\n"
                "        <RailType>R&amp;S</RailType>\r\n"
                "    </EventsInfo>\r\n"
                "    <EventList>\r\n";
    expected += events.At(first)->WriteXml() + events.At(second)->WriteXml() + events.At(third)->WriteXml();
    expected += "    </EventList>\r\n</Events>\r\n";
    EXPECT_EQ(expected, File("events.xml"));
    EXPECT_EQ(3, events.buffer.GetStoredCount()) << "each event written is counted stored in its ring";
}

// A replayed point measurement carries its position among its step's events in the stored measurement: it is written
// there, the step's other events in their order around it; a position past the step's events puts it last.
TEST_F(SaverEventsTest, AnEventWithAStoredPositionIsWrittenThereAmongItsStepsEvents)
{
    Build(2);
    saver.SetEventBuffer(&events.buffer);
    saver.Start();
    const int point = AddEvent(events, "PM", 0);
    const int first = AddEvent(events, "A", 0);
    const int second = AddEvent(events, "B", 0);
    const int third = AddEvent(events, "C", 0);
    const int last = AddEvent(events, "PMLast", 0);
    events.At(point)->Content().storedPosition = 2;
    events.At(last)->Content().storedPosition = 9;
    ring->Produce([&](StepRecord& record, int) {
        for (const int index : {point, last, first, second, third})
            record.AddIndex(index);
    });
    saver.Process();
    saver.Stop();
    std::string symbols;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(File("events.xml").c_str()));
    for (pugi::xml_node event : document.child("Events").child("EventList").children("Event"))
        symbols += std::string(event.child_value("Symbol")) + " ";
    EXPECT_EQ("A B PM C PMLast ", symbols);
}

// What another reader finds in the files while the run goes on, which is what a killed core leaves.
TEST_F(SaverEventsTest, HeadsAreCompleteAtStartAndEachWrittenRecordAndEventIsInTheFileAtOnce)
{
    Build(4);
    saver.SetEventBuffer(&events.buffer);
    saver.SetGuiEventBuffer(&guiEvents.buffer);
    saver.Start();
    const auto eventSymbolsOnDisk = [this] {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(File("events.xml").c_str())) << File("events.xml");
        std::string symbols;
        for (pugi::xml_node event : document.child("Events").child("EventList").children("Event"))
            symbols += std::string(event.child_value("Symbol")) + " ";
        return symbols;
    };
    EXPECT_EQ(8192u, File("Signal_ln.dat").size());
    EXPECT_NE(std::string::npos, HeadText(File("Signal_ln.dat")).find("</Signal>"));
    EXPECT_EQ(8192u, File("Channel_TVK_GUI01_event_000.dat").size());
    EXPECT_EQ("", eventSymbolsOnDisk()) << "a complete document with an empty list";

    const int km = AddEvent(events, "KM", 0);
    AddEvent(guiEvents, "G1", 0);
    ring->Produce([&](StepRecord& record, int) { record.AddIndex(km); });
    saver.Process();
    Produce(2);
    EXPECT_EQ(8192u, File("Signal_ln.dat").size()) << "the ring is not full yet";
    EXPECT_EQ("", eventSymbolsOnDisk());
    Produce(1);  // the ring is full: record 0 and its event are written
    EXPECT_EQ(8192u + 8u, File("Signal_ln.dat").size());
    EXPECT_EQ("KM ", eventSymbolsOnDisk());
    EXPECT_EQ(8192u + 512u, File("Channel_TVK_GUI01_event_000.dat").size());
    const int sw = AddEvent(events, "SW", 4);
    ring->Produce([&](StepRecord& record, int) { record.AddIndex(sw); });
    saver.Process();
    Produce(3);  // record 4 leaves the ring
    EXPECT_EQ(8192u + 5u * 8u, File("Signal_ln.dat").size());
    EXPECT_EQ("KM SW ", eventSymbolsOnDisk());
    saver.Stop();
    EXPECT_EQ(8192u + 8u * 8u, File("Signal_ln.dat").size());
    const std::string closed = File("events.xml");
    EXPECT_EQ(1u, Count(closed, "</EventList>")) << closed;
    const std::string closing = "    </EventList>\r\n</Events>\r\n";
    EXPECT_EQ(closed.size() - closing.size(), closed.find(closing)) << "nothing follows them";
}

TEST_F(SaverEventsTest, GuiEventsAreWrittenWithTheNextStoredRecordAsZeroPaddedRecords)
{
    Build(2);
    saver.SetEventBuffer(&events.buffer);
    saver.SetGuiEventBuffer(&guiEvents.buffer);
    saver.Start();
    Produce(2);  // record 0 written, no GUI event yet
    AddEvent(guiEvents, "G1", 5);
    AddEvent(guiEvents, "G2", 6);
    AddEvent(guiEvents, "G3", 7);
    const std::string path = model.GetMeasurementPath() + "Channel_TVK_GUI01_event_000.dat";
    Produce(1);  // record 1 written: the three events go with it
    saver.Stop();

    const std::string file = storagetest::ReadFile(path);
    ASSERT_EQ(8192u + 3 * 512u, file.size());
    EXPECT_NE(std::string::npos, HeadText(file).find("<Bytes>512</Bytes>\r\n        <Type>BLOCK</Type>\r\n"
                                                     "        <Length>512</Length>\r\n        <Group>TVK</Group>"));
    for (int k = 0; k < 3; ++k) {
        const std::string text = guiEvents.At(k)->WriteXml();
        const std::string record = file.substr(8192 + 512 * k, 512);
        EXPECT_EQ(text, record.substr(0, text.size()));
        EXPECT_EQ(std::string(512 - text.size(), '\0'), record.substr(text.size())) << "zero padding";
    }
}

// The GUI's events are written with the next stored step, placed or not, so that a core killed after it keeps each of
// them; once the event processor has placed one (it marks it handled), its record is written again where it stands,
// with the place. The ring counts an event stored only once its record holds its place: no newer event may take its
// record in the ring before. One placed before it is written is written once; one never placed stays as written.
TEST_F(SaverEventsTest, GuiEventsAreWrittenAtOnceAndEachRecordTakesItsPlaceOnceTheEventIsPlaced)
{
    moduletest::MarkedEventRing placedEvents(20);
    Build(2);
    saver.SetGuiEventBuffer(&placedEvents.buffer);
    saver.Start();
    Produce(2);  // the ring is full: each step from now on writes a record
    // What the file holds, record by record, up to each record's zeros; and what it is to hold.
    const auto records = [&] {
        const std::string file = File("Channel_TVK_GUI01_event_000.dat");
        std::vector<std::string> texts;
        for (std::size_t at = 8192; at + 512 <= file.size(); at += 512)
            texts.push_back(file.substr(at, file.substr(at, 512).find('\0')));
        return texts;
    };
    const auto events = [&] {
        std::vector<std::string> texts;
        for (int k = 0; k <= placedEvents.buffer.GetLast(); ++k)
            texts.push_back(placedEvents.At(k)->WriteXml());
        return texts;
    };
    const auto place = [&](int index, int64_t step) {
        placedEvents.At(index)->Content().sampleIndex = step;
        placedEvents.At(index)->Content().sampleIndexGroup = "TVK";
        placedEvents.buffer.GetState()->ExtendAll(index);
    };
    for (const char* symbol : {"G0", "G1", "G2"})
        placedEvents.Append(symbol);
    const std::vector<std::string> unplaced = events();
    Produce(1);
    EXPECT_EQ(unplaced, records()) << "none is placed; each is on disk";
    EXPECT_EQ(0, placedEvents.buffer.GetStoredCount());

    place(0, 5);
    place(1, 6);
    Produce(1);
    ASSERT_EQ(events(), records()) << "the first two in their own records, with their places";
    EXPECT_NE(unplaced[1], records()[1]);
    EXPECT_EQ(unplaced[2], records()[2]);
    EXPECT_EQ(2, placedEvents.buffer.GetStoredCount());

    placedEvents.Append("G3");
    place(2, 7);
    place(3, 7);
    placedEvents.Append("never placed");
    Produce(1);
    EXPECT_EQ(events(), records());
    EXPECT_EQ(4, placedEvents.buffer.GetStoredCount()) << "the one never placed is not stored with its place";
    saver.Stop();
    EXPECT_EQ(events(), records());
}

// A GUI event's record written again with its place, where the place makes it too long for its record: the failure
// names the rewrite and nests its cause, and the record keeps what it held.
TEST_F(SaverEventsTest, ARewriteOfAGuiEventsRecordThatFailsIsNamedWithItsCause)
{
    moduletest::MarkedEventRing placedEvents(20);
    Build(2);
    saver.SetGuiEventBuffer(&placedEvents.buffer);
    saver.Start();
    Produce(2);
    CDataEvent* event = placedEvents.Append("G0");
    event->Content().description = "rewritten";
    const std::string unplaced = event->WriteXml();
    Produce(1);
    event->Content().sampleIndex = 5;
    event->Content().sampleIndexGroup = std::string(400, 'g');
    placedEvents.buffer.GetState()->ExtendAll(0);
    auto error = chaintest::ExceptionOf([&] { Produce(1); });
    ASSERT_TRUE(error);
    EXPECT_EQ("SaverEventBin - Rewrite", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ(0u, error->nested()->message().find("Incorrect length of data type: max = 512 B, curr = "))
        << error->nested()->message();
    saver.Stop();
    EXPECT_EQ(unplaced, File("Channel_TVK_GUI01_event_000.dat").substr(8192, unplaced.size()));
}

TEST_F(SaverEventsTest, EventTooLongForOneRecordIsRefusedAndTheFileKeepsItsRecords)
{
    Build(2);
    saver.SetGuiEventBuffer(&guiEvents.buffer);
    saver.Start();
    AddEvent(guiEvents, "OK", 1);
    Produce(2);
    AddEvent(guiEvents, std::string(600, 'x'), 2);  // its text exceeds the 512-byte record
    auto error = chaintest::ExceptionOf([&] { Produce(1); });
    ASSERT_TRUE(error);
    EXPECT_EQ("SaverEventBin - Save", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ(0u, error->nested()->message().find("Incorrect length of data type: max = 512 B, curr = "));
    saver.Stop();
    EXPECT_EQ(8192u + 512u, File("Channel_TVK_GUI01_event_000.dat").size());

    const std::string code(600, 'c');
    auto codeError = chaintest::ExceptionOf([&] {
        CTVKSaver second;
        second.Init(&model, &ring->buffer);
        chaintest::EventRing one(2);
        const int index = one.buffer.Reserve();
        one.At(index)->SetCode(code.data(), 600);
        one.buffer.Commit(index);
        second.SetGuiEventBuffer(&one.buffer);
        second.Start();
        second.Stop();
    });
    // Refused at the stop: the stop's error tells why and nests the refusal.
    ASSERT_TRUE(codeError);
    EXPECT_NE(std::string::npos, codeError->message().find("Incorrect length of data type: max = 512 B, curr = 600 B"))
        << codeError->message();
    ASSERT_NE(nullptr, codeError->nested());
    EXPECT_EQ("SaverEventBin - Save", codeError->nested()->message());
    ASSERT_NE(nullptr, codeError->nested()->nested());
    EXPECT_EQ("Incorrect length of data type: max = 512 B, curr = 600 B", codeError->nested()->nested()->message());
}

TEST_F(SaverEventsTest, NoEventFieldWithoutAnEventBuffer)
{
    Build(2);
    saver.Start();
    saver.Stop();
    for (int i = 0; i < saver.GetFieldCount(); ++i)
        EXPECT_EQ(nullptr, dynamic_cast<CSaverSignalEvent*>(saver.GetField(i)));
    EXPECT_FALSE(Poco::File(model.GetMeasurementPath() + "events.xml").exists());
}
