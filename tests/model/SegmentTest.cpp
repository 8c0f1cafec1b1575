#include "ModelFixtures.h"

#include "model/Channel.h"
#include "model/Device.h"
#include "model/RawDataHandler.h"
#include "model/Segment.h"
#include "model/Signal.h"

#include "core/DataTypeInfo.h"
#include "core/DataVectorInfo.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include <Poco/Logger.h>
#include <gtest/gtest.h>

using modeltest::FakeDataModel;
using modeltest::FakeDomain;
using modeltest::MessageOf;
using modeltest::XmlFixture;

namespace {

const std::string kSegmentContext = "Source=\"cfg_zav.xml\";Segment=\"TVK\"";

const char* const kUsedEntry = "<Calibration><Name>Cal2</Name><Date>2026-01-01</Date><Note>after &lt;repair&gt;</Note>"
                               "<DeviceSN>SN-7</DeviceSN><IrcPosition>1</IrcPosition>"
                               "<IrcOrientation>-1</IrcOrientation><DornVersion>3</DornVersion>"
                               "<Constants><Constant Name=\"CalC\" Units=\"mm\">0.5</Constant></Constants>"
                               "<Variables><Variable Name=\"CalV\" Units=\"\">7</Variable></Variables>"
                               "</Calibration>";

// A Segment element of cfg_zav.xml; the parts can be replaced to build the invalid forms.
struct SegmentXml {
    std::string setting = "<Setting><UsedCalibration>Cal2</UsedCalibration>"
                          "<ResamplingSignal Group=\"TVK\" Type=\"Equidistant\" Units=\"m\" Step=\"0.25\">ln"
                          "</ResamplingSignal>"
                          "<ResamplingSignal Group=\"Elsewhere\" Type=\"Time\" Step=\"1\">t</ResamplingSignal>"
                          "</Setting>";
    std::string constants = "<Constants><Constant Name=\"SegC\" Units=\"m\">1.5</Constant></Constants>";
    std::string variables = "<Variables><Variable Name=\"SegV\" Units=\"km\">a &lt; b &amp; c</Variable>"
                            "<Variable Name=\"SegEmpty\"/></Variables>";
    std::string entries = std::string("<Calibration><Name>Cal1</Name></Calibration>") + kUsedEntry +
                          "<Calibration><Name>Cal2</Name><Date>later duplicate</Date></Calibration>";

    std::string Text() const
    {
        return "<Segment Name=\"TVK\">" + setting + constants + variables + "<CalibrationList>" + entries +
               "</CalibrationList><Algorithm/></Segment>";
    }
};

// The trolley's shape in small: a main domain "TVK" and an event domain, signals and channels of the card.
class SegmentTest : public ::testing::Test {
protected:
    SegmentTest()
    {
        card.Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        devices.SetCapacity(1);
        devices.Add(&card);
        kqChannel.Init("BRX01", "ad", "KQ", 0, RAW_UINT16, devices);
        noneChannel.Init("BRX01", "ad", "None", 1, RAW_UINT16, devices);
        channels.SetCapacity(2);
        channels.Add(&kqChannel);
        channels.Add(&noneChannel);
        ConfigureChannel(kqChannel, "<Channel><ChanNum Mode=\"KQ\">0</ChanNum><k>0.5</k><q>100</q></Channel>");
        ConfigureChannel(noneChannel, "<Channel><ChanNum Mode=\"None\">1</ChanNum></Channel>");

        InitSignal(rs, "BRX01", "ad", "rs", 0);
        InitSignal(ls, "BRX01", "ad", "ls", 0);  // shares the KQ channel
        InitSignal(dig, "BRX01", "ad", "dig", 1);
        InitSignal(gauge, "", "", "gauge", 0);
        for (CSignal* signal : {&rs, &ls, &gauge})
            ConfigureSignal(*signal);
        // dig stays unconfigured: header.xml gets its channel but not the signal.

        mainLayout.Init(4, 64);
        mainLayout.Add(rs.GetDataHandler());
        mainLayout.Add(gauge.GetDataHandler());
        mainLayout.Add(&rawHandler);  // not a signal's handler: skipped
        eventLayout.Init(4, 64);
        eventLayout.Add(rs.GetDataHandler());  // in both layouts, written once
        eventLayout.Add(dig.GetDataHandler());
        eventLayout.Add(ls.GetDataHandler());

        segment.Init("TVK", &model, 2);
        segment.AddDomain(&mainDomain);
        segment.AddDomain(&eventDomain);
    }

    void ConfigureChannel(CChannel& channel, const std::string& xml)
    {
        XmlFixture fixture(xml);
        const XmlCfg::NumbersOf numbers(XmlCfg::NumberSource::Configuration);
        channel.ReadXml(fixture.Root(), kSegmentContext, &devices);
    }

    void InitSignal(CSignal& signal, const char* device, const char* source, const char* symbol, int number)
    {
        signal.Init(device, source, "", symbol, symbol, "", "", number, VALUE_FLOAT64, 2, 1, 0, true, &devices,
                    &channels, 0);
        signal.InitDataHandler(0, 2, 8, 8);
    }

    void ConfigureSignal(CSignal& signal)
    {
        const std::string link = signal.HasChannel() ? " Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"0\"" : "";
        XmlFixture fixture("<Signal><Symbol" + link + ">" + signal.GetSymbol() + "</Symbol></Signal>");
        signal.ReadXml(fixture.Root(), kSegmentContext, &devices, &channels, true);
    }

    // Reads the segment element as the configuration loader does: the segment's own part, then the used
    // calibration entry's constants and variables into the segment's list.
    void Load(CSegment& target, FakeDataModel& targetModel, const std::string& xml, bool readConstants = true)
    {
        XmlFixture fixture(xml);
        target.ReadXml(fixture.Root(), kSegmentContext, readConstants);
        for (pugi::xml_node entry : fixture.Root().child("CalibrationList").children("Calibration")) {
            if (std::string(entry.child_value("Name")) == target.GetUsedCalibration()) {
                targetModel.variables.ReadSubtree(entry, kSegmentContext, kVariableCalibration, true, true,
                                                  &target.GetVariables());
                break;
            }
        }
    }

    std::string ReadError(const std::string& xml, bool readConstants = true)
    {
        return MessageOf([&] {
            XmlFixture fixture(xml);
            segment.ReadXml(fixture.Root(), kSegmentContext, readConstants);
        });
    }

    CDevice card;
    CObjectCollection<CDevice> devices;
    CChannel kqChannel;
    CChannel noneChannel;
    CObjectCollection<CChannel> channels;
    CSignal rs, ls, dig, gauge;
    CRawDataHandler rawHandler;
    CDataVectorInfo mainLayout;
    CDataVectorInfo eventLayout;
    FakeDomain mainDomain{"TVK", &mainLayout};
    FakeDomain eventDomain{"GUIEvent", &eventLayout, false};
    FakeDataModel model;
    CSegment segment;
};

const char* const kHeader =
    "    <Segment Name=\"TVK\">\r\n"
    "        <Setting>\r\n"
    "            <UsedCalibration>Cal2</UsedCalibration>\r\n"
    "            <ResamplingSignal Group=\"TVK\" Type=\"Equidistant\" Step=\"0.25\" Units=\"m\">ln"
    "</ResamplingSignal>\r\n"
    "        </Setting>\r\n"
    "        <Constants>\r\n"
    "            <Constant Name=\"SegC\" Units=\"m\">1.5</Constant>\r\n"
    "        </Constants>\r\n"
    "        <Variables>\r\n"
    "            <Variable Name=\"SegV\" Units=\"km\">a &lt; b &amp; c</Variable>\r\n"
    "            <Variable Name=\"SegEmpty\" Units=\"\"></Variable>\r\n"
    "        </Variables>\r\n"
    "        <Algorithm>\r\n"
    "            <Signal>\r\n"
    "                <Symbol Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"0\" Zero=\"0\" Aggregation=\"avg\" "
    "SaveMask=\"0x0001\">rs</Symbol>\r\n"
    "            </Signal>\r\n"
    "            <Signal>\r\n"
    "                <Symbol SaveMask=\"0x0001\">gauge</Symbol>\r\n"
    "            </Signal>\r\n"
    "            <Signal>\r\n"
    "                <Symbol Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"0\" Zero=\"0\" Aggregation=\"avg\" "
    "SaveMask=\"0x0001\">ls</Symbol>\r\n"
    "            </Signal>\r\n"
    "        </Algorithm>\r\n"
    "        <CalibrationList>\r\n"
    "            <Calibration>\r\n"
    "                <Name>Cal2</Name>\r\n"
    "                <Date>2026-01-01</Date>\r\n"
    "                <Note>after &lt;repair&gt;</Note>\r\n"
    "                <DeviceSN>SN-7</DeviceSN>\r\n"
    "                <IrcPosition>1</IrcPosition>\r\n"
    "                <IrcOrientation>-1</IrcOrientation>\r\n"
    "                <DornVersion>3</DornVersion>\r\n"
    "                <Constants>\r\n"
    "                    <Constant Name=\"CalC\" Units=\"mm\">0.5</Constant>\r\n"
    "                </Constants>\r\n"
    "                <Variables>\r\n"
    "                    <Variable Name=\"CalV\" Units=\"\">7</Variable>\r\n"
    "                </Variables>\r\n"
    "                <Channel>\r\n"
    "                    <ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">0</ChanNum>\r\n"
    "                    <k>0.5</k>\r\n"
    "                    <q>100</q>\r\n"
    "                    <Delay>0</Delay>\r\n"
    "                </Channel>\r\n"
    "                <Channel>\r\n"
    "                    <ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"None\">1</ChanNum>\r\n"
    "                </Channel>\r\n"
    "            </Calibration>\r\n"
    "        </CalibrationList>\r\n"
    "    </Segment>\r\n";

}  // namespace

TEST_F(SegmentTest, ReadsTheUsedCalibrationAndResamplingSettings)
{
    Load(segment, model, SegmentXml().Text());
    EXPECT_EQ("Cal2", segment.GetUsedCalibration());
    EXPECT_EQ("2026-01-01", segment.GetDate());  // the first entry of that name
    EXPECT_EQ("after <repair>", segment.GetNote());
    EXPECT_EQ("SN-7", segment.GetDeviceSN());
    EXPECT_EQ(1, segment.GetIrcPosition());
    EXPECT_EQ(-1, segment.GetIrcOrientation());
    EXPECT_EQ(3, segment.GetDornVersion());
    EXPECT_EQ("ln", mainDomain.GetResamplingSignal());
    EXPECT_EQ("Equidistant", mainDomain.GetResamplingMethod());
    EXPECT_EQ("m", mainDomain.GetResamplingUnit());
    EXPECT_EQ("0.25", mainDomain.GetResamplingStep());
    EXPECT_EQ("", eventDomain.GetResamplingSignal());
    EXPECT_EQ(&segment, mainDomain.GetSegment());

    // The segment's entries are the data model's objects, of the segment's kind.
    CVariable* segV = model.variables.Find("SegV");
    ASSERT_NE(nullptr, segV);
    EXPECT_EQ(kVariableSegment, segV->GetKind());
    EXPECT_EQ("a < b & c", segV->GetValue());
    EXPECT_EQ(segV, segment.GetVariables().GetAt(1));
    EXPECT_NE(nullptr, model.variables.Find("SegC"));
    EXPECT_EQ(5, segment.GetVariables().count);
}

TEST_F(SegmentTest, ConstantsAreSkippedWithoutTheFlagButVariablesAreRequired)
{
    SegmentXml xml;
    xml.constants = "";
    EXPECT_EQ("", ReadError(xml.Text(), false));
    EXPECT_EQ(nullptr, model.variables.Find("SegC"));
    EXPECT_NE(nullptr, model.variables.Find("SegV"));

    xml.variables = "";
    EXPECT_EQ("cfg_zav.xml:  Missing - XML Element: <Variables>, XML position:\\Segment=\"TVK\"\\Variables",
              ReadError(xml.Text(), false));
    EXPECT_EQ("cfg_zav.xml:  Missing - XML Element: <Constants>, XML position:\\Segment=\"TVK\"\\Constants",
              ReadError(xml.Text(), true));
}

TEST_F(SegmentTest, ReadErrors)
{
    const std::string calibrationPosition = ", XML position:\\Segment=\"TVK\"\\CalibrationList\\Calibration";
    const auto withEntry = [](const std::string& irc) {
        SegmentXml xml;
        xml.entries = "<Calibration><Name>Cal2</Name><Date>d</Date><Note>n</Note><DeviceSN>s</DeviceSN>" + irc +
                      "<DornVersion>1</DornVersion></Calibration>";
        return xml.Text();
    };
    const auto withSetting = [](const std::string& setting) {
        SegmentXml xml;
        xml.setting = setting;
        return xml.Text();
    };
    const auto withEntries = [](const std::string& entries) {
        SegmentXml xml;
        xml.entries = entries;
        return xml.Text();
    };
    const struct {
        const char* legend;
        std::string xml;
        std::string message;
    } cases[] = {
        {"no entry of the used name", withEntries("<Calibration><Name>Cal1</Name></Calibration>"),
         "cfg_zav.xml:  Error - XML Element: <Calibration> - unknown calibration!" + calibrationPosition},
        {"entry without Name", withEntries("<Calibration/>"),
         "cfg_zav.xml:  Missing - XML Element: <Name> - invalid Calibration" + calibrationPosition + "\\Name"},
        {"IrcPosition 0", withEntry("<IrcPosition>0</IrcPosition><IrcOrientation>1</IrcOrientation>"),
         "cfg_zav.xml:  Error - XML Element: <IrcPosition> - illegal value! - '0' is not -1 or 1" +
             calibrationPosition +
             "\\IrcPosition=\"0\""},
        {"IrcOrientation 2", withEntry("<IrcPosition>1</IrcPosition><IrcOrientation>2</IrcOrientation>"),
         "cfg_zav.xml:  Error - XML Element: <IrcOrientation> - illegal value! - '2' is not -1 or 1" +
             calibrationPosition +
             "\\IrcOrientation=\"2\""},
        {"IrcPosition not a number", withEntry("<IrcPosition>x</IrcPosition><IrcOrientation>1</IrcOrientation>"),
         "cfg_zav.xml:  Value - XML Element: <IrcPosition> - 'x' is not a number" + calibrationPosition +
             "\\IrcPosition"},
        {"empty Note", withEntries("<Calibration><Name>Cal2</Name><DeviceSN>s</DeviceSN><Date>d</Date><Note/>"
                                   "</Calibration>"),
         "cfg_zav.xml:  Value - XML Element: <Note>" + calibrationPosition + "\\Note"},
        {"no Setting", "<Segment Name=\"TVK\"/>",
         "cfg_zav.xml:  Missing - XML Element: <Setting>, XML position:\\Segment=\"TVK\"\\Setting"},
        {"empty UsedCalibration", withSetting("<Setting><UsedCalibration/></Setting>"),
         "cfg_zav.xml:  Value - XML Element: <UsedCalibration>, XML "
         "position:\\Segment=\"TVK\"\\Setting\\UsedCalibration"},
        {"no ResamplingSignal", withSetting("<Setting><UsedCalibration>Cal2</UsedCalibration></Setting>"),
         "cfg_zav.xml:  Missing - XML Element: <ResamplingSignal>, XML "
         "position:\\Segment=\"TVK\"\\Setting\\ResamplingSignal"},
        {"ResamplingSignal without Type",
         withSetting("<Setting><UsedCalibration>Cal2</UsedCalibration><ResamplingSignal Group=\"Elsewhere\" "
                     "Step=\"1\">ln</ResamplingSignal></Setting>"),
         "cfg_zav.xml:  Missing - XML Element: <ResamplingSignal Type=???>, XML "
         "position:\\Segment=\"TVK\"\\Setting\\ResamplingSignal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, ReadError(c.xml)) << c.legend;
}

TEST_F(SegmentTest, FieldsReadBeforeAnErrorKeepTheirValues)
{
    SegmentXml xml;
    xml.entries = "<Calibration><Name>Cal2</Name><Date>d</Date><Note>n</Note><DeviceSN>s</DeviceSN>"
                  "<IrcPosition>-1</IrcPosition><IrcOrientation>5</IrcOrientation><DornVersion>9</DornVersion>"
                  "</Calibration>";
    EXPECT_NE("", ReadError(xml.Text()));
    EXPECT_EQ("Cal2", segment.GetUsedCalibration());
    EXPECT_EQ(-1, segment.GetIrcPosition());
    EXPECT_EQ(5, segment.GetIrcOrientation());
    EXPECT_EQ(9, segment.GetDornVersion());
}

TEST_F(SegmentTest, WritesTheUsedCalibrationForHeader)
{
    Load(segment, model, SegmentXml().Text());
    model.variables.SetVariable("Runtime", "1", "", kVariableRuntime);
    const std::string header = segment.WriteXml();
    EXPECT_EQ(kHeader, header);
    EXPECT_TRUE(modeltest::XmlLintAccepts(header));
}

TEST_F(SegmentTest, HeaderReadBackGivesTheSameSegment)
{
    Load(segment, model, SegmentXml().Text());
    const std::string header = segment.WriteXml();

    FakeDataModel readModel;
    CSegment readBack;
    readBack.Init("TVK", &readModel, 2);
    FakeDomain main("TVK", &mainLayout);
    FakeDomain events("GUIEvent", &eventLayout, false);
    readBack.AddDomain(&main);
    readBack.AddDomain(&events);
    Load(readBack, readModel, header);
    EXPECT_EQ(header, readBack.WriteXml());
    EXPECT_EQ("a < b & c", readModel.variables.GetVariableText("SegV"));
    EXPECT_EQ("after <repair>", readBack.GetNote());
}

TEST_F(SegmentTest, LifeCyclePassesToEveryDomainInOrder)
{
    segment.Start();
    segment.Pause();
    segment.Resume();
    segment.Rewrite();
    segment.Open();
    segment.Close();
    segment.Stop();
    const std::vector<std::string> expected{"Start", "Pause", "Resume", "Rewrite", "Open", "Close", "Stop"};
    EXPECT_EQ(expected, mainDomain.calls);
    EXPECT_EQ(expected, eventDomain.calls);

    EXPECT_FALSE(segment.Process());
    eventDomain.produces = true;
    EXPECT_TRUE(segment.Process());  // any domain's record counts

    mainDomain.failOnProcess = true;
    eventDomain.calls.clear();
    EXPECT_THROW(segment.Process(), Poco::RuntimeException);
    EXPECT_TRUE(eventDomain.calls.empty());  // the failure ends the walk
}

TEST_F(SegmentTest, AStopThatFailsKeepsNoOtherDomainFromStoppingTheFirstFailureIsRaisedAndTheOthersTold)
{
    mainDomain.failOnStop = "main domain's files not written";
    eventDomain.failOnStop = "event domain's files not written";
    try {
        segment.Stop();
        ADD_FAILURE() << "the failed stop was not raised";
    } catch (const Poco::WriteFileException& failure) {
        EXPECT_EQ("main domain's files not written", failure.message());
    }
    EXPECT_EQ(std::vector<std::string>{"Stop"}, eventDomain.calls);
    EXPECT_EQ(std::vector<std::string>{"Segment 'TVK' - error during stop: event domain's files not written"},
              model.toldStopFailures);
}

TEST(Segment, WithoutDomains)
{
    FakeDataModel model;
    CSegment segment;
    segment.Init("TVK", &model, 0);
    EXPECT_FALSE(segment.Process());
    EXPECT_EQ("ObjectCollection - collection overflow (size:0)", MessageOf([&] { segment.AddDomain(nullptr); }));
    const std::string header = segment.WriteXml();
    EXPECT_NE(std::string::npos, header.find("        <Algorithm>\r\n        </Algorithm>\r\n"));
    EXPECT_EQ(std::string::npos, header.find("ResamplingSignal"));
    EXPECT_EQ(std::string::npos, header.find("<Channel>"));
    EXPECT_TRUE(modeltest::XmlLintAccepts(header));
}

TEST(Segment, ResetKeepsTheName)
{
    FakeDataModel model;
    CSegment segment;
    EXPECT_EQ(1, segment.GetDornVersion());
    EXPECT_EQ(CSegment::kVariableCapacity, segment.GetVariables().capacity);
    segment.Init("TVK", &model, 3);
    segment.Reset();
    EXPECT_EQ("TVK", segment.GetName());
    EXPECT_EQ(nullptr, segment.GetDataModel());
    EXPECT_EQ(0, segment.GetDomains().capacity);
    EXPECT_EQ(1, segment.GetDornVersion());
    EXPECT_EQ(&Poco::Logger::get("ZavLogger"), segment.GetLogger());
}
