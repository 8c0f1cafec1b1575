// Auto-calibration over a short run: zeroed and relatively corrected signals, commit or revert by the Zero
// attribute, the HTML report, the result file beside cfg_zav.xml and the operator's request and answer.
#include "ModuleFixture.h"

#include "modules/AutoCalibrationModule.h"
#include "modules/AutoCalibrationUserResponse.h"
#include "modules/Calibration.h"
#include "modules/CalibrationModuleChannel.h"
#include "modules/TVKAutoCalibrationModule.h"
#include "processing/Domain.h"

#include "model/CalibrationChannelDesc.h"
#include "model/CalibrationTypeKQ.h"
#include "model/Channel.h"
#include "model/Segment.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <limits>
#include <memory>

using chaintest::ExceptionOf;
using chaintest::TempDataFolder;
using moduletest::ModuleModel;
using moduletest::ProfileRing;
using moduletest::ReadFile;

namespace {

// The segment names Cal1 as the calibration in use but lists no Channel under it, so the
// coefficients the tests start from are the ones given to AddKQSignal.
const char* const kSegmentXml =
    "<Segment Name=\"TVK\"><Setting><UsedCalibration>Cal1</UsedCalibration>"
    "<ResamplingSignal Group=\"TVK\" Type=\"Equidistant\" Units=\"m\" Step=\"0.25\">ln</ResamplingSignal></Setting>"
    "<CalibrationList><Calibration><Name>Cal1</Name><Date>250101000000</Date><Note>old</Note>"
    "<DeviceSN>SN-7</DeviceSN><IrcPosition>1</IrcPosition><IrcOrientation>1</IrcOrientation><DornVersion>1</DornVersion>"
    "</Calibration></CalibrationList><Variables/></Segment>";

// Builds the text of cfg_zav.xml with channels numbered from 1, each with k 1 and q 0. These
// differ from the q values held in the model, so a value taken from the file can be told from one
// written by the module. Equal arguments give equal text, which lets the tests call it again to
// check that the file on disk is untouched.
std::string CfgZav(int channels)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CFGZAVvNET>\n<Segment Name=\"TVK\">\n"
                       "<Setting><UsedCalibration>Cal1</UsedCalibration></Setting>\n"
                       "<CalibrationList>\n<Calibration>\n<Name>Cal1</Name>\n<Date>250101000000</Date>\n"
                       "<Note>old</Note>\n";
    for (int number = 1; number <= channels; ++number)
        text += "<Channel><ChanNum Device=\"BRX01\" ChanSource=\"ad\" Mode=\"KQ\">" + std::to_string(number) +
                "</ChanNum><k>1</k><q>0</q></Channel>\n";
    return text + "</Calibration>\n</CalibrationList>\n</Segment>\n</CFGZAVvNET>\n";
}

struct KQ {
    double k;
    double q;
};

// The signal must have a channel with a KQ calibration. The pair is a copy, so call it again after
// Stop to see settled values.
KQ Coefficients(const CSignal* signal)
{
    auto* kq = dynamic_cast<CCalibrationTypeKQ*>(signal->GetChannel()->GetCalibration());
    return {kq->GetK(), kq->GetQ()};
}

// Segment "TVK" with one domain on the ring; six KQ signals of the card.
class AutoCalibrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ring = std::make_unique<ProfileRing>(16, model);
        CSegment* segment = model.AddSegment("TVK");
        auto* domain = model.AddDomain(std::make_unique<CDomain>());
        domain->Init("TVK", &model, &ring->buffer, nullptr, nullptr);
        domain->SetSegment(segment);
        // Segment and domain are linked in both directions, here and by SetSegment above.
        segment->AddDomain(domain);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(kSegmentXml));
        segment->ReadXml(document.document_element(), "Source=\"cfg_zav.xml\"", false);
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before the module is started.
        Poco::FileOutputStream(model.GetCfgZavPath()) << CfgZav(6);
        // The order is reference, gauge, left side, right side. Only names are handed over here; a
        // name without a signal is reported by Start, not by this call or Init.
        module.SetSignals("pPowerAlignmentMiddle", "pPowerGaugeLeft", "pPlinthSideLeft", "pPlinthSideRight");
        module.Init(&model, &ring->buffer);
    }
    // Each row of readings is one record and needs six values in the order of the list below.
    // Records are numbered from 0 on every call, and Process runs once, after all of them are in
    // the ring.
    void Run(const std::vector<std::vector<uint16_t>>& readings)
    {
        const std::vector<CSignal*> signals{zeroed, reverted, reference, gauge, leftSide, rightSide};
        for (size_t record = 0; record < readings.size(); ++record)
            for (size_t i = 0; i < signals.size(); ++i)
                ring->PutRaw(static_cast<int>(record), signals[i], readings[record][i]);
        module.Process();
    }

    // The order of these members matters: the model is built on the folder's path, the signals are
    // added to the model, and the module, declared last, is destroyed before the ring and the
    // model it was given.
    TempDataFolder folder;
    ModuleModel model{folder.Root()};
    // The numbers are k, q and the Zero attribute, where 1 commits the new q and 0 reverts it. The
    // order of these six lines also gives the channel numbers 1 to 6 by which the result file is
    // queried.
    CSignal* zeroed = model.AddKQSignal("pPlinthTopLeft", 1.0, 7.0, 1);
    CSignal* reverted = model.AddKQSignal("pCantZY", 1.0, 7.0, 0);
    CSignal* reference = model.AddKQSignal("pPowerAlignmentMiddle", 0.125, 2000.0, 1);
    CSignal* gauge = model.AddKQSignal("pPowerGaugeLeft", 0.25, 500.0, 1);
    CSignal* leftSide = model.AddKQSignal("pPlinthSideLeft", 0.25, 500.0, 1);
    CSignal* rightSide = model.AddKQSignal("pPlinthSideRight", 0.25, 500.0, 0);
    std::unique_ptr<ProfileRing> ring;
    CTVKAutoCalibrationModule module;
};

TEST_F(AutoCalibrationTest, ContinuousModeOnlyStepsOverTheRecords)
{
    module.Start();
    Run({{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}});
    EXPECT_EQ(2, module.GetCursor());
    module.Stop();
    EXPECT_EQ(nullptr, module.GetCalibration());
    EXPECT_EQ(0, module.GetChannelCount());
    EXPECT_FALSE(model.HasUserResponse());
    EXPECT_EQ("", module.GetReport());
}

TEST_F(AutoCalibrationTest, RunSettlesZeroedAndRelativeSignalsAndAsksTheOperator)
{
    // The mode has to be set before Start, which builds the channel list only in this mode.
    model.SetMeasurementMode(CAutoCalibrationModule::kAutoCalibrationMode);
    module.Start();
    ASSERT_EQ(6, module.GetChannelCount());
    EXPECT_EQ("pPlinthTopLeft", module.GetChannel(0)->GetName()) << "zeroed channels first";
    EXPECT_EQ("pCantZY", module.GetChannel(1)->GetName());
    EXPECT_EQ("pPowerAlignmentMiddle", module.GetChannel(2)->GetName());
    EXPECT_EQ("pPowerGaugeLeft", module.GetChannel(3)->GetName()) << "then gauge, right and left plinth side";
    EXPECT_EQ("pPlinthSideRight", module.GetChannel(4)->GetName());
    EXPECT_EQ("pPlinthSideLeft", module.GetChannel(5)->GetName());
    // zeroed, reverted, reference, gauge, left side, right side
    Run({{100, 9, 2099, 1, 1, 1}, {101, 9, 2100, 1, 1, 1}, {101, 9, 2101, 1, 1, 1}});
    module.Stop();
    EXPECT_EQ(0, module.GetChannelCount()) << "channels cleared";

    // (100 + 101 + 101) / 3 = 100.67, cut to 100, replaces the starting q of 7.
    EXPECT_EQ(100.0, Coefficients(zeroed).q) << "mean 100.67 truncated, committed";
    EXPECT_EQ(7.0, Coefficients(reverted).q) << "Zero 0: reverted";
    EXPECT_EQ(2100.0, Coefficients(reference).q);
    // The reference's q moved from 2000 to its mean 2100, which at k 0.125 is 100 * 0.125 = 12.5.
    // In the gauge's own k that is 12.5 / 0.25 = 50, so q goes from 500 to 550, and the left side
    // goes to 450. The readings of 1 for these signals play no part.
    EXPECT_EQ(550.0, Coefficients(gauge).q) << "shifted by 12.5 / 0.25";
    EXPECT_EQ(450.0, Coefficients(leftSide).q) << "left plinth side the other way";
    EXPECT_EQ(500.0, Coefficients(rightSide).q) << "Zero 0 keeps its q";
    EXPECT_EQ(0.25, Coefficients(gauge).k);

    const std::string report = module.GetReport();
    EXPECT_EQ(0u, report.find("<html>\n  <h1>Autocalibration constants</h1>\n  <table border='1'>\n"));
    // The new k and q come first, then the old pair; only the cell that changed is red.
    EXPECT_NE(std::string::npos,
              report.find("    <tr>\n      <td>pPowerGaugeLeft</td>      <td>2.500000E-01</td>"
                          "      <td style='color:red' >550</td>      <td>&nbsp;</td>      <td>2.500000E-01</td>"
                          "      <td>500</td>    </tr>\n"));
    EXPECT_EQ(std::string::npos, report.find("pCantZY")) << "reverted channels are not listed";
    EXPECT_EQ(std::string::npos, report.find("pPlinthSideRight"));
    // The closing text is 19 characters long, so this proves that nothing follows it.
    EXPECT_EQ(report.size() - 19, report.rfind("  </table>\n</html>\n"));

    bool answeredAlready = false;
    const std::unique_ptr<CUserResponse> asked = model.TakeUserResponse(answeredAlready);
    auto* request = dynamic_cast<CAutoCalibrationUserResponse*>(asked.get());
    ASSERT_NE(nullptr, request);
    EXPECT_EQ("AUTOCALIB", request->GetName());
    EXPECT_EQ(report, request->GetMessage());
    const std::string resultPath =
        folder.Root() + "measurement/autocalib_" + model.GetMeasurementName() + ".xml";
    EXPECT_EQ(resultPath, request->GetData());
    const std::string result = ReadFile(resultPath);
    pugi::xml_document resultDocument;
    ASSERT_TRUE(resultDocument.load_string(result.c_str()));
    // Finds a channel by its ChanNum and returns q as text; a channel that isn't there gives an
    // empty string.
    auto q = [&](int number) {
        const std::string query =
            "/CFGZAVvNET/Segment/CalibrationList/Calibration/Channel[ChanNum='" + std::to_string(number) + "']/q";
        return std::string(resultDocument.select_node(query.c_str()).node().child_value());
    };
    EXPECT_EQ("550", q(4));
    // The 7 is the model's value; cfg_zav.xml itself holds 0 for this channel.
    EXPECT_EQ("7", q(2)) << "reverted values";
    EXPECT_EQ(CfgZav(6), ReadFile(model.GetCfgZavPath())) << "cfg_zav.xml waits for the operator";

    int backups = 0;
    // Backups are recognised by a name of 16 characters alone. The result file's fixed parts,
    // "autocalib_" and ".xml", already take 14, so the count relies on the measurement name not
    // being two characters long.
    for (Poco::DirectoryIterator it(folder.Root() + "measurement"), end; it != end; ++it)
        backups += it.name().size() == 16 ? 1 : 0;
    EXPECT_EQ(1, backups) << "the time-stamped backup made at start";

    // An answer without the keyword changes nothing and the request can still be answered.
    EXPECT_EQ("", request->Respond("no thanks"));
    EXPECT_EQ(CfgZav(6), ReadFile(model.GetCfgZavPath()));
    // The keyword is accepted anywhere in the answer, and cfg_zav.xml then becomes an exact copy
    // of the result file.
    EXPECT_EQ("", request->Respond("xx acceptAutoCalibrationResult xx"));
    EXPECT_EQ(result, ReadFile(model.GetCfgZavPath()));
}

TEST_F(AutoCalibrationTest, OnlyTheFirstStopAfterAStartWritesAResult)
{
    model.SetMeasurementMode(CAutoCalibrationModule::kAutoCalibrationMode);
    module.Start();
    Run({{100, 9, 2099, 1, 1, 1}});
    module.Stop();
    ASSERT_TRUE(model.HasUserResponse());
    // Clearing the first request makes a second one visible, if the next Stop were to post it.
    model.DeleteUserResponse();
    module.Stop();
    EXPECT_FALSE(model.HasUserResponse());
}

TEST_F(AutoCalibrationTest, ASecondRequestWhileOneIsPendingIsDiscarded)
{
    model.SetMeasurementMode(CAutoCalibrationModule::kAutoCalibrationMode);
    ASSERT_TRUE(model.SetUserResponse(new CUserResponse(&model, "OTHER")));
    module.Start();
    Run({{1, 1, 1, 1, 1, 1}});
    module.Stop();
    // The request already waiting keeps its place, and the one from Stop is dropped without an
    // exception.
    EXPECT_EQ("OTHER", model.GetUserResponseName());
}

TEST_F(AutoCalibrationTest, StartFailsWithoutReferenceDescriptorOrSegment)
{
    model.SetMeasurementMode(CAutoCalibrationModule::kAutoCalibrationMode);
    // Replacing the names after Init still takes effect, because Start is what looks them up.
    module.SetSignals("pNoReference", "pPowerGaugeLeft", "pPlinthSideLeft", "pPlinthSideRight");
    auto failure = ExceptionOf([&] { module.Start(); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("AutoCalibrationModule::Start", failure->message());
    // The outer exception names only the failing step; the cause is in the nested one.
    EXPECT_EQ("CCalibration::GetCalibChannelDesc - Signal='pNoReference' - unknown channel!",
              failure->nested()->message());
    EXPECT_EQ(nullptr, module.GetCalibration()) << "a failed start leaves nothing for Stop";
    EXPECT_EQ(0, module.GetChannelCount());
    EXPECT_NO_THROW(module.Stop());
    EXPECT_FALSE(model.HasUserResponse());
    EXPECT_EQ("", module.GetReport());

    TempDataFolder otherFolder;
    // This model has a signal but neither segment nor domain, so Start fails while building the
    // channel list.
    ModuleModel lonely(otherFolder.Root());
    lonely.AddKQSignal("pPowerGaugeLeft", 1.0, 0.0, 1);
    ProfileRing lonelyRing(2, lonely);
    lonely.SetMeasurementMode(CAutoCalibrationModule::kAutoCalibrationMode);
    CTVKAutoCalibrationModule other;
    other.Init(&lonely, &lonelyRing.buffer);
    failure = ExceptionOf([&] { other.Start(); });
    ASSERT_NE(nullptr, failure);
    EXPECT_EQ("AutoCalibrationModule::CreateCalibratedChannelList - cannot determine segment!",
              failure->nested()->message());
}

TEST(AutoCalibrationReportTest, RowsTruncateQAndMarkChanges)
{
    CAutoCalibrationModule module;
    // The arguments are old k, old q, new k, new q, while the row prints the new pair first. Both
    // q values are cut toward zero, 499.7 to 499 and -3.9 to -3, and the equal k values stay
    // unmarked.
    EXPECT_EQ("    <tr>\n      <td>ad1</td>      <td>1.000000E+00</td>      <td style='color:red' >499</td>"
              "      <td>&nbsp;</td>      <td>1.000000E+00</td>      <td>-3</td>    </tr>\n",
              module.WriteHtmlRow("ad1", 1.0, -3.9, 1.0, 499.7));
    // Rounding down would give -6 here.
    EXPECT_EQ(-5, CAutoCalibrationModule::TruncateToInt32(-5.5));
    // C++ leaves a plain cast of NaN to an integer undefined, so the result is pinned to the
    // smallest int32.
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), CAutoCalibrationModule::TruncateToInt32(std::nan("")));
}

}  // namespace
