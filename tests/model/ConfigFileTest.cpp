#include "HubFixtures.h"

#include "model/CalibrationTypeKQ.h"
#include "model/Channel.h"
#include "model/ConnectionType.h"
#include "storage/ArchiveManager.h"

#include "core/ZavException.h"

#include <Poco/String.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using hubtest::DataFolder;
using hubtest::DefaultCfgZav;
using hubtest::TestTrolleyModel;
using modeltest::ExceptionOf;
using modeltest::MessageOf;

namespace {

const char* const kCardChannel =
    "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">7</ChanNum><k>2</k><q>0.5</q></Channel>";

// A model built like the trolley's over a data folder holding the given cfg_zav.xml.
class ConfigFileTest : public ::testing::Test {
protected:
    void Prepare(TestTrolleyModel& target, RunMode mode = MEAS)
    {
        target.SetRunMode(mode);
        target.SetRootDir(folder.Root());
        target.Init();
        target.Build();
    }

    // The refusal's own words; that it names the file that was read is checked and cut off.
    std::string Load(const std::string& cfg)
    {
        folder.Write("measurement/cfg_zav.xml", cfg);
        return WithoutFile(MessageOf([&] { model.LoadCfgZav(); }));
    }
    static std::string WithoutFile(const std::string& message)
    {
        const std::string named = "/measurement/cfg_zav.xml)";
        const std::string::size_type at = message.rfind(" (file ");
        if (message.empty() || message.find("Cannot open file") != std::string::npos)
            return message;
        EXPECT_TRUE(at != std::string::npos && message.compare(message.size() - named.size(), named.size(), named) == 0)
            << "the refusal names no file: " << message;
        return at == std::string::npos ? message : message.substr(0, at);
    }

    static std::string Replace(std::string text, const std::string& from, const std::string& to)
    {
        EXPECT_NE(std::string::npos, text.find(from)) << from;
        Poco::replaceInPlace(text, from, to);
        return text;
    }

    static std::string WithChannels(const std::string& channels)
    {
        return Replace(DefaultCfgZav(), "                <DeviceSN>SIM-0001</DeviceSN>",
                       "                <DeviceSN>SIM-0001</DeviceSN>" + channels);
    }

    // The linear calibration that the loaded model's channel of that name holds; null when none.
    static std::shared_ptr<CCalibrationTypeKQ> KQOf(CDataModel& loaded, const std::string& name)
    {
        for (int i = 0; i < loaded.Channels.count; ++i)
            if (loaded.Channels.items[i]->GetName() == name)
                return std::dynamic_pointer_cast<CCalibrationTypeKQ>(loaded.Channels.items[i]->ShareCalibration());
        return nullptr;
    }

    // The card channel's pair as an evaluation core reads it from the header.xml of a measurement that the loaded
    // model stored, its calibration entry holding the given channel element.
    std::shared_ptr<CCalibrationTypeKQ> RecordedKQ(const std::string& channelElement)
    {
        model.SetMeasurementDir(folder.Root() + "/data/TVK_131025143015");
        model.Configuration.MeasSW.Set("TVK-Core", "1.0", "abc", "2026-12-12T10:00:00+01:00");
        const std::string header = Replace(model.CreateHeaderXml(), "<DornVersion>1</DornVersion>",
                                           "<DornVersion>1</DornVersion>" + channelElement);
        folder.Write("data/header.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + header);
        TestTrolleyModel reader;
        Prepare(reader, EVAL);
        EXPECT_EQ("", MessageOf([&] { reader.LoadHeaderXml(folder.Root() + "/data/header.xml"); }));
        return KQOf(reader, "BRX01_ad_007");
    }

    void SetUp() override { Prepare(model); }

    DataFolder folder;
    TestTrolleyModel model;
};

}  // namespace

TEST_F(ConfigFileTest, TheShippedDefaultLoads)
{
    ASSERT_EQ("", Load(DefaultCfgZav()));
    EXPECT_EQ("TVK01", model.Configuration.Application);
    EXPECT_EQ(1.0, model.GetVariableDouble("Orientation"));
    EXPECT_EQ(kVariableSegment, model.Variables.Find("Orientation")->GetKind());
    EXPECT_EQ("Default", model.Segment().GetUsedCalibration());
    for (int i = 0; i < model.Devices.count; ++i) {
        SCOPED_TRACE(model.Devices.items[i]->GetName());
        EXPECT_TRUE(model.Devices.items[i]->IsEnabled());
        EXPECT_NE(nullptr, model.Devices.items[i]->GetConnection());
    }
}

TEST_F(ConfigFileTest, UsedCalibrationCreatesItsChannelsOnce)
{
    ASSERT_EQ("", Load(WithChannels(kCardChannel)));
    const int count = model.Channels.count;
    EXPECT_EQ("BRX01_ad_007", model.Channels.items[count - 1]->GetName());
    ASSERT_EQ("", Load(WithChannels(kCardChannel)));
    EXPECT_EQ(count, model.Channels.count);

    const auto error = ExceptionOf([&] {
        folder.Write("measurement/cfg_zav.xml",
                     WithChannels("<Channel><ChanNum Device=\"XXX01\" ChanSource=\"ad\">1</ChanNum></Channel>"));
        model.LoadCfgZav();
    });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(":  Error - XML Element: <ChanNum> - unknown Channel, XML position:\\CFGZAVvNET\\Segment=\"TVK\"\\"
              "CalibrationList\\Calibration\\Channel=\"XXX01_ad_001\"\\ChanNum",
              WithoutFile(error->message().substr(error->message().find(":  "))));
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("Channel(XXX01, ad, 1) - init - use unknown device!", error->nested()->message());
    EXPECT_EQ(count, model.Channels.count);
}

// A channel that the used calibration lists more than once loads as it always did, each entry applied in turn, so
// that the last that gives the channel a calibration counts (one of mode None leaves the calibration an earlier
// entry gave); the load says which, naming the entries, to the log and to the operator, as the loader applies it.
TEST_F(ConfigFileTest, AChannelListedTwiceIsToldTheEntryThatCounts)
{
    const std::string again =
        "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">7</ChanNum><k>3</k><q>4</q></Channel>";
    const std::string none = "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"None\">7</ChanNum></Channel>";
    const std::string told = "/measurement/cfg_zav.xml: Segment='TVK', Calibration='Default' lists Channel='BRX01_ad_007' ";
    const std::string counts = " counts (the core calibrates the channel with it, and a calibration save writes it); "
                               "remove the others!";
    const struct {
        const char* legend;
        std::string channels;
        std::string said;
        double k;
        double q;
        bool calibrated = true;
    } cases[] = {
        {"KQ, then KQ", kCardChannel + again, "twice, in its <Channel> entries 1 and 2: the last, entry 2," + counts, 3.0, 4.0},
        {"KQ, then None", kCardChannel + none, "twice, in its <Channel> entries 1 and 2: entry 1" + counts, 2.0, 0.5},
        {"KQ, KQ, then None", kCardChannel + again + none, "3 times, in its <Channel> entries 1, 2 and 3: entry 2" + counts,
         3.0, 4.0},
        {"None, then KQ", none + kCardChannel, "twice, in its <Channel> entries 1 and 2: the last, entry 2," + counts,
         2.0, 0.5},
        // The channel converts nothing, whatever pair the load before gave it.
        {"None twice", none + none,
         "twice, in its <Channel> entries 1 and 2: none of them counts (none gives the channel a calibration); "
         "remove all but one!",
         0.0, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const int before = model.GetNotificationCount();
        ASSERT_EQ("", Load(WithChannels(c.channels)));
        ASSERT_EQ(before + 1, model.GetNotificationCount());
        const std::string text = model.GetNotification(model.GetNotificationCount() - 1)->GetText();
        EXPECT_NE(std::string::npos, text.find(told + c.said)) << text;
        const auto kq = KQOf(model, "BRX01_ad_007");
        ASSERT_EQ(c.calibrated, kq != nullptr);
        if (kq == nullptr)
            continue;
        EXPECT_EQ(c.k, kq->GetK()) << "the channel is calibrated with the entry said to count";
        EXPECT_EQ(c.q, kq->GetQ());
    }

    const int before = model.GetNotificationCount();
    ASSERT_EQ("", Load(WithChannels(kCardChannel)));
    EXPECT_EQ(before, model.GetNotificationCount()) << "a channel listed once is not told";
}

// Every load starts each channel from what the core itself gives it: a reload of a configuration that lists a
// channel of mode None, or does not list it, leaves the channel as the core built it (the built-in mode, which
// header.xml records, and no calibration) or as the configuration names it, whatever kind of calibration an earlier
// load gave it. A channel the core builds (ad 9, of mode None) and one a configuration creates (ad 7, no mode) alike.
TEST_F(ConfigFileTest, AReloadThatListsAChannelOfModeNoneOrNotAtAllLeavesItNoCalibration)
{
    auto* builtIn = new CChannel();  // deleted with the model's channels
    builtIn->Init("BRX01", "ad", "None", 9, RAW_UINT16, model.Devices);
    model.Channels.Add(builtIn);
    const auto channelElement = [](int number, const std::string& mode, const std::string& values) {
        return "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"" + mode + "\">" +
               std::to_string(number) + "</ChanNum>" + values + "</Channel>";
    };
    const struct {
        const char* mode;
        const char* values;
    } kinds[] = {
        {"KQ", "<k>2</k><q>0.5</q>"},
        {"MinMax", "<MinF>0</MinF><MaxF>10</MaxF><OfsF>0</OfsF><MinI>0</MinI><MaxI>1000</MaxI><OfsI>0</OfsI>"},
        {"KQProf", "<KQProfTab>1 2</KQProfTab><alfa0>0</alfa0><Exclude></Exclude>"},
        {"ProfilTable", "<ProfilTab>1 2</ProfilTab><alfa0>0</alfa0><Y0>0</Y0><Z0>0</Z0>"},
    };
    const struct {
        int number;
        const char* builtInMode;
    } channels[] = {{9, "None"}, {7, ""}};
    for (const auto& kind : kinds) {
        for (const bool listed : {true, false}) {
            for (const auto& channel : channels) {
                SCOPED_TRACE(std::string(kind.mode) + (listed ? ", then None" : ", then not listed") + ", ad " +
                             std::to_string(channel.number));
                ASSERT_EQ("", Load(WithChannels(channelElement(channel.number, kind.mode, kind.values))));
                const CChannel* loaded = FindByName(model.Channels, FormatChannelName("BRX01", "ad", channel.number));
                ASSERT_NE(nullptr, loaded);
                ASSERT_EQ(kind.mode, loaded->GetMode());
                ASSERT_NE(nullptr, loaded->GetCalibration());

                ASSERT_EQ("", Load(listed ? WithChannels(channelElement(channel.number, "None", "")) : DefaultCfgZav()));
                EXPECT_EQ(listed ? "None" : channel.builtInMode, loaded->GetMode());
                EXPECT_EQ(nullptr, loaded->GetCalibration());
            }
        }
    }
}

// A load that fails gives no channel anything of what it read before the failure: each converts as the last
// load that was applied whole says.
TEST_F(ConfigFileTest, ALoadThatFailsChangesNoChannel)
{
    const std::string minMax = "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"MinMax\">0</ChanNum>"
                               "<MinF>0</MinF><MaxF>10</MaxF><OfsF>0</OfsF><MinI>0</MinI><MaxI>1000</MaxI><OfsI>0</OfsI>"
                               "</Channel>";
    ASSERT_EQ("", Load(WithChannels(kCardChannel + minMax)));
    const CChannel* paired = FindByName(model.Channels, std::string("BRX01_ad_007"));
    const CChannel* scaled = FindByName(model.Channels, std::string("BRX01_ad_000"));
    ASSERT_NE(nullptr, paired);
    ASSERT_NE(nullptr, scaled);
    const CCalibrationType* pair = paired->GetCalibration();
    const CCalibrationType* scale = scaled->GetCalibration();

    const std::string none = "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"None\">7</ChanNum></Channel>";
    const std::string refusal =
        Load(Replace(WithChannels(none), "<Algorithm>", "<Algorithm><Signal><Symbol>nope</Symbol></Signal>"));
    EXPECT_NE(std::string::npos, refusal.find("unknown Signal")) << refusal;
    EXPECT_EQ("KQ", paired->GetMode());
    EXPECT_EQ(pair, paired->GetCalibration());
    EXPECT_EQ("MinMax", scaled->GetMode());
    EXPECT_EQ(scale, scaled->GetCalibration());
}

// A k or q of the configuration that is not a finite number would make every record of the channel infinite or
// NaN: the load refuses it, naming the element and its text as it names a missing one, and the channel keeps the
// pair it had. A stored header.xml is read as the measurement recorded it, so that a measurement made before
// opens as it did.
TEST_F(ConfigFileTest, AKOrQThatIsNotAFiniteNumberIsRefusedInTheConfigurationAlone)
{
    const auto refusal = [](const std::string& element, const std::string& text) {
        return "cfg_zav.xml:  Error - XML Element: <" + element + "> - '" + text +
               "' is not a finite number, XML position:\\CFGZAVvNET\\Segment=\"TVK\"\\CalibrationList\\"
               "Calibration\\Channel=\"BRX01_ad_007\"\\" + element;
    };
    const struct {
        std::string element;
        std::string text;
    } cases[] = {{"k", "inf"}, {"k", "-Infinity"}, {"k", "nan"}, {"k", "1e999"}, {"q", "NaN"}, {"q", "-inf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element + " " + c.text);
        const std::string held = c.element == "k" ? "<k>2</k>" : "<q>0.5</q>";
        const std::string bad = "<" + c.element + ">" + c.text + "</" + c.element + ">";
        ASSERT_EQ("", Load(WithChannels(kCardChannel)));
        EXPECT_EQ(refusal(c.element, c.text), Load(WithChannels(Replace(kCardChannel, held, bad))));
        const auto kept = KQOf(model, "BRX01_ad_007");
        ASSERT_NE(nullptr, kept);
        EXPECT_EQ(2.0, kept->GetK()) << "the channel keeps the pair it had";
        EXPECT_EQ(0.5, kept->GetQ());
    }

    ASSERT_EQ("", Load(DefaultCfgZav()));
    const auto recorded = RecordedKQ(Replace(kCardChannel, "<k>2</k>", "<k>nan</k>"));
    ASSERT_NE(nullptr, recorded);
    EXPECT_TRUE(std::isnan(recorded->GetK())) << "a stored header's k is read as recorded";
}

// Every number of the configuration is read whole, blanks around it aside: one with a decimal comma, a unit or a
// cut exponent, one that is no finite number or that underflows, is refused at the load, naming the element and the
// text, wherever the loader reads it (a channel's k, q and profile table, a step, a sampling rate, the start
// kilometre, a constant, a calibration's whole numbers). A stored header.xml is read as before: a measurement
// recorded with k '0,004' opens with k 0, the text after the number warned about.
TEST_F(ConfigFileTest, AConfigurationsNumbersAreReadWholeAndAStoredHeadersAsBefore)
{
    const std::string profileChannel =
        "<Channel><ChanNum Device=\"VNX01\" ChanSource=\"prf\" Mode=\"ProfilTable\">0</ChanNum>"
        "<ProfilTab>0 0\n0.0001 0</ProfilTab><alfa0>0</alfa0><Y0>0</Y0><Z0>0</Z0></Channel>";
    const std::string cfg = WithChannels(kCardChannel + profileChannel);
    const struct {
        std::string from;
        std::string to;
        std::string refused;  // the refusal's words from its kind on
    } cases[] = {
        {"<k>2</k>", "<k>0,004</k>", "Error - XML Element: <k> - '0,004' is not a number"},
        {"<k>2</k>", "<k>0.004abc</k>", "Error - XML Element: <k> - '0.004abc' is not a number"},
        {"<q>0.5</q>", "<q>1e-400</q>", "Error - XML Element: <q> - '1e-400' underflows: it is too close to 0 for a double"},
        {"0.0001 0</ProfilTab>", "0.0001 1e400</ProfilTab>",
         "Error - XML Element: <ProfilTab> - '1e400' is not a finite number"},
        {"Step=\"0.25\"", "Step=\"0.25m\"", "Value - XML Element: <ResamplingSignal Step=???> - '0.25m' is not a number"},
        {"Units=\"Hz\">100</Sampling>", "Units=\"Hz\">100,5</Sampling>",
         "Error - XML Element: <Sampling> - '100,5' is not a number"},
        {"<StartKm Units=\"km\">0</StartKm>", "<StartKm Units=\"km\">1e</StartKm>",
         "Error - XML Element: <StartKm> - '1e' is not a number"},
        {"Units=\"mm\">10</Constant>", "Units=\"mm\">1,0</Constant>",
         "Error - XML Element: <Constant> - '1,0' is not a number"},
        {"<IrcPosition>1</IrcPosition>", "<IrcPosition>1.0</IrcPosition>",
         "Value - XML Element: <IrcPosition> - '1.0' is not a whole number written in digits"},
        // A channel's number is kept in 16 bits: 65543 would configure channel 7.
        {">7</ChanNum>", ">65543</ChanNum>",
         "Value - XML Element: <ChanNum> - '65543' is out of range: a whole number from -32768 to 32767"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string refusal = Load(Replace(cfg, c.from, c.to));
        EXPECT_NE(std::string::npos, refusal.find(":  " + c.refused)) << refusal;
    }
    ASSERT_EQ("", Load(Replace(Replace(cfg, "<k>2</k>", "<k> 2\n</k>"), "Step=\"0.25\"", "Step=\" 0.25 \"")))
        << "blanks around a number are no part of it";

    const auto recorded = RecordedKQ(Replace(kCardChannel, "<k>2</k>", "<k>0,004</k>"));
    ASSERT_NE(nullptr, recorded);
    EXPECT_EQ(0.0, recorded->GetK()) << "a stored header's k is the number at the start of its text";
}

TEST_F(ConfigFileTest, NamesThatMatchNothingAreRefused)
{
    struct Row {
        const char* legend;
        std::function<std::string()> cfg;
        std::string report;
    };
    const std::vector<Row> rows = {
        {"unknown device",
         [] { return Replace(DefaultCfgZav(), "Name=\"GPS01\"", "Name=\"GPS09\""); },
         "cfg_zav.xml:  Error - XML Element: <ConnectionInfo Name=???> - unknown Device, XML position:\\CFGZAVvNET\\"
         "Setting\\Connections\\ConnectionInfo=\"GPS09\""},
        {"unknown segment",
         [] { return Replace(DefaultCfgZav(), "<Segment Name=\"TVK\">", "<Segment Name=\"XYZ\">"); },
         "cfg_zav.xml:  Error - XML Element: <Segment> - unknown Segment!, XML position:\\CFGZAVvNET\\Segment=\"XYZ\""},
        {"unknown signal",
         [] { return Replace(DefaultCfgZav(), "<Algorithm>", "<Algorithm><Signal><Symbol>nope</Symbol></Signal>"); },
         "cfg_zav.xml:  Error - XML Element: <Symbol> - unknown Signal, XML position:\\CFGZAVvNET\\Segment=\"TVK\"\\"
         "Algorithm\\Signal=\"nope\"\\Symbol"},
        {"double definition",
         [] {
             return Replace(DefaultCfgZav(), "<Algorithm>",
                            "<Algorithm><Signal><Symbol>ln</Symbol></Signal><Signal><Symbol>ln</Symbol></Signal>");
         },
         "cfg_zav.xml:  Error - XML Element: <Symbol> - double definition of Signal, XML position:\\CFGZAVvNET\\"
         "Segment=\"TVK\"\\Algorithm\\Signal=\"ln\"\\Symbol"},
        {"no segment",
         [] {
             const std::string cfg = DefaultCfgZav();
             return cfg.substr(0, cfg.find("    <Segment")) + "</CFGZAVvNET>";
         },
         "cfg_zav.xml:  Missing - XML Element: <Segment>, XML position:\\CFGZAVvNET\\Segment"},
        {"wrong root", [] { return std::string("<Other/>"); }, "cfg_zav.xml:  Missing - XML Element: , XML position:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(row.report, Load(row.cfg()));
    }
}

TEST_F(ConfigFileTest, UnreadableFilesNameTheParseFailure)
{
    // The file's own words, that it is missing, then the path of the file that was read.
    EXPECT_EQ(":  Error - XML Element:  - CFG-ZAV - Cannot open file cfg_zav.xml or file corrupted!\n\tOffset: 0, "
              "Message: File was not found, Position: \n\tThe file is missing: there is no " + folder.Root() +
                  "/missing.xml, XML position: (file " + folder.Root() + "/missing.xml)",
              MessageOf([&] { model.LoadCfg(folder.Root() + "/missing.xml", "CFGZAVvNET", "cfg_zav.xml"); }));

    const std::string cfg = DefaultCfgZav();
    const std::string truncated = cfg.substr(0, cfg.find("<UserInfo>") + 14);
    const std::string report = Load(truncated);
    EXPECT_EQ(0u, report.find(":  Error - XML Element:  - CFG-ZAV - Cannot open file cfg_zav.xml or file corrupted!"));
    EXPECT_NE(std::string::npos, report.find("Message: Start-end tags mismatch"));
    EXPECT_EQ(std::string::npos, report.find("Offset: 0,")) << report;
}

TEST_F(ConfigFileTest, HeaderWrittenAndReadBack)
{
    const std::string cfg = Replace(DefaultCfgZav(), "<Constants>\n    </Constants>",
                                    "<Constants>\n<Constant Name=\"Gauge\" Units=\"mm\">1435</Constant></Constants>");
    ASSERT_EQ("", Load(cfg));
    model.SetVariable("RunTime", "x", "", kVariableRuntime);
    model.SetMeasurementDir(folder.Root() + "/data/TVK_131025143015");
    model.Configuration.MeasSW.Set("TVK-Core", "1.0", "abc", "2026-12-12T10:00:00+01:00");  // the trolley fills it
    const std::string header = model.CreateHeaderXml();
    EXPECT_EQ(0u, header.find("<Header version=\"4.1.22.0\" Application=\"TVK01\">\r\n    <Comment>"));
    EXPECT_NE(std::string::npos, header.find("<Identification>TVK_131025143015</Identification>"));
    EXPECT_NE(std::string::npos, header.find("        <Constant Name=\"Gauge\" Units=\"mm\">1435</Constant>\r\n"));
    EXPECT_EQ(std::string::npos, header.find("RunTime"));
    EXPECT_NE(std::string::npos, header.find("    <Setting>\r\n        <CycleMode>0</CycleMode>\r\n"));
    EXPECT_EQ(header.size() - 9, header.find("</Header>"));
    EXPECT_TRUE(modeltest::XmlLintAccepts(header));

    folder.Write("data/header.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + header);
    for (RunMode mode : {MEAS, EVAL}) {
        SCOPED_TRACE(RunModeToText(mode));
        TestTrolleyModel reader;
        Prepare(reader, mode);
        ASSERT_EQ("", MessageOf([&] { reader.LoadHeaderXml(folder.Root() + "/data/header.xml"); }));
        // Root constants of a stored header count only for the evaluation.
        EXPECT_EQ(mode == EVAL, reader.Variables.Find("Gauge") != nullptr);
        EXPECT_EQ("Default", reader.Segment().GetUsedCalibration());
    }
}

TEST_F(ConfigFileTest, EventsEvalWithoutEvents)
{
    const std::string text = model.WriteEventsEvalXml();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Events version=\"4.1\">\r\n    <EventList>    </EventList></Events>",
              text);
    EXPECT_EQ(text, model.LoadFile(folder.Root() + "/temp/events_eval.xml"));
}

TEST_F(ConfigFileTest, ArchiveListsFollowTheSignals)
{
    const std::string cfg =
        Replace(DefaultCfgZav(), "<Algorithm>",
                "<Algorithm><Signal><Symbol Archive=\"main extra\" ArchiveTxt=\"main\">ln</Symbol></Signal>"
                "<Signal><Symbol Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"0\" ArchiveChan=\"raw\" ArchiveTxt=\" \">ad0</Symbol></Signal>");
    ASSERT_EQ("", Load(cfg));
    EXPECT_EQ(",main,extra,raw,", model.GetArchiveGroupList());

    CArchiveManager manager;
    model.ListArchiveFiles(&manager);
    struct Expected {
        const char* archive;
        std::vector<std::string> files;
    };
    const std::vector<Expected> expected = {
        {"main", {"Signal_ln.dat", "Signal_ln.txt", "header.xml", "events.xml"}},
        {"extra", {"Signal_ln.dat", "header.xml", "events.xml"}},
        {"raw", {"Channel_TVK_BRX01_ad_000.dat", "header.xml", "events.xml"}},
    };
    ASSERT_EQ(static_cast<int>(expected.size()), manager.GetArchiveCount());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].archive);
        EXPECT_EQ(expected[i].archive, manager.GetArchiveName(static_cast<int>(i)));
        EXPECT_EQ(expected[i].files, manager.GetArchive(static_cast<int>(i))->GetFiles());
    }
}
