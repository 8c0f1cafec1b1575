// The processing chain that the trolley model builds for each run mode: its domains in order, the buffers
// with their record counts, which device holds which ring, the resamplers, savers and loaders of the
// distance domain, and the modules of each data processor in the order they run.

#include "TrolleyFixtures.h"

#include "trolley/TVKChainBuilder.h"

#include "devices/GpsData.h"
#include "devices/TVKBrxData.h"
#include "devices/VarnexData.h"
#include "model/Device.h"
#include "model/LimitsModule.h"
#include "model/Segment.h"
#include "modules/PowerWearingCalculatorModule.h"
#include "modules/TVKAutoCalibrationModule.h"
#include "modules/TVKCalculatorModule.h"
#include "modules/TVKLaserBlockModule.h"
#include "modules/TVKResamplingModule.h"
#include "modules/VarnexProfileCalibratorModule.h"
#include "processing/DataProcessor.h"
#include "processing/modules/CalibrationModule.h"
#include "processing/modules/EventProcessorModule.h"
#include "processing/modules/GPSInterpolateModule.h"
#include "processing/modules/KmModule.h"
#include "processing/modules/PointMeasurementModule.h"
#include "processing/resamplers/TVKCntResampler.h"
#include "processing/resamplers/TVKKmMeasureLoader.h"
#include "processing/resamplers/TVKKmResampler.h"
#include "processing/resamplers/TVKTmResampler.h"
#include "storage/Loader.h"
#include "storage/TVKSaver.h"

#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace trolleytest;

namespace {

using Source = std::pair<std::string, std::string>;

// A short name of a module's class, for comparing a processor's order with the tables.
std::string KindOf(CDataModuleBase* module)
{
    // Each test is a dynamic_cast, so it also matches classes derived from the one named, and the
    // first match wins. A class that derives from another in this chain has to be tested before
    // its base, or it would be reported under the base's name.
    if (dynamic_cast<CKmModule*>(module) != nullptr)
        return "Km";
    if (dynamic_cast<CEventProcessorModule*>(module) != nullptr)
        return "EventProcessor";
    if (dynamic_cast<CLimitsModule*>(module) != nullptr)
        return "Limits";
    if (dynamic_cast<CVarnexProfileCalibratorModule*>(module) != nullptr)
        return "ProfileCalibrator";
    if (dynamic_cast<CTVKLaserBlockModule*>(module) != nullptr)
        return "LaserBlock";
    if (dynamic_cast<CPowerWearingCalculatorModule*>(module) != nullptr)
        return "Wear";
    if (dynamic_cast<CTVKAutoCalibrationModule*>(module) != nullptr)
        return "AutoCalibration";
    if (dynamic_cast<CTVKResamplingModule*>(module) != nullptr)
        return "Resampling";
    if (dynamic_cast<CTVKCalculatorModule*>(module) != nullptr)
        return "Calculator";
    if (dynamic_cast<CGPSInterpolateModule*>(module) != nullptr)
        return "GPSInterpolate";
    if (dynamic_cast<CPointMeasurementModule*>(module) != nullptr)
        return "PointMeasurement";
    if (dynamic_cast<CCalibrationModule*>(module) != nullptr)
        return "Calibration";
    // A null pointer fails every cast above and ends here, where it must be caught before typeid,
    // which throws std::bad_typeid on a dereferenced null. A class not in the chain yields its
    // implementation-defined type name, so an unexpected module shows up in the failed comparison
    // instead of vanishing.
    return module == nullptr ? "null" : typeid(*module).name();
}

// Lists the module kinds by index, so comparing the result with a table checks the count, the
// order and the repeats at once.
std::vector<std::string> ModuleKinds(const CDomain& domain)
{
    std::vector<std::string> kinds;
    const CDataProcessorBase* processor = domain.GetProcessor();
    // The null test sits in the loop condition, so a domain without a processor gives an empty
    // list, the same as a processor without modules.
    for (int i = 0; processor != nullptr && i < processor->GetModuleCount(); ++i)
        kinds.push_back(KindOf(processor->GetModule(i)));
    return kinds;
}

// The distance domain's modules that the measurement and the batch-processing chains share.
const std::vector<std::string> kDistanceModules = {
    "Km",   "EventProcessor", "Limits",     "ProfileCalibrator", "ProfileCalibrator", "LaserBlock",
    "Wear", "Wear",           "Resampling", "Resampling",        "Calculator",        "GPSInterpolate",
};

}  // namespace

// Not in the anonymous namespace: the test classes derive from it in a unity build.
namespace trolleytest {

// Fixture with one model per test. A test calls Prepare with its run mode first, since the other
// helpers read what the model holds after that. The Expect helpers hold the checks that are the
// same in several modes, and each test adds what differs.
class TrolleyChainTest : public ::testing::Test {
protected:
    void Prepare(RunMode mode) { PrepareModel(model, mode, folder); }

    // The position of a name in the result is the index that DomainAt takes, so the name check at
    // the start of each test also fixes what the later indices mean.
    std::vector<std::string> DomainNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < model.Domains.count; ++i)
            names.push_back(model.Domains.items[i]->GetName());
        return names;
    }
    CDomain& DomainAt(int index)
    {
        auto* domain = dynamic_cast<CDomain*>(model.Domains.items[index]);
        EXPECT_NE(nullptr, domain);
        return *domain;
    }
    // Finds a device by name, and the first match wins. The result is a reference to the model's
    // own device, so buffers reached through it can be compared by address.
    CDevice& Device(const std::string& name)
    {
        for (int i = 0; i < model.Devices.count; ++i)
            if (model.Devices.items[i]->GetName() == name)
                return *model.Devices.items[i];
        // A reference cannot stand for "not found", so a wrong name throws. GoogleTest reports the
        // exception as a failure of the running test.
        throw std::runtime_error("no device " + name);
    }
    // The record count of each buffer a device holds.
    std::vector<int> DeviceBufferSizes(const std::string& name)
    {
        // Stays empty for a device that holds no buffer, which is how the evaluation and batch
        // tests check that a device got no ring.
        std::vector<int> sizes;
        for (int i = 0; i < Device(name).GetBufferCount(); ++i)
            sizes.push_back(Device(name).GetBuffer(i)->GetCount());
        return sizes;
    }
    // Checks the links in both directions: the segment lists the model's domains in the same
    // order, and each domain points back to the segment.
    void ExpectSegmentHoldsEveryDomain()
    {
        // The first element is read on the next line, so the count is asserted first. A failed
        // ASSERT leaves only this helper, and the calling test goes on with its next statement.
        ASSERT_EQ(1, model.Segments.count);
        CSegment* segment = model.Segments.items[0];
        EXPECT_EQ("TVK", segment->GetName());
        // With equal counts, one index is valid for both collections in the loop below.
        ASSERT_EQ(model.Domains.count, segment->GetDomains().count);
        for (int i = 0; i < model.Domains.count; ++i) {
            EXPECT_EQ(model.Domains.items[i], segment->GetDomains().items[i]) << i;
            EXPECT_EQ(segment, model.Domains.items[i]->GetSegment()) << i;
        }
    }
    // Resampling settings and the two flags of an event domain.
    void ExpectEventDomain(CDomain& domain, const std::string& signal, CDataVectorBuffer* buffer)
    {
        SCOPED_TRACE(domain.GetName());
        // Compares addresses: the domain has to work on the very ring passed in, not on another
        // ring with equal contents.
        EXPECT_EQ(buffer, domain.GetDataBuffer());
        EXPECT_EQ(signal, domain.GetResamplingSignal());
        EXPECT_EQ("NONE", domain.GetResamplingMethod());
        EXPECT_EQ("", domain.GetResamplingUnit());
        EXPECT_EQ("", domain.GetResamplingStep());
        EXPECT_FALSE(domain.IsResampled());
        EXPECT_FALSE(domain.GetClearBuffer());
        // An event domain has nothing attached that would fill, process, save or load it. Its
        // buffer is written from elsewhere, for example by the event processor module of the
        // distance domain.
        EXPECT_EQ(nullptr, domain.GetResampler());
        EXPECT_EQ(nullptr, domain.GetProcessor());
        EXPECT_EQ(nullptr, domain.GetSaver());
        EXPECT_EQ(nullptr, domain.GetLoader());
    }
    // The distance domain: 0.25 m of "ln" over 400 step records, published and cleared on start.
    void ExpectDistanceDomain(CDomain& domain)
    {
        EXPECT_EQ("TVK", domain.GetName());
        EXPECT_EQ("ln", domain.GetResamplingSignal());
        EXPECT_EQ("Equidistant", domain.GetResamplingMethod());
        EXPECT_EQ("m", domain.GetResamplingUnit());
        // The step is kept as text and compared as text, so "0.250" would fail here although it is
        // the same number.
        EXPECT_EQ("0.25", domain.GetResamplingStep());
        EXPECT_TRUE(domain.IsResampled());
        EXPECT_TRUE(domain.GetClearBuffer());
        ASSERT_NE(nullptr, domain.GetDataBuffer());
        // The ring length limits how much track is held at once: 400 records of 0.25 m cover 100
        // m.
        EXPECT_EQ(CTVKChainBuilder::kStepRecords, domain.GetDataBuffer()->GetCount());
        EXPECT_EQ(&model.GetMainVectorInfo(), domain.GetDataInfo());
    }

    // Members are destroyed in reverse order of declaration, so with the folder declared first,
    // the model is gone before the folder it was prepared with.
    DataFolder folder;
    CTVKDataModel model;
};

}  // namespace trolleytest

TEST_F(TrolleyChainTest, MeasurementChain)
{
    Prepare(MEAS);
    // The order fixes the indices used below: 0 is the distance domain, 1 to 3 are event domains,
    // 4 is the point measurement and 5 its events.
    EXPECT_EQ((std::vector<std::string>{"TVK", "Event", "FileEvent", "GUIEvent", "PointMeasurement",
                                        "PointMeasurementEvent"}),
              DomainNames());
    ExpectSegmentHoldsEveryDomain();

    // Event buffers: the model's four rings of 100000 events; no evaluation buffer in this mode.
    for (CDataVectorBuffer* buffer : {model.GetEventBuffer(), model.GetFileEventBuffer(), model.GetGuiEventBuffer(),
                                      model.GetPointMeasurementEventBuffer()}) {
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(CTVKChainBuilder::kEventRecords, buffer->GetCount());
        EXPECT_TRUE(buffer->IsWritable());
    }
    EXPECT_EQ(nullptr, model.GetEvalEventBuffer());
    // The braces make a list with the single element 1024, not 1024 elements. The comparison
    // therefore says two things: the device holds exactly one buffer, and that buffer has 1024
    // records.
    EXPECT_EQ(std::vector<int>{1024}, DeviceBufferSizes("BRX01"));
    EXPECT_EQ(std::vector<int>{1024}, DeviceBufferSizes("VNX01"));
    EXPECT_EQ(std::vector<int>{1024}, DeviceBufferSizes("VNX02"));
    EXPECT_EQ(std::vector<int>{10}, DeviceBufferSizes("GPS01"));
    // The file and GUI devices hold the model's own event rings, which are also the data buffers
    // of domains 2 and 3 checked further down. Device and domain thus share one ring.
    EXPECT_EQ(model.GetFileEventBuffer(), Device("FILE01").GetBuffer(0));
    EXPECT_EQ(model.GetGuiEventBuffer(), Device("GUI01").GetBuffer(0));
    EXPECT_EQ(Device("BRX01").GetDataLayout(), Device("BRX01").GetBuffer(0)->GetInfo());
    // The record size in the ring must equal the size of the structure, or records addressed by
    // index would not line up with its fields. The cast avoids comparing signed with unsigned.
    EXPECT_EQ(static_cast<int>(sizeof(CTVKBrxData)), Device("BRX01").GetBuffer(0)->GetItemSize());
    EXPECT_EQ(static_cast<int>(sizeof(CVarnexData)), Device("VNX02").GetBuffer(0)->GetItemSize());
    EXPECT_EQ(static_cast<int>(sizeof(CGpsData)), Device("GPS01").GetBuffer(0)->GetItemSize());

    CDomain& distance = DomainAt(0);
    ExpectDistanceDomain(distance);
    auto* live = dynamic_cast<CTVKKmResampler*>(distance.GetResampler());
    ASSERT_NE(nullptr, live);
    EXPECT_EQ(model.GetLiveResampler(), live);
    // The resampler has to read the same rings the devices hold. A separate ring of equal size
    // would pass the size checks above and still carry no device data, so addresses are compared.
    EXPECT_EQ(Device("BRX01").GetBuffer(0), live->GetBrxDataBuffer());
    EXPECT_EQ(Device("VNX01").GetBuffer(0), live->GetDataBuffer("VNX01"));
    EXPECT_EQ(Device("VNX02").GetBuffer(0), live->GetDataBuffer("VNX02"));
    EXPECT_EQ(Device("GPS01").GetBuffer(0), live->GetDataBuffer("GPS01"));
    EXPECT_EQ(33u, live->GetResamplingMap().size());
    // The map leads from a signal name to a pair of device and source name. Here LaserOffLeft is
    // taken from SamplingStop of BRX01.
    EXPECT_EQ(Source("BRX01", "SamplingStop"), live->GetResamplingMap().at("LaserOffLeft"));
    auto* saver = dynamic_cast<CTVKSaver*>(distance.GetSaver());
    ASSERT_NE(nullptr, saver);
    EXPECT_EQ(model.GetEventBuffer(), saver->GetEventBuffer());
    EXPECT_EQ(model.GetGuiEventBuffer(), saver->GetGuiEventBuffer());
    ASSERT_NE(nullptr, distance.GetLoader());
    EXPECT_EQ(model.GetEventFactory(), distance.GetLoader()->GetEventFactory());

    // Copies the shared table of 12 modules and appends one, so the automatic calibration is
    // expected last, at index 12. The batch chain is compared with the table as it stands.
    std::vector<std::string> modules = kDistanceModules;
    modules.push_back("AutoCalibration");
    EXPECT_EQ(modules, ModuleKinds(distance));
    // The replay of a stored measurement reads into the same main buffer from a card ring of its own kind.
    auto* replay = dynamic_cast<CTVKKmMeasureLoader*>(model.GetMeasureLoader());
    ASSERT_NE(nullptr, replay);
    // Replay and live resampler hold the same card ring. The replay has no rings for the other
    // devices, as the next two checks show, yet its map has the same 33 entries.
    EXPECT_EQ(live->GetBrxDataBuffer(), replay->GetBrxDataBuffer());
    EXPECT_EQ(nullptr, replay->GetDataBuffer("VNX01"));
    EXPECT_EQ(nullptr, replay->GetDataBuffer("GPS01"));
    EXPECT_EQ(33u, replay->GetResamplingMap().size());
    const CDataProcessorBase* processor = distance.GetProcessor();
    // Index 1 is the event processor in the module list just checked. It writes to the ring that
    // domain 1 has as its data buffer.
    auto* events = dynamic_cast<CEventProcessorModule*>(processor->GetModule(1));
    ASSERT_NE(nullptr, events);
    EXPECT_EQ(model.GetEventBuffer(), events->GetOutputBuffer());

    ExpectEventDomain(DomainAt(1), "events", model.GetEventBuffer());
    ExpectEventDomain(DomainAt(2), "FileEvent", model.GetFileEventBuffer());
    ExpectEventDomain(DomainAt(3), "GUIEvent", model.GetGuiEventBuffer());
    // Index 4 is left out here because the point measurement has a resampler, a processor and a
    // saver, which ExpectEventDomain rules out.
    ExpectEventDomain(DomainAt(5), "pmEvent", model.GetPointMeasurementEventBuffer());

    // The point-measurement chain: two step records, counted by card samples, its own saver, no loader.
    CDomain& point = DomainAt(4);
    EXPECT_EQ("pmln", point.GetResamplingSignal());
    EXPECT_EQ("Equidistant", point.GetResamplingMethod());
    // The step is 100 card samples rather than a distance, and again it is compared as text.
    EXPECT_EQ("100", point.GetResamplingStep());
    EXPECT_FALSE(point.IsResampled());
    EXPECT_TRUE(point.GetClearBuffer());
    EXPECT_EQ(CTVKChainBuilder::kPointMeasurementRecords, point.GetDataBuffer()->GetCount());
    EXPECT_EQ(&model.GetPointMeasurementVectorInfo(), point.GetDataInfo());
    auto* counter = dynamic_cast<CTVKCntResampler*>(point.GetResampler());
    ASSERT_NE(nullptr, counter);
    // Both resamplers read the one card ring, so the point measurement runs on the same samples as
    // the distance domain.
    EXPECT_EQ(live->GetBrxDataBuffer(), counter->GetBrxDataBuffer());
    EXPECT_EQ(33u, counter->GetResamplingMap().size());
    // The map uses the twin names with the "pm" prefix, but the source is the same as for the
    // plain signal in the live map. The next check makes sure the plain name is absent, so the two
    // domains do not write the same signal.
    EXPECT_EQ(Source("BRX01", "SamplingStop"), counter->GetResamplingMap().at("pmLaserOffLeft"));
    EXPECT_EQ(0u, counter->GetResamplingMap().count("LaserOffLeft"));
    auto* pointSaver = dynamic_cast<CTVKSaver*>(point.GetSaver());
    ASSERT_NE(nullptr, pointSaver);
    // The saver has the same class as that of the distance domain but is given no event ring.
    EXPECT_EQ(nullptr, pointSaver->GetEventBuffer());
    EXPECT_EQ(nullptr, point.GetLoader());
    // Differs from the distance chain in three ways: there is no limits module, no automatic
    // calibration, and the event processor runs last, after the point measurement module, instead
    // of second.
    EXPECT_EQ((std::vector<std::string>{"Km", "ProfileCalibrator", "ProfileCalibrator", "LaserBlock", "Wear", "Wear",
                                        "Resampling", "Resampling", "Calculator", "GPSInterpolate",
                                        "PointMeasurement", "EventProcessor"}),
              ModuleKinds(point));
    auto* slave = dynamic_cast<CKmModule*>(point.GetProcessor()->GetModule(0));
    // Indices 10 and 11 are the last two of the twelve modules listed above, so a module inserted
    // before them shifts both.
    auto* request = dynamic_cast<CPointMeasurementModule*>(point.GetProcessor()->GetModule(10));
    auto* placing = dynamic_cast<CEventProcessorModule*>(point.GetProcessor()->GetModule(11));
    ASSERT_TRUE(slave != nullptr && request != nullptr && placing != nullptr);
    // The two modules are linked by rings: the request module has the point-measurement event ring
    // as its event buffer and the main event ring as its output, while the event processor after
    // it outputs to the point-measurement event ring.
    EXPECT_EQ(model.GetPointMeasurementEventBuffer(), request->GetEventBuffer());
    EXPECT_EQ(model.GetEventBuffer(), request->GetOutputBuffer());
    EXPECT_EQ(model.GetPointMeasurementEventBuffer(), placing->GetOutputBuffer());
}

TEST_F(TrolleyChainTest, EvaluationChain)
{
    Prepare(EVAL);
    EXPECT_EQ((std::vector<std::string>{"TVK", "Event"}), DomainNames());
    ExpectSegmentHoldsEveryDomain();
    ASSERT_NE(nullptr, model.GetEventBuffer());
    ASSERT_NE(nullptr, model.GetEvalEventBuffer());
    EXPECT_EQ(CTVKChainBuilder::kEventRecords, model.GetEvalEventBuffer()->GetCount());
    // The evaluation ring uses the model's own event layout, compared by address.
    EXPECT_EQ(&model.GetEventsVectorInfo(), model.GetEvalEventBuffer()->GetInfo());
    EXPECT_EQ(nullptr, model.GetFileEventBuffer());
    EXPECT_EQ(nullptr, model.GetGuiEventBuffer());
    EXPECT_EQ(nullptr, model.GetPointMeasurementEventBuffer());
    // An empty list means the device holds no buffer at all. No device is read in this mode, which
    // fits the missing live resampler and measure loader below.
    for (const char* device : {"BRX01", "VNX01", "VNX02", "GPS01", "FILE01", "GUI01"})
        EXPECT_EQ(std::vector<int>{}, DeviceBufferSizes(device)) << device;
    EXPECT_EQ(nullptr, model.GetLiveResampler());
    EXPECT_EQ(nullptr, model.GetMeasureLoader());

    CDomain& distance = DomainAt(0);
    ExpectDistanceDomain(distance);
    EXPECT_EQ(nullptr, distance.GetResampler());
    // Only the first two modules of the measurement chain are left; the calibrating, limit and
    // calculating modules are not part of this chain.
    EXPECT_EQ((std::vector<std::string>{"Km", "EventProcessor"}), ModuleKinds(distance));
    ASSERT_NE(nullptr, distance.GetLoader());
    // The null check comes first so that the failed cast on the next line can only mean a saver of
    // another class, not a missing one.
    ASSERT_NE(nullptr, distance.GetSaver());
    EXPECT_EQ(nullptr, dynamic_cast<CTVKSaver*>(distance.GetSaver()));  // a plain saver
    EXPECT_EQ(model.GetEventBuffer(), distance.GetSaver()->GetEventBuffer());
    ExpectEventDomain(DomainAt(1), "events", model.GetEventBuffer());
}

TEST_F(TrolleyChainTest, BatchProcessingChain)
{
    Prepare(PROC);
    EXPECT_EQ((std::vector<std::string>{"TVK", "Event", "FileEvent", "GUIEvent"}), DomainNames());
    ExpectSegmentHoldsEveryDomain();
    EXPECT_EQ(nullptr, model.GetEvalEventBuffer());
    EXPECT_EQ(nullptr, model.GetPointMeasurementEventBuffer());
    // Braces again give a list of one element: a single card ring, here with the record count used
    // for replay.
    EXPECT_EQ(std::vector<int>{CTVKChainBuilder::kReplayCardRecords}, DeviceBufferSizes("BRX01"));
    for (const char* device : {"VNX01", "VNX02", "GPS01"})
        EXPECT_EQ(std::vector<int>{}, DeviceBufferSizes(device)) << device;
    EXPECT_EQ(model.GetFileEventBuffer(), Device("FILE01").GetBuffer(0));
    EXPECT_EQ(model.GetGuiEventBuffer(), Device("GUI01").GetBuffer(0));
    EXPECT_EQ(nullptr, model.GetLiveResampler());

    CDomain& distance = DomainAt(0);
    ExpectDistanceDomain(distance);
    // The measure loader is itself the resampler of the distance domain in this mode. In the
    // measurement chain it exists beside the live resampler.
    auto* replay = dynamic_cast<CTVKKmMeasureLoader*>(distance.GetResampler());
    ASSERT_NE(nullptr, replay);
    EXPECT_EQ(model.GetMeasureLoader(), replay);
    EXPECT_EQ(Device("BRX01").GetBuffer(0), replay->GetBrxDataBuffer());
    EXPECT_EQ(33u, replay->GetResamplingMap().size());
    EXPECT_EQ(nullptr, distance.GetLoader());
    ASSERT_NE(nullptr, distance.GetSaver());
    EXPECT_EQ(nullptr, dynamic_cast<CTVKSaver*>(distance.GetSaver()));
    EXPECT_EQ(kDistanceModules, ModuleKinds(distance));
    ExpectEventDomain(DomainAt(1), "events", model.GetEventBuffer());
    ExpectEventDomain(DomainAt(2), "FileEvent", model.GetFileEventBuffer());
    ExpectEventDomain(DomainAt(3), "GUIEvent", model.GetGuiEventBuffer());
}

TEST_F(TrolleyChainTest, CalibrationChain)
{
    Prepare(CALIB);
    EXPECT_EQ(std::vector<std::string>{"TVK"}, DomainNames());
    ExpectSegmentHoldsEveryDomain();
    // The three event rings exist although no event domain was built, as the list with the single
    // name "TVK" shows.
    for (CDataVectorBuffer* buffer : {model.GetEventBuffer(), model.GetFileEventBuffer(), model.GetGuiEventBuffer()}) {
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(CTVKChainBuilder::kEventRecords, buffer->GetCount());
    }
    EXPECT_EQ(nullptr, model.GetEvalEventBuffer());
    EXPECT_EQ(nullptr, model.GetPointMeasurementEventBuffer());
    EXPECT_EQ(std::vector<int>{1024}, DeviceBufferSizes("BRX01"));
    EXPECT_EQ(std::vector<int>{1024}, DeviceBufferSizes("VNX01"));
    EXPECT_EQ(std::vector<int>{10}, DeviceBufferSizes("GPS01"));

    CDomain& distance = DomainAt(0);
    ExpectDistanceDomain(distance);
    // The resampler works by time, while the domain keeps the equidistant settings that
    // ExpectDistanceDomain has just checked.
    auto* timeResampler = dynamic_cast<CTVKTmResampler*>(distance.GetResampler());
    ASSERT_NE(nullptr, timeResampler);
    EXPECT_EQ(model.GetLiveResampler(), timeResampler);
    EXPECT_EQ(nullptr, model.GetMeasureLoader());
    EXPECT_EQ(Device("BRX01").GetBuffer(0), timeResampler->GetBrxDataBuffer());
    EXPECT_EQ(33u, timeResampler->GetResamplingMap().size());
    EXPECT_EQ(std::vector<std::string>{"Calibration"}, ModuleKinds(distance));
    EXPECT_EQ(nullptr, distance.GetSaver());
    EXPECT_EQ(nullptr, distance.GetLoader());
}

TEST(TrolleyChainFailure, ModelFailureIsReportedUnderTheBuilder)
{
    // A model whose card device lost its name: the chain cannot give the card its ring.
    class LostCard : public CTVKDataModel {
    public:
        void InitMeasure() override
        {
            // The base call has to come first, because it sets up the devices that the loop then
            // searches. Renaming BRX01 to BRX09 leaves the model with a card that the chain cannot
            // find under its name.
            CTVKDataModel::InitMeasure();
            for (int i = 0; i < Devices.count; ++i)
                if (Devices.items[i]->GetName() == "BRX01")
                    Devices.items[i]->Init("BRX", "BRX09", "SIMULFUNC", "TIME", "Hz", 1000.0);
        }
    };
    // EVAL is left out because its chain gives no device a ring, so the missing name would not be
    // noticed there.
    for (RunMode mode : {MEAS, PROC, CALIB}) {
        SCOPED_TRACE(RunModeToText(mode));
        LostCard model;
        model.SetRunMode(mode);
        const auto error = ExceptionOf([&] { model.Init(); });
        ASSERT_NE(nullptr, error);
        EXPECT_NE(nullptr, dynamic_cast<ZavModelException*>(error.get()));
        // The outer message names the build step of the mode. For PROC it reads "TVKDataModel -
        // InitProcChain - error during initialization".
        EXPECT_EQ(std::string("TVKDataModel - ") + (mode == MEAS ? "InitMeasChain" : mode == PROC ? "InitProcChain"
                                                                                                : "InitCalibChain") +
                      " - error during initialization",
                  error->message());
        // The actual cause travels as the nested exception, and its text is the same in all three
        // modes.
        ASSERT_NE(nullptr, error->nested());
        EXPECT_EQ("TVKDataModel - chain - device 'BRX01' is missing!", error->nested()->message());
    }
}

TEST(TrolleyChainFailure, CollectionOverflowPassesUnchanged)
{
    // Two segments already listed: the chain's own segment overflows the collection of two.
    class FullSegments : public CTVKDataModel {
    public:
        void PrepareInit() override
        {
            // The capacity of 2 is used up by the two segments added here, so the segment that the
            // chain adds later is the third and overflows. The message gives the capacity as
            // size:2.
            Segments.SetCapacity(2);
            Segments.Add(&first);
            Segments.Add(&second);
        }
        CSegment first, second;
    };
    FullSegments model;
    model.SetRunMode(EVAL);
    const auto error = ExceptionOf([&] { model.Init(); });
    ASSERT_NE(nullptr, error);
    // Unlike the missing device above, this exception keeps its own type and text and is not
    // wrapped in a model exception that names the build step.
    EXPECT_NE(nullptr, dynamic_cast<ZavCollectionException*>(error.get()));
    EXPECT_EQ("ObjectCollection - collection overflow (size:2)", error->message());
    // What was built before the failure stays with the model.
    EXPECT_NE(nullptr, model.GetEvalEventBuffer());
}
