#include "GenericModuleFixture.h"

#include "modules/Calibration.h"
#include "modules/CalibrationModuleChannel.h"
#include "processing/Domain.h"
#include "processing/modules/CalibrationModule.h"

#include "core/ZavException.h"
#include "model/CalibrationChannelDesc.h"
#include "model/CalibrationTypeKQ.h"

#include <Poco/DirectoryIterator.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

using chaintest::ChainModel;
using chaintest::ExceptionOf;
using chaintest::RecordRing;
using chaintest::TempDataFolder;
using moduletest::LogCapture;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* const kSegmentXml =
    "<Segment Name=\"TVK\"><Setting><UsedCalibration>Cal1</UsedCalibration>"
    "<ResamplingSignal Group=\"TVK\" Type=\"Equidistant\" Units=\"m\" Step=\"0.25\">ln</ResamplingSignal></Setting>"
    "<CalibrationList><Calibration><Name>Cal1</Name><Date>250101000000</Date><Note>n</Note><DeviceSN>SN</DeviceSN>"
    "<IrcPosition>1</IrcPosition><IrcOrientation>1</IrcOrientation><DornVersion>1</DornVersion></Calibration>"
    "</CalibrationList><Variables/></Segment>";

// Segment "TVK" with the KQ channel ad1 (raw UINT16 at offset 0) in the calibration chain's buffer, and a
// KQ channel ad4 of the same segment in another domain's buffer.
class CalibrationModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto kq = std::make_unique<CCalibrationTypeKQ>();
        kq->Init(0.01, 0.0);
        model.AddChannel(1, std::move(kq));
        auto other = std::make_unique<CCalibrationTypeKQ>();
        other->Init(1.0, 0.0);
        model.AddChannel(4, std::move(other));
        CSignal* ad1 = model.AddChannelSignal("ad1", 1, 8);
        CSignal* ad4 = model.AddChannelSignal("ad4", 4, 8);
        ring = std::make_unique<RecordRing>(400, std::vector<CSignal*>{ad1});
        otherRing = std::make_unique<RecordRing>(4, std::vector<CSignal*>{ad4});
        CSegment* segment = model.AddSegment("TVK");
        for (auto* buffer : {&ring->buffer, &otherRing->buffer}) {
            auto* domain = model.AddDomain(std::make_unique<CDomain>());
            domain->Init(buffer == &ring->buffer ? "TVK" : "Aux", &model, buffer, nullptr, nullptr);
            domain->SetSegment(segment);
            segment->AddDomain(domain);
        }
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(kSegmentXml));
        segment->ReadXml(document.document_element(), "Source=\"cfg_zav.xml\"", false);
        module.Init(&model, &ring->buffer);
        module.SetParams(100, false);
    }

    // Appends a record with the raw count of ad1.
    void Raw(int64_t raw)
    {
        const int index = ring->buffer.Reserve();
        const uint16_t value = static_cast<uint16_t>(raw);
        std::memcpy(ring->buffer.Get(index)->GetDataAt(0), &value, sizeof(value));
        ring->buffer.Commit(index);
    }
    CCalibrationChannelDesc& Ad1() { return *model.GetCalibration()->GetCalibChannelDesc("ad1"); }

    TempDataFolder folder;
    ChainModel model{folder.Root()};
    std::unique_ptr<RecordRing> ring;
    std::unique_ptr<RecordRing> otherRing;
    CCalibrationModule module;
};

}  // namespace

TEST_F(CalibrationModuleTest, ComputeCommandsWaitForAFullWindow)
{
    LogCapture log;
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    module.Start();
    ASSERT_EQ(1, module.GetChannelCount()) << "ad4 arrives in another buffer";
    EXPECT_TRUE(log.Contains("CalibrationModule::Signal(ad1) - to calibrate!"));

    EXPECT_EQ("", model.GetCalibration()->AddCommand(CalibrationCommand::ComputeQCommand, "ad1", 5.0, 0.0, ""));
    EXPECT_EQ("", model.GetCalibration()->AddCommand(CalibrationCommand::ComputeKCommand, "ad1", 5.0, 0.0, ""));
    for (int raw = 0; raw < 99; ++raw)
        Raw(raw);
    module.Process();
    EXPECT_EQ(CalibrationCommand::ComputeQCommand, module.GetCurrentCommand().kind) << "99 counts: waiting";
    EXPECT_EQ(0.0, Ad1().GetQ());

    Raw(99);  // counts 0..99: mean 49 (49.5 truncated); 5.0 / 0.01 = 500
    module.Process();
    EXPECT_EQ(-451.0, Ad1().GetQ());
    EXPECT_EQ(CalibrationCommand::None, module.GetCurrentCommand().kind);
    EXPECT_TRUE(log.Contains("CalibrationCommand::CompQ - Signal='ad1', k='0.01', q='0', compQ='-451'"));

    Raw(0);  // the window slides: counts 1..99, 0, still mean 49
    module.Process();
    EXPECT_DOUBLE_EQ(0.01, Ad1().GetK()) << "5 / (49 + 451)";
    EXPECT_TRUE(log.Contains("CalibrationCommand::CompK - Signal='ad1', k='0.01', q='-451', compK='0.01'"));
}

TEST_F(CalibrationModuleTest, SetKQChangesWhatIsGivenAndRestartsTheWindow)
{
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    module.Start();
    for (int raw = 0; raw < 100; ++raw)
        Raw(1000);
    module.Process();
    model.GetCalibration()->AddCommand(CalibrationCommand::SetKQCommand, "ad1", 0.5, kNaN, "");
    model.GetCalibration()->AddCommand(CalibrationCommand::ComputeQCommand, "ad1", 10.0, 0.0, "");
    Raw(1000);
    module.Process();
    EXPECT_EQ(0.5, Ad1().GetK());
    EXPECT_EQ(0.0, Ad1().GetQ()) << "q absent";
    EXPECT_EQ(0, module.GetChannel(0)->GetCount()) << "the window starts again";
    for (int i = 0; i < 99; ++i)
        Raw(1000);
    module.Process();
    EXPECT_EQ(CalibrationCommand::ComputeQCommand, module.GetCurrentCommand().kind);
    Raw(1000);
    module.Process();
    EXPECT_EQ(1000.0 - 20.0, Ad1().GetQ());
}

// Carried out by a record's step or by the stop, the command is told by what carried it out.
TEST_F(CalibrationModuleTest, AComputedCoefficientThatIsNoFiniteNumberIsNotApplied)
{
    for (const bool atTheStop : {false, true}) {
        SCOPED_TRACE(atTheStop ? "carried out by the stop" : "carried out by a record's step");
        LogCapture log;
        const int toldBefore = model.GetNotificationCount();
        ASSERT_TRUE(model.CreateCalibration("TVK"));
        ring->buffer.Reset();
        module.Start();
        // The window's mean equals q (0): k = value / (mean - q) has no finite value.
        for (int raw = 0; raw < 100; ++raw)
            Raw(0);
        if (atTheStop)
            module.Process();
        EXPECT_EQ("", model.GetCalibration()->AddCommand(CalibrationCommand::ComputeKCommand, "ad1", 5.0, 0.0, ""));
        if (atTheStop)
            module.Stop();
        else
            module.Process();
        EXPECT_EQ(0.01, Ad1().GetK()) << "k stays as it was";
        EXPECT_EQ(CalibrationCommand::None, module.GetCurrentCommand().kind) << "the command is done with";
        const std::string operation = atTheStop ? "CalibrationModule::Stop" : "CalibrationModule::ProcessCommand";
        EXPECT_TRUE(log.Contains(operation + " - Command='CompK', Signal='ad1' - the computed value 'nan' is not a "
                                             "finite number, k and q stay as they are!"));
        EXPECT_EQ(toldBefore + 1, model.GetNotificationCount()) << "the operator is told";
        if (!atTheStop)
            module.Stop();
    }
}

TEST_F(CalibrationModuleTest, FailuresAndTheBackupAtStart)
{
    auto error = ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("CalibrationModule::Start", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("CalibrationModule::Start - invalid calibration setting!", error->nested()->message());

    ASSERT_TRUE(model.CreateCalibration("TVK"));
    {
        std::ofstream cfg(model.GetCfgZavPath());
        cfg << "<CFGZAVvNET/>";
    }
    module.SetParams(100, true);
    module.Start();
    int files = 0;
    for (Poco::DirectoryIterator it(folder.Root() + "measurement"), end; it != end; ++it)
        ++files;
    EXPECT_EQ(2, files) << "cfg_zav.xml and its time-stamped copy";

    // A command queued for a channel this module does not follow stays current and fails every record.
    model.GetCalibration()->AddCommand(CalibrationCommand::ComputeKCommand, "ad4", 1.0, 0.0, "");
    Raw(1);
    error = ExceptionOf([&] { module.Process(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("CalibrationModule::Process", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("CalibrationModule::ProcessData", error->nested()->message());
    ASSERT_NE(nullptr, error->nested()->nested());
    EXPECT_EQ("CalibrationModule::ProcessCommand - Command='ComputeKCommand', Symbol='ad4' - invalid command processing!",
              error->nested()->nested()->message());
    EXPECT_EQ(CalibrationCommand::ComputeKCommand, module.GetCurrentCommand().kind);

    error = ExceptionOf([&] { module.Stop(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("CalibrationModule::Stop", error->message());

    // The stop told the command that could not run and dropped it: the next run, with a new calibration, neither
    // fails every record again nor reaches the old calibration's descriptor.
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    module.Start();
    EXPECT_EQ(CalibrationCommand::None, module.GetCurrentCommand().kind);
    Raw(2);
    module.Process();
    module.Stop();
    EXPECT_EQ(0, module.GetChannelCount()) << "stop deletes the channels";
}

// The GUI sends its last commands just before the stop, more of them than records are left: the stop carries out
// each in the order accepted (a SetKQ needs no record), tells the operator of a compute command whose window the
// run left short, and accepts no command after it, so that the pairs the run ends with hold every one accepted.
TEST_F(CalibrationModuleTest, TheStopCarriesOutTheCommandsLeftOrTellsWhyNot)
{
    LogCapture log;
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    CCalibration& calibration = *model.GetCalibration();
    module.Start();
    Raw(1000);
    module.Process();
    EXPECT_EQ("", calibration.AddCommand(CalibrationCommand::SetKQCommand, "ad1", 0.5, 10.0, ""));
    EXPECT_EQ("", calibration.AddCommand(CalibrationCommand::SetKQCommand, "ad1", 0.25, kNaN, ""));
    EXPECT_EQ("", calibration.AddCommand(CalibrationCommand::ComputeQCommand, "ad1", 5.0, 0.0, ""));
    EXPECT_EQ("", calibration.AddCommand(CalibrationCommand::SetKQCommand, "ad1", kNaN, 20.0, ""));
    Raw(1000);  // one record for four commands
    module.Stop();

    EXPECT_EQ(0.25, Ad1().GetK());
    EXPECT_EQ(20.0, Ad1().GetQ()) << "the last SetKQ came after the compute command that could not run";
    int setKQLines = 0;
    for (const std::string& line : log.Lines())
        setKQLines += line.rfind("CalibrationCommand::SetKQ - Signal='ad1'", 0) == 0 ? 1 : 0;
    EXPECT_EQ(3, setKQLines);
    EXPECT_TRUE(log.Contains("CalibrationModule::Stop - Command='ComputeQCommand', Signal='ad1' - not carried out, the "
                             "run ended before the window held 100 raw counts!"));
    EXPECT_EQ(1, model.GetNotificationCount()) << "the operator is told";
    EXPECT_EQ(CalibrationCommand::None, module.GetCurrentCommand().kind);
    EXPECT_EQ(0, calibration.GetCommandCount());

    // Nothing would carry out a command accepted now: the next start replaces the calibration.
    EXPECT_EQ("CCalibration::AddCommand - Command='SetKQCommand', Signal='ad1' - the calibration has stopped, start it "
              "again to set or compute coefficients!",
              calibration.AddCommand(CalibrationCommand::SetKQCommand, "ad1", 1.0, 1.0, ""));
    EXPECT_EQ(0, calibration.GetCommandCount());

    ASSERT_TRUE(model.CreateCalibration("TVK"));
    ring->buffer.Reset();  // as the domain clears its buffer at every start
    module.Start();
    EXPECT_EQ(CalibrationCommand::None, module.GetCurrentCommand().kind) << "nothing of the last run carries over";
    EXPECT_EQ("", model.GetCalibration()->AddCommand(CalibrationCommand::SetKQCommand, "ad1", 2.0, 3.0, ""));
    Raw(1);
    module.Process();
    EXPECT_EQ(2.0, Ad1().GetK());
    module.Stop();
}

// A compute command left at the stop runs on the window as the run left it, when that window is full.
TEST_F(CalibrationModuleTest, AComputeCommandLeftAtTheStopRunsOnAFullWindow)
{
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    module.Start();
    for (int i = 0; i < 100; ++i)
        Raw(1000);
    module.Process();
    EXPECT_EQ("", model.GetCalibration()->AddCommand(CalibrationCommand::ComputeQCommand, "ad1", 5.0, 0.0, ""));
    module.Stop();
    EXPECT_EQ(1000.0 - 500.0, Ad1().GetQ()) << "5 / 0.01 below the window's mean";
    EXPECT_EQ(0, model.GetNotificationCount());
}

// The data thread may run behind the card when the operator asks for a coefficient: the command acts on the window
// of readings that ends with the card sample before the one at which the core accepted it (one record a card
// sample), not on whatever window the data thread holds when it takes the command. One the run never reached before
// its stop is told, not computed from an older window.
TEST_F(CalibrationModuleTest, AComputeCommandActsOnTheWindowEndingWhereItWasAccepted)
{
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    RecordRing card(400);
    model.BeginRunOfTheCard(&card.buffer);
    card.buffer.Reset();  // the card measures
    card.FillUpTo(149);   // the card took samples 0 .. 149 when the command came
    module.Start();
    EXPECT_EQ("", model.GetCalibration()->AddCommand(CalibrationCommand::ComputeQCommand, "ad1", 5.0, 0.0, ""));
    for (int i = 0; i < 100; ++i)
        Raw(0);
    for (int i = 0; i < 100; ++i)
        Raw(100);  // records 100 .. 199: the window of 50 .. 149 reads a mean of 50
    module.Process();
    EXPECT_EQ(50.0 - 500.0, Ad1().GetQ()) << "5 / 0.01 below the mean of the records 50 .. 149";
    EXPECT_EQ(0, model.GetNotificationCount());

    card.FillUpTo(399);  // the card took samples up to 399 when the next command came
    EXPECT_EQ("", model.GetCalibration()->AddCommand(CalibrationCommand::ComputeQCommand, "ad1", 5.0, 0.0, ""));
    module.Stop();  // the run ended at record 199
    EXPECT_EQ(50.0 - 500.0, Ad1().GetQ());
    ASSERT_EQ(1, model.GetNotificationCount());
    EXPECT_EQ("CalibrationModule::Stop - Command='ComputeQCommand', Signal='ad1' - not carried out, the run ended before "
              "the card sample 400 at which it was accepted was processed!",
              model.GetNotification(0)->GetText());
}

// A compute command and the stop accepted back to back, at one card sample: the run ends with the sample before the
// stop's, and its last record is that of the sample before that one (a record is made once the next sample shows its
// step complete). The command acts on the window the run ends with, as one accepted a sample earlier would. Once the
// stop was accepted a command is refused: it would have no run left to act in.
TEST_F(CalibrationModuleTest, AComputeCommandAtTheStopsOwnCardSampleActsOnTheWindowTheRunEndsWith)
{
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    RecordRing card(400);
    model.BeginRunOfTheCard(&card.buffer);
    card.buffer.Reset();  // the card measures
    card.FillUpTo(185);   // the card took samples 0 .. 185 when the command and the stop came
    module.Start();
    EXPECT_EQ("", model.GetCalibration()->AddCommand(CalibrationCommand::ComputeQCommand, "ad1", 5.0, 0.0, ""));
    model.CommandSamples().Note(SystemState::Stop, 186);
    EXPECT_EQ("CCalibration::AddCommand - Command='ComputeQCommand', Signal='ad1' - the calibration has stopped, start "
              "it again to set or compute coefficients!",
              model.GetCalibration()->AddCommand(CalibrationCommand::ComputeQCommand, "ad1", 7.0, 0.0, ""));
    for (int i = 0; i < 85; ++i)
        Raw(0);
    for (int i = 0; i < 100; ++i)
        Raw(100);  // records 85 .. 184, the run's last: the window reads a mean of 100
    module.Stop();
    for (int i = 0; i < model.GetNotificationCount(); ++i)
        ADD_FAILURE() << model.GetNotification(i)->GetText();
    EXPECT_EQ(100.0 - 500.0, Ad1().GetQ()) << "5 / 0.01 below the mean of the records 85 .. 184";
}
