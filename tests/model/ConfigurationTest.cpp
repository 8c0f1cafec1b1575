#include "model/DataModel.h"

#include "core/XmlCfg.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class TrolleyModel : public CDataModel {
public:
    TrolleyModel() { SystemIdentification = "TVK01"; }
};

struct CfgText {
    std::string version = "4.1.22.0";
    std::string operatorLine = "<Operator SimMode=\"0\">1</Operator>";
    std::string spaces = "<InitSpace Units=\"GB\">2</InitSpace><WarnSpace Units=\"MB\">500</WarnSpace><LowSpace>1000</LowSpace>";
    std::string startKm = "<StartKm Units=\"km\">12.5</StartKm>";
    std::string kilometrage = "1";
    std::string boards = "<BoardSN Name=\"BRX\" version=\"2.1\">SN1</BoardSN><BoardSN Name=\"Skipped\"></BoardSN>";
    std::string measSW = "<MeasSW/>";

    std::string Text() const
    {
        return "<CFGZAVvNET Application=\"TVK01\" version=\"" + version + "\"><Comment>c</Comment><Cfg>"
               "<Lang>cz</Lang><Password>secret</Password><ComputerType Class=\"PC\">Panel</ComputerType>" +
               operatorLine + spaces + "<DebugBRX>6</DebugBRX><DumpEVE>1</DumpEVE></Cfg>"
               "<UserInfo><Name>N</Name><Note></Note><Date>d</Date><LineName>Line &lt;1&gt;</LineName>"
               "<LineSleeper>B91</LineSleeper><LineRail>R65</LineRail>"
               "<Kilometrage>" + kilometrage + "</Kilometrage><Orientation>-1</Orientation>" + startKm +
               "<SingleLine>0</SingleLine></UserInfo><Setting><CycleMode>2</CycleMode></Setting>"
               "<Description>" + measSW + "<MeasHW>" + boards + "</MeasHW></Description></CFGZAVvNET>";
    }
};

// The report of the configuration error the text raises, or "" when it loads. A configuration's numbers are read
// whole, a stored header's as the measurement recorded them, as the data model's load reads them.
std::string Load(CConfiguration& configuration, const std::string& text, const std::string& root = "CFGZAVvNET")
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str()));
    const XmlCfg::NumbersOf numbers(root == "CFGZAVvNET" ? XmlCfg::NumberSource::Configuration
                                                        : XmlCfg::NumberSource::StoredFile);
    try {
        configuration.Read(document, root, "cfg_zav.xml", root != "CFGZAVvNET");
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(Configuration, ReadsCfgZav)
{
    TrolleyModel model;
    CConfiguration& cfg = model.Configuration;
    ASSERT_EQ("", Load(cfg, CfgText().Text()));
    EXPECT_EQ("TVK01", cfg.Application);
    EXPECT_EQ(2147483648ULL, cfg.InitSpace);
    EXPECT_EQ(524288000ULL, cfg.WarnSpace);
    EXPECT_EQ(1000ULL, cfg.LowSpace);
    EXPECT_EQ(6, cfg.DebugBRX);
    EXPECT_EQ(1, cfg.DumpEVE);
    EXPECT_EQ(2, cfg.CycleMode);
    EXPECT_EQ(12500.0, cfg.StartKm);
    EXPECT_EQ("km", cfg.StartKmUnit);
    EXPECT_EQ("Line <1>", cfg.LineName);
    EXPECT_EQ(-1, cfg.Orientation);
    ASSERT_EQ(1, cfg.Boards.count);  // a board without serial number is skipped
    EXPECT_EQ("BRX", cfg.Boards.items[0]->name);
    EXPECT_EQ("", cfg.MeasSW.name);  // an empty MeasSW of cfg_zav.xml changes nothing
    EXPECT_FALSE(cfg.OldVersion);
}

TEST(Configuration, RefusesWhatTheCoreDoesNotSupport)
{
    struct Row {
        const char* legend;
        std::function<void(CfgText&)> change;
        std::string report;
    };
    const std::vector<Row> rows = {
        {"simulation mode", [](CfgText& t) { t.operatorLine = "<Operator SimMode=\"1\">1</Operator>"; },
         "cfg_zav.xml:  Value - XML Element: <Operator SimMode=???> - SimMode <> 0 - not supported! - '1' is not 0, "
         "XML position:\\CFGZAVvNET\\Cfg\\Operator"},
        {"operator 2", [](CfgText& t) { t.operatorLine = "<Operator SimMode=\"0\">2</Operator>"; },
         "cfg_zav.xml:  Value - XML Element: <Operator> - Operator <> 1 - not supported! - '2' is not 1, "
         "XML position:\\CFGZAVvNET\\Cfg\\Operator"},
        {"init below warn", [](CfgText& t) { t.spaces = "<InitSpace Units=\"GB\">1</InitSpace><WarnSpace Units=\"GB\">2</WarnSpace>"; },
         "cfg_zav.xml:  Value - XML Element: <InitSpace> - InitSpace < WarnSpace - InitSpace '1' GB is less than "
         "WarnSpace '2' GB, XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        {"equal limits pass", [](CfgText& t) { t.spaces = "<InitSpace>5</InitSpace><WarnSpace>5</WarnSpace><LowSpace>5</LowSpace>"; }, ""},
        {"negative limits",
         [](CfgText& t) {
             t.spaces = "<InitSpace Units=\"MB\">-1</InitSpace><WarnSpace>-1</WarnSpace><LowSpace>-1</LowSpace>";
         },
         "cfg_zav.xml:  Value - XML Element: <InitSpace> - the disk space '-1' is negative, "
         "XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        {"negative low space",
         [](CfgText& t) { t.spaces = "<InitSpace>5</InitSpace><WarnSpace>5</WarnSpace><LowSpace>-7</LowSpace>"; },
         "cfg_zav.xml:  Value - XML Element: <LowSpace> - the disk space '-7' is negative, "
         "XML position:\\CFGZAVvNET\\Cfg\\LowSpace"},
        {"a negative space of more digits than the field holds",
         [](CfgText& t) { t.spaces = "<InitSpace>-99999999999999999999</InitSpace>"; },
         "cfg_zav.xml:  Value - XML Element: <InitSpace> - the disk space '-99999999999999999999' is negative, "
         "XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        // Whole numbers all, too large for the field: not said to be fractions or no numbers.
        {"a space beyond the field, with an exponent",
         [](CfgText& t) { t.spaces = "<InitSpace Units=\"MB\">1e30</InitSpace>"; },
         "cfg_zav.xml:  Value - XML Element: <InitSpace> - the disk space '1e30' is out of range: a disk space is a "
         "whole number from 0 to 9223372036854775807, XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        {"a space beyond the field, in digits",
         [](CfgText& t) { t.spaces = "<InitSpace>99999999999999999999</InitSpace>"; },
         "cfg_zav.xml:  Value - XML Element: <InitSpace> - the disk space '99999999999999999999' is out of range: a "
         "disk space is a whole number from 0 to 9223372036854775807, XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        // Read whole first, as every number: one that no double holds is no finite number.
        {"a space beyond what a double holds",
         [](CfgText& t) { t.spaces = "<InitSpace>1e400</InitSpace>"; },
         "cfg_zav.xml:  Error - XML Element: <InitSpace> - '1e400' is not a finite number, "
         "XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        // Text after a number is no part of it: not taken for a space beyond the field, nor for a negative one.
        {"a space with text after its exponent", [](CfgText& t) { t.spaces = "<InitSpace>1e30abc</InitSpace>"; },
         "cfg_zav.xml:  Error - XML Element: <InitSpace> - '1e30abc' is not a number, "
         "XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        {"a negative space with text after it", [](CfgText& t) { t.spaces = "<InitSpace>-1e3x</InitSpace>"; },
         "cfg_zav.xml:  Error - XML Element: <InitSpace> - '-1e3x' is not a number, "
         "XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        {"a fraction", [](CfgText& t) { t.spaces = "<InitSpace>2.5</InitSpace>"; },
         "cfg_zav.xml:  Error - XML Element: <InitSpace> - '2.5' is not a whole number written in digits, "
         "XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        {"a whole space written with an exponent",
         [](CfgText& t) { t.spaces = "<InitSpace>1e3</InitSpace>"; },
         "cfg_zav.xml:  Error - XML Element: <InitSpace> - '1e3' is not a whole number written in digits, "
         "XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        {"the largest space the field holds passes",
         [](CfgText& t) {
             t.spaces = "<InitSpace>9223372036854775807</InitSpace><WarnSpace>5</WarnSpace><LowSpace>5</LowSpace>";
         },
         ""},
        {"kilometrage 0", [](CfgText& t) { t.kilometrage = "0"; },
         "cfg_zav.xml:  Value - XML Element: <Kilometrage> - '0' is not -1 or 1, "
         "XML position:\\CFGZAVvNET\\UserInfo\\Kilometrage"},
        {"version 4.2", [](CfgText& t) { t.version = "4.2.0.0"; },
         ":  Value - XML Element: <CFGZAVvNET version=???> - CFGZAV version, XML position:\\CFGZAVvNET"},
        {"version 3.1", [](CfgText& t) { t.version = "3.1.0.0"; },
         ":  Value - XML Element: <CFGZAVvNET version=???> - CFGZAV version, XML position:\\CFGZAVvNET"},
        {"unknown unit", [](CfgText& t) { t.spaces = "<InitSpace Units=\"TB\">1</InitSpace>"; },
         "cfg_zav.xml:  Error - XML Element: <InitSpace Units=???> - 'TB' is not a unit of InitSpace '1', a number in "
         "B (its units: B, kB, MB, GB), XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        // 500 km is no disk space: it was taken as 500,000 bytes.
        {"a unit of another kind", [](CfgText& t) { t.spaces = "<InitSpace Units=\"km\">500</InitSpace>"; },
         "cfg_zav.xml:  Error - XML Element: <InitSpace Units=???> - 'km' is not a unit of InitSpace '500', a number "
         "in B (its units: B, kB, MB, GB), XML position:\\CFGZAVvNET\\Cfg\\InitSpace"},
        {"eleven boards", [](CfgText& t) {
             t.boards.clear();
             for (int i = 0; i < 11; ++i)
                 t.boards += "<BoardSN Name=\"B\">" + std::to_string(i) + "</BoardSN>";
         }, "ObjectCollection - collection overflow (size:10)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        TrolleyModel model;
        CfgText text;
        row.change(text);
        EXPECT_EQ(row.report, Load(model.Configuration, text.Text()));
    }
}

// A whole number of the configuration that its field cannot hold is refused, naming it, where its low bits would be
// kept untold (ArchiveAll 4294967297 would archive as 1); a stored header.xml's is read as it always was.
TEST(Configuration, AWholeNumberBeyondItsFieldIsRefusedInTheConfigurationAlone)
{
    CfgText written;
    written.measSW = "<MeasSW version=\"1.0\" date=\"2026-12-12T10:00:00+01:00\">TVK-Core</MeasSW>";
    written.boards = "<BoardSN Name=\"BRX\" version=\"2.1\">SN1</BoardSN>";  // what header.xml requires
    std::string text = written.Text();
    const std::string setting = "<CycleMode>2</CycleMode>";
    text.replace(text.find(setting), setting.size(), "<CycleMode>65538</CycleMode><ArchiveAll>4294967297</ArchiveAll>");
    TrolleyModel model;
    EXPECT_EQ("cfg_zav.xml:  Value - XML Element: <CycleMode> - '65538' is out of range: a whole number from -32768 "
              "to 32767, XML position:\\CFGZAVvNET\\Setting\\CycleMode",
              Load(model.Configuration, text));

    std::string header = text;
    header.replace(header.find("<CFGZAVvNET"), 11, "<Header");
    header.replace(header.rfind("</CFGZAVvNET>"), 13, "</Header>");
    TrolleyModel stored;
    stored.SetRunMode(EVAL);
    ASSERT_EQ("", Load(stored.Configuration, header, "Header"));
    EXPECT_EQ(2, stored.Configuration.CycleMode);
    EXPECT_EQ(1, stored.Configuration.ArchiveAll);
}

TEST(Configuration, OldVersionTextIsAcceptedWithAWarning)
{
    for (const char* version : {"4.1", ""}) {
        TrolleyModel model;
        CfgText text;
        text.version = version;
        // An empty version fails the required-not-empty lookup first; "4.1" reaches the check.
        const std::string report = Load(model.Configuration, text.Text());
        if (std::string(version).empty()) {
            EXPECT_EQ("cfg_zav.xml:  Value - XML Element: <CFGZAVvNET version=???>, XML position:\\CFGZAVvNET", report);
            continue;
        }
        EXPECT_EQ("", report);
        EXPECT_TRUE(model.Configuration.OldVersion);
        ASSERT_EQ(1, model.GetNotificationCount());
        EXPECT_EQ("Old measurement version detected!", model.GetNotification(0)->GetText());
        EXPECT_EQ(kNotificationWarning, model.GetNotification(0)->GetType());
    }
    TrolleyModel model;
    EXPECT_TRUE(model.Configuration.CheckVersion("4.1.0.3"));
    // A part beyond 32 bits names no version this reader knows: refused as another version, never an
    // exception that names no file.
    EXPECT_FALSE(model.Configuration.CheckVersion("4.99999999999.0.0"));
}

TEST(Configuration, HeaderDescriptionRoundTrip)
{
    TrolleyModel model;
    CConfiguration& cfg = model.Configuration;
    ASSERT_EQ("", Load(cfg, CfgText().Text()));
    cfg.Boards.items[0]->versionDetail = "fw 7";
    cfg.Note = "a & b";

    std::string description;
    cfg.WriteDescription(description);
    EXPECT_NE(std::string::npos, description.find("        <Password></Password>\r\n"));
    EXPECT_EQ(std::string::npos, description.find("secret"));
    EXPECT_NE(std::string::npos, description.find("        <Operator SimMode=\"0\" >1</Operator>\r\n"));
    EXPECT_NE(std::string::npos, description.find("        <DebugBRX>6</DebugBRX>\r\n        <WarnSpace>524288000</WarnSpace>\r\n"));
    EXPECT_EQ(std::string::npos, description.find("DumpEVE"));
    EXPECT_NE(std::string::npos, description.find("            <BoardSN Name=\"BRX\" version=\"2.1 (fw 7)\">SN1</BoardSN>\r\n"));
    EXPECT_NE(std::string::npos, description.find("        <StartKm Units=\"km\">12.5</StartKm>\r\n"));
    EXPECT_NE(std::string::npos, description.find("     <Description>\r\n        <Identification>{IDENT_NAME}</Identification>\r\n"));

    std::string header = "<Header Application=\"TVK01\" version=\"4.1.22.0\">\r\n" + description +
                         "<Setting/></Header>";
    header.replace(header.find("{MEAS_TIMESTAMP}"), 16, "2026-12-12");
    header.replace(header.find("<MeasSW version=\"\" date=\"\""), 26, "<MeasSW version=\"1\" date=\"2016-05-30T15:16:48Z\"");
    header.replace(header.find("</MeasSW>"), 0, "TVK-Core");
    TrolleyModel readBack;
    ASSERT_EQ("", Load(readBack.Configuration, header, "Header"));
    const CConfiguration& again = readBack.Configuration;
    EXPECT_EQ("B91", again.LineSleeper);  // written as SleeperType, read under either name
    EXPECT_EQ("R65", again.LineRail);
    EXPECT_EQ("a & b", again.Note);
    EXPECT_EQ(12500.0, again.StartKm);
    ASSERT_EQ(1, again.Boards.count);
    EXPECT_EQ("2.1 (fw 7)", again.Boards.items[0]->version);
    EXPECT_EQ("", again.Boards.items[0]->versionDetail);
    EXPECT_EQ("TVK-Core", again.MeasSW.name);
    EXPECT_EQ(2016, again.MeasSW.GetDate().year());
    EXPECT_EQ("", again.Password);  // header.xml never carries the Cfg settings
}

TEST(Configuration, StartKmUnits)
{
    struct Row {
        std::string element;
        double metres;
        std::string unit;
        std::string written;
    };
    for (const Row& row : std::vector<Row>{
             {"<StartKm Units=\"km\">12.5</StartKm>", 12500.0, "km", "<StartKm Units=\"km\">12.5</StartKm>"},
             {"<StartKm>12.5</StartKm>", 12.5, "m", "<StartKm Units=\"m\">12.5</StartKm>"},
             {"<StartKm Units=\"\">12.5</StartKm>", 12.5, "", "<StartKm >12.5</StartKm>"}}) {
        SCOPED_TRACE(row.element);
        TrolleyModel model;
        CfgText text;
        text.startKm = row.element;
        ASSERT_EQ("", Load(model.Configuration, text.Text()));
        EXPECT_EQ(row.metres, model.Configuration.StartKm);
        EXPECT_EQ(row.unit, model.Configuration.StartKmUnit);
        std::string description;
        model.Configuration.WriteDescription(description);
        EXPECT_NE(std::string::npos, description.find(row.written));
    }
}
