#include "ModelFixtures.h"

#include "model/BrxDevice.h"
#include "model/Channel.h"
#include "model/ConnectionTypeFile.h"
#include "model/ConnectionTypeFunc.h"
#include "model/ConnectionTypeSerial.h"
#include "model/ConnectionTypeTCP.h"
#include "model/Device.h"
#include "model/GpsDevice.h"
#include "model/RawDataHandler.h"

#include "core/DataTypeInfo.h"
#include "core/DataVectorInfo.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

using modeltest::MessageOf;
using modeltest::XmlFixture;

namespace {

const std::string kContext = "Source=\"cfg_zav.xml\";ConnectionInfo=\"BRX01\"";

std::string ConnectionInfo(const std::string& attributes, const std::string& children)
{
    return "<ConnectionInfo DeviceType=\"BRX\" Name=\"BRX01\"" + attributes + ">" + children + "</ConnectionInfo>";
}

const char* const kSampling = "<Sampling domain=\"TIME\" Units=\"kHz\">0.5</Sampling>";

class DeviceTest : public ::testing::Test {
protected:
    DeviceTest() { device.Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0); }

    void Read(const std::string& xml)
    {
        XmlFixture fixture(xml);
        device.ReadXml(fixture.Root(), kContext);
    }

    std::string ReadError(const std::string& xml)
    {
        return MessageOf([&] { Read(xml); });
    }

    CDevice device;
};

}  // namespace

TEST_F(DeviceTest, EnabledCountsByLeadingDigits)
{
    const struct {
        const char* attribute;
        bool enabledAfter;
    } cases[] = {
        {" Enabled=\"0\"", false}, {" Enabled=\"no\"", false}, {"", true}, {" Enabled=\"\"", true},
        {" Enabled=\"1\"", true},  {" Enabled=\"2x\"", true},
    };
    for (const auto& c : cases) {
        device.SetEnabled(true);
        Read(ConnectionInfo(std::string(" Type=\"SIMULFUNC\"") + c.attribute, kSampling));
        EXPECT_EQ(c.enabledAfter, device.IsEnabled()) << c.attribute;
    }
}

// A configuration's Enabled is a number read whole, as its every number: "yes" or "1x" is refused naming the file,
// the element and the text, where it would switch the device off or on untold (a stored file's counts by its
// leading digits, above).
TEST_F(DeviceTest, AConfigurationsEnabledIsReadWhole)
{
    const XmlCfg::NumbersOf numbers(XmlCfg::NumberSource::Configuration);
    const struct {
        const char* text;
        bool enabledAfter;
        std::string said;
    } cases[] = {
        {"0", false, ""}, {" 1 ", true, ""}, {"2", true, ""},
        {"yes", true, "'yes' is not a number"}, {"0x", true, "'0x' is not a number"},
        {"1.0", true, "'1.0' is not a whole number written in digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        device.SetEnabled(true);
        const std::string said =
            ReadError(ConnectionInfo(std::string(" Type=\"SIMULFUNC\" Enabled=\"") + c.text + "\"", kSampling));
        EXPECT_EQ(c.said.empty() ? "" : "cfg_zav.xml:  Error - XML Element: <ConnectionInfo Enabled=???> - " + c.said +
                                            ", XML position:\\ConnectionInfo=\"BRX01\"",
                  said);
        EXPECT_EQ(c.enabledAfter, device.IsEnabled());
    }
}

TEST_F(DeviceTest, ReadsEachConnectionType)
{
    Read(ConnectionInfo(" Type=\"RS232\"", std::string("<Port>com3</Port><Speed>115200</Speed>") + kSampling));
    auto* serial = dynamic_cast<CConnectionTypeSerial*>(device.GetConnection());
    ASSERT_NE(nullptr, serial);
    EXPECT_EQ(3, serial->GetPortNumber());
    EXPECT_EQ(115200, serial->GetSpeedInit());
    EXPECT_EQ("RS232", device.GetType());
    EXPECT_FALSE(device.IsSimulated());
    EXPECT_EQ(500.0, device.GetSamplingValue());
    EXPECT_EQ(500.0, device.GetEffectiveSamplingValue());
    EXPECT_EQ("kHz", device.GetSamplingUnits());

    Read(ConnectionInfo(" Type=\"ETH\"", "<Protocol>TCP</Protocol><Address>10.0.0.5</Address><Port>4001</Port>"
                                         "<SourceAddress>1.1.1.1</SourceAddress><SourcePort>9</SourcePort>" +
                                             std::string(kSampling)));
    auto* tcp = dynamic_cast<CConnectionTypeTCP*>(device.GetConnection());
    ASSERT_NE(nullptr, tcp);
    EXPECT_EQ("10.0.0.5", tcp->GetDestinationAddress());
    EXPECT_EQ(4001, tcp->GetDestinationPort());
    EXPECT_EQ("", tcp->GetSourceAddress());  // the short form names the peer only
    EXPECT_EQ(0, tcp->GetSourcePort());

    Read(ConnectionInfo(" Type=\"ETH\"", "<Protocol>TCP</Protocol><SourceAddress>1.1.1.1</SourceAddress>"
                                         "<DestinationAddress>10.0.0.6</DestinationAddress>"
                                         "<DestinationPort>4002</DestinationPort>" + std::string(kSampling)));
    tcp = dynamic_cast<CConnectionTypeTCP*>(device.GetConnection());
    ASSERT_NE(nullptr, tcp);
    EXPECT_EQ("1.1.1.1", tcp->GetSourceAddress());
    EXPECT_EQ("10.0.0.6", tcp->GetDestinationAddress());
    EXPECT_EQ(4002, tcp->GetDestinationPort());

    Read(ConnectionInfo(" Type=\"SIMULFUNC\"", "<Sampling domain=\"NONE\" Units=\"Hz\">5</Sampling>"));
    EXPECT_NE(nullptr, dynamic_cast<CConnectionTypeFunc*>(device.GetConnection()));
    EXPECT_TRUE(device.IsSimulated());
    EXPECT_EQ("", device.GetSamplingUnits());
    EXPECT_EQ(0.0, device.GetSamplingValue());

    Read(ConnectionInfo(" Type=\"SIMULFILE\"", "<File Separator=\"0x0D0A\">replay.dat</File><Sampling>2</Sampling>"));
    auto* file = dynamic_cast<CConnectionTypeFile*>(device.GetConnection());
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(1, file->GetFileType());
    EXPECT_EQ(2, file->GetSeparatorLength());
    EXPECT_TRUE(device.IsSimulated());
    EXPECT_EQ("", device.GetSamplingDomain());  // an empty domain counts as "not NONE"
    EXPECT_EQ(2.0, device.GetSamplingValue());
    // So a ConnectionInfo without Sampling is refused.
    EXPECT_EQ("cfg_zav.xml:  Missing - XML Element: <Sampling>, XML position:\\ConnectionInfo=\"BRX01\"\\Sampling",
              ReadError(ConnectionInfo(" Type=\"SIMULFUNC\"", "")));
}

TEST_F(DeviceTest, ReadErrors)
{
    const std::string position = ", XML position:\\ConnectionInfo=\"BRX01\"";
    const struct {
        const char* legend;
        std::string xml;
        std::string message;
    } cases[] = {
        {"DeviceType in other letter case", "<ConnectionInfo DeviceType=\"brx\" Type=\"SIMULFUNC\"/>",
         "cfg_zav.xml:  Error - XML Element: <ConnectionInfo DeviceType=???> - device type mishmash, "
         "DeviceType='brx', Requested='BRX'!" + position},
        {"no DeviceType", "<ConnectionInfo Type=\"SIMULFUNC\"/>",
         "cfg_zav.xml:  Missing - XML Element: <ConnectionInfo DeviceType=???>" + position},
        {"unknown Type", ConnectionInfo(" Type=\"USB\"", ""),
         "cfg_zav.xml:  Error - XML Element: <ConnectionInfo Type=???> - unknown Type='USB'!" + position},
        {"two-digit port", ConnectionInfo(" Type=\"RS232\"", "<Port>COM10</Port><Speed>9600</Speed>"),
         "cfg_zav.xml:  Error - XML Element: <Port> - unknown Port='COM10'" + position + "\\Port"},
        {"port 0", ConnectionInfo(" Type=\"RS232\"", "<Port>COM0</Port><Speed>9600</Speed>"),
         "cfg_zav.xml:  Error - XML Element: <Port> - unknown Port='COM0'" + position + "\\Port"},
        {"port with a blank", ConnectionInfo(" Type=\"RS232\"", "<Port>COM 3</Port><Speed>9600</Speed>"),
         "cfg_zav.xml:  Error - XML Element: <Port> - unknown Port='COM 3'" + position + "\\Port"},
        {"no Speed", ConnectionInfo(" Type=\"RS232\"", "<Port>COM3</Port>"),
         "cfg_zav.xml:  Missing - XML Element: <Speed>" + position + "\\Speed"},
        {"TCP Address without Port", ConnectionInfo(" Type=\"ETH\"", "<Protocol>TCP</Protocol><Address>h</Address>"),
         "cfg_zav.xml:  Missing - XML Element: <Port>" + position + "\\Port"},
        {"TCP without any address", ConnectionInfo(" Type=\"ETH\"", "<Protocol>TCP</Protocol><Port>1</Port>"),
         "cfg_zav.xml:  Missing - XML Element: <Address>" + position + "\\Address"},
        {"UDP without SourcePort", ConnectionInfo(" Type=\"ETH\"", "<Protocol>UDP</Protocol><SourceAddress>a"
                                                                   "</SourceAddress><DestinationAddress>b"
                                                                   "</DestinationAddress><DestinationPort>2"
                                                                   "</DestinationPort>"),
         // The position replaces the first "Source" in the path by the context's Source item.
         "cfg_zav.xml:  Missing - XML Element: <SourcePort>" + position + "\\Source=\"cfg_zav.xml\"Port"},
        {"protocol in lower case", ConnectionInfo(" Type=\"ETH\"", "<Protocol>tcp</Protocol>"),
         "cfg_zav.xml:  Error - XML Element: <Protocol> - unknown Protocol='tcp'" + position + "\\Protocol"},
        {"bad separator", ConnectionInfo(" Type=\"SIMULFILE\"", "<File Separator=\"0xZZ\">f</File>"),
         "ConnectionTypeFile - init - incorrect separator"},
        {"sampling without value", ConnectionInfo(" Type=\"SIMULFUNC\"", "<Sampling domain=\"TIME\"/>"),
         "cfg_zav.xml:  Value - XML Element: <Sampling>" + position + "\\Sampling"},
        // A unit the conversion does not know: named with the value, the units of its kind and where it stands, as
        // the sampling could not be read at all (a stored file's too).
        {"unknown sampling unit", ConnectionInfo(" Type=\"SIMULFUNC\"", "<Sampling Units=\"rpm\">5</Sampling>"),
         "cfg_zav.xml:  Error - XML Element: <Sampling Units=???> - 'rpm' is not a unit of Sampling '5', a number in Hz "
         "(its units: Hz, kHz)" + position + "\\Sampling"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, ReadError(c.xml)) << c.legend;
}

TEST_F(DeviceTest, FailedReadKeepsWhatWasStored)
{
    Read(ConnectionInfo(" Type=\"SIMULFUNC\"", kSampling));
    EXPECT_NE("", ReadError(ConnectionInfo(" Enabled=\"0\" Type=\"RS232\"", "<Port>COM10</Port><Speed>1</Speed>")));
    EXPECT_FALSE(device.IsEnabled());
    EXPECT_EQ("SIMULFUNC", device.GetType());
    EXPECT_NE(nullptr, dynamic_cast<CConnectionTypeFunc*>(device.GetConnection()));
    EXPECT_THROW(Read(ConnectionInfo(" Type=\"SIMULFUNC\"", "<Sampling Units=\"rpm\">5</Sampling>")),
                 ZavCfgException);
}

TEST_F(DeviceTest, WritesEachConnectionTypeForHeader)
{
    EXPECT_EQ("", device.WriteXml());  // no connection yet
    const std::string head = "            <ConnectionInfo DeviceType=\"BRX\" Name=\"BRX01\" Type=\"";
    const std::string tail = "            </ConnectionInfo>\r\n";
    const struct {
        const char* legend;
        std::string xml;
        std::string header;
    } cases[] = {
        {"serial", ConnectionInfo(" Type=\"RS232\"", std::string("<Port>COM3</Port><Speed>115200</Speed>"
                                                                 "<SpeedInit>9600</SpeedInit>") + kSampling),
         head + "RS232\">\r\n"
                "                <Port>COM3</Port>\r\n"
                "                <SpeedInit>9600</SpeedInit>\r\n"
                "                <Speed>115200</Speed>\r\n"
                "                <Sampling domain=\"TIME\" Units=\"Hz\">500</Sampling>\r\n" + tail},
        {"TCP", ConnectionInfo(" Type=\"ETH\"", "<Protocol>TCP</Protocol><DestinationAddress>10.0.0.6"
                                                "</DestinationAddress><DestinationPort>4002</DestinationPort>"
                                                "<Sampling domain=\"TIME\">0.25</Sampling>"),
         head + "ETH\">\r\n"
                "                <Protocol>TCP</Protocol>\r\n"
                "                <Address>10.0.0.6</Address>\r\n"
                "                <Port>4002</Port>\r\n"
                "                <Sampling domain=\"TIME\" Units=\"\">0.25</Sampling>\r\n" + tail},
        {"UDP lists Protocol twice", ConnectionInfo(" Type=\"ETH\"", "<Protocol>UDP</Protocol><SourceAddress>127.0.0.1"
                                                                     "</SourceAddress><SourcePort>5000</SourcePort>"
                                                                     "<DestinationAddress>127.0.0.2"
                                                                     "</DestinationAddress><DestinationPort>5001"
                                                                     "</DestinationPort>"
                                                                     "<Sampling domain=\"NONE\"/>"),
         head + "ETH\">\r\n"
                "                <Protocol>UDP</Protocol>\r\n"
                "                <SourceAddress>127.0.0.1</SourceAddress>\r\n"
                "                <SourcePort>5000</SourcePort>\r\n"
                "                <DestinationAddress>127.0.0.2</DestinationAddress>\r\n"
                "                <DestinationPort>5001</DestinationPort>\r\n"
                "                <Protocol>UDP</Protocol>\r\n"
                "                <Sampling domain=\"NONE\" Units=\"\"></Sampling>\r\n" + tail},
        {"function", ConnectionInfo(" Type=\"SIMULFUNC\"", "<Func>Sine</Func><Sampling domain=\"TIME\" Units=\"ms\">"
                                                           "10</Sampling>"),
         head + "SIMULFUNC\">\r\n"
                "                <Func>Sine</Func>\r\n"
                "                <Sampling domain=\"TIME\" Units=\"s\">0.01</Sampling>\r\n" + tail},
        {"file", ConnectionInfo(" Type=\"SIMULFILE\"", "<File Type=\"1\" Separator=\"0x0D0A\">a&amp;b.dat</File>"
                                                       "<Sampling domain=\"NONE\"/>"),
         head + "SIMULFILE\">\r\n"
                "                <File Separator=\"0x0D0A\">a&amp;b.dat</File>\r\n"
                "                <Sampling domain=\"NONE\" Units=\"\"></Sampling>\r\n" + tail},
    };
    for (const auto& c : cases) {
        Read(c.xml);
        const std::string header = device.WriteXml();
        EXPECT_EQ(c.header, header) << c.legend;
        EXPECT_TRUE(modeltest::XmlLintAccepts(header)) << c.legend;

        // Read back, the header gives the same device again.
        CDevice readBack;
        readBack.Init("BRX", "BRX01", "", "", "", 0.0);
        XmlFixture fixture(header);
        readBack.ReadXml(fixture.Root(), kContext);
        EXPECT_EQ(header, readBack.WriteXml()) << c.legend;
        EXPECT_EQ(device.GetSamplingValue(), readBack.GetSamplingValue()) << c.legend;
        EXPECT_EQ(device.IsSimulated(), readBack.IsSimulated()) << c.legend;
    }
}

TEST_F(DeviceTest, HeaderCarriesTheEffectiveSamplingValue)
{
    Read(ConnectionInfo(" Type=\"SIMULFUNC\"", "<Sampling domain=\"TIME\" Units=\"Hz\">100</Sampling>"));
    device.SetEffectiveSamplingValue(1000.0 / 3.0);  // what the card reports
    XmlFixture header(device.WriteXml());
    CDevice readBack;
    readBack.Init("BRX", "BRX01", "", "", "", 0.0);
    readBack.ReadXml(header.Root(), kContext);
    EXPECT_EQ(1000.0 / 3.0, readBack.GetSamplingValue());
    EXPECT_EQ(100.0, device.GetSamplingValue());
}

TEST_F(DeviceTest, BuffersAndLayout)
{
    device.SetBufferCapacity(1);
    EXPECT_EQ(nullptr, device.GetBuffer(0));
    device.AddBuffer(nullptr);
    EXPECT_EQ(1, device.GetBufferCount());
    EXPECT_EQ("ObjectCollection - collection overflow (size:1)", MessageOf([&] { device.AddBuffer(nullptr); }));
    EXPECT_EQ(nullptr, device.GetBuffer(-1));
    EXPECT_EQ(0, device.GetSampleSize());
    CDataVectorInfo layout;
    layout.Init(1, 29);
    device.SetDataLayout(&layout);
    EXPECT_EQ(29, device.GetSampleSize());

    CGpsDevice gps;
    gps.SetDataModel(nullptr);  // only the card insists on a data model
    EXPECT_EQ(nullptr, gps.GetDataModel());
}

namespace {

// A card whose layout names analogue, encoder and digital signals, one of another card.
class BrxDeviceTest : public ::testing::Test {
protected:
    BrxDeviceTest()
    {
        card.Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        card.SetDataModel(&model);
        otherCard.Init("BRX", "BRX02", "SIMULFUNC", "TIME", "Hz", 100.0);
        devices.SetCapacity(2);
        devices.Add(&card);
        devices.Add(&otherCard);
        channelList.SetCapacity(10);
        layout.Init(10, 57);
        card.SetDataLayout(&layout);
        AddSignal("a0", "BRX01", "ad", 0);
        AddSignal("other", "BRX02", "ad", 1);
        AddSignal("a5", "BRX01", "ad", 5);
        AddSignal("lnr", "BRX01", "irc", 0);
        AddSignal("stop", "BRX01", "dig", 258);  // only the low byte goes into the list
    }

    void AddSignal(const std::string& symbol, const std::string& device, const std::string& source, int number)
    {
        channels.push_back(std::make_unique<CChannel>());
        channels.back()->Init(device, source, "None", static_cast<int16_t>(number), RAW_UINT16, devices);
        channelList.Add(channels.back().get());
        signals.push_back(std::make_unique<CSignal>());
        signals.back()->Init(device, source, "", symbol, symbol, "", "", number, VALUE_FLOAT64, 2, 0, 0, true,
                             &devices, &channelList, 0);
        model.signals.push_back(signals.back().get());
        handlers.push_back(std::make_unique<CRawDataHandler>());
        handlers.back()->InitLayout({0, 2, RAW_UINT16, "", 0, 8, VALUE_FLOAT64, "", symbol});
        layout.Add(handlers.back().get());
    }

    modeltest::FakeDataModel model;
    CBrxDevice card;
    CDevice otherCard;
    CObjectCollection<CDevice> devices;
    CObjectCollection<CChannel> channelList;
    CDataVectorInfo layout;
    std::vector<std::unique_ptr<CChannel>> channels;
    std::vector<std::unique_ptr<CSignal>> signals;
    std::vector<std::unique_ptr<CRawDataHandler>> handlers;
};

}  // namespace

TEST_F(BrxDeviceTest, CountsChannelsOfItsOwnSignals)
{
    EXPECT_EQ(2, card.CountAdChannels());
    EXPECT_EQ(1, card.CountIrcChannels());
    EXPECT_EQ(1, card.CountDigChannels());
    EXPECT_EQ(0, card.CountDogChannels());
    EXPECT_EQ(2 * 2 + 2 * 1 + 1, card.GetSampleSize());
    EXPECT_EQ(9, card.GetSampleRecordSize());
    EXPECT_EQ(9, card.GetPacketSize());  // one record per packet until told otherwise
    card.SetRecordsPerPacket(10);
    EXPECT_EQ(90, card.GetPacketSize());
}

TEST_F(BrxDeviceTest, ChannelListBySourceUpToMax)
{
    uint8_t list[8] = {};
    EXPECT_TRUE(card.GetChannelList(list, 8));
    EXPECT_EQ((std::vector<uint8_t>{0, 5, 0, 2}), std::vector<uint8_t>(list, list + 4));

    uint8_t shortList[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_FALSE(card.GetChannelList(shortList, 2));
    EXPECT_EQ(0xEE, shortList[2]);  // nothing beyond max
    EXPECT_FALSE(card.GetChannelList(shortList, 0));
    EXPECT_EQ(0xEE, shortList[2]);
}

TEST_F(BrxDeviceTest, LayoutSymbolWithoutSignalIsRefused)
{
    CRawDataHandler orphan;
    orphan.InitLayout({0, 2, RAW_UINT16, "", 0, 8, VALUE_FLOAT64, "", "ghost"});
    layout.Add(&orphan);
    const std::string message = "BrxDevice - Signal 'ghost' - unknown";
    EXPECT_EQ(message, MessageOf([&] { card.CountAdChannels(); }));
    EXPECT_EQ(message, MessageOf([&] { card.GetSampleSize(); }));
    uint8_t list[8];
    EXPECT_EQ(message, MessageOf([&] { card.GetChannelList(list, 8); }));
    EXPECT_THROW(card.CountDogChannels(), ZavCfgException);
}

TEST(BrxDevice, NeedsADataModel)
{
    CBrxDevice card;
    const auto error = modeltest::ExceptionOf([&] { card.SetDataModel(nullptr); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavLogicException*>(error.get()));
    EXPECT_EQ("BrxDevice - Invalid DataModel handler!", error->message());
}
