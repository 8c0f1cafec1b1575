/*
 * Checks how a km position is computed from track distance and how events on the records change
 * that computation. A master module starts from the run-time variables, walks the main ring and
 * looks up the events whose indices lie on each record; a slave applies the master's current
 * formula to the point-measurement ring. Results are read back from the records, the getters, the
 * variables and the log. A slave therefore sees an event only after the master has processed the
 * records that bring it into force.
 */
#include "GenericModuleFixture.h"

#include "processing/Domain.h"
#include "processing/modules/KmModule.h"

#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <memory>
#include "TrackRecordOffsets.h"

using chaintest::ChainModel;
using chaintest::ExceptionOf;
using moduletest::AddParam;
using moduletest::LogCapture;
using moduletest::MarkedEventRing;
using moduletest::StepRing;

namespace {

// Byte offsets of two doubles in the 64-byte point-measurement record, so they must lie at least 8
// bytes apart.
constexpr int kPmLn = 16;
constexpr int kPmKm = 24;

// Track and km signals of the main and the point-measurement records, the run-time variables, a main ring
// and an event ring, and the master configured as the main chain configures it.
class KmModuleTest : public ::testing::Test {
protected:
    KmModuleTest()
    {
        CSignal* ln = model.AddSignal("ln", VALUE_FLOAT64, kLn);
        CSignal* km = model.AddSignal("km", VALUE_FLOAT64, kKm);
        CSignal* pmln = model.AddSignal("pmln", VALUE_FLOAT64, kPmLn);
        CSignal* pmkm = model.AddSignal("pmkm", VALUE_FLOAT64, kPmKm);
        ring = std::make_unique<StepRing>(20, std::vector<CSignal*>{ln, km});
        pmRing = std::make_unique<StepRing>(2, std::vector<CSignal*>{pmln, pmkm});
        // With these values and no events the km is 1000 plus the track distance, the base of the
        // expected numbers below.
        model.SetVariable("StartKm", 1000.0, "m", 3);
        model.SetVariable("Kilometrage", 1.0, "", 3);
        model.SetVariable("Orientation", 1.0, "", 3);
        model.SetVariable("LastStopKm", 0.0, "m", 3);
        master.SetSignals("ln", "km", "StartKm", "Kilometrage", "Orientation", "LastStopKm");
        master.SetEventBuffer(&events.buffer);
        master.Init(&model, &ring->buffer);
    }

    // A record at that track distance; the event indices given are placed on it.
    int Step(double track, const std::vector<int>& eventIndices = {})
    {
        const int index = ring->Append({{kLn, track}});
        // A record lists at most ten events; AddIndex answers -1 to an eleventh and leaves the
        // list unchanged.
        for (int event : eventIndices)
            ring->buffer.Get(index)->AddIndex(event);
        return index;
    }
    double Km(int index) const { return ring->Double(index, kKm); }

    ChainModel model;
    std::unique_ptr<StepRing> ring;
    std::unique_ptr<StepRing> pmRing;
    MarkedEventRing events{10};
    CKmModule master;
};

}  // namespace

// Follows one master through a km change and a turn, each placed on the record just before the one
// where it shows.
TEST_F(KmModuleTest, KmEventsTakeEffectOnTheNextRecord)
{
    LogCapture log;
    master.Start();
    CDataEvent* chkm = events.Append("CHKM");
    AddParam(*chkm, "ToKm", "2000", "m");
    CDataEvent* turn = events.Append("TurnVehicle");
    Step(50.0);
    // At the next record, track 60, the old formula gives 1060, so reaching 2000 needs a
    // correction of 940. Track 61 then gives 1000 + 61 + 940 = 2001.
    Step(59.75, {chkm->GetAbsIndex()});
    Step(60.0);
    Step(61.0);
    Step(69.75, {turn->GetAbsIndex()});
    Step(70.0);
    Step(71.0);
    master.Process();

    EXPECT_DOUBLE_EQ(1050.0, Km(0));
    EXPECT_DOUBLE_EQ(1059.75, Km(1)) << "the event applies only from the next record";
    EXPECT_DOUBLE_EQ(2000.0, Km(2));
    EXPECT_DOUBLE_EQ(2001.0, Km(3));
    EXPECT_DOUBLE_EQ(2010.0, Km(5)) << "turning keeps the km of the record";
    EXPECT_DOUBLE_EQ(2009.0, Km(6));
    // The turn flips the direction at track 70 while the km must stay 2010. The correction becomes
    // 2010 - (1000 - 70) = 1080, and track 71 gives 1000 - 71 + 1080 = 2009.
    EXPECT_DOUBLE_EQ(1080.0, master.GetCorrection());
    EXPECT_EQ(-1, master.GetDirection());
    EXPECT_EQ("2009", model.GetVariableText("LastStopKm"));
    EXPECT_EQ(6, ring->buffer.GetState()->GetTo(1)) << "the km signal is marked written";
    EXPECT_TRUE(log.Contains("KmModule : Change KM : 1060.00 => 2000.00 m (940.00)"));

    // A second Start must drop the correction and the turned direction left by the run before, or
    // they would shift the next measurement.
    master.Start();
    EXPECT_EQ(0.0, master.GetCorrection()) << "every run starts from the configured values";
    EXPECT_EQ(1, master.GetDirection());
}

TEST_F(KmModuleTest, CorrectionsFollowTheDirectionAndTheParameterUnit)
{
    LogCapture log;
    // Must be set before Start, which reads the variables. The km now falls with the distance:
    // 1000 - 10 = 990 on the first record.
    model.SetVariable("Kilometrage", -1.0, "", 3);
    master.Start();
    CDataEvent* correction = events.Append("CORKM");
    // The empty unit counts as metres, unlike the km given for the change below.
    AddParam(*correction, "CorKm", "5", "");
    CDataEvent* change = events.Append("CHKM");
    AddParam(*change, "ToKm", "2.5", "km");
    CDataEvent* notANumber = events.Append("CHKM");
    AddParam(*notANumber, "ToKm", "far", "m");
    CDataEvent* noParameter = events.Append("CORKM");
    Step(10.0, {correction->GetAbsIndex()});
    // The three events share one record, so the two unusable ones come after the valid change and
    // must not undo it.
    Step(20.0, {change->GetAbsIndex(), notANumber->GetAbsIndex(), noParameter->GetAbsIndex()});
    Step(30.0);
    master.Process();

    EXPECT_DOUBLE_EQ(990.0, Km(0));
    EXPECT_DOUBLE_EQ(980.0 - 5.0, Km(1)) << "CORKM 5 with direction -1 lowers the km by 5 m";
    EXPECT_TRUE(log.Contains("KmModule : Correction KM : 980.00 => 985.00 m (-5.00)"));
    EXPECT_DOUBLE_EQ(2500.0, Km(2)) << "ToKm 2.5 km; the unparsable and the empty event are ignored";
}

// Shows that the slave follows the master's formula as it is at the moment of processing, not a
// copy taken at its start.
TEST_F(KmModuleTest, SlaveUsesTheMastersCurrentFormula)
{
    CKmModule slave;
    // The slave gets only its own track and km signals; start km, direction and correction come
    // from the master.
    slave.InistAsSlave("pmln", "pmkm", &master);
    slave.Init(&model, &pmRing->buffer);
    master.Start();
    slave.Start();
    pmRing->Append({{kPmLn, 12.5}});
    slave.Process();
    EXPECT_DOUBLE_EQ(1012.5, pmRing->Double(0, kPmKm));

    CDataEvent* change = events.Append("CHKM");
    AddParam(*change, "ToKm", "5000", "m");
    Step(100.0, {change->GetAbsIndex()});
    Step(101.0);
    // Must run before the slave handles its next record. The change takes effect at track 101 with
    // a correction of 5000 - 1101 = 3899, so track 102 gives 1102 + 3899 = 5001.
    master.Process();
    pmRing->Append({{kPmLn, 102.0}});
    slave.Stop();
    EXPECT_DOUBLE_EQ(5001.0, pmRing->Double(1, kPmKm));
}

TEST_F(KmModuleTest, FailuresNameTheirCause)
{
    CKmModule slave;
    auto error = ExceptionOf([&] { slave.InistAsSlave("pmln", "pmkm", nullptr); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("KmModule::InistAsSlave - invalid Master KM Module!", error->message());
    // The refused call must leave the module as it was, not half switched to slave mode.
    EXPECT_FALSE(slave.IsSlave());

    struct Case {
        const char* track;
        const char* km;
        const char* variable;
        const char* expected;
    };
    // Each row misspells exactly one name, so the nested message has to point at that one.
    for (const Case& c : {Case{"lnx", "km", "StartKm", "KmModule::Start - Unknown Track signal : lnx"},
                          Case{"ln", "kmx", "StartKm", "KmModule::Start - Unknown Km signal : kmx"},
                          Case{"ln", "km", "StartKmX", "KmModule::Start - Unknown variable : StartKmX"}}) {
        CKmModule module;
        module.SetSignals(c.track, c.km, c.variable, "Kilometrage", "Orientation", "LastStopKm");
        module.Init(&model, &ring->buffer);
        error = ExceptionOf([&] { module.Start(); });
        ASSERT_NE(nullptr, error) << c.expected;
        EXPECT_EQ("KmModule - Start - ", error->message());
        ASSERT_NE(nullptr, error->nested());
        EXPECT_EQ(c.expected, error->nested()->message());
    }

    master.Start();
    CDataEvent* change = events.Append("CHKM");
    AddParam(*change, "ToKm", "3", "furlong");
    Step(1.0, {change->GetAbsIndex()});
    // Without this second record the bad unit would go unnoticed, since an event is evaluated only
    // on the record after its own.
    Step(2.0);
    error = ExceptionOf([&] { master.Process(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("KmModule - Process - ", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("KmModule - ProcessData - ", error->nested()->message());
    ASSERT_NE(nullptr, error->nested()->nested());
    EXPECT_NE(nullptr, dynamic_cast<const ZavUnitException*>(error->nested()->nested()));
    // The conversion fails before the correction is changed, so the formula stays as configured.
    EXPECT_EQ(0.0, master.GetCorrection());
}
