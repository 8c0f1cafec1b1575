// The trolley model under a configuration load: the shipped default configuration loads in the
// measurement and the evaluation mode, the limit table follows the constants, the "pm" twins follow their
// plain signals, and DornVersion is published.

#include "TrolleyFixtures.h"

#include "model/CalibrationTypeKQ.h"
#include "model/CfgZavCalibrationEntries.h"
#include "model/Channel.h"
#include "model/Device.h"
#include "model/LimitSignalDesc.h"
#include "model/Limits.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/TextFormat.h"
#include "core/ZavException.h"

#include <Poco/Format.h>
#include <Poco/String.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace trolleytest;

namespace {

const char* const kLimitNames[] = {
    "PowerGauge:TVK:false",       "PowerInclinationLeft:TVK:false", "PowerInclinationRight:TVK:false",
    "PowerTopLeft:TVK:false",     "PowerTopRight:TVK:false",        "pGuideGrooveWidth:TVK:false",
    "GuideGrooveRight:TVK:false", "GuideGrooveLeft:TVK:false",
};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    EXPECT_NE(std::string::npos, text.find(from)) << from;
    Poco::replaceInPlace(text, from, to);
    return text;
}

class TrolleyConfigurationTest : public ::testing::Test {
protected:
    void Prepare(RunMode mode) { PrepareModel(model, mode, folder); }
    void WriteCfg(const std::string& text) { folder.Write("measurement/cfg_zav.xml", text); }
    CLimitSignalDesc* LimitAt(int index) { return dynamic_cast<CLimitSignalDesc*>(model.GetLimits()->GetAt(index)); }

    DataFolder folder;
    ChainedTrolleyModel model;
};

}  // namespace

TEST_F(TrolleyConfigurationTest, ShippedDefaultLoadsInMeasurementAndEvaluation)
{
    for (RunMode mode : {MEAS, EVAL}) {
        SCOPED_TRACE(RunModeToText(mode));
        DataFolder own;
        ChainedTrolleyModel loaded;
        PrepareModel(loaded, mode, own);
        ASSERT_EQ("", MessageOf([&] { loaded.LoadCfgZav(); }));
        EXPECT_EQ("TVK01", loaded.Configuration.Application);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(loaded.Devices.items[i]->GetName());
            EXPECT_EQ("SIMULFUNC", loaded.Devices.items[i]->GetType());
            EXPECT_TRUE(loaded.Devices.items[i]->IsSimulated());
        }
        EXPECT_EQ("Default", loaded.MainSegment().GetUsedCalibration());
        EXPECT_EQ(8, loaded.GetLimits()->GetCount());
        EXPECT_EQ("TVKLimits", loaded.GetLimits()->GetName());
        EXPECT_EQ(1.0, loaded.GetVariableDouble("DornVersion"));
        // The configuration replaces what the model's Init wrote only where it names an item.
        EXPECT_EQ("TVK-Core", loaded.Configuration.MeasSW.name);
    }
}

TEST_F(TrolleyConfigurationTest, LimitTableFollowsTheConstants)
{
    Prepare(MEAS);
    EXPECT_EQ(0, model.GetLimits()->GetCount());  // only reset until a configuration is applied
    WriteCfg(Replaced(Replaced(ShippedCfgZav("measurement"), "\"LimitN3PowerGauge\" Units=\"mm\">-10<",
                               "\"LimitN3PowerGauge\" Units=\"mm\">-5<"),
                      "\"LimitP3PowerGauge\" Units=\"mm\">10<", "\"LimitP3PowerGauge\" Units=\"mm\">5<"));
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));
        ASSERT_EQ(8, model.GetLimits()->GetCount());  // a second load replaces the table
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(kLimitNames[i], model.GetLimits()->GetAt(i)->GetName());
    }
    CLimitSignalDesc* gauge = LimitAt(0);
    ASSERT_NE(nullptr, gauge);
    EXPECT_EQ(model.FindSignal("PowerGauge"), gauge->GetSignal());
    for (int level = 1; level <= 3; ++level) {
        EXPECT_DOUBLE_EQ(-0.005, gauge->GetLimit(level, false)) << level;  // millimetres read in metres
        EXPECT_DOUBLE_EQ(0.005, gauge->GetLimit(level, true)) << level;
    }
    EXPECT_NEAR(0.0349066, LimitAt(1)->GetLimit(3, true), 1e-6);  // 2 degrees in radians
}

TEST_F(TrolleyConfigurationTest, MissingLimitConstantFailsTheLoad)
{
    Prepare(MEAS);
    WriteCfg(Replaced(ShippedCfgZav("measurement"),
                      "            <Constant Name=\"LimitP3GuideGrooveLeft\" Units=\"mm\">10</Constant>\n", ""));
    const auto error = ExceptionOf([&] { model.LoadCfgZav(); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavModelException*>(error.get()));
    EXPECT_EQ("TVKDataModel - InitLimits - error during initialization", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("DataModel - Request undefined variable/contant = 'LimitP3GuideGrooveLeft'", error->nested()->message());
    // The descriptors before the failure stay; the last has its lower limits only.
    ASSERT_EQ(8, model.GetLimits()->GetCount());
    EXPECT_DOUBLE_EQ(-0.01, LimitAt(7)->GetLimit(2, false));
}

TEST_F(TrolleyConfigurationTest, TwinsFollowTheirPlainSignals)
{
    Prepare(MEAS);
    WriteCfg(Replaced(Replaced(ShippedCfgZav("measurement"), "SaveMask=\"0x0002\">pPlinthSideLeft<",
                               "SaveMask=\"0x0002\" AndMask=\"0FF0\" Aggregation=\"max\">pPlinthSideLeft<"),
                      "<Algorithm>", "<Algorithm><Signal><Symbol Aggregation=\"min\">PowerTopLeft</Symbol></Signal>"));
    ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));
    CSignal* twin = model.FindSignal("pmpPlinthSideLeft");
    EXPECT_EQ(0x0FF0, model.FindSignal("pPlinthSideLeft")->GetAndMask());
    EXPECT_EQ(0x0FF0, twin->GetAndMask());
    EXPECT_EQ(1, twin->GetAggregation());
    EXPECT_EQ(0, model.FindSignal("pmPowerTopLeft")->GetAggregation());
    EXPECT_EQ(-1, model.FindSignal("pmpPlinthSideRight")->GetAndMask());  // not configured: unchanged
}

TEST_F(TrolleyConfigurationTest, DornVersionIsPublishedAsNumber)
{
    Prepare(MEAS);
    WriteCfg(Replaced(ShippedCfgZav("measurement"), "<DornVersion>1</DornVersion>", "<DornVersion>3</DornVersion>"));
    ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));
    EXPECT_EQ(3.0, model.GetVariableDouble("DornVersion"));
    EXPECT_EQ(kVariableRuntime, model.Variables.Find("DornVersion")->GetKind());
}

TEST(TrolleyConfigurationProductModel, ShippedDefaultLoadsInEveryRunMode)
{
    // The product model with the chain of each run mode: the shipped configuration names its segment and
    // the signals of that chain.
    for (RunMode mode : {MEAS, EVAL, PROC, CALIB}) {
        SCOPED_TRACE(RunModeToText(mode));
        DataFolder folder;
        CTVKDataModel model;
        PrepareModel(model, mode, folder);
        ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));
        EXPECT_EQ(8, model.GetLimits()->GetCount());
        EXPECT_EQ(1.0, model.GetVariableDouble("DornVersion"));
        // The distance domain publishes its resampling settings.
        EXPECT_EQ(0.25, model.GetVariableDouble("TVKSamplingStep"));
        EXPECT_EQ("ln", model.GetVariableText("TVKResamplingSignal"));
        // What the distance resampler, the profile calibration and the saver need of it.
        for (const char* signal : {"lnl", "lnr", "pPowerProfileRight", "pPowerProfileLeft"})
            EXPECT_NE(nullptr, model.FindSignal(signal)->GetChannel()->GetCalibration()) << signal;
        EXPECT_EQ(0x0200, model.FindSignal("PowerGauge")->GetSaveMask());
    }
}

// A new cfg_zav.xml is loaded, before it replaces the old one, as the cores of each mode that reads it would load
// it: one that would give a channel another k or q than the save meant, or that its loader refuses (a speed limit in a
// unit of another kind), is refused, naming the channel and both pairs or the loader's words, and the old file stays;
// one that gives each channel the pair meant is put in place.
TEST(TrolleyConfigurationProductModel, AReplacementThatWouldGiveAChannelAnotherPairThanMeantIsRefused)
{
    DataFolder folder;
    CTVKDataModel model;
    PrepareModel(model, CALIB, folder);
    ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));
    const std::string path = model.GetCfgZavPath();
    const std::string before = ReadText(path);
    const std::string text = Replaced(before, "<k>0.004</k>", "<k>0.005</k>");
    const auto composedMeaning = [&text](double k) {
        return [&text, k] { return S_ComposedCfgZav{text, {{"BRX01_irc_000", "lnr", S_KQ{k, 0.0}}}}; };
    };
    const std::string refusal = MessageOf([&] { model.ReplaceCfgZavWith(path, composedMeaning(0.004)); });
    EXPECT_NE(std::string::npos, refusal.find("cfg_zav.xml as saved would give Signal='lnr' (Channel='BRX01_irc_000') "
                                              "k='0.005', q='0' in the"))
        << refusal;
    EXPECT_NE(std::string::npos, refusal.find("not the k='0.004', q='0' the save wrote!")) << refusal;
    EXPECT_EQ(before, ReadText(path)) << "the old file stays";
    // A speed limit in a unit of another kind would keep every later core from starting.
    const std::string wrongKind = Replaced(before, "Units=\"km/h\">7.2<", "Units=\"mm\">7.2<");
    const std::string unitRefusal =
        MessageOf([&] { model.ReplaceCfgZavWith(path, [&wrongKind] { return S_ComposedCfgZav{wrongKind, {}}; }); });
    EXPECT_EQ(0u, unitRefusal.find("cfg_zav.xml as saved would not load in the ")) << unitRefusal;
    EXPECT_NE(std::string::npos,
              unitRefusal.find("'mm' is not a unit of OverSpeed '7.2', a number in m/s (its units: km/h, m/s)"))
        << unitRefusal;
    EXPECT_EQ(before, ReadText(path)) << "the old file stays";

    EXPECT_EQ("", MessageOf([&] { model.ReplaceCfgZavWith(path, composedMeaning(0.005)); }));
    EXPECT_EQ(text, ReadText(path));
}

// A constant or variable keeps its value as text; the core converts only those it reads as numbers (a speed limit, a
// limit of the limit table, a dump switch, the card's battery levels, a wear calculator's area), and only their texts
// are held to the rule of the configuration's other numbers: "0x10", which the conversion takes for 16, "nan" and
// "inf", which leave no limit, "--1", which stops only the start, and an empty text are refused at the load, naming
// the file, the element and the text. Every other constant or variable loads whatever text it holds, as every version
// loaded it, and header.xml stores it so; a stored header.xml's values are read as the measurement recorded them.
TEST(TrolleyConfigurationProductModel, AConstantIsHeldToTheNumbersRuleOnlyWhereTheCoreReadsItAsANumber)
{
    const std::pair<const char*, const char*> texts[] = {{"Supply", "110 V"},   {"Commissioned", "2026-01-01"},
                                                         {"ShiftStart", "12:30"}, {"Rail", "3rd rail"},
                                                         {"Firmware", "1.2.3"},   {"Blank", ""}};
    const auto element = [](const std::pair<const char*, const char*>& text) {
        return std::string("<Constant Name=\"") + text.first + "\" Units=\"\">" + text.second + "</Constant>";
    };
    const std::string warnBat = "<Constant Name=\"WarnBat\" Units=\"\">110</Constant>";
    std::string constants = warnBat;
    for (const auto& text : texts)
        constants += element(text);
    DataFolder folder;
    folder.Write("measurement/cfg_zav.xml", Replaced(ShippedCfgZav("measurement"), warnBat, constants));
    CTVKDataModel model;
    PrepareModel(model, MEAS, folder);
    ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));
    const std::string header = model.CreateHeaderXml();
    for (const auto& text : texts) {
        SCOPED_TRACE(text.first);
        EXPECT_EQ(text.second, model.GetVariableText(text.first));
        EXPECT_NE(std::string::npos, header.find(element(text))) << "header.xml stores the text as it is";
    }

    const struct {
        const char* from;
        const char* to;
        std::string name;
        std::string said;
    } refused[] = {
        {"Units=\"km/h\">7.2<", "Units=\"km/h\">nan<", "OverSpeed", "'nan' is not a finite number"},
        {"Units=\"km/h\">7.2<", "Units=\"km/h\">0x10<", "OverSpeed", "'0x10' is not a number"},
        {"Units=\"km/h\">5<", "Units=\"km/h\">inf<", "WarnSpeed", "'inf' is not a finite number"},
        {"Units=\"\">110<", "Units=\"\">--1<", "WarnBat", "'--1' is not a number"},
        {"Units=\"mm\">-10</Constant>", "Units=\"mm\">-10 mm</Constant>", "LimitN3PowerGauge",
         "'-10 mm' is not a number"},
        {"Units=\"m\">0.9<", "Units=\"m\"><", "PowerRightAreaY1", "'' is not a number"},
        {"<Variables>\n    </Variables>",
         "<Variables><Variable Name=\"DumpTVKCalculatorModule\">on</Variable></Variables>",
         "DumpTVKCalculatorModule", "'on' is not a number"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.to);
        folder.Write("measurement/cfg_zav.xml", Replaced(ShippedCfgZav("measurement"), c.from, c.to));
        CTVKDataModel loaded;
        PrepareModel(loaded, MEAS, folder);
        const std::string refusal = MessageOf([&] { loaded.LoadCfgZav(); });
        const std::string element = c.name.rfind("Dump", 0) == 0 ? "Variable" : "Constant";
        const std::string said = "cfg_zav.xml:  Error - XML Element: <" + element + "> - " + c.said + ", XML position:";
        EXPECT_EQ(0u, refusal.find(said)) << refusal;
        EXPECT_NE(std::string::npos, refusal.find(element + "=\"" + c.name + "\"")) << refusal;
        EXPECT_NE(std::string::npos, refusal.find("(file " + folder.Root() + "/measurement/cfg_zav.xml)")) << refusal;
    }

    // A measurement recorded such a value: the evaluation reads it as it was recorded.
    folder.Write("data/header.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
                                        Replaced(header, "Units=\"km/h\">7.2<", "Units=\"km/h\">0x10<"));
    CTVKDataModel reader;
    PrepareModel(reader, EVAL, folder);
    ASSERT_EQ("", MessageOf([&] { reader.LoadCfgZav(); }));
    EXPECT_EQ("", MessageOf([&] { reader.LoadHeaderXml(folder.Root() + "/data/header.xml"); }));
    EXPECT_EQ("0x10", reader.GetVariableText("OverSpeed"));
}

// A unit is converted where the value is read as a number, by its own factor: one that the core cannot convert, or
// one of another kind than the value's, is refused at the load, with the value's text, naming the file, the element,
// the name, the unit and the units of the value's kind. Neither is left to fail the run's start (OverSpeed in "mph"
// was answered successful and then ended the run with no step, naming neither file nor constant) or to be told only
// as a failed limit table, nor converted into another quantity (OverSpeed 7.2 in "mm" stopped every run after 200
// steps as 0.0072 m/s, a Sampling in "ms" stored no step, InitSpace 500 "km" asked for 500,000 bytes). The
// configuration's other numbers with a unit take the same rule. A unit of the value's kind, or none, loads and
// converts. A constant that is a text keeps whatever unit it has, and a stored header.xml's unit is read as it was
// recorded.
TEST(TrolleyConfigurationProductModel, AUnitNotOfItsValuesKindIsRefusedAtTheLoadWhereItsValueIsReadAsANumber)
{
    const std::string speed = "a number in m/s (its units: km/h, m/s)";
    const std::string length = "a number in m (its units: um, mm, m, hm, km)";
    const struct {
        const char* from;
        const char* to;
        const char* element;
        std::string said;   // after the element
        const char* named;  // where the position names the entry
    } refused[] = {
        {"Units=\"km/h\">7.2<", "Units=\"mph\">7.2<", "<Constant Units=???>",
         "'mph' is not a unit of OverSpeed '7.2', " + speed, "Constant=\"OverSpeed\""},
        {"Units=\"km/h\">7.2<", "Units=\"mm\">7.2<", "<Constant Units=???>",
         "'mm' is not a unit of OverSpeed '7.2', " + speed, "Constant=\"OverSpeed\""},
        {"Units=\"km/h\">5<", "Units=\"mm\">5<", "<Constant Units=???>", "'mm' is not a unit of WarnSpeed '5', " + speed,
         "Constant=\"WarnSpeed\""},
        {"<Constant Name=\"LimitP3PowerGauge\" Units=\"mm\">", "<Constant Name=\"LimitP3PowerGauge\" Units=\"inch\">",
         "<Constant Units=???>", "'inch' is not a unit of LimitP3PowerGauge '10', " + length,
         "Constant=\"LimitP3PowerGauge\""},
        {"<Constant Name=\"LimitP3PowerGauge\" Units=\"mm\">", "<Constant Name=\"LimitP3PowerGauge\" Units=\"km/h\">",
         "<Constant Units=???>", "'km/h' is not a unit of LimitP3PowerGauge '10', " + length,
         "Constant=\"LimitP3PowerGauge\""},
        {"<Constant Name=\"LimitN3PowerInclinationLeft\" Units=\"deg\">",
         "<Constant Name=\"LimitN3PowerInclinationLeft\" Units=\"mm\">", "<Constant Units=???>",
         "'mm' is not a unit of LimitN3PowerInclinationLeft '-2', a number in rad (its units: deg, rad)",
         "Constant=\"LimitN3PowerInclinationLeft\""},
        {"<Constant Name=\"NominalPowerGauge\" Units=\"mm\">", "<Constant Name=\"NominalPowerGauge\" Units=\"kg\">",
         "<Constant Units=???>", "'kg' is not a unit of NominalPowerGauge '1000', " + length,
         "Constant=\"NominalPowerGauge\""},
        {"<Variables>\n    </Variables>",
         "<Variables><Variable Name=\"DumpTVKCalculatorModule\" Units=\"on\">1</Variable></Variables>",
         "<Variable Units=???>",
         "'on' is not a unit of DumpTVKCalculatorModule '1', a plain number (it takes no unit)",
         "Variable=\"DumpTVKCalculatorModule\""},
        {"<Constant Name=\"WarnBat\" Units=\"\">", "<Constant Name=\"WarnBat\" Units=\"km\">", "<Constant Units=???>",
         "'km' is not a unit of WarnBat '110', a plain number (it takes no unit)", "Constant=\"WarnBat\""},
        {"<StartKm Units=\"km\">", "<StartKm Units=\"mile\">", "<StartKm Units=???>",
         "'mile' is not a unit of StartKm '0', " + length, "\\UserInfo\\StartKm"},
        {"<StartKm Units=\"km\">", "<StartKm Units=\"s\">", "<StartKm Units=???>",
         "'s' is not a unit of StartKm '0', " + length, "\\UserInfo\\StartKm"},
        {"<InitSpace Units=\"MB\">", "<InitSpace Units=\"TB\">", "<InitSpace Units=???>",
         "'TB' is not a unit of InitSpace '500', a number in B (its units: B, kB, MB, GB)", "\\Cfg\\InitSpace"},
        {"<InitSpace Units=\"MB\">", "<InitSpace Units=\"km\">", "<InitSpace Units=???>",
         "'km' is not a unit of InitSpace '500', a number in B (its units: B, kB, MB, GB)", "\\Cfg\\InitSpace"},
        {"<Sampling domain=\"TIME\" Units=\"Hz\">250<", "<Sampling domain=\"TIME\" Units=\"rpm\">250<",
         "<Sampling Units=???>", "'rpm' is not a unit of Sampling '250', a number in Hz (its units: Hz, kHz)",
         "\\Sampling"},
        {"<Sampling domain=\"TIME\" Units=\"Hz\">250<", "<Sampling domain=\"TIME\" Units=\"ms\">250<",
         "<Sampling Units=???>", "'ms' is not a unit of Sampling '250', a number in Hz (its units: Hz, kHz)",
         "\\Sampling"},
        {"Type=\"Equidistant\" Units=\"m\"", "Type=\"Equidistant\" Units=\"ft\"", "<ResamplingSignal Units=???>",
         "'ft' is not a unit of Step '0.25', " + length, "\\ResamplingSignal"},
        {"Type=\"Equidistant\" Units=\"m\"", "Type=\"Equidistant\" Units=\"s\"", "<ResamplingSignal Units=???>",
         "'s' is not a unit of Step '0.25', " + length, "\\ResamplingSignal"},
    };
    DataFolder folder;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.to);
        folder.Write("measurement/cfg_zav.xml", Replaced(ShippedCfgZav("measurement"), c.from, c.to));
        CTVKDataModel loaded;
        PrepareModel(loaded, MEAS, folder);
        const std::string refusal = MessageOf([&] { loaded.LoadCfgZav(); });
        EXPECT_EQ(0u, refusal.find(std::string("cfg_zav.xml:  Error - XML Element: ") + c.element + " - " + c.said +
                                   ", XML position:"))
            << refusal;
        EXPECT_NE(std::string::npos, refusal.find(c.named)) << refusal;
        EXPECT_NE(std::string::npos, refusal.find("(file " + folder.Root() + "/measurement/cfg_zav.xml)")) << refusal;
    }

    // A unit of the value's kind loads and converts to the base unit; so does none, which leaves the number as
    // written.
    std::string ofItsKind = ShippedCfgZav("measurement");
    for (const auto& change : std::vector<std::pair<std::string, std::string>>{
             {"Units=\"km/h\">7.2<", "Units=\"m/s\">2.5<"},
             {"<Constant Name=\"LimitP3PowerGauge\" Units=\"mm\">10<", "<Constant Name=\"LimitP3PowerGauge\" Units=\"m\">0.02<"},
             {"<Constant Name=\"NominalPowerGauge\" Units=\"mm\">1000<", "<Constant Name=\"NominalPowerGauge\" Units=\"\">1.5<"},
             {"<Sampling domain=\"TIME\" Units=\"Hz\">250<", "<Sampling domain=\"TIME\" Units=\"kHz\">0.5<"},
             {"<StartKm Units=\"km\">0<", "<StartKm Units=\"hm\">3<"},
             {"<InitSpace Units=\"MB\">500<", "<InitSpace Units=\"GB\">1<"}})
        ofItsKind = Replaced(ofItsKind, change.first, change.second);
    folder.Write("measurement/cfg_zav.xml", ofItsKind);
    CTVKDataModel converted;
    PrepareModel(converted, MEAS, folder);
    ASSERT_EQ("", MessageOf([&] { converted.LoadCfgZav(); }));
    EXPECT_EQ(2.5, converted.GetNumericValue(NumericValue::OverSpeed));
    EXPECT_EQ(0.02, converted.GetVariableDouble("LimitP3PowerGauge"));
    EXPECT_EQ(1.5, converted.GetNumericValue(NumericValue::NominalPowerGauge));
    EXPECT_EQ(500.0, converted.Devices.items[0]->GetSamplingValue());
    EXPECT_EQ(300.0, converted.Configuration.StartKm);
    EXPECT_EQ(1073741824u, converted.Configuration.InitSpace);

    // A text keeps its unit, whatever it is; header.xml records it.
    const std::string supply = "<Constant Name=\"Supply\" Units=\"V AC\">110</Constant>";
    const std::string warnBat = "<Constant Name=\"WarnBat\" Units=\"\">110</Constant>";
    folder.Write("measurement/cfg_zav.xml", Replaced(ShippedCfgZav("measurement"), warnBat, warnBat + supply));
    CTVKDataModel model;
    PrepareModel(model, MEAS, folder);
    ASSERT_EQ("", MessageOf([&] { model.LoadCfgZav(); }));
    const std::string header = model.CreateHeaderXml();
    EXPECT_NE(std::string::npos, header.find(supply)) << header;

    // A measurement recorded such a unit: the evaluation reads it as recorded, and a reading of it names the value.
    folder.Write("data/header.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
                                        Replaced(header, "Units=\"km/h\">7.2<", "Units=\"mph\">7.2<"));
    CTVKDataModel reader;
    PrepareModel(reader, EVAL, folder);
    ASSERT_EQ("", MessageOf([&] { reader.LoadCfgZav(); }));
    EXPECT_EQ("", MessageOf([&] { reader.LoadHeaderXml(folder.Root() + "/data/header.xml"); }));
    EXPECT_EQ("mph", reader.GetVariableList().Find("OverSpeed")->GetUnits());
    try {
        reader.GetNumericValue(NumericValue::OverSpeed);
        ADD_FAILURE() << "OverSpeed in mph was converted";
    } catch (const Poco::Exception& e) {
        const ZavModelException wrapped("DataThread - a start", e);
        EXPECT_EQ("Variable::ToDouble - Name: 'OverSpeed', Value: '7.2', Unit: 'mph' - cannot unit convert",
                  CDataModel::MessageForNotification(wrapped));
    }
}

// The wheel encoder irc 0 (lnr) listed a second time in the used calibration, as entry 5: of mode KQ with another
// pair, that entry counts; of mode None, it leaves the pair of entry 1. The load tells which counts, the save finds
// that entry by the same lookup, the channel converts with its pair, and header.xml records that pair with the mode
// KQ, so that an evaluation core, whose own configuration gives the channel another pair, converts the stored counts
// as the run did.
TEST(TrolleyConfigurationProductModel, HeaderRecordsThePairAChannelListedTwiceIsMeasuredWith)
{
    const struct {
        const char* legend;
        const char* again;
        const char* told;
        S_KQ counted;
    } cases[] = {
        {"entry 5 of mode None", "Mode=\"None\">0</ChanNum>", "entry 1 counts", {0.004, 0.0}},
        {"entry 5 of mode KQ", "Mode=\"KQ\">0</ChanNum><k>0.009</k><q>9</q>", "the last, entry 5, counts",
         {0.009, 9.0}},
    };
    const auto pairOf = [](const CDataModel& model) {
        const CChannel* channel = FindByName(model.Channels, "BRX01_irc_000");
        const auto kq = channel != nullptr ? std::dynamic_pointer_cast<CCalibrationTypeKQ>(channel->ShareCalibration())
                                           : nullptr;
        return kq != nullptr ? kq->GetKQ() : S_KQ{std::nan(""), std::nan("")};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        DataFolder folder;
        const std::string cfg = Replaced(ShippedCfgZav("measurement"), "<IrcPosition>",
                                         std::string("<Channel><ChanNum Device=\"BRX01\" ChanSource=\"irc\" ") +
                                             c.again + "</Channel><IrcPosition>");
        folder.Write("measurement/cfg_zav.xml", cfg);
        // The evaluation's own configuration gives lnr another k (the first <k> is irc 0's).
        std::string evaluation = ShippedCfgZav("postprocess");
        evaluation.replace(evaluation.find("<k>0.004</k>"), 12, "<k>0.0032</k>");
        folder.Write("postprocess/cfg_zav.xml", evaluation);

        CTVKDataModel measuring;
        PrepareModel(measuring, MEAS, folder);
        ASSERT_EQ("", MessageOf([&] { measuring.LoadCfgZav(); }));
        const std::string told = measuring.GetNotification(measuring.GetNotificationCount() - 1)->GetText();
        EXPECT_NE(std::string::npos, told.find("Channel='BRX01_irc_000' twice, in its <Channel> entries 1 and 5: " +
                                               std::string(c.told)))
            << told;
        EXPECT_EQ(c.counted.k, pairOf(measuring).k);
        EXPECT_EQ(c.counted.q, pairOf(measuring).q);

        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(cfg.c_str()));
        const pugi::xml_node saved = CCfgZavSegmentCalibration(document.child("CFGZAVvNET"), "TVK", "")
                                         .ChannelElement("BRX01_irc_000");
        EXPECT_EQ(c.counted.k, saved.child("k").text().as_double()) << "a save writes the entry that counts";
        EXPECT_EQ(c.counted.q, saved.child("q").text().as_double());

        const std::string header = measuring.CreateHeaderXml();
        const std::string recorded = "<ChanNum Device=\"BRX01\" ChanSource=\"irc\" Mode=\"KQ\">0</ChanNum>\r\n"
                                     "                    <k>" + TextFormat::FormatDouble(c.counted.k) + "</k>\r\n"
                                     "                    <q>" + TextFormat::FormatDouble(c.counted.q) + "</q>\r\n";
        EXPECT_NE(std::string::npos, header.find(recorded)) << header;

        folder.Write("data/header.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + header);
        CTVKDataModel evaluating;
        PrepareModel(evaluating, EVAL, folder);
        ASSERT_EQ("", MessageOf([&] { evaluating.LoadCfgZav(); }));
        ASSERT_EQ(0.0032, pairOf(evaluating).k);
        ASSERT_EQ("", MessageOf([&] { evaluating.LoadHeaderXml(folder.Root() + "/data/header.xml"); }));
        EXPECT_EQ(c.counted.k, pairOf(evaluating).k) << "the evaluation converts with the pair the run used";
        EXPECT_EQ(c.counted.q, pairOf(evaluating).q);
    }
}

// A stored header.xml whose signal settings cannot be read (a SaveMask that is not hexadecimal, an AndMask, a Zero or
// an aggregation it cannot carry) cannot be read whole: the load refuses it in the same words in every mode, naming
// the file, the element and the text. The evaluation applies a header's settings; the measurement core's open and the
// batch processor apply their configuration's, and would otherwise open or replay such a measurement with those
// untold.
TEST(TrolleyConfigurationProductModel, AHeaderWhoseSignalSettingsCannotBeReadIsRefusedInEveryMode)
{
    DataFolder folder;
    CTVKDataModel recording;
    PrepareModel(recording, MEAS, folder);
    ASSERT_EQ("", MessageOf([&] { recording.LoadCfgZav(); }));
    const std::string header = recording.CreateHeaderXml();
    const std::string lnr = "Zero=\"1\" Aggregation=\"max\" SaveMask=\"0x0008\">lnr</Symbol>";
    const struct {
        const char* written;
        std::string said;
    } cases[] = {
        {"Zero=\"1\" Aggregation=\"max\" SaveMask=\"0xZZ\">lnr</Symbol>",
         "<Symbol SaveMask=???> - '0xZZ' is not a number"},
        {"Zero=\"1\" Aggregation=\"max\" SaveMask=\"0x0008\" AndMask=\"FF FF\">lnr</Symbol>",
         "<Symbol AndMask=???> - 'FF FF' is not a number"},
        {"Zero=\"7\" Aggregation=\"max\" SaveMask=\"0x0008\">lnr</Symbol>",
         "<Symbol Zero=???> - illegal value! - '7' is not 0, 1 or 2"},
        {"Zero=\"1\" Aggregation=\"most\" SaveMask=\"0x0008\">lnr</Symbol>",
         "<Symbol Aggregation=???> - undefined aggregation - 'most' is not an aggregation the core knows (min, max, "
         "avg, or, irc, copy, last, tqs, vnx, and)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        folder.Write("data/header.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + Replaced(header, lnr, c.written));
        for (RunMode mode : {MEAS, PROC, EVAL}) {
            SCOPED_TRACE(RunModeToText(mode));
            CTVKDataModel reader;
            PrepareModel(reader, mode, folder);
            ASSERT_EQ("", MessageOf([&] { reader.LoadCfgZav(); }));
            const std::string refusal = MessageOf([&] { reader.LoadHeaderXml(folder.Root() + "/data/header.xml"); });
            EXPECT_EQ(0u, refusal.find("header.xml:  ")) << refusal;
            EXPECT_NE(std::string::npos, refusal.find(c.said + ", XML position:\\Header\\Segment=\"TVK\"\\Algorithm\\"
                                                               "Signal=\"lnr\"\\Symbol (file " +
                                                      folder.Root() + "/data/header.xml)"))
                << refusal;
        }
    }
}

// pPlinthTopLeft is made from the card's analogue input ad 9, which the shipped measurement configuration does not
// calibrate: a run stores and serves its raw values, and header.xml records the channel of mode None. An evaluation
// serves the signal as the run stored it, whatever pair its own configuration or a measurement opened before gave
// the channel; only a pair the header itself records counts (of a channel it lists twice, as in cfg_zav.xml, the
// last that gives it one).
TEST(TrolleyConfigurationProductModel, AnEvaluationConvertsAChannelTheHeaderRecordsOfModeNoneAsTheRunDid)
{
    const std::string plinthChannel = "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">9</ChanNum>"
                                      "<k>%s</k><q>0</q></Channel><IrcPosition>";
    const std::string recordedNone = "<ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"None\">9</ChanNum>";
    const auto headerOf = [](const DataFolder& folder, const std::string& cfg) {
        folder.Write("measurement/cfg_zav.xml", cfg);
        CTVKDataModel measuring;
        PrepareModel(measuring, MEAS, folder);
        EXPECT_EQ("", MessageOf([&] { measuring.LoadCfgZav(); }));
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + measuring.CreateHeaderXml();
    };
    const auto converted = [](CTVKDataModel& model, uint32_t raw) {
        CSignalDataHandler* handler = model.FindSignal("pPlinthTopLeft")->GetDataHandler();
        std::vector<uint8_t> bytes(static_cast<std::size_t>(
            std::max<int64_t>(handler->GetRawOffset() + handler->GetRawSize(),
                              handler->GetValueOffset() + handler->GetValueSize())));
        CDataVector record(bytes.data(), static_cast<int>(bytes.size()));
        DataTypeInfo::WriteChannelValue(*handler, record, raw, 0);
        handler->CalibrateSignal(record);
        return DataTypeInfo::SignalToFloat64(*handler, record);
    };

    DataFolder folder;
    const std::string shipped = ShippedCfgZav("measurement");
    const std::string rawHeader = headerOf(folder, shipped);
    ASSERT_NE(std::string::npos, rawHeader.find(recordedNone)) << rawHeader;
    const std::string pairHeader = headerOf(folder, Replaced(shipped, "<IrcPosition>",
                                                             Poco::format(plinthChannel, std::string("3"))));
    // A header that lists ad 9 of mode KQ and, in a later <Channel>, of mode None.
    const std::string twiceHeader =
        Replaced(rawHeader, "<Channel>\r\n                    " + recordedNone,
                 "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">9</ChanNum><k>3</k><q>0</q>"
                 "</Channel><Channel>" + recordedNone);
    // A header that does not list ad 9: the channel converted nothing.
    const std::string unlistedHeader =
        Replaced(rawHeader, "<Channel>\r\n                    " + recordedNone + "\r\n                </Channel>\r\n", "");

    const struct {
        const char* legend;
        const char* evaluationK;  // the pair the evaluation's own configuration gives ad 9; none where empty
        std::vector<std::string> headers;  // opened in this order
        double served;  // for a stored raw value of 42
        bool backToLiveWork = false;  // the configuration is loaded again after the headers, as the way back does
    } cases[] = {
        {"the evaluation's configuration gives ad 9 k 2", "2", {rawHeader}, 42.0},
        {"a measurement opened before recorded ad 9 with k 3", "", {pairHeader, rawHeader}, 42.0},
        {"a measurement recording ad 9 with k 3 is opened", "2", {pairHeader}, 126.0},
        {"the header lists ad 9 of mode KQ, then of mode None", "2", {twiceHeader}, 126.0},
        {"the header does not list ad 9, the evaluation's configuration gives it k 2", "2", {unlistedHeader}, 42.0},
        {"the header does not list ad 9, one opened before recorded k 3", "", {pairHeader, unlistedHeader}, 42.0},
        {"back from a measurement recording ad 9 with k 3", "", {pairHeader}, 42.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::string evaluation = ShippedCfgZav("postprocess");
        const std::string evaluationPair = Poco::format(plinthChannel, std::string(c.evaluationK));
        folder.Write("postprocess/cfg_zav.xml", *c.evaluationK == '\0'
                                                    ? evaluation
                                                    : Replaced(evaluation, "<IrcPosition>", evaluationPair));
        CTVKDataModel evaluating;
        PrepareModel(evaluating, EVAL, folder);
        ASSERT_EQ("", MessageOf([&] { evaluating.LoadCfgZav(); }));
        for (const std::string& header : c.headers) {
            folder.Write("data/header.xml", header);
            ASSERT_EQ("", MessageOf([&] { evaluating.LoadHeaderXml(folder.Root() + "/data/header.xml"); }));
        }
        if (c.backToLiveWork) {
            ASSERT_EQ("", MessageOf([&] { evaluating.LoadCfgZav(); }));
        }
        EXPECT_EQ(c.served, converted(evaluating, 42));
    }
}

TEST(TrolleyConfigurationWithoutChain, LimitsNeedTheDomainOfTheirSignal)
{
    // A limit outside every domain would be checked by no limits module: the table refuses it.
    class WithoutChain : public CTVKDataModel {
    public:
        void InitMeasChain() override {}
    };
    WithoutChain model;
    model.Init();
    const auto error = ExceptionOf([&] { model.InitLimits(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("TVKDataModel - InitLimits - error during initialization", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("TVKDataModel::InitLimits - Signal 'PowerGauge' belongs to no domain!", error->nested()->message());
    EXPECT_EQ(0, model.GetLimits()->GetCount());
}
