// The real program in calibration mode saves the calibration into cfg_zav.xml under the name the
// configuration gives it, whatever characters the name holds, and never into another calibration whose name
// merely begins the same. A save after a stop writes the coefficients the calibration ended with, and leaves
// the file and the channels alike, whether the stop's reload of cfg_zav.xml comes before it or after it; a
// quit during that reload ends the core whatever the disk does.
#include "support/AutomaticCalibration.h"
#include "support/CalibrationGui.h"
#include "support/RealCore.h"
#include "support/SlowDisk.h"
#include "support/StoredReadQuit.h"

#include "messages/CalibrationApp.pb.h"

#include <Poco/File.h>

#include <pugixml.hpp>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace realcore;

namespace {

pugi::xml_node CalibrationNamed(const pugi::xml_document& document, const std::string& name)
{
    const pugi::xml_node list = document.child("CFGZAVvNET").child("Segment").child("CalibrationList");
    for (pugi::xml_node calibration : list.children("Calibration"))
        if (name == calibration.child_value("Name"))
            return calibration;
    return pugi::xml_node();
}

pb::SuccessResponse StartCalibrationAndSave(GuiOperator& gui)
{
    pb::CommandStartCalibration start;
    start.set_segment("TVK");
    start.set_calibration("");
    gui.Command(pb::mc_CommandStartCalibration, start);
    pb::CommandSaveCfgZav save;
    return gui.Command(pb::mc_CommandSaveCfgZav, save);
}

// What the process has mapped: its mappings and their address space in kB (VmSize).
struct Mapped {
    int mappings = 0;
    long long kilobytes = 0;
};

Mapped MappedBy(pid_t pid)
{
    Mapped mapped;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        ++mapped.mappings;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            mapped.kilobytes = std::stoll(line.substr(7));
    return mapped;
}

// k and q of one channel.
struct S_Coefficients {
    double k = 0.0;
    double q = 0.0;
};

bool operator==(const S_Coefficients& left, const S_Coefficients& right)
{
    return left.k == right.k && left.q == right.q;
}

std::ostream& operator<<(std::ostream& out, const S_Coefficients& coefficients)
{
    return out << "k=" << coefficients.k << " q=" << coefficients.q;
}

// The coefficients the used calibration of the file gives the channel, read as the loader reads them.
S_Coefficients SavedFor(const CoreDataFolder& folder, const pb::BRXChannelDescription& channel)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file(folder.ConfigPath().c_str()));
    for (pugi::xml_node entry : CalibrationNamed(document, "Default").children("Channel")) {
        const pugi::xml_node number = entry.child("ChanNum");
        if (channel.device() == number.attribute("Device").value() &&
            channel.source() == number.attribute("ChanSource").value() &&
            channel.channelnumber() == std::atoi(number.child_value()))
            return {std::strtod(entry.child_value("k"), nullptr), std::strtod(entry.child_value("q"), nullptr)};
    }
    ADD_FAILURE() << "the file has no entry of channel " << channel.symbol();
    return {};
}

// The first channel that the idle core offers for calibration in segment TVK.
pb::BRXChannelDescription FirstChannelOf(const pb::ResponseCalibrationStatus& status)
{
    for (const pb::SegmentDescription& segment : status.corestateidle().segmentdescriptions())
        if (segment.name() == "TVK" && segment.calibrationlists_size() > 0 &&
            segment.calibrationlists(0).brxchanneldescriptions_size() > 0)
            return segment.calibrationlists(0).brxchanneldescriptions(0);
    return {};
}

// The coefficients the running calibration shows for the channel.
S_Coefficients ShownFor(CalibrationGui& gui, const std::string& symbol)
{
    const pb::ResponseCalibrationStatus status = gui.Status();
    for (const pb::BRXChannelValue& value : status.corestaterunning().channels())
        if (value.symbol() == symbol)
            return {value.k(), value.q()};
    return {};
}

// A calibration run of the core, stopped again: each signal shows the pair it is started from.
void ExpectARunShows(CalibrationGui& gui, const std::vector<std::pair<std::string, S_Coefficients>>& shown,
                     const char* where)
{
    ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Running"));
    for (const auto& [symbol, coefficients] : shown)
        EXPECT_EQ(coefficients, ShownFor(gui, symbol)) << symbol << where;
    ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Idle"));
}

// A core started anew on the folder runs a calibration from the pairs cfg_zav.xml holds: each signal shows its own.
void ExpectAFreshCoreCalibratesFrom(const CoreDataFolder& folder,
                                    const std::vector<std::pair<std::string, S_Coefficients>>& shown)
{
    CoreProcess fresh(folder, "/calib");
    CalibrationGui gui(fresh);
    ASSERT_TRUE(gui.IsConnected()) << fresh.Output();
    ASSERT_TRUE(gui.WaitFor("Idle"));
    ASSERT_NO_FATAL_FAILURE(ExpectARunShows(gui, shown, " in a fresh core"));
    EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << fresh.Output();
}

bool WaitUntilShown(CalibrationGui& gui, const std::string& symbol, const S_Coefficients& wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuiOperator::kStateTimeoutMs);
    while (!(ShownFor(gui, symbol) == wanted)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A calibration core on the folder: the operator sets the pairs in a run, stops and saves; the save is answered
// successful. The next run shows the pairs as the file holds them.
void SetStopAndSave(const CoreDataFolder& folder, const std::vector<std::pair<std::string, S_Coefficients>>& set,
                    const std::vector<std::pair<std::string, S_Coefficients>>& stored)
{
    CoreProcess core(folder, "/calib");
    CalibrationGui gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitFor("Idle")) << core.Output();
    ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Running"));
    for (const auto& [symbol, coefficients] : set) {
        ASSERT_TRUE(gui.SetKQ(symbol, coefficients.k, coefficients.q).wasactionsuccessful()) << symbol;
        ASSERT_TRUE(WaitUntilShown(gui, symbol, coefficients)) << symbol;
    }
    ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
    const pb::SuccessResponse saved = gui.Save();
    ASSERT_TRUE(saved.wasactionsuccessful()) << ReasonOf(saved);
    ASSERT_TRUE(gui.WaitFor("Idle"));
    ASSERT_NO_FATAL_FAILURE(ExpectARunShows(gui, stored, " in the run after the save"));
    EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
}

bool WaitUntilExists(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuiOperator::kStateTimeoutMs);
    while (!Poco::File(path).exists()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

// The stop's reload of cfg_zav.xml holds the bytes of the file it read for seconds (a slow disk) while the GUI
// saves, and the GUI saves again a second after the core is back: each save writes the coefficients the
// calibration ended with, not those the reload gave the channels back. The file, the next calibration and a
// fresh core then hold them alike, and the next calibration's save keeps them. A save before any calibration
// ran changes nothing.
TEST(CoreCalibrationSaveTest, SavesAfterTheStopWriteTheCoefficientsTheCalibrationEndedWith)
{
    // Each read of the file by the data thread lasts this long once its bytes came; a save takes far less.
    constexpr int kSlowReadMs = 2000;
    CoreDataFolder folder;
    char configPath[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath(folder.ConfigPath().c_str(), configPath));
    const std::string readMark = folder.Path("data-thread-read-cfg_zav");
    const S_Coefficients calibrated{0.5, 123.0};
    std::string symbol;
    {
        CoreProcess core(folder, "/calib", SlowReadsOfThread(configPath, "Data", kSlowReadMs, readMark));
        CalibrationGui gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        ASSERT_TRUE(gui.WaitFor("Idle"));
        const pb::BRXChannelDescription channel = FirstChannelOf(gui.Status());
        symbol = channel.symbol();
        ASSERT_FALSE(symbol.empty());
        ASSERT_FALSE(SavedFor(folder, channel) == calibrated);
        const std::string asShipped = folder.ReadConfig();
        const pb::SuccessResponse savedBeforeAnyRun = gui.Save();
        ASSERT_TRUE(savedBeforeAnyRun.wasactionsuccessful()) << ReasonOf(savedBeforeAnyRun);
        EXPECT_EQ(asShipped, folder.ReadConfig()) << "no calibration ran: the save changes nothing";

        ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(gui.WaitFor("Running"));
        ASSERT_TRUE(gui.SetKQ(symbol, calibrated.k, calibrated.q).wasactionsuccessful());
        ASSERT_TRUE(WaitUntilShown(gui, symbol, calibrated));
        // The start's backup copy was read by the data thread too; from here on only the reload reads the file.
        Poco::File(readMark).remove();
        ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(WaitUntilExists(readMark)) << core.Output();
        const pb::SuccessResponse saved = gui.Save();
        ASSERT_TRUE(saved.wasactionsuccessful()) << ReasonOf(saved);
        EXPECT_EQ(calibrated, SavedFor(folder, channel)) << "a save while the stop's reload holds the file it read";
        ASSERT_TRUE(gui.WaitFor("Idle"));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const pb::SuccessResponse savedAfterIdle = gui.Save();
        ASSERT_TRUE(savedAfterIdle.wasactionsuccessful()) << ReasonOf(savedAfterIdle);
        EXPECT_EQ(calibrated, SavedFor(folder, channel)) << "a save a second after the core is back";

        ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(gui.WaitFor("Running"));
        EXPECT_EQ(calibrated, ShownFor(gui, symbol)) << "the next calibration starts from the file";
        const pb::SuccessResponse savedAgain = gui.Save();
        ASSERT_TRUE(savedAgain.wasactionsuccessful()) << ReasonOf(savedAgain);
        EXPECT_EQ(calibrated, SavedFor(folder, channel)) << "the next save keeps what the first one saved";
        ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(gui.WaitFor("Idle"));
        EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
    }
    ExpectAFreshCoreCalibratesFrom(folder, {{symbol, calibrated}});
}

// The course of a calibration is set, stop, save: four SetKQ (one with a k of 15 digits and a fractional q) and a
// ComputeQ sent back to back, the stop at once, then the save. The file holds every pair set, as it prints them,
// and the ComputeQ is carried out or the operator is told at the stop that it could not run; the next calibration
// of the same core and a fresh core show the pairs as the file holds them.
TEST(CoreCalibrationSaveTest, CommandsSentJustBeforeTheStopAreSavedAndShownAsTheFileHoldsThem)
{
    CoreDataFolder folder;
    AllowAutomaticCalibration(folder);  // four more linearly calibrated channels
    const S_Coefficients kSet[] = {{0.5, 101.0}, {0.138300123456789, -820.25}, {2.25, 7.0}, {0.125, -3.0}};
    // The file keeps k to seven digits and q as a whole number.
    const S_Coefficients kStored[] = {{0.5, 101.0}, {0.1383001, -820.0}, {2.25, 7.0}, {0.125, -3.0}};
    std::vector<pb::BRXChannelDescription> channels;
    {
        CoreProcess core(folder, "/calib");
        CalibrationGui gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        ASSERT_TRUE(gui.WaitFor("Idle"));
        const pb::ResponseCalibrationStatus idle = gui.Status();
        for (const pb::SegmentDescription& segment : idle.corestateidle().segmentdescriptions())
            if (segment.name() == "TVK" && segment.calibrationlists_size() > 0)
                for (const pb::BRXChannelDescription& channel : segment.calibrationlists(0).brxchanneldescriptions())
                    channels.push_back(channel);
        ASSERT_GE(channels.size(), 5u);
        ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(gui.WaitFor("Running"));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(gui.SetKQ(channels[i].symbol(), kSet[i].k, kSet[i].q).wasactionsuccessful());
        const std::string computed = channels[4].symbol();
        ASSERT_TRUE(gui.ComputeQ(computed, 5.0).wasactionsuccessful());
        ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
        const pb::SuccessResponse saved = gui.Save();
        ASSERT_TRUE(saved.wasactionsuccessful()) << ReasonOf(saved);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(kStored[i], SavedFor(folder, channels[i])) << channels[i].symbol() << " in the file";
        ASSERT_TRUE(gui.WaitFor("Idle"));
        const bool told =
            gui.WasTold("CalibrationModule::Stop - Command='ComputeQCommand', Signal='" + computed + "' - not carried out");
        // Carried out: the new q, or (where the channel's k is 0) the warning that it is no finite number.
        const std::string log = folder.MainLogText("CALIB");
        const bool carriedOut = log.find("CalibrationCommand::CompQ - Signal='" + computed + "'") != std::string::npos ||
                                log.find("Command='CompQ', Signal='" + computed + "'") != std::string::npos;
        EXPECT_TRUE(told != carriedOut) << "the ComputeQ was " << (told ? "both told and carried out" : "lost");
        std::cout << "[ compute ] the ComputeQ sent just before the stop was "
                  << (carriedOut ? "carried out" : "told as not carried out") << std::endl;

        ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(gui.WaitFor("Running"));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(kStored[i], ShownFor(gui, channels[i].symbol())) << channels[i].symbol() << " in the next run";
        ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(gui.WaitFor("Idle"));
        EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
    }
    std::vector<std::pair<std::string, S_Coefficients>> stored;
    for (int i = 0; i < 4; ++i)
        stored.emplace_back(channels[i].symbol(), kStored[i]);
    ExpectAFreshCoreCalibratesFrom(folder, stored);
}

// cfg_zav.xml lists the channel irc 0 (lnr) twice, the second entry after the shipped one: with other coefficients,
// or with the mode None, which leaves the channel the pair of its KQ entry. The core calibrates with the entry that
// counts, and says which when it loads the file, naming both entries, in the log and to the operator (never to remove
// the entry it calibrates with). A save writes the entry that counts, so that the pair the save wrote is the pair the
// next run and a fresh core calibrate with.
TEST(CoreCalibrationSaveTest, AChannelListedTwiceIsToldAndTheSaveWritesTheEntryThatCounts)
{
    const S_Coefficients set{0.0051, 3.0};
    const std::string listed = "Segment='TVK', Calibration='Default' lists Channel='BRX01_irc_000' twice, in its "
                               "<Channel> entries 1 and 5: ";
    const struct {
        const char* legend;
        const char* again;  // the second entry's mode and values
        std::string told;
        S_Coefficients counted;
    } cases[] = {
        {"a second entry of mode KQ", "Mode=\"KQ\">0</ChanNum><k>0.009</k><q>9</q><Delay>0</Delay>",
         listed + "the last, entry 5, counts", {0.009, 9.0}},
        {"a second entry of mode None", "Mode=\"None\">0</ChanNum>",
         listed + "entry 1 counts (the core calibrates the channel with it, and a calibration save writes it); "
                  "remove the others!",
         {0.004, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CoreDataFolder folder;
        folder.ReplaceInConfig("<IrcPosition>", std::string("<Channel><ChanNum Device=\"BRX01\" ChanSource=\"irc\" ") +
                                                    c.again + "</Channel>\n                <IrcPosition>");
        {
            CoreProcess core(folder, "/calib");
            CalibrationGui gui(core);
            ASSERT_TRUE(gui.IsConnected()) << core.Output();
            ASSERT_TRUE(gui.WaitFor("Idle"));
            // Told by the first status the connection asked, its operator's or the calibration's.
            EXPECT_TRUE(gui.Operator().WasTold(c.told) || gui.WasTold(c.told))
                << "the operator is told at the start:\n" << gui.Operator().NotificationText();
            const std::string log = folder.MainLogText("CALIB");
            EXPECT_NE(std::string::npos, log.find(c.told)) << log;
            ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
            ASSERT_TRUE(gui.WaitFor("Running"));
            EXPECT_EQ(c.counted, ShownFor(gui, "lnr")) << "the core calibrates with the entry said to count";
            ASSERT_TRUE(gui.SetKQ("lnr", set.k, set.q).wasactionsuccessful());
            ASSERT_TRUE(WaitUntilShown(gui, "lnr", set));
            ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
            const pb::SuccessResponse saved = gui.Save();
            ASSERT_TRUE(saved.wasactionsuccessful()) << ReasonOf(saved);
            ASSERT_TRUE(gui.WaitFor("Idle"));
            ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
            ASSERT_TRUE(gui.WaitFor("Running"));
            EXPECT_EQ(set, ShownFor(gui, "lnr")) << "the next run calibrates with the pair saved";
            ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
            ASSERT_TRUE(gui.WaitFor("Idle"));
            EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
        }
        ExpectAFreshCoreCalibratesFrom(folder, {{"lnr", set}});
    }
}

// The used calibration's note is a CDATA section of blanks, which loads: a save keeps it one that loads, is answered
// successful, and a fresh core calibrates with the pair it wrote.
TEST(CoreCalibrationSaveTest, ASaveOverANoteOfBlanksInCdataIsWhatAFreshCoreLoads)
{
    const S_Coefficients set{0.0051234567, 3.7};
    const S_Coefficients stored{0.005123457, 3.0};
    CoreDataFolder folder;
    folder.ReplaceInConfig("<Note>Factory defaults</Note>", "<Note><![CDATA[   ]]></Note>");
    SetStopAndSave(folder, {{"lnr", set}}, {{"lnr", stored}});
    EXPECT_NE(std::string::npos, folder.ReadConfig().find("<Note><![CDATA[   ]]></Note>")) << folder.ReadConfig();
    ExpectAFreshCoreCalibratesFrom(folder, {{"lnr", stored}});
}

// lnr's k holds more than a text: an element before it, or a part of it in CDATA. The loader reads the element's
// whole text (0.004 either way); a save writes the pair as the element's only text, so that the file, the channel
// and a fresh core hold the pair the operator set, to the file's digits.
TEST(CoreCalibrationSaveTest, ASaveOverAnElementHoldingMoreThanATextIsWhatAFreshCoreLoads)
{
    const S_Coefficients set{0.0051234567, 3.7};
    const S_Coefficients stored{0.005123457, 3.0};
    for (const char* k : {"<k><Units/>0.004</k>", "<k>0.00<![CDATA[4]]></k>"}) {
        SCOPED_TRACE(k);
        CoreDataFolder folder;
        folder.ReplaceInConfig("<k>0.004</k>", k);  // the first channel listed, irc 0: lnr
        SetStopAndSave(folder, {{"lnr", set}}, {{"lnr", stored}});
        EXPECT_NE(std::string::npos, folder.ReadConfig().find("<k>5.123457E-03</k>")) << folder.ReadConfig();
        ExpectAFreshCoreCalibratesFrom(folder, {{"lnr", stored}});
    }
}

// The save finds what it writes as the loader finds what it reads: the used calibration's <Name> split by CDATA
// names it whole; of the segment's <Segment> element listed twice, the second one's calibration listing lnl alone,
// lnr counts where the first lists it and lnl where the second does; lnr listed again with the mode None keeps the
// pair of its entry of mode KQ. Each save is what a fresh core loads.
TEST(CoreCalibrationSaveTest, ASaveWritesWhereTheLoaderReads)
{
    const S_Coefficients lnr{0.0051, 3.0};
    const S_Coefficients lnl{0.0049, -2.0};
    const auto nameSplitByCdata = [](std::string config) {
        const std::string name = "<Name>Default</Name>";
        config.replace(config.find(name), name.size(), "<Name>Def<![CDATA[ault]]></Name>");
        return config;
    };
    const auto segmentListedTwice = [](std::string config) {
        const std::size_t begin = config.find("    <Segment Name=\"TVK\">");
        const std::size_t end = config.find("</Segment>", begin) + std::string("</Segment>").size();
        std::string again = config.substr(begin, end - begin);
        const std::size_t lnrEntry = again.rfind("<Channel>", again.find("ChanSource=\"irc\" Mode=\"KQ\">0<"));
        const std::size_t lnrEnd = again.find("</Channel>", lnrEntry) + std::string("</Channel>").size();
        again.erase(lnrEntry, lnrEnd - lnrEntry);
        config.insert(end, "\n" + again);
        return config;
    };
    const auto lnrAgainWithModeNone = [](std::string config) {
        const std::string lnrEntry = "<ChanNum Device=\"BRX01\" ChanSource=\"irc\" Mode=\"KQ\">0</ChanNum>";
        const std::size_t end = config.find("</Channel>", config.find(lnrEntry)) + std::string("</Channel>").size();
        config.insert(end, "\n<Channel><ChanNum Device=\"BRX01\" ChanSource=\"irc\" Mode=\"None\">0</ChanNum>"
                           "<k>0.009</k><q>9</q></Channel>");
        return config;
    };
    const struct {
        const char* legend;
        std::function<std::string(std::string)> edit;
    } cases[] = {{"a used calibration whose name is split by CDATA", nameSplitByCdata},
                 {"a segment listed twice", segmentListedTwice},
                 {"lnr listed again with the mode None", lnrAgainWithModeNone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        CoreDataFolder folder;
        folder.WriteConfig(c.edit(folder.ReadConfig()));
        SetStopAndSave(folder, {{"lnr", lnr}, {"lnl", lnl}}, {{"lnr", lnr}, {"lnl", lnl}});
        ExpectAFreshCoreCalibratesFrom(folder, {{"lnr", lnr}, {"lnl", lnl}});
    }
}

// Before any calibration has started, a SetKQ, ComputeK or ComputeQ has nothing to carry it out and is refused with
// the reason; the first calibration starts from the file. A save while the calibration runs gives the channels the
// pairs as the file holds them (k to its seven printed digits, q a whole number), as a save after the stop does, so
// that this run, the next one and a fresh core calibrate alike.
TEST(CoreCalibrationSaveTest, ASaveDuringARunLeavesTheChannelsHoldingThePairsAsTheFileHoldsThem)
{
    const S_Coefficients set{0.138300123456789, -820.25};
    const S_Coefficients stored{0.1383001, -820.0};
    CoreDataFolder folder;
    CoreProcess core(folder, "/calib");
    CalibrationGui gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_TRUE(gui.WaitFor("Idle"));
    const pb::BRXChannelDescription channel = FirstChannelOf(gui.Status());
    const std::string symbol = channel.symbol();
    ASSERT_FALSE(symbol.empty());
    const S_Coefficients shipped = SavedFor(folder, channel);
    for (const pb::SuccessResponse& early :
         {gui.SetKQ(symbol, 0.005, 1.0), gui.ComputeK(symbol, 1.0), gui.ComputeQ(symbol, 1.0)}) {
        EXPECT_FALSE(early.wasactionsuccessful());
        EXPECT_NE(std::string::npos, ReasonOf(early).find("no calibration has started")) << ReasonOf(early);
    }

    ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Running"));
    EXPECT_EQ(shipped, ShownFor(gui, symbol)) << "the refused commands changed nothing";
    ASSERT_TRUE(gui.SetKQ(symbol, set.k, set.q).wasactionsuccessful());
    ASSERT_TRUE(WaitUntilShown(gui, symbol, set));
    const pb::SuccessResponse saved = gui.Save();
    ASSERT_TRUE(saved.wasactionsuccessful()) << ReasonOf(saved);
    EXPECT_EQ(stored, SavedFor(folder, channel));
    EXPECT_EQ(stored, ShownFor(gui, symbol)) << "the channel holds the pair as the file holds it";
    ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Idle"));
    ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Running"));
    EXPECT_EQ(stored, ShownFor(gui, symbol)) << "the next run";
    ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
    ASSERT_TRUE(gui.WaitFor("Idle"));
    EXPECT_EQ(0, gui.Operator().QuitWhenAccepted()) << core.Output();
}

// A quit, the GUI's or a stop signal, while the stop's reload of cfg_zav.xml waits for a disk that holds the read
// longer than a quit waits: the quit is taken, and the core ends within its bound without the read, which
// changes no file.
TEST(CoreCalibrationSaveTest, AQuitDuringTheStopsSlowReloadEndsTheCore)
{
    constexpr int kHungReadMs = 30000;
    constexpr int kQuitEndsWithinMs = 25000;
    for (const int stopSignal : {0, SIGTERM}) {
        SCOPED_TRACE(stopSignal == 0 ? "the GUI's quit" : "SIGTERM");
        CoreDataFolder folder;
        char configPath[PATH_MAX];
        ASSERT_NE(nullptr, ::realpath(folder.ConfigPath().c_str(), configPath));
        const std::string readMark = folder.Path("data-thread-read-cfg_zav");
        const std::string slowFromNow = folder.Path("slow-from-now");
        CoreProcess core(folder, "/calib",
                         SlowReadsOfThreadWhile(configPath, "Data", kHungReadMs, readMark, slowFromNow));
        CalibrationGui gui(core);
        ASSERT_TRUE(gui.IsConnected()) << core.Output();
        ASSERT_TRUE(gui.WaitFor("Idle"));
        ASSERT_TRUE(gui.StartWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(gui.WaitFor("Running"));
        // The start's reads of the file passed at once; the stop's reload is the first read the disk holds.
        std::ofstream(slowFromNow).put('1');
        ASSERT_TRUE(gui.StopWhenAccepted().wasactionsuccessful());
        ASSERT_TRUE(WaitUntilExists(readMark)) << core.Output();
        const auto quit = std::chrono::steady_clock::now();
        QuitAndExpectTheEnd(core, gui.Operator(), stopSignal, kQuitEndsWithinMs);
        std::cout << "[ quit ] " << (stopSignal == 0 ? "GUI quit" : "SIGTERM") << ": the core ended "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit)
                         .count()
                  << " ms after the quit" << std::endl;
    }
}

// Each save checks the file by building the models that load it, each with its rings: when the save is done,
// every page they mapped is given back, so that a calibration core saved again and again maps no more.
TEST(CoreCalibrationSaveTest, SavesAgainAndAgainLeaveNothingMapped)
{
    constexpr int kSaves = 50;
    // Room for what the process's own allocator keeps; a ring's end left mapped took some 0.6 MB, four a save.
    constexpr long long kLeastLeftKb = 40 * 1024;
    CoreDataFolder folder;
    CoreProcess core(folder, "/calib");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(StartCalibrationAndSave(gui).wasactionsuccessful());
    const Mapped afterOne = MappedBy(core.Pid());
    for (int save = 1; save < kSaves; ++save) {
        const pb::SuccessResponse saved = gui.Command(pb::mc_CommandSaveCfgZav, pb::CommandSaveCfgZav());
        ASSERT_TRUE(saved.wasactionsuccessful()) << "save " << save << ": " << saved.failurereason().msgid();
    }
    const Mapped afterAll = MappedBy(core.Pid());
    std::cout << "[ mapped ] after 1 save " << afterOne.mappings << " mappings, " << afterOne.kilobytes
              << " kB; after " << kSaves << " " << afterAll.mappings << " mappings, " << afterAll.kilobytes << " kB"
              << std::endl;
    EXPECT_LE(afterAll.mappings, afterOne.mappings + 10);
    EXPECT_LE(afterAll.kilobytes, afterOne.kilobytes + kLeastLeftKb);
    gui.CommandUntilAccepted(pb::mc_CommandStopCalibration, pb::CommandStopCalibration());
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}

TEST(CoreCalibrationSaveTest, TheUsedCalibrationIsSavedWhateverQuotesItsNameHolds)
{
    CoreDataFolder folder;
    // The used calibration is called O'Brien "1"; a spare one listed before it is called O'Brien "1" spare.
    const std::string used = "O'Brien \"1\"";
    const std::string spare = used + " spare";
    std::string text = folder.ReadConfig();
    const std::size_t begin = text.find("            <Calibration>");
    const std::size_t end = text.find("        </CalibrationList>");
    ASSERT_NE(std::string::npos, begin);
    ASSERT_NE(std::string::npos, end);
    std::string spareBlock = text.substr(begin, end - begin);
    spareBlock.replace(spareBlock.find("<Name>Default</Name>"), 20, "<Name>O'Brien &quot;1&quot; spare</Name>");
    text.insert(begin, spareBlock);
    text.replace(text.find("<UsedCalibration>Default<"), 25, "<UsedCalibration>O'Brien &quot;1&quot;<");
    text.replace(text.find("<Name>Default</Name>"), 20, "<Name>O'Brien &quot;1&quot;</Name>");
    folder.WriteConfig(text);

    CoreProcess core(folder, "/calib");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    const pb::SuccessResponse saved = StartCalibrationAndSave(gui);
    EXPECT_TRUE(saved.wasactionsuccessful()) << saved.failurereason().msgid();

    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(folder.ConfigPath().c_str()));
    const pugi::xml_node usedCalibration = CalibrationNamed(document, used);
    const pugi::xml_node spareCalibration = CalibrationNamed(document, spare);
    ASSERT_TRUE(usedCalibration && spareCalibration) << folder.ReadConfig();
    EXPECT_STRNE("2026-01-01", usedCalibration.child_value("Date")) << "the save dates the used calibration";
    EXPECT_STREQ("2026-01-01", spareCalibration.child_value("Date")) << "the spare calibration stays as it was";
    gui.CommandUntilAccepted(pb::mc_CommandStopCalibration, pb::CommandStopCalibration());
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
}
