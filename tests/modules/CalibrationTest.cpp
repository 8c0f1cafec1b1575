/*
 * Checks how a CCalibration, initialised with a data model and a segment name, gathers the
 * segment's linear channels and settles its name, date and note from the configured entries or the
 * arguments. Before each test the fixture builds a fresh model, joins signals to channels by
 * number, lays them out in two record rings and hangs one domain on each of two segments. The XML
 * entry is then read into the first segment. Most tests call Init directly, some repeatedly on one
 * object; the last goes through the data model, which keeps the calibration itself.
 */
#include "processing/ChainFixture.h"

#include "modules/Calibration.h"
#include "processing/Domain.h"

#include "core/ZavException.h"
#include "model/CalibrationChannelDesc.h"
#include "model/CalibrationTypeKQ.h"
#include "model/CalibrationTypeMinMax.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>
#include <string>

using chaintest::ChainModel;
using chaintest::ExceptionOf;
using chaintest::MessageOf;
using chaintest::RecordRing;

namespace {

std::unique_ptr<CCalibrationTypeKQ> KQ(double k, double q)
{
    auto kq = std::make_unique<CCalibrationTypeKQ>();
    kq->Init(k, q);
    return kq;
}

// The segment's entry of cfg_zav.xml with the calibration in use.
const char* const kSegmentXml =
    "<Segment Name=\"TVK\"><Setting><UsedCalibration>Cal2</UsedCalibration>"
    "<ResamplingSignal Group=\"TVK\" Type=\"Equidistant\" Units=\"m\" Step=\"0.25\">ln</ResamplingSignal></Setting>"
    "<CalibrationList><Calibration><Name>Cal1</Name></Calibration>"
    "<Calibration><Name>Cal2</Name><Date>2026-01-01</Date><Note>after repair</Note><DeviceSN>SN-7</DeviceSN>"
    "<IrcPosition>1</IrcPosition><IrcOrientation>1</IrcOrientation><DornVersion>1</DornVersion></Calibration>"
    "</CalibrationList><Variables/></Segment>";

// Segment "TVK" whose domain carries two KQ channels, a min/max channel and a computed signal; segment
// "Other" with a KQ channel of its own; and a KQ signal that no domain carries.
class CalibrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Channels come before the signals, which refer to them by number. Channel 2 gets the one
        // calibration that is not KQ, so ad2 shows that such a channel stays out of the list.
        model.AddChannel(1, KQ(0.5, 100.0));
        model.AddChannel(2, std::make_unique<CCalibrationTypeMinMax>());
        model.AddChannel(3, KQ(2.0, 0.0));
        model.AddChannel(4, KQ(1.0, 0.0));
        model.AddChannel(5, KQ(1.0, 0.0));
        // The last argument is the offset in the record: ad1, ad2, the gauge and ad3 share one
        // record at 0, 8, 16 and 24. ad4 starts at 0 again because it lies in the other ring's
        // record.
        CSignal* ad1 = model.AddChannelSignal("ad1", 1, 0);
        CSignal* ad2 = model.AddChannelSignal("ad2", 2, 8);
        CSignal* gauge = model.AddSignal("PowerGauge", VALUE_FLOAT64, 16);
        CSignal* ad3 = model.AddChannelSignal("ad3", 3, 24);
        CSignal* other = model.AddChannelSignal("ad4", 4, 0);
        model.AddChannelSignal("ad5", 5, 0);

        // The order of this vector fixes each signal's index in the buffer's state: ad1 is 0, ad2
        // is 1, the gauge is 2 and ad3 is 3. Reordering it breaks the state index expected below.
        mainRing = std::make_unique<RecordRing>(4, std::vector<CSignal*>{ad1, ad2, gauge, ad3});
        otherRing = std::make_unique<RecordRing>(4, std::vector<CSignal*>{other});
        segment = model.AddSegment("TVK");
        AddDomain("TVK", *mainRing, segment);
        AddDomain("Other", *otherRing, model.AddSegment("Other"));
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(kSegmentXml));
        // Catching the exception here puts Poco's full display text into the failure. FAIL returns
        // from SetUp, and gtest then skips the test body.
        try {
            segment->ReadXml(document.document_element(), "Source=\"cfg_zav.xml\"", false);
        } catch (const Poco::Exception& e) {
            FAIL() << e.displayText();
        }
    }

    // Links both ways: the domain learns its segment and the segment lists the domain. The domain
    // is given the address of the ring's buffer, so the ring has to exist first.
    void AddDomain(const std::string& name, RecordRing& ring, CSegment* owner)
    {
        auto* domain = model.AddDomain(std::make_unique<CDomain>());
        domain->Init(name, &model, &ring.buffer, nullptr, nullptr);
        domain->SetSegment(owner);
        owner->AddDomain(domain);
    }

    ChainModel model;
    std::unique_ptr<RecordRing> mainRing;
    std::unique_ptr<RecordRing> otherRing;
    CSegment* segment = nullptr;
};

}  // namespace

TEST_F(CalibrationTest, ListsTheSegmentsLinearChannels)
{
    CCalibration calibration;
    ASSERT_TRUE(calibration.Init(&model, "TVK", "", "", ""));
    EXPECT_EQ("TVK", calibration.GetSegmentName());
    EXPECT_EQ(segment, calibration.GetSegment());
    const auto& channels = calibration.GetChannelDescList();
    ASSERT_EQ(2u, channels.size()) << "ad2 is min/max, PowerGauge has no channel, ad4 and ad5 lie elsewhere";
    EXPECT_EQ("ad1", channels[0]->GetSymbol());
    EXPECT_EQ("ad3", channels[1]->GetSymbol());
    EXPECT_EQ(0.5, channels[0]->GetSavedK());
    EXPECT_EQ(&mainRing->buffer, channels[0]->GetDataBuffer());
    // The state index is the place in the record layout, not in the channel list: ad3 is second in
    // the list but fourth in the ring.
    EXPECT_EQ(3, channels[1]->GetStateIndex());
    EXPECT_EQ(channels[1], calibration.GetCalibChannelDesc("ad3"));
    EXPECT_EQ("CCalibration::GetCalibChannelDesc - Signal='ad2' - unknown channel!",
              MessageOf([&] { calibration.GetCalibChannelDesc("ad2"); }));

    // Appending to the old list instead would give four entries.
    calibration.Init(&model, "TVK", "", "", "");
    EXPECT_EQ(2u, calibration.GetChannelDescList().size()) << "a second Init builds the list anew";
}

TEST_F(CalibrationTest, EntryComesFromTheSegmentUnlessNamed)
{
    CCalibration calibration;
    // With no name given, UsedCalibration picks Cal2, and that entry's own date and note win over
    // the two arguments.
    calibration.Init(&model, "TVK", "", "ignored date", "ignored note");
    EXPECT_EQ("Cal2", calibration.GetCalibrationName());
    EXPECT_EQ("2026-01-01", calibration.GetDate());
    EXPECT_EQ("after repair", calibration.GetNote());

    // The same object is used again, so an empty date also proves that nothing of Cal2 stays
    // behind. Cal1 has neither Date nor Note, and the note passed in is the one reported.
    calibration.Init(&model, "TVK", "Cal1", "", "fresh");
    EXPECT_EQ("Cal1", calibration.GetCalibrationName());
    EXPECT_EQ("", calibration.GetDate());
    EXPECT_EQ("fresh", calibration.GetNote());
}

TEST_F(CalibrationTest, SegmentAndModelAreRequired)
{
    CCalibration calibration;
    // The two failures differ in type: an unknown segment name is a runtime error, while a null
    // model is a logic error.
    auto error = ExceptionOf([&] { calibration.Init(&model, "TVX", "", "", ""); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavRuntimeException*>(error.get()));
    EXPECT_EQ("CCalibration::Init - Segment='TVX' - unknown segment!", error->message());
    error = ExceptionOf([&] { calibration.Init(nullptr, "TVK", "", "", ""); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavLogicException*>(error.get()));
    EXPECT_EQ("CCalibration::Init - invalid DataModel handler!", error->message());
}

TEST_F(CalibrationTest, DataModelCreatesTheCalibrationOfASegment)
{
    // Only the segment is named, so the model ends up with Cal2, the entry marked as used.
    ASSERT_TRUE(model.CreateCalibration("TVK"));
    EXPECT_EQ("Cal2", model.GetCalibrationName());
    EXPECT_EQ("TVK", model.GetCalibrationSegment());
    // A segment the configuration lacks makes no calibration and keeps the current one.
    EXPECT_THROW(model.CreateCalibration("TVX"), ZavRuntimeException);
    EXPECT_EQ("TVK", model.GetCalibrationSegment());
}
