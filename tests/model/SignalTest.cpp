#include "ModelFixtures.h"

#include "model/AggregationKind.h"
#include "model/Channel.h"
#include "model/Device.h"
#include "model/Signal.h"

#include "core/DataTypeInfo.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

using modeltest::MessageOf;
using modeltest::XmlFixture;

namespace {

const std::string kSignalContext = "Source=\"cfg_zav.xml\";Signal=\"rs\"";
// A signal with a channel names it in every Signal element.
const std::string kLink = " Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"0\"";

// The card BRX01 with two analogue channels, and a catalogue signal "rs" fed by the first.
class SignalTest : public ::testing::Test {
protected:
    SignalTest()
    {
        card.Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        devices.SetCapacity(1);
        devices.Add(&card);
        channel0.Init("BRX01", "ad", "KQ", 0, RAW_UINT16, devices);
        channel1.Init("BRX01", "ad", "KQ", 1, RAW_INT32, devices);
        channels.SetCapacity(2);
        channels.Add(&channel0);
        channels.Add(&channel1);
    }

    void InitCardSignal(CSignal& signal)
    {
        signal.Init("BRX01", "ad", "", "rs", "rs", "Rail", "mm", 0, VALUE_FLOAT64, AGGREGATION_AVG, 0, 0, true,
                    &devices, &channels, 0);
    }

    void Read(CSignal& signal, const std::string& symbolAttributes, const std::string& children = "",
              bool full = true)
    {
        XmlFixture fixture("<Signal><Symbol" + symbolAttributes + ">rs</Symbol>" + children + "</Signal>");
        signal.ReadXml(fixture.Root(), kSignalContext, &devices, &channels, full);
    }

    CDevice card;
    CChannel channel0;
    CChannel channel1;
    CObjectCollection<CDevice> devices;
    CObjectCollection<CChannel> channels;
    CSignal signal;
};

}  // namespace

TEST_F(SignalTest, InitLinksDeviceAndChannel)
{
    InitCardSignal(signal);
    EXPECT_EQ(&card, signal.GetDevice());
    EXPECT_EQ(&channel0, signal.GetChannel());
    EXPECT_EQ(RAW_UINT16, signal.GetRawDataType());
    EXPECT_TRUE(signal.IsUnconfigured());

    CSignal computed;
    computed.Init("", "", "", "gauge", "gauge", "", "m", 0, VALUE_FLOAT64, AGGREGATION_AVG, 0, 0, false, nullptr,
                  nullptr, 0);
    EXPECT_FALSE(computed.HasChannel());
    EXPECT_EQ(nullptr, computed.GetDevice());
}

TEST_F(SignalTest, InitErrors)
{
    const auto init = [&](const char* device, const char* source, int number, bool withDevices, bool withChannels) {
        return MessageOf([&] {
            CSignal s;
            s.Init(device, source, "", "rs", "rs", "", "", number, VALUE_FLOAT64, 2, 0, 0, true,
                   withDevices ? &devices : nullptr, withChannels ? &channels : nullptr, 0);
        });
    };
    EXPECT_EQ("Signal(rs) - init - not accesible devices", init("BRX01", "ad", 0, false, true));
    EXPECT_EQ("Signal(rs) - init - Device(GPS01) doesn't exist", init("GPS01", "ad", 0, true, true));
    EXPECT_EQ("Signal(rs) - init - not accesible channels", init("BRX01", "ad", 0, true, false));
    EXPECT_EQ("Signal(rs) - init - Channel(BRX01_ad_007) doesn't exist", init("BRX01", "ad", 7, true, true));
}

TEST_F(SignalTest, ReadsSettingsOnlyWhenFull)
{
    InitCardSignal(signal);
    Read(signal, " Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"1\" Aggregation=\"max\" SaveMask=\"0x3\"", "",
         false);
    EXPECT_EQ(&channel1, signal.GetChannel());
    EXPECT_EQ(RAW_UINT16, channel1.GetDataType());  // the channel takes the signal's raw type
    EXPECT_EQ(1, signal.GetChanNum());
    EXPECT_EQ(AGGREGATION_AVG, signal.GetAggregation());
    EXPECT_EQ("Rail", signal.GetName());
    EXPECT_TRUE(signal.IsUnconfigured());

    Read(signal, " Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"1\" Aggregation=\"max\" SaveMask=\"0x3\" "
                 "AndMask=\"F\" Zero=\"2\" Archive=\"a b\" ArchiveChan=\"c\" ArchiveTxt=\"t\"");
    EXPECT_FALSE(signal.IsUnconfigured());
    EXPECT_EQ(AGGREGATION_MAX, signal.GetAggregation());
    EXPECT_EQ(3, signal.GetSaveMask());
    EXPECT_EQ(15, signal.GetAndMask());
    EXPECT_EQ(2, signal.GetZero());
    EXPECT_EQ("", signal.GetName());  // a configured signal without Name loses it
    EXPECT_EQ("a b", signal.GetArchiveList(SIGNAL_FILE_DATA));
    EXPECT_EQ("c", signal.GetArchiveList(SIGNAL_FILE_CHANNEL));
    EXPECT_EQ("t", signal.GetArchiveList(SIGNAL_FILE_TEXT));

    // Absent masks and Zero keep their values.
    Read(signal, kLink, "<Name>Rail right</Name>");
    EXPECT_EQ(3, signal.GetSaveMask());
    EXPECT_EQ(15, signal.GetAndMask());
    EXPECT_EQ(2, signal.GetZero());
    EXPECT_EQ("Rail right", signal.GetName());
}

TEST_F(SignalTest, Aggregations)
{
    const struct {
        const char* legend;
        const char* attributes;
        int32_t kind;  // -1: refused, naming the text
        const char* refused = "";
    } cases[] = {
        {"Aggregation", " Aggregation=\"min\"", AGGREGATION_MIN},
        {"older spelling", " Agregation=\"max\"", AGGREGATION_MAX},
        {"Aggregation wins", " Aggregation=\"or\" Agregation=\"max\"", AGGREGATION_OR},
        {"empty Aggregation falls back", " Aggregation=\"\" Agregation=\"and\"", AGGREGATION_AND},
        {"copy, as written", " Aggregation=\"copy\"", AGGREGATION_COPY},
        {"last, as written", " Aggregation=\"last\"", AGGREGATION_LAST},
        {"vnx", " Aggregation=\"vnx\"", AGGREGATION_VNX},
        {"neither leaves it", "", AGGREGATION_IRC},
        {"letter case counts", " Aggregation=\"MAX\"", -1, "MAX"},
        {"the unknown keyword", " Aggregation=\"unknown\"", -1, "unknown"},
        {"the older spelling's text", " Agregation=\"mean\"", -1, "mean"},
    };
    for (const auto& c : cases) {
        signal.SetAggregation(AGGREGATION_IRC);
        const std::string error = MessageOf([&] { Read(signal, c.attributes); });
        if (c.kind < 0) {
            EXPECT_EQ("cfg_zav.xml:  Error - XML Element: <Symbol Aggregation=???> - undefined aggregation - '" +
                          std::string(c.refused) +
                          "' is not an aggregation the core knows (min, max, avg, or, irc, copy, last, tqs, vnx, "
                          "and), XML position:\\Signal=\"rs\"\\Symbol",
                      error)
                << c.legend;
        } else {
            EXPECT_EQ("", error) << c.legend;
            EXPECT_EQ(c.kind, signal.GetAggregation()) << c.legend;
        }
    }
    EXPECT_EQ("unknown", AggregationToText(10));
    EXPECT_EQ("tqs", AggregationToText(AGGREGATION_TQS));
}

TEST_F(SignalTest, ReadErrors)
{
    InitCardSignal(signal);
    EXPECT_EQ("cfg_zav.xml:  Value - XML Element: <Symbol Zero=???> - illegal value! - '3' is not 0, 1 or 2, XML "
              "position:\\Signal=\"rs\"\\Symbol",
              MessageOf([&] { Read(signal, kLink + " Zero=\"3\""); }));
    EXPECT_NE("", MessageOf([&] { Read(signal, kLink + " Zero=\"-1\""); }));
    EXPECT_EQ(0, signal.GetZero());
    EXPECT_EQ("cfg_zav.xml:  Error - XML Element: <Symbol SaveMask=???> - '0xZZ' is not a number, XML position:\\Signal=\"rs\"\\Symbol",
              MessageOf([&] { Read(signal, kLink + " SaveMask=\"0xZZ\""); }));
    EXPECT_EQ("cfg_zav.xml:  Error - XML Element: <Symbol Channel=???> - undefined Channel!, XML "
              "position:\\Signal=\"rs\"\\Symbol",
              MessageOf([&] { Read(signal, " Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"9\""); }));
    EXPECT_EQ(&channel0, signal.GetChannel());
}

TEST_F(SignalTest, WritesForHeader)
{
    EXPECT_EQ("", signal.WriteXml());  // unconfigured
    InitCardSignal(signal);
    Read(signal, " Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"0\" Zero=\"1\" Aggregation=\"copy\" SaveMask=\"30000\""
                 " AndMask=\"0xF\" Archive=\"main gps\" ArchiveChan=\"raw\" ArchiveTxt=\"txt\"",
         "<Name>Rail &lt;right&gt; &amp; \"left\"</Name>");
    const std::string header = signal.WriteXml();
    EXPECT_EQ("            <Signal>\r\n"
              "                <Symbol Device=\"BRX01\" ChanSource=\"ad\" ChanNum=\"0\" Zero=\"1\" Aggregation=\"copy\""
              " SaveMask=\"0x030000\" AndMask=\"0x0F\" Archive=\"main gps\" ArchiveChan=\"raw\" ArchiveTxt=\"txt\">rs"
              "</Symbol>\r\n"
              "                <Name>Rail &lt;right&gt; &amp; &quot;left&quot;</Name>\r\n"
              "            </Signal>\r\n",
              header);
    EXPECT_TRUE(modeltest::XmlLintAccepts(header));

    // Read back into a fresh catalogue signal, the header gives the same signal.
    CSignal readBack;
    InitCardSignal(readBack);
    XmlFixture fixture(header);
    readBack.ReadXml(fixture.Root(), kSignalContext, &devices, &channels, true);
    EXPECT_EQ(header, readBack.WriteXml());
    EXPECT_EQ("Rail <right> & \"left\"", readBack.GetName());
    EXPECT_EQ(AGGREGATION_COPY, readBack.GetAggregation());

    CSignal computed;
    computed.Init("", "", "", "gauge", "gauge", "", "m", 0, VALUE_FLOAT64, AGGREGATION_AVG, 3, 0, false, nullptr,
                  nullptr, 0);
    XmlFixture computedXml("<Signal><Symbol SaveMask=\"3\">gauge</Symbol></Signal>");
    computed.ReadXml(computedXml.Root(), kSignalContext, &devices, &channels, true);
    EXPECT_EQ("            <Signal>\r\n"
              "                <Symbol SaveMask=\"0x0003\">gauge</Symbol>\r\n"
              "            </Signal>\r\n",
              computed.WriteXml());
}

TEST_F(SignalTest, FilesAndArchives)
{
    InitCardSignal(signal);
    Read(signal, kLink + " Archive=\" main  gps \" ArchiveChan=\"raw\"");
    EXPECT_EQ("gps", signal.GetArchiveName(1, SIGNAL_FILE_DATA));
    EXPECT_EQ("", signal.GetArchiveName(2, SIGNAL_FILE_DATA));
    EXPECT_EQ("", signal.GetArchiveName(-1, SIGNAL_FILE_DATA));
    EXPECT_EQ(2, signal.GetArchiveCount(SIGNAL_FILE_DATA));
    EXPECT_EQ(0, signal.GetArchiveCount(SIGNAL_FILE_TEXT));
    EXPECT_TRUE(signal.IsInArchive("main", SIGNAL_FILE_DATA));
    EXPECT_FALSE(signal.IsInArchive("mai", SIGNAL_FILE_DATA));
    EXPECT_TRUE(signal.IsInArchive("raw", SIGNAL_FILE_CHANNEL));

    EXPECT_EQ("Signal_rs.dat", signal.GetFileName(SIGNAL_FILE_DATA, "TVK"));
    EXPECT_EQ("Signal_rs.txt", signal.GetFileName(SIGNAL_FILE_TEXT, "TVK"));
    EXPECT_EQ("Channel_TVK_BRX01_ad_000.dat", signal.GetFileName(SIGNAL_FILE_CHANNEL, "TVK"));
    CSignal computed;
    EXPECT_EQ("", computed.GetChannelFileName("TVK"));
}

TEST_F(SignalTest, ValueInRawPlace)
{
    InitCardSignal(signal);
    signal.InitDataHandler(4, 2, 4, 8);
    EXPECT_TRUE(signal.IsValueInRawPlace());
    signal.InitDataHandler(4, 2, 8, 8);
    EXPECT_FALSE(signal.IsValueInRawPlace());
    CSignal computed;
    computed.InitDataHandler(0, 0, 0, 8);
    EXPECT_FALSE(computed.IsValueInRawPlace());
}
