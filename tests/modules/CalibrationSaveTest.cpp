/*
 * Drives CCalibration through its command queue and its saving of k and q pairs into cfg_zav.xml,
 * then reads the file back to see what was written. Commands go in by AddCommand, come out by
 * TakeResult and are reported finished by CommandDone; SaveCfgZav waits for those accepted before
 * it. BeginRun and EndRun decide whether a save takes the channels' present pairs or the ones the
 * run ended with. Tests about runs use the calibration the model creates, the others the fixture's
 * own, which SetUp initialises from the segment.
 */
#include "processing/ChainFixture.h"

#include "modules/Calibration.h"
#include "processing/Domain.h"

#include "core/ZavException.h"
#include "datafiles/FileReplacement.h"
#include "model/CalibrationChannelDesc.h"
#include "model/CalibrationTypeKQ.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "support/ManualClock.h"
#include "support/PumpedClock.h"
#include "support/NotANumber.h"

using chaintest::ChainModel;
using chaintest::ExceptionOf;
using chaintest::RecordRing;
using chaintest::TempDataFolder;

namespace {


std::unique_ptr<CCalibrationTypeKQ> KQ(double k, double q)
{
    auto kq = std::make_unique<CCalibrationTypeKQ>();
    kq->Init(k, q);
    return kq;
}

// The segment as the model holds it. It lists no channels, so the pairs to be saved come from the
// channels that SetUp adds, while the name in UsedCalibration tells the save which entry of the
// file to write.
const char* const kSegmentXml =
    "<Segment Name=\"TVK\"><Setting><UsedCalibration>Cal1</UsedCalibration>"
    "<ResamplingSignal Group=\"TVK\" Type=\"Equidistant\" Units=\"m\" Step=\"0.25\">ln</ResamplingSignal></Setting>"
    "<CalibrationList><Calibration><Name>Cal1</Name><Date>250101000000</Date><Note>old</Note>"
    "<DeviceSN>SN-7</DeviceSN><IrcPosition>1</IrcPosition><IrcOrientation>1</IrcOrientation><DornVersion>1</DornVersion></Calibration></CalibrationList>"
    "<Variables/></Segment>";

// Channels 1 and 10 of BRX01/ad in that order (channel 10's number contains "1"); Cal10 listed before
// Cal1 would be taken for Cal1, so Cal1 comes first here as in the configurations.
const char* const kCfgZav =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CFGZAVvNET>\n"
    "\t<Segment Name=\"TVK\">\n"
    "\t\t<Setting><UsedCalibration>Cal1</UsedCalibration></Setting>\n"
    "\t\t<CalibrationList>\n"
    "\t\t\t<Calibration>\n"
    "\t\t\t\t<Name>Cal1</Name>\n"
    "\t\t\t\t<Date>250101000000</Date>\n"
    "\t\t\t\t<Note>old</Note>\n"
    "\t\t\t\t<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">1</ChanNum><k>1</k><q>0</q></Channel>\n"
    "\t\t\t\t<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">10</ChanNum><k>1</k><q>0</q></Channel>\n"
    "\t\t\t</Calibration>\n"
    "\t\t\t<Calibration>\n"
    "\t\t\t\t<Name>Cal10</Name>\n"
    "\t\t\t\t<Date>240101000000</Date>\n"
    "\t\t\t\t<Note>other</Note>\n"
    "\t\t\t\t<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">1</ChanNum><k>9</k><q>9</q></Channel>\n"
    "\t\t\t</Calibration>\n"
    "\t\t</CalibrationList>\n"
    "\t</Segment>\n"
    "</CFGZAVvNET>\n";

// Gives the file's complete text, so that a test can show it unchanged down to its white space,
// which a comparison of parsed values would miss.
std::string ReadFile(const std::string& path)
{
    Poco::FileInputStream stream(path);
    std::string text;
    Poco::StreamCopier::copyToString(stream, text);
    return text;
}

// Replaces what the file held. The stream closes when the function returns, so the text is
// complete on disk before a save opens it.
void WriteFile(const std::string& path, const std::string& text)
{
    Poco::FileOutputStream stream(path);
    stream << text;
}

// Segment "TVK" with the KQ channels ad1 (k 0.01, q 549) and ad10 (k 2, q -12.7) in one domain, and a
// cfg_zav.xml in the measurement folder of a temporary data folder.
class CalibrationSaveTest : public ::testing::Test {
protected:
    // Builds from the bottom up: the channels, then the signals naming them, the ring, the domain
    // on the ring's buffer and the segment. The segment must have read its XML before
    // calibration.Init, which takes the used calibration's name from it.
    void SetUp() override
    {
        model.AddChannel(1, KQ(0.01, 549.0));
        model.AddChannel(10, KQ(2.0, -12.7));
        CSignal* ad1 = model.AddChannelSignal("ad1", 1, 8);
        CSignal* ad10 = model.AddChannelSignal("ad10", 10, 16);
        ring = std::make_unique<RecordRing>(4, std::vector<CSignal*>{ad1, ad10});
        CSegment* segment = model.AddSegment("TVK");
        auto* domain = model.AddDomain(std::make_unique<CDomain>());
        domain->Init("TVK", &model, &ring->buffer, nullptr, nullptr);
        domain->SetSegment(segment);
        segment->AddDomain(domain);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(kSegmentXml));
        segment->ReadXml(document.document_element(), "Source=\"cfg_zav.xml\"", false);
        cfgPath = model.GetCfgZavPath();
        // The file starts with the pair 1 and 0 for both channels of Cal1, which neither channel
        // holds, so a save that wrote nothing can't pass for one that did.
        WriteFile(cfgPath, kCfgZav);
        ASSERT_TRUE(calibration.Init(&model, "TVK", "", "", ""));
    }

    // Matches both names whole, so Cal1 does not find Cal10, and returns the first match in the
    // document. Without a match the node is null and its child values read as empty text, which
    // fails a comparison instead of crashing. The name goes into the query between apostrophes, so
    // it must not contain one itself.
    pugi::xml_node Channel(pugi::xml_document& document, const char* calibration, const char* number)
    {
        const std::string query = std::string("/CFGZAVvNET/Segment/CalibrationList/Calibration[Name='") + calibration +
                                  "']/Channel[ChanNum='" + number + "']";
        return document.select_node(query.c_str()).node();
    }

    // The order of these members counts: the model is built from the folder's root, and the
    // calibration, declared last, is destroyed before the model and the ring it works with.
    TempDataFolder folder;
    ChainModel model{folder.Root()};
    std::unique_ptr<RecordRing> ring;
    std::string cfgPath;
    CCalibration calibration;
};

}  // namespace

// AddCommand answers with an empty text when it accepts a command and with the reason when it
// refuses. The refused one for ad2 is not queued, so the count is 2 after three calls.
TEST_F(CalibrationSaveTest, CommandsQueueInArrivalOrder)
{
    EXPECT_EQ("", calibration.AddCommand(CalibrationCommand::SetKQCommand, "ad1", 0.5, kNaN, ""));
    EXPECT_EQ("", calibration.AddCommand(CalibrationCommand::ComputeQCommand, "ad10", 5.0, 0.0, ""));
    EXPECT_EQ("CCalibration::GetCalibChannelDesc - Signal='ad2' - unknown channel!",
              calibration.AddCommand(CalibrationCommand::ComputeKCommand, "ad2", 1.0, 0.0, ""));
    EXPECT_EQ(2, calibration.GetCommandCount());

    // The descriptor was looked up when the command was accepted and travels with it, so whoever
    // takes the command needs no search by name.
    CalibrationCommand first = calibration.TakeResult();
    EXPECT_EQ(CalibrationCommand::SetKQCommand, first.kind);
    EXPECT_EQ("ad1", first.signal);
    EXPECT_EQ(0.5, first.k);
    // A NaN passes through the queue as it is. It equals nothing, itself included, so only isnan
    // can check it.
    EXPECT_TRUE(std::isnan(first.q));
    EXPECT_EQ(calibration.GetCalibChannelDesc("ad1"), first.descriptor);
    CalibrationCommand second = calibration.TakeResult();
    EXPECT_EQ(CalibrationCommand::ComputeQCommand, second.kind);
    EXPECT_EQ(calibration.GetCalibChannelDesc("ad10"), second.descriptor);
    // An empty queue does not block: it gives a command of kind None with a null descriptor, so
    // the kind has to be checked before the descriptor is used.
    CalibrationCommand none = calibration.TakeResult();
    EXPECT_EQ(CalibrationCommand::None, none.kind);
    EXPECT_EQ("", none.signal);
    EXPECT_EQ(nullptr, none.descriptor);

    calibration.AddCommand(CalibrationCommand::SetKQCommand, "ad1", 1.0, 1.0, "");
    calibration.Reset();
    EXPECT_EQ(1, calibration.GetCommandCount()) << "a reset keeps the queue";
}

// Three threads add 200 commands each while this thread alone takes them. The loop ends only after
// 600 have come out, so a lost command shows as a test that hangs, and a doubled one as a count
// other than 0 at the end.
TEST_F(CalibrationSaveTest, QueueServesManyWritersAndOneReader)
{
    constexpr int kPerWriter = 200;
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&] {
            for (int i = 0; i < kPerWriter; ++i)
                calibration.AddCommand(CalibrationCommand::ComputeKCommand, "ad1", i, 0.0, "");
        });
    int taken = 0;
    // None only means that the queue is empty at this moment, so it is not counted and the loop
    // asks again.
    while (taken < 3 * kPerWriter)
        if (calibration.TakeResult().kind != CalibrationCommand::None)
            ++taken;
    // Destroying a thread that was not joined would end the whole program.
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(0, calibration.GetCommandCount());
}

TEST_F(CalibrationSaveTest, SaveWritesCoefficientsDateAndNoteOfTheCalibration)
{
    // The note holds characters that XML reserves; they must be escaped in the file and come back
    // unchanged when it is parsed.
    calibration.SetNote("after & <repair>");
    calibration.SaveCfgZav(cfgPath);
    // Written beside the file and renamed over it: nothing of the writing is left behind.
    for (Poco::DirectoryIterator it(Poco::Path(cfgPath).parent()), end; it != end; ++it)
        EXPECT_FALSE(FileReplacement::IsStagedPathOf(it.path().toString(), cfgPath)) << it.name();

    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(cfgPath.c_str()));
    pugi::xml_node ad1 = Channel(document, "Cal1", "1");
    pugi::xml_node ad10 = Channel(document, "Cal1", "10");
    // Runtime libraries print an exponent with two or three digits, so both spellings are
    // accepted.
    const std::string k1 = ad1.child_value("k");
    EXPECT_TRUE(k1 == "1.000000E-02" || k1 == "1.000000E-002") << k1;
    EXPECT_STREQ("549", ad1.child_value("q"));
    // q is cut toward zero, not rounded: -12.7 becomes -12, where rounding would give -13.
    EXPECT_STREQ("-12", ad10.child_value("q"));
    const std::string k10 = ad10.child_value("k");
    EXPECT_TRUE(k10 == "2.000000E+00" || k10 == "2.000000E+000") << k10;
    pugi::xml_node cal1 = document.select_node("//Calibration[Name='Cal1']").node();
    EXPECT_STREQ("Cal1", cal1.child_value("Name"));
    EXPECT_STREQ("after & <repair>", cal1.child_value("Note"));
    const std::string date = cal1.child_value("Date");
    EXPECT_EQ(12u, date.size());
    EXPECT_NE("250101000000", date);
    EXPECT_STREQ("9", Channel(document, "Cal10", "1").child_value("k")) << "another calibration stays as it was";
    EXPECT_STREQ("other", document.select_node("//Calibration[Name='Cal10']").node().child_value("Note"));
}

// A save after a run ended writes the pairs the run ended with, though the return to HW standby gave the
// channels the file's pairs back meanwhile, and the channels then take the pairs saved. While the next run goes
// on, a save writes the channels' pairs as they are.
TEST_F(CalibrationSaveTest, ASaveAfterTheRunWritesThePairsTheRunEndedWith)
{
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    CCalibration& current = *model.GetCalibration();
    CCalibrationChannelDesc& ad1 = *current.GetCalibChannelDesc("ad1");
    // Parses the file anew on each call, since every save replaces it. The check inside is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    const auto savedAd1 = [&] {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_file(cfgPath.c_str()));
        const pugi::xml_node channel = Channel(document, "Cal1", "1");
        return S_KQ{std::strtod(channel.child_value("k"), nullptr), std::strtod(channel.child_value("q"), nullptr)};
    };

    // EndRun keeps the pair 0.5 and 123. The SetKQ after it stands for the return to standby, and
    // the save must look past that 1 and 0, write the kept pair and give it back to the channel.
    current.BeginRun();
    ad1.SetKQ(0.5, 123.0);
    current.EndRun();
    ad1.SetKQ(1.0, 0.0);
    current.SaveCfgZav(cfgPath);
    EXPECT_EQ(0.5, savedAd1().k);
    EXPECT_EQ(123.0, savedAd1().q);
    EXPECT_EQ(0.5, ad1.GetK()) << "the channel takes the pair saved";
    EXPECT_EQ(123.0, ad1.GetQ());

    // A new run puts the kept pairs out of use: were they still taken, this save would write 0.5
    // and 123 again instead of 0.25 and 7.
    current.BeginRun();
    ad1.SetKQ(0.25, 7.0);
    current.SaveCfgZav(cfgPath);
    EXPECT_EQ(0.25, savedAd1().k);
    EXPECT_EQ(7.0, savedAd1().q);
}

// The file holds k to its printed digits and q as a whole number: after a save the channels hold the pairs as the
// loader reads them from the file, so that this core's next run and a fresh core calibrate alike, whether the save
// comes after the run's stop or while it runs.
TEST_F(CalibrationSaveTest, AfterASaveTheChannelsHoldWhatTheFileHolds)
{
    for (const bool duringTheRun : {false, true}) {
        SCOPED_TRACE(duringTheRun ? "a save during the run" : "a save after the stop");
        // The pass before has left its own pairs in the file and cut ad10's q to -12 in memory, so
        // the file, the calibration and ad10 are set up again for each pass.
        WriteFile(cfgPath, kCfgZav);
        ASSERT_TRUE(model.CreateCalibration("TVK"));
        CCalibration& current = *model.GetCalibration();
        CCalibrationChannelDesc& ad1 = *current.GetCalibChannelDesc("ad1");
        CCalibrationChannelDesc& ad10 = *current.GetCalibChannelDesc("ad10");
        ad10.SetKQ(2.0, -12.7);
        current.BeginRun();
        // Both values lose something on the way to the file: k is printed as 1.383001E-01,
        // dropping the digits after the sixth decimal, and q becomes -820.
        ad1.SetKQ(0.138300123456789, -820.25);
        if (!duringTheRun) {
            current.EndRun();
            ad1.SetKQ(1.0, 0.0);  // the stop's reload of the file
        }
        current.SaveCfgZav(cfgPath);

        pugi::xml_document document;
        ASSERT_TRUE(document.load_file(cfgPath.c_str()));
        const pugi::xml_node channel = Channel(document, "Cal1", "1");
        const std::string k = channel.child_value("k");
        EXPECT_TRUE(k == "1.383001E-01" || k == "1.383001E-001") << k;
        EXPECT_STREQ("-820", channel.child_value("q"));
        // Exact equality is meant: the channel must hold the number parsed from the file's text,
        // not the longer k it was set to.
        EXPECT_EQ(std::strtod(k.c_str(), nullptr), ad1.GetK());
        EXPECT_EQ(-820.0, ad1.GetQ());
        EXPECT_EQ(2.0, ad10.GetK());
        // The rule reaches channels the run did not touch: ad10 still held -12.7 when the save
        // began.
        EXPECT_EQ(-12.0, ad10.GetQ());
    }
}

// A save waits for the commands accepted before it (the course is set, stop, save), and then writes them.
TEST_F(CalibrationSaveTest, ASaveWritesTheCommandsAcceptedBeforeIt)
{
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    CCalibration& current = *model.GetCalibration();
    current.BeginRun();
    ASSERT_EQ("", current.AddCommand(CalibrationCommand::SetKQCommand, "ad1", 0.5, 42.0, ""));
    // This thread plays the module that carries out commands. The delay gives the save time to
    // begin its wait while the command is still open, and it stays well below the 5 s after which
    // the save would give up.
    std::thread dataThread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const CalibrationCommand command = current.TakeResult();
        // The pair is set before CommandDone reports the command as carried out. The other way
        // round, the save could go on in between and write the pair from before the command.
        command.descriptor->SetKQ(command.k, command.q);
        current.CommandDone();
    });
    current.SaveCfgZav(cfgPath);
    // Joined ahead of the ASSERT below, which leaves the test when it fails and would otherwise
    // destroy a thread still to be joined.
    dataThread.join();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(cfgPath.c_str()));
    EXPECT_STREQ("42", Channel(document, "Cal1", "1").child_value("q"));
}

// A command accepted before the save that nothing carries out within the save's wait keeps the save from
// writing pairs without it: the save is refused after its 5 s, saying how many wait, and the file stays.
TEST_F(CalibrationSaveTest, ASaveRefusesToWriteWithoutACommandThatOutlastsItsWait)
{
    // The save measures its wait on this clock. No other thread runs here, so the time checked at
    // the end can only have passed through the save's own waiting.
    CManualClock clock;
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    CCalibration& current = *model.GetCalibration();
    current.SetClock(clock);
    current.BeginRun();
    ASSERT_EQ("", current.AddCommand(CalibrationCommand::SetKQCommand, "ad1", 0.5, 42.0, ""));
    auto error = ExceptionOf([&] { current.SaveCfgZav(cfgPath); });
    ASSERT_NE(nullptr, error);
    // The reason may stand in the outer exception or in the nested one, so both texts are searched
    // together.
    const std::string told = error->displayText() + (error->nested() != nullptr ? error->nested()->displayText() : "");
    EXPECT_NE(std::string::npos, told.find("1 accepted command(s) not yet carried out - nothing saved")) << told;
    EXPECT_GE(clock.NowMs(), 5000);
    EXPECT_EQ(kCfgZav, ReadFile(cfgPath));
}

// A save waits for the commands accepted before it, not for those accepted once it began: another GUI that sends
// command after command keeps no save from being written.
TEST_F(CalibrationSaveTest, ASaveWaitsOnlyForTheCommandsAcceptedBeforeIt)
{
    // The clock calls the function set below while the save waits on it, so the other GUI and the
    // module act at a known moment without a second thread.
    CPumpedClock clock;
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    CCalibration& current = *model.GetCalibration();
    current.SetClock(clock);
    current.BeginRun();
    ASSERT_EQ("", current.AddCommand(CalibrationCommand::SetKQCommand, "ad1", 0.5, 42.0, ""));
    bool pumped = false;
    clock.SetPump([&] {
        // The clock may call again at each further wait. A second round would add another hundred
        // commands and take one of ad10's, which would change its pair and the count checked at
        // the end. The flag is set before the work for the same reason.
        if (pumped)
            return;
        pumped = true;
        // While the save waits, the other GUI's commands arrive, and the module carries out the one before the save.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ("", current.AddCommand(CalibrationCommand::SetKQCommand, "ad10", 3.0, i, ""));
        // The queue gives the oldest command first, so this is the one for ad1, and the hundred
        // for ad10 stay behind it.
        const CalibrationCommand command = current.TakeResult();
        command.descriptor->SetKQ(command.k, command.q);
        current.CommandDone();
    });
    current.SaveCfgZav(cfgPath);
    // Had the save not waited, the function would not have run, and the checks below would say
    // nothing about the order of commands.
    ASSERT_TRUE(pumped) << "the save waited for the command accepted before it";
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(cfgPath.c_str()));
    EXPECT_STREQ("42", Channel(document, "Cal1", "1").child_value("q"));
    EXPECT_STREQ("-12", Channel(document, "Cal1", "10").child_value("q")) << "the later commands are not carried out yet";
    EXPECT_EQ(100, current.GetCommandCount());
}

// Of a channel listed twice in the calibration the loader applies both entries, the last one after the first: the
// save writes the last one, and the first stays as it was.
TEST_F(CalibrationSaveTest, TheSaveWritesTheLastEntryOfAChannelListedTwice)
{
    std::string text = kCfgZav;
    const std::string again =
        "\t\t\t\t<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">1</ChanNum><k>9</k><q>9</q></Channel>\n";
    // The first closing tag is that of Cal1, so its channels now stand in the order 1, 10, 1.
    text.insert(text.find("\t\t\t</Calibration>"), again);
    WriteFile(cfgPath, text);
    calibration.SaveCfgZav(cfgPath);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(cfgPath.c_str()));
    // Both entries are fetched here because the fixture's Channel stops at the first match.
    const pugi::xpath_node_set entries =
        document.select_nodes("/CFGZAVvNET/Segment/CalibrationList/Calibration[Name='Cal1']/Channel[ChanNum='1']");
    ASSERT_EQ(2u, entries.size());
    EXPECT_STREQ("0", entries[0].node().child_value("q")) << "the first entry stays";
    EXPECT_STREQ("549", entries[1].node().child_value("q")) << "the entry that counts is written";
}

TEST_F(CalibrationSaveTest, TheUsedCalibrationAndChannelsAreFoundByTheirWholeNames)
{
    // Cal10 listed first holds "Cal1" in its name and channel 10 (holding "1") before channel 1: neither is
    // taken for what the calibration saves.
    std::string text = kCfgZav;
    // Both positions are taken before the text changes. The block is copied out, erased at those
    // positions and only then put in front, since inserting first would shift them.
    const size_t cal10 = text.find("\t\t\t<Calibration>\n\t\t\t\t<Name>Cal10");
    const size_t end = text.find("\t\t</CalibrationList>");
    std::string cal10Block = text.substr(cal10, end - cal10);
    cal10Block.insert(cal10Block.find("\t\t\t</Calibration>"),
                      "\t\t\t\t<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">10</ChanNum><k>9</k><q>9</q></Channel>\n");
    text.erase(cal10, end - cal10);
    // With Cal10 cut out, the first opening tag left is that of Cal1, so the block lands ahead of
    // it.
    text.insert(text.find("\t\t\t<Calibration>"), cal10Block);
    const std::string channel1 =
        "\t\t\t\t<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">1</ChanNum><k>1</k><q>0</q></Channel>\n";
    // The search text includes the k of 1 and the q of 0, so it skips channel 1 of Cal10, whose
    // values are 9. The closing tag looked for from there on is that of Cal1, which puts channel 1
    // behind channel 10.
    const size_t at = text.find(channel1);
    text.erase(at, channel1.size());
    text.insert(text.find("\t\t\t</Calibration>", at), channel1);
    WriteFile(cfgPath, text);
    calibration.SaveCfgZav(cfgPath);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(cfgPath.c_str()));
    EXPECT_STREQ("549", Channel(document, "Cal1", "1").child_value("q"));
    EXPECT_STREQ("-12", Channel(document, "Cal1", "10").child_value("q"));
    EXPECT_STREQ("9", Channel(document, "Cal10", "1").child_value("q"));
    EXPECT_STREQ("9", Channel(document, "Cal10", "10").child_value("q"));
}

TEST_F(CalibrationSaveTest, NamesWithQuotesAreSaved)
{
    // Names are compared, never spliced into a query: quotes of either kind are plain characters.
    const std::string name = "Cal 'A' \"B\"";
    // The name must change on both sides, in the segment held in memory and in the file, and in
    // each both where the calibration is chosen and where it is listed. In XML text the double
    // quotes are written as &quot; and parse back to plain ones.
    std::string segment = kSegmentXml;
    segment.replace(segment.find("<UsedCalibration>Cal1<"), 22, "<UsedCalibration>Cal 'A' &quot;B&quot;<");
    segment.replace(segment.find("<Name>Cal1</Name>"), 17, "<Name>Cal 'A' &quot;B&quot;</Name>");
    pugi::xml_document segmentDocument;
    ASSERT_TRUE(segmentDocument.load_string(segment.c_str()));
    model.Segments.items[0]->ReadXml(segmentDocument.document_element(), "Source=\"cfg_zav.xml\"", false);
    std::string text = kCfgZav;
    text.replace(text.find("<UsedCalibration>Cal1<"), 22, "<UsedCalibration>Cal 'A' &quot;B&quot;<");
    text.replace(text.find("<Name>Cal1</Name>"), 17, "<Name>Cal 'A' &quot;B&quot;</Name>");
    WriteFile(cfgPath, text);
    // The calibration takes its name when it is initialised, so after the segment has been read
    // again it needs a second Init; without it the save would still look for Cal1.
    ASSERT_TRUE(calibration.Init(&model, "TVK", "", "", ""));
    ASSERT_EQ(name, calibration.GetCalibrationName());
    calibration.SaveCfgZav(cfgPath);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(cfgPath.c_str()));
    // Reached step by step, because the apostrophes in this name would end the text literal in the
    // query that Channel builds.
    const pugi::xml_node saved =
        document.child("CFGZAVvNET").child("Segment").child("CalibrationList").child("Calibration");
    ASSERT_EQ(name, saved.child_value("Name"));
    EXPECT_NE(std::string("250101000000"), saved.child_value("Date"));
    EXPECT_STREQ("549", saved.child("Channel").child_value("q"));
}

// The loader reads an element's whole text, every text and CDATA node of it, whatever elements or comments stand
// between them: each value the save writes becomes its element's only text, whatever the element held, so that
// the file gives the pair the save took and not a mix of the old text and the new.
TEST_F(CalibrationSaveTest, EachValueBecomesItsElementsOnlyText)
{
    // Each case changes the first place where its text occurs, which lies in Cal1 and, for k and
    // q, in channel 1. In the CDATA case for k, replacing the first text alone would leave
    // 1.000000E-02 followed by the old 1, which reads as 1.000000E-021.
    const struct {
        const char* legend;
        const char* from;
        const char* to;
    } cases[] = {
        {"an empty k", "<k>1</k>", "<k/>"},
        {"a k with an element before its text", "<k>1</k>", "<k><Units/>1</k>"},
        {"a k split by CDATA", "<k>1</k>", "<k>0.<![CDATA[1]]></k>"},
        {"a q with a comment before its text", "<q>0</q>", "<q><!-- zero -->0</q>"},
        {"a Note split by CDATA", "<Note>old</Note>", "<Note>o<![CDATA[l]]>d</Note>"},
        {"a Date with an element in it", "<Date>250101000000</Date>", "<Date>2501<x/>01000000</Date>"},
    };
    // Gives the text only if it is the element's single child and plain text. A missing element,
    // CDATA or a sibling left over gives a marker that equals none of the expected values and
    // shows up in the failure message.
    const auto onlyText = [](const pugi::xml_node& element) -> std::string {
        const pugi::xml_node text = element.first_child();
        if (!text || text.type() != pugi::node_pcdata || text.next_sibling())
            return "(not one text)";
        return text.value();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::string text = kCfgZav;
        text.replace(text.find(c.from), std::strlen(c.from), c.to);
        WriteFile(cfgPath, text);
        calibration.SetNote("fresh");
        calibration.SaveCfgZav(cfgPath);

        pugi::xml_document document;
        // By default the parser drops comments, and one left beside the new text would go
        // unnoticed.
        ASSERT_TRUE(document.load_file(cfgPath.c_str(), pugi::parse_default | pugi::parse_comments));
        const pugi::xml_node ad1 = Channel(document, "Cal1", "1");
        const std::string k = onlyText(ad1.child("k"));
        EXPECT_TRUE(k == "1.000000E-02" || k == "1.000000E-002") << k;
        EXPECT_EQ("549", onlyText(ad1.child("q")));
        const pugi::xml_node cal1 = ad1.parent();
        EXPECT_EQ("fresh", onlyText(cal1.child("Note")));
        const std::string date = onlyText(cal1.child("Date"));
        EXPECT_EQ(12u, date.size()) << date;
        EXPECT_EQ(std::string::npos, date.find_first_not_of("0123456789")) << date;
    }
}

// The save finds what it writes as the loader finds what it reads: a used calibration whose name is split by CDATA
// is the calibration of that name; of a <Segment> listed twice each element's entry is applied in turn, so a
// channel counts where it is listed last, and the date and note of the last element's entry count; a <Channel>
// of mode None gives no pair, and leaves the one an entry before it gave.
TEST_F(CalibrationSaveTest, TheSaveWritesWhereTheLoaderReads)
{
    {
        SCOPED_TRACE("a used calibration whose name is split by CDATA");
        std::string text = kCfgZav;
        text.replace(text.find("<Name>Cal1</Name>"), 17, "<Name>Ca<![CDATA[l1]]></Name>");
        WriteFile(cfgPath, text);
        calibration.SaveCfgZav(cfgPath);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file(cfgPath.c_str()));
        // The entry is taken by its place in the list: child_value gives an element's first text
        // only, which for this name is "Ca".
        const pugi::xml_node used =
            document.child("CFGZAVvNET").child("Segment").child("CalibrationList").first_child();
        EXPECT_STREQ("549", used.child("Channel").child_value("q"));
        EXPECT_STRNE("250101000000", used.child_value("Date"));
    }
    {
        SCOPED_TRACE("a segment listed twice, its second element listing channel 10 alone");
        std::string text = kCfgZav;
        // Put right before the root's closing tag, the new element becomes the second segment of
        // that name and is applied after the first.
        text.insert(text.find("</CFGZAVvNET>"),
                    "\t<Segment Name=\"TVK\">\n"
                    "\t\t<Setting><UsedCalibration>Cal1</UsedCalibration></Setting>\n"
                    "\t\t<CalibrationList><Calibration><Name>Cal1</Name><Date>230101000000</Date><Note>second</Note>"
                    "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">10</ChanNum>"
                    "<k>5</k><q>5</q></Channel>"
                    "</Calibration></CalibrationList>\n"
                    "\t</Segment>\n");
        WriteFile(cfgPath, text);
        calibration.SaveCfgZav(cfgPath);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file(cfgPath.c_str()));
        const pugi::xpath_node_set segments = document.select_nodes("/CFGZAVvNET/Segment");
        ASSERT_EQ(2u, segments.size());
        const pugi::xml_node first = segments[0].node().child("CalibrationList").child("Calibration");
        const pugi::xml_node second = segments[1].node().child("CalibrationList").child("Calibration");
        // Searches one entry only. The fixture's Channel would look through both segments and
        // return channel 10 of the first, which is not the one that counts here.
        const auto channelOf = [](const pugi::xml_node& entry, const char* number) {
            for (pugi::xml_node channel : entry.children("Channel"))
                if (std::string(number) == channel.child_value("ChanNum"))
                    return channel;
            return pugi::xml_node();
        };
        // Each channel is judged on its own: channel 1 has no later entry and is written in the
        // first segment, while channel 10 is written in the second and keeps its 0 in the first.
        // The date and the note belong to the last entry alone.
        EXPECT_STREQ("549", channelOf(first, "1").child_value("q")) << "channel 1 is listed in the first alone";
        EXPECT_STREQ("0", channelOf(first, "10").child_value("q")) << "an entry that does not count stays";
        EXPECT_STREQ("-12", channelOf(second, "10").child_value("q")) << "channel 10 counts where it is listed last";
        EXPECT_STREQ("old", first.child_value("Note"));
        EXPECT_STREQ("250101000000", first.child_value("Date"));
        EXPECT_STRNE("230101000000", second.child_value("Date")) << "the last element's entry is dated";
    }
    {
        SCOPED_TRACE("a channel listed again with the mode None, which leaves the pair the entry before gave");
        std::string text = kCfgZav;
        // The entry goes in last, so choosing by position alone would write the pair here. Its
        // mode rules it out, and the earlier KQ entry gets the 549.
        text.insert(text.find("\t\t\t</Calibration>"),
                    "\t\t\t\t<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"None\">1</ChanNum>"
                    "<k>7</k><q>7</q></Channel>\n");
        WriteFile(cfgPath, text);
        calibration.SaveCfgZav(cfgPath);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file(cfgPath.c_str()));
        const pugi::xpath_node_set entries = document.select_nodes(
            "/CFGZAVvNET/Segment/CalibrationList/Calibration[Name='Cal1']/Channel[ChanNum='1']");
        ASSERT_EQ(2u, entries.size());
        EXPECT_STREQ("549", entries[0].node().child_value("q")) << "the entry of mode KQ gives the pair";
        EXPECT_STREQ("7", entries[1].node().child_value("q")) << "the entry of mode None stays";
    }
}

TEST_F(CalibrationSaveTest, MissingElementsAndBrokenFilesLeaveTheFileUnchanged)
{
    // One broken input: the file's text and a part of the message expected from the nested
    // exception, which names what was not found.
    struct Case {
        const char* what;
        std::string text;
        const char* innermostPart;
    };
    // Each search hits the first match, which lies in Cal1 or, for the segment, in its opening
    // tag, so it is the part the save needs that goes missing, not its like in Cal10.
    std::string noQ = kCfgZav;
    noQ.erase(noQ.find("<q>0</q>"), 8);
    std::string noDate = kCfgZav;
    noDate.erase(noDate.find("<Date>250101000000</Date>"), 25);
    std::string otherSegment = kCfgZav;
    otherSegment.replace(otherSegment.find("Name=\"TVK\""), 10, "Name=\"XYZ\"");
    std::string noChannel10 = kCfgZav;
    // Channel 10 becomes channel 7, so ad10 finds no entry although ad1 does; the save must not
    // write half of the pairs.
    noChannel10.replace(noChannel10.find(">10<"), 4, ">7<");
    const std::vector<Case> cases = {
        {"broken XML", std::string(kCfgZav).substr(0, 120), "CFG-ZAV - Cannot open file cfg_zav.xml or file corrupted!"},
        {"no q", noQ, "q"},
        {"no Date", noDate, "Date"},
        {"no segment", otherSegment, "Segment"},
        {"no channel 10", noChannel10, "ChanNum"},
    };
    for (const Case& c : cases) {
        WriteFile(cfgPath, c.text);
        // The outer exception carries the same text for each failure, and only the nested one
        // tells the cause.
        auto error = ExceptionOf([&] { calibration.SaveCfgZav(cfgPath); });
        ASSERT_NE(nullptr, error) << c.what;
        EXPECT_NE(nullptr, dynamic_cast<ZavRuntimeException*>(error.get())) << c.what;
        EXPECT_EQ("Calibration::SaveCfgZav - error", error->message()) << c.what;
        ASSERT_NE(nullptr, error->nested()) << c.what;
        EXPECT_NE(nullptr, dynamic_cast<const ZavCfgException*>(error->nested())) << c.what;
        EXPECT_NE(std::string::npos, error->nested()->message().find(c.innermostPart))
            << c.what << ": " << error->nested()->message();
        // The whole text is compared, so a value written before the failure was found would show.
        EXPECT_EQ(c.text, ReadFile(cfgPath)) << c.what;
    }
}

TEST_F(CalibrationSaveTest, TargetsOutsideTheDataFolderAreRefused)
{
    const std::string outside = Poco::TemporaryFile::tempName() + ".xml";
    // This path begins with the data folder's root, but its two steps up lead out of it again.
    // Comparing the beginnings of the paths would let it pass, so the path has to be resolved
    // before it is judged.
    const std::string escaping = folder.Root() + "measurement/../../escaped_cfg.xml";
    for (const std::string& target : {outside, escaping}) {
        auto error = ExceptionOf([&] { calibration.SaveCfgZav(cfgPath, target); });
        ASSERT_NE(nullptr, error) << target;
        EXPECT_EQ("Calibration::SaveCfgZav - error", error->message());
        ASSERT_NE(nullptr, error->nested());
        EXPECT_NE(std::string::npos, error->nested()->message().find("lies outside the data folder")) << target;
        // The refusal must come before anything is written: not even an empty file may appear at
        // the target.
        EXPECT_FALSE(Poco::File(target).exists()) << target;
    }
    // With a target given, the first path is only read and the new values go to the second.
    const std::string copy = folder.Root() + "measurement/cfg_copy.xml";
    calibration.SaveCfgZav(cfgPath, copy);
    EXPECT_EQ(std::string(kCfgZav), ReadFile(cfgPath)) << "the source stays as it was";
    EXPECT_NE(std::string::npos, ReadFile(copy).find("<q>549</q>"));
}

TEST_F(CalibrationSaveTest, BackupCopiesTheFileUnderATimeStampBesideIt)
{
    // With an empty argument the copy goes to the measurement folder, beside cfg_zav.xml.
    calibration.BackupCfgZav("");
    std::vector<std::string> backups;
    for (Poco::DirectoryIterator it(folder.Root() + "measurement"), end; it != end; ++it)
        if (it.name() != "cfg_zav.xml")
            backups.push_back(it.name());
    // Must hold before the entry is used: an empty list has no element 0.
    ASSERT_EQ(1u, backups.size());
    // Twelve digits and the four characters of ".xml" make 16.
    EXPECT_EQ(16u, backups[0].size()) << backups[0];
    EXPECT_EQ(".xml", backups[0].substr(12));
    EXPECT_EQ(std::string::npos, backups[0].substr(0, 12).find_first_not_of("0123456789"));
    EXPECT_EQ(std::string(kCfgZav), ReadFile(folder.Root() + "measurement/" + backups[0]));

    // A folder that leads upward is refused with an exception.
    EXPECT_THROW(calibration.BackupCfgZav("../"), ZavRuntimeException);
}
