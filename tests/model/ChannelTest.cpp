#include "ModelFixtures.h"

#include "model/CalibrationTypeKQ.h"
#include "model/CalibrationTypeKQProf.h"
#include "model/CalibrationTypeMinMax.h"
#include "model/CalibrationTypeProfilTab.h"
#include "model/Channel.h"
#include "model/Device.h"
#include "model/TrimText.h"

#include "core/DataTypeInfo.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

using modeltest::kCfgContext;
using modeltest::MessageOf;
using modeltest::XmlFixture;

namespace {

std::string ChannelXml(const std::string& modeAttribute, const std::string& values)
{
    return "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\"" + modeAttribute + ">3</ChanNum>" + values +
           "</Channel>";
}

const char* const kKQValues = "<k>0.5</k><q>100.7</q><Delay>0</Delay>";
const char* const kMinMaxValues = "<MinF>-2.5</MinF><MaxF>7.25</MaxF><OfsF>0.1</OfsF><MinI>10</MinI>"
                                  "<MaxI>4010</MaxI><OfsI>-3</OfsI>";

class ChannelTest : public ::testing::Test {
protected:
    ChannelTest()
    {
        card.Init("BRX", "BRX01", "RS232", "TIME", "Hz", 100.0);
        devices.SetCapacity(2);
        devices.Add(&card);
    }

    // A channel of the card with the given built-in mode, read from one Channel element.
    void Read(const std::string& defaultMode, const std::string& xml)
    {
        channel.Init("BRX01", "ad", defaultMode, 3, RAW_UINT16, devices);
        XmlFixture fixture(xml);
        // As the configuration's load reads it.
        const XmlCfg::NumbersOf numbers(XmlCfg::NumberSource::Configuration);
        channel.ReadXml(fixture.Root(), kCfgContext, &devices);
    }

    std::string ReadError(const std::string& defaultMode, const std::string& xml)
    {
        return MessageOf([&] { Read(defaultMode, xml); });
    }

    CDevice card;
    CObjectCollection<CDevice> devices;
    CChannel channel;
};

}  // namespace

TEST(Channel, NameIsDeviceSourceAndThreeDigitNumber)
{
    EXPECT_EQ("BRX01_ad_007", FormatChannelName("BRX01", "ad", 7));
    EXPECT_EQ("BRX01_irc_1234", FormatChannelName("BRX01", "irc", 1234));
}

TEST_F(ChannelTest, InitFindsTheDeviceByName)
{
    channel.Init("BRX01", "ad", "KQ", 7, RAW_UINT16, devices);
    EXPECT_EQ(&card, channel.GetDevice());
    EXPECT_EQ("BRX01_ad_007", channel.GetName());
    EXPECT_EQ("Channel(GPS01, ad, 7) - init - use unknown device!",
              MessageOf([&] { channel.Init("GPS01", "ad", "KQ", 7, RAW_UINT16, devices); }));
}

TEST_F(ChannelTest, ModeIsSettledAgainstTheBuiltInDefault)
{
    const struct {
        const char* legend;
        const char* defaultMode;
        const char* configured;  // null: no Mode attribute
        const char* settled;     // null: refused
    } cases[] = {
        {"same mode", "KQ", "KQ", "KQ"},
        {"KQ replaces a MinMax default", "MinMax", "KQ", "KQ"},
        {"MinMax replaces a KQ default", "KQ", "MinMax", "MinMax"},
        {"a None default accepts any mode", "None", "ProfilTable", "ProfilTable"},
        {"an empty default accepts any mode", "", "KQProf", "KQProf"},
        {"None is always accepted", "KQProf", "None", "None"},
        {"KQ does not replace KQProf", "KQProf", "KQ", nullptr},
        {"no Mode on a KQ channel", "KQ", nullptr, nullptr},
        {"no Mode on a None channel", "None", nullptr, ""},
    };
    const std::string values = std::string(kKQValues) + kMinMaxValues +
                               "<KQProfTab>1 2</KQProfTab><ProfilTab>1 2</ProfilTab><alfa0>0</alfa0><Exclude/>"
                               "<Y0>0</Y0><Z0>0</Z0>";
    for (const auto& c : cases) {
        const std::string mode = c.configured != nullptr ? std::string(" Mode=\"") + c.configured + "\"" : "";
        const std::string error = ReadError(c.defaultMode, ChannelXml(mode, values));
        if (c.settled == nullptr) {
            EXPECT_EQ(std::string("cfg_zav.xml:  Error - XML Element: <ChanNum Mode=???> - change calibration mode "
                                  "Default='") + c.defaultMode + "' -> Configuration='" +
                          (c.configured != nullptr ? c.configured : "") +
                          "' - unknown or unsupported!, XML position:\\Channel\\ChanNum",
                      error)
                << c.legend;
        } else {
            EXPECT_EQ("", error) << c.legend;
            EXPECT_EQ(c.settled, channel.GetMode()) << c.legend;
        }
    }
}

TEST_F(ChannelTest, EachModeMakesItsCalibration)
{
    Read("None", ChannelXml(" Mode=\"KQ\"", kKQValues));
    const auto* kq = dynamic_cast<CCalibrationTypeKQ*>(channel.GetCalibration());
    ASSERT_NE(nullptr, kq);
    EXPECT_EQ(0.5, kq->GetK());
    EXPECT_EQ(100.7, kq->GetQ());

    Read("None", ChannelXml(" Mode=\"MinMax\"", kMinMaxValues));
    const auto* minMax = dynamic_cast<CCalibrationTypeMinMax*>(channel.GetCalibration());
    ASSERT_NE(nullptr, minMax);
    EXPECT_EQ(-2.5, minMax->GetMinF());
    EXPECT_EQ(4010, minMax->GetMaxI());
    EXPECT_EQ(-3, minMax->GetOfsI());

    Read("None", ChannelXml(" Mode=\"KQProf\"", "<KQProfTab>1 2</KQProfTab><alfa0>0.5</alfa0><Exclude></Exclude>"));
    const auto* kqProf = dynamic_cast<CCalibrationTypeKQProf*>(channel.GetCalibration());
    ASSERT_NE(nullptr, kqProf);
    EXPECT_EQ("1 2", kqProf->GetTable());
    EXPECT_EQ("", kqProf->GetExclude());

    Read("None",
         ChannelXml(" Mode=\"ProfilTable\"", "<ProfilTab>3 4</ProfilTab><alfa0>1</alfa0><Y0>2</Y0><Z0>-3</Z0>"));
    const auto* profilTab = dynamic_cast<CCalibrationTypeProfilTab*>(channel.GetCalibration());
    ASSERT_NE(nullptr, profilTab);
    EXPECT_EQ(-3.0, profilTab->GetZ0());

    // None keeps the calibration object of an earlier read.
    Read("None", ChannelXml(" Mode=\"None\"", ""));
    EXPECT_EQ(profilTab, channel.GetCalibration());
}

TEST_F(ChannelTest, ReadErrors)
{
    const struct {
        const char* legend;
        std::string xml;
        const char* message;
    } cases[] = {
        {"equal MinMax integer limits", ChannelXml(" Mode=\"MinMax\"", "<MinF>0</MinF><MaxF>1</MaxF><OfsF>0</OfsF>"
                                                                        "<MinI>5</MinI><MaxI>5</MaxI><OfsI>0</OfsI>"),
         "cfg_zav.xml:  Error - XML Element: <ChanNum Mode=???> - calibration error!, XML position:\\Channel\\ChanNum"},
        {"unknown mode", ChannelXml(" Mode=\"Linear\"", ""),
         "cfg_zav.xml:  Error - XML Element: <ChanNum Mode=???> - unsuported calibration mode, XML "
         "position:\\Channel\\ChanNum"},
        {"missing q", ChannelXml(" Mode=\"KQ\"", "<k>1</k>"),
         "cfg_zav.xml:  Missing - XML Element: <q>, XML position:\\Channel\\q"},
        {"k not a number", ChannelXml(" Mode=\"KQ\"", "<k>x1</k><q>0</q>"),
         "cfg_zav.xml:  Error - XML Element: <k> - 'x1' is not a number, XML position:\\Channel\\k"},
        {"empty profile table", ChannelXml(" Mode=\"ProfilTable\"", "<ProfilTab></ProfilTab>"),
         "cfg_zav.xml:  Value - XML Element: <ProfilTab>, XML position:\\Channel\\ProfilTab"},
        {"KQProf without Exclude", ChannelXml(" Mode=\"KQProf\"", "<KQProfTab>1 2</KQProfTab><alfa0>0</alfa0>"),
         "cfg_zav.xml:  Missing - XML Element: <Exclude>, XML position:\\Channel\\Exclude"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.message, ReadError("", c.xml)) << c.legend;
}

TEST_F(ChannelTest, FailedReadKeepsSettledModeAndPreviousCalibration)
{
    Read("", ChannelXml(" Mode=\"KQ\"", kKQValues));
    CCalibrationType* previous = channel.GetCalibration();
    const auto error = modeltest::ExceptionOf([&] {
        Read("KQ", ChannelXml(" Mode=\"MinMax\"", "<MinF>0</MinF><MaxF>1</MaxF><OfsF>0</OfsF>"
                                                   "<MinI>5</MinI><MaxI>5</MaxI><OfsI>0</OfsI>"));
    });
    ASSERT_NE(nullptr, error);
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("CalibrationTypeMinMax::Init - incorrect constant (MaxI, MinI) - (5, 5)", error->nested()->message());
    EXPECT_EQ("MinMax", channel.GetMode());
    EXPECT_EQ(previous, channel.GetCalibration());
}

TEST_F(ChannelTest, WritesEachModeForHeader)
{
    Read("KQ", ChannelXml(" Mode=\"KQ\"", kKQValues));
    EXPECT_EQ("                <Channel>\r\n"
              "                    <ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">3</ChanNum>\r\n"
              "                    <k>0.5</k>\r\n"
              "                    <q>100.7</q>\r\n"
              "                    <Delay>0</Delay>\r\n"
              "                </Channel>\r\n",
              channel.WriteXml());

    Read("MinMax", ChannelXml(" Mode=\"MinMax\"", kMinMaxValues));
    EXPECT_EQ("                <Channel>\r\n"
              "                    <ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"MinMax\">3</ChanNum>\r\n"
              "                    <MinF>-2.5</MinF>\r\n"
              "                    <MaxF>7.25</MaxF>\r\n"
              "                    <OfsF>0.1</OfsF>\r\n"
              "                    <MinI>10</MinI>\r\n"
              "                    <MaxI>4010</MaxI>\r\n"
              "                    <OfsI>-3</OfsI>\r\n"
              "                </Channel>\r\n",
              channel.WriteXml());

    Read("KQProf", ChannelXml(" Mode=\"KQProf\"", "<KQProfTab>\n  1 2\n3 4  \n</KQProfTab><alfa0>0.125</alfa0>"
                                                   "<Exclude>  5 6 </Exclude>"));
    EXPECT_EQ("                <Channel>\r\n"
              "                    <ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQProf\">3</ChanNum>\r\n"
              "                    <KQProfTab>\r\n"
              "                      1 2\n3 4\r\n"
              "                    </KQProfTab>\r\n"
              "                    <alfa0>0.125</alfa0>\r\n"
              "                    <Exclude>\r\n"
              "                      5 6\r\n"
              "                    </Exclude>\r\n"
              "                    <Delay>0</Delay>\r\n"
              "                </Channel>\r\n",
              channel.WriteXml());

    Read("ProfilTable", ChannelXml(" Mode=\"ProfilTable\"", "<ProfilTab>1 2</ProfilTab><alfa0>0.0175</alfa0>"
                                                             "<Y0>-0.5</Y0><Z0>12345.678</Z0>"));
    EXPECT_EQ("                <Channel>\r\n"
              "                    <ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"ProfilTable\">3</ChanNum>\r\n"
              "                    <ProfilTab>\r\n"
              "                      1 2\r\n"
              "                    </ProfilTab>\r\n"
              "                    <alfa0>0.0175</alfa0>\r\n"
              "                    <Y0>-0.5</Y0>\r\n"
              "                    <Z0>12345.678</Z0>\r\n"
              "                    <Delay>0</Delay>\r\n"
              "                </Channel>\r\n",
              channel.WriteXml());

    // An element of mode None leaves the calibration kept from before, which the channel converts with: header.xml
    // records that one, with its values, so that an evaluation converts as the measurement did.
    const std::string profileTable = channel.WriteXml();
    Read("", ChannelXml(" Mode=\"None\"", ""));
    EXPECT_EQ(profileTable, channel.WriteXml());
    // Without a calibration, None writes no values and an empty mode writes nothing.
    channel.Reset();
    Read("", ChannelXml(" Mode=\"None\"", ""));
    EXPECT_EQ("                <Channel>\r\n"
              "                    <ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"None\">3</ChanNum>\r\n"
              "                </Channel>\r\n",
              channel.WriteXml());
    Read("", ChannelXml("", ""));
    EXPECT_EQ("", channel.WriteXml());
}

TEST_F(ChannelTest, HeaderReadBackCalibratesExactlyAsTheOriginal)
{
    const struct {
        const char* mode;
        std::string values;
    } cases[] = {
        {"KQ", "<k>0.000123456789012345</k><q>-32767.123456789</q>"},
        {"MinMax", "<MinF>-0.1</MinF><MaxF>3.3333333333333335</MaxF><OfsF>1e-7</OfsF><MinI>-100</MinI>"
                   "<MaxI>65000</MaxI><OfsI>7</OfsI>"},
    };
    for (const auto& c : cases) {
        Read("None", ChannelXml(std::string(" Mode=\"") + c.mode + "\"", c.values));
        const std::string header = channel.WriteXml();
        EXPECT_TRUE(modeltest::XmlLintAccepts(header)) << header;

        CChannel readBack;
        readBack.Init("BRX01", "ad", "", 3, RAW_UINT16, devices);
        XmlFixture fixture(header);
        readBack.ReadXml(fixture.Root(), kCfgContext, &devices);
        EXPECT_EQ(header, readBack.WriteXml()) << c.mode;
        for (uint16_t raw : {uint16_t{0}, uint16_t{1}, uint16_t{32768}, uint16_t{65535}})
            EXPECT_EQ(channel.GetCalibration()->ToReal(raw), readBack.GetCalibration()->ToReal(raw)) << c.mode << raw;
    }
}

TEST_F(ChannelTest, TextsAreEscapedAndReadBackIdentical)
{
    CDevice odd;
    odd.Init("X", "A&B<\"'>", "RS232", "NONE", "", 0.0);
    devices.Add(&odd);
    channel.Init("A&B<\"'>", "s&<", "ProfilTable", 1, RAW_INT64, devices);
    XmlFixture fixture(ChannelXml(" Mode=\"ProfilTable\"", "<ProfilTab>1 2 &lt;&amp;</ProfilTab><alfa0>1</alfa0>"
                                                            "<Y0>2</Y0><Z0>3</Z0>"));
    channel.ReadXml(fixture.Root(), kCfgContext, &devices);
    const std::string header = channel.WriteXml();
    ASSERT_TRUE(modeltest::XmlLintAccepts(header)) << header;
    XmlFixture readBack(header);
    const pugi::xml_node chanNum = readBack.Root().child("ChanNum");
    EXPECT_STREQ("A&B<\"'>", chanNum.attribute("Device").value());
    EXPECT_STREQ("s&<", chanNum.attribute("ChanSource").value());
    EXPECT_EQ("1 2 <&", TrimText(readBack.Root().child_value("ProfilTab")));
}
