/*
 * Checks that every point-measurement record becomes two events, one in the module's own event
 * buffer and one in the output buffer. Start looks up the request variable; for each record the
 * module parses that variable's text into the event, adds the listed signals as results and
 * empties the variable. When a record fails, the reserved event is withdrawn and the request stays
 * for another attempt. The fixture's model does the parsing, so the request text and the expected
 * events are both defined here.
 */
#include "GenericModuleFixture.h"

#include "processing/Domain.h"
#include "processing/modules/PointMeasurementModule.h"

#include "core/ZavException.h"
#include "model/Variable.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <memory>

using chaintest::ChainModel;
using chaintest::ExceptionOf;
using moduletest::MarkedEventRing;
using moduletest::StepRing;

namespace {

// A data model whose event parsing reads the description and the parameters of an Event element, as
// the trolley's event factory does for the texts of these tests.
class ParsingModel : public ChainModel {
public:
    using CDataModel::ParseEvent;
    // Empty text, malformed XML or a root other than Event returns false and leaves the event
    // untouched. The module meets the empty case once a request has been used up.
    bool ParseEvent(const std::string& text, CDataEvent* event) override
    {
        pugi::xml_document document;
        if (text.empty() || !document.load_string(text.c_str()) || !document.child("Event"))
            return false;
        const pugi::xml_node root = document.child("Event");
        event->Content().symbol = root.child_value("Symbol");
        event->Content().description = root.child_value("Description");
        // A value the module has to replace: the finished events are expected to have location
        // 0.0, so a parsed location that slipped through would be noticed.
        event->Content().locationValue = 123.0;
        for (pugi::xml_node parameter : root.children("Param"))
            moduletest::AddParam(*event, parameter.attribute("ID").value(), parameter.child_value(), "");
        return true;
    }
};

// Serves both as the variable's value and as the text compared after a failure, to show that the
// request is unchanged.
const char* const kRequest =
    "<Event><Symbol>PointMeasurement</Symbol><Description>pole 17</Description>"
    "<Param ID=\"Pole\">17</Param></Event>";

class PointMeasurementModuleTest : public ::testing::Test {
protected:
    PointMeasurementModuleTest()
    {
        CSignal* pmln = model.AddSignal("pmln", VALUE_FLOAT64, 0);
        CSignal* pmkm = model.AddSignal("pmkm", VALUE_FLOAT64, 8);
        CSignal* flag = model.AddSignal("pmLaserOffRight", VALUE_INT8, 16);
        // Known to the model but left out of the ring's layout, which gives the second failure
        // case a signal that exists without a place in the record.
        model.AddSignal("NotInTheRecord", VALUE_FLOAT64, 24);
        ring = std::make_unique<StepRing>(2, std::vector<CSignal*>{pmln, pmkm, flag});
        auto* domain = model.AddDomain(std::make_unique<CDomain>());
        domain->Init("PointMeasurement", &model, &ring->buffer, nullptr, nullptr);
        domain->SetResamplingParams("pmln", "Equidistant", "", "100");
        model.SetVariable("PointMeasurementEvent", std::string(kRequest), "", 3);
        // The list is written untidily on purpose of the test: the empty entries are skipped and
        // the blanks around names are dropped, which leaves pmln, pmkm and pmLaserOffRight.
        module.SetParams("pmln||pmkm | pmLaserOffRight|", "PointMeasurementEvent");
        module.SetEventBuffer(&own.buffer);
        module.SetOutputEventBuffer(&main.buffer);
        module.Init(&model, &ring->buffer);
        // The current distance of 250.5 differs from the track positions on the records, so the
        // test can tell which of the two an event received.
        model.SetDistance(250.5);
        model.SetDistanceSample(1002, 250.5);
    }

    ParsingModel model;
    std::unique_ptr<StepRing> ring;
    MarkedEventRing own{10};
    MarkedEventRing main{10};
    CPointMeasurementModule module;
};

}  // namespace

// Follows a record with a request and then one without, and compares the events in both buffers.
TEST_F(PointMeasurementModuleTest, OneRequestMakesOneEventInEachBuffer)
{
    module.Start();
    const int record = ring->Append({{0, 1.25}, {8, 1001.25}});
    // The flag is a single INT8 byte, so it is set directly; Append would write eight bytes of a
    // double there.
    ring->buffer.Get(record)->GetDataAt(16)[0] = 1;
    module.Process();

    ASSERT_EQ(0, own.buffer.GetLast());
    ASSERT_EQ(0, main.buffer.GetLast());
    // Both events must carry the same content; only the placement flag checked after the loop
    // differs between them.
    for (const CDataEvent* event : {own.At(0), main.At(0)}) {
        EXPECT_EQ("PointMeasurement", event->Content().symbol);
        EXPECT_EQ("pole 17", event->Content().description);
        EXPECT_EQ("17", event->GetParamValueByName("Pole"));
        EXPECT_EQ(3, event->Content().level);
        EXPECT_EQ(1, event->Content().visibility);
        EXPECT_EQ(2, event->Content().usingFlag);
        EXPECT_EQ(1, event->Content().dataVersion);
        EXPECT_EQ(1.25, event->Content().distanceValue) << "the record's track position, where it was taken";
        EXPECT_EQ(0.0, event->Content().locationValue);
        EXPECT_EQ(1002, event->Content().sampleIndex) << "the main domain's sample of the moment";
        ASSERT_EQ(3, event->GetResultCount()) << "one result per non-empty name";
        // Results follow the order of the signal list, so index 0 is pmln, and each value is
        // stored as text.
        const CDataEventParam* ln = event->GetResult(0);
        EXPECT_EQ("Value", ln->GetID());
        EXPECT_EQ("1.25", ln->GetValue());
        EXPECT_EQ("m", ln->GetAttribute("Unit"));
        EXPECT_EQ("Float", ln->GetAttribute("Type"));
        EXPECT_EQ("pmln", ln->GetAttribute("Signal"));
        EXPECT_EQ("1001.25", event->GetResult(1)->GetValue());
        EXPECT_EQ("1", event->GetResult(2)->GetValue());
    }
    EXPECT_FALSE(own.At(0)->Content().placedAtItsDistance) << "the point-measurement domain places its own";
    EXPECT_TRUE(main.At(0)->Content().placedAtItsDistance) << "the main chain places it on the step of its distance";
    EXPECT_EQ("", model.GetVariableText("PointMeasurementEvent")) << "the request is used up";

    // The variable is empty by now, so this record has nothing to parse. Its event still gets the
    // symbol, but no description and no parameters, and it is made by Stop, without another
    // Process.
    ring->Append({{0, 2.0}});
    module.Stop();
    EXPECT_EQ(1, own.buffer.GetLast()) << "without request the events are still made";
    EXPECT_EQ("", own.At(1)->Content().description);
    EXPECT_EQ(0, own.At(1)->GetParamCount());
    EXPECT_EQ("PointMeasurement", own.At(1)->Content().symbol);
}

// Covers failures at three moments: while a record is processed, when a buffer is set, and at
// Start.
TEST_F(PointMeasurementModuleTest, UnknownSignalsFailTheRecordAndKeepTheRequest)
{
    struct Case {
        const char* list;
        const char* expected;
    };
    // The first name is unknown to the model; the second is known but has no data in this ring.
    // Both lists begin with the valid pmln, so the failure comes after the event has been started.
    for (const Case& c :
         {Case{"pmln|pmGhost", "PointMeasurementModule::SetEventParams - Signal='pmGhost' - unknown signal!"},
          Case{"pmln|NotInTheRecord",
               "PointMeasurementModule::AddSignalAsResult - Signal='NotInTheRecord' - invalid data handler!"}}) {
        CPointMeasurementModule failing;
        failing.SetParams(c.list, "PointMeasurementEvent");
        failing.SetEventBuffer(&own.buffer);
        failing.SetOutputEventBuffer(&main.buffer);
        failing.Init(&model, &ring->buffer);
        // Start succeeds although the list is bad: the signal names are resolved only when a
        // record is processed.
        failing.Start();
        ring->Append({{0, 1.0}});
        auto error = ExceptionOf([&] { failing.Process(); });
        ASSERT_NE(nullptr, error) << c.list;
        EXPECT_EQ("PointMeasurementModule::Process", error->message());
        ASSERT_NE(nullptr, error->nested());
        EXPECT_EQ("PointMeasurementModule::ProcessData", error->nested()->message());
        ASSERT_NE(nullptr, error->nested()->nested());
        EXPECT_EQ(c.expected, error->nested()->nested()->message());
        EXPECT_EQ(kRequest, model.GetVariableText("PointMeasurementEvent"));
        // Both passes share this buffer, so a reservation left by the first would also spoil the
        // check in the second.
        EXPECT_EQ(-1, own.buffer.GetLast()) << "the reservation is withdrawn";
        EXPECT_EQ(-1, own.buffer.GetReservedIndex());
    }

    // A null output buffer is refused at the call itself, while an unknown variable name is
    // accepted by SetParams and reported only by Start.
    auto error = ExceptionOf([&] { module.SetOutputEventBuffer(nullptr); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("DataModule::SetOutputEventBuffer - incorrect inicialization!", error->message());
    module.SetParams("pmln", "NoSuchVariable");
    error = ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("PointMeasurementModule::Start", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("PointMeasurementModule::Start - Unknown variable : 'NoSuchVariable'", error->nested()->message());
}
