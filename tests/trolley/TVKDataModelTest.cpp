// The trolley model as Init leaves it: names, run-time variables, devices with their record layouts,
// channels, both catalogue passes and the event signals, and the chain hook of each run mode.

#include "TrolleyFixtures.h"

#include "model/BrxDevice.h"
#include "model/Channel.h"
#include "model/GpsDevice.h"
#include "model/VarnexDevice.h"
#include "model/Device.h"
#include "model/Distance.h"
#include "model/EventFactory.h"
#include "model/RawDataHandler.h"
#include "model/SWVersion.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include "core/DataTypeInfo.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

using namespace trolleytest;

namespace {

// Google Test builds a new fixture object for each TEST_F, and SetUp then runs PrepareModel on it
// in MEAS mode. A test may therefore change the model, as the distance keeper test does by calling
// Start, without affecting the others.
class TrolleyModelTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareModel(model, MEAS, folder); }

    // Takes a position in creation order, not a catalogue number: 0 to 69 are the plain rows, 70
    // to 72 the event signals, 73 to 142 the "pm" twins and 143 the second "events".
    CSignal* SignalAt(int position) { return model.Signals.GetAt(position); }

    // Declared before the model because members are destroyed in reverse order: the folder has to
    // outlive the model that was prepared with it.
    DataFolder folder;
    ChainedTrolleyModel model;
};

}  // namespace

// Uses the model without Init, so these checks describe what the constructor alone leaves behind.
// The event factory, null here, exists once Init has run.
TEST(TrolleyModelConstruction, FreshModelHasItsNamesAndNoBuffers)
{
    CTVKDataModel model;
    EXPECT_EQ("TVK", model.GetSystemName());
    EXPECT_EQ("TVK01", model.GetSystemIdentification());
    EXPECT_EQ(nullptr, model.GetFileEventBuffer());
    EXPECT_EQ(nullptr, model.GetGuiEventBuffer());
    EXPECT_EQ(nullptr, model.GetEvalEventBuffer());
    EXPECT_EQ(nullptr, model.GetPointMeasurementEventBuffer());
    EXPECT_EQ(nullptr, model.GetEventFactory());
    EXPECT_EQ(0, model.GetMainVectorInfo().GetCount());

    // Reset with nothing to free still names the system.
    model.Reset();
    EXPECT_EQ("TVK", model.GetSystemName());
    EXPECT_EQ("TVK01", model.GetSystemIdentification());
}

TEST(TrolleyModelConstruction, EachRunModeBuildsExactlyItsOwnChain)
{
    // The text of each pair serves twice: as the trace label on a failure and as the entry
    // expected in builtChains.
    const std::pair<RunMode, const char*> modes[] = {{MEAS, "MEAS"}, {EVAL, "EVAL"}, {PROC, "PROC"}, {CALIB, "CALIB"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.second);
        // A new folder and model for each pass keep builtChains from carrying over an entry of the
        // previous mode.
        DataFolder folder;
        ChainedTrolleyModel model;
        PrepareModel(model, mode.first, folder);
        // Comparing the whole vector catches a missing chain, a chain of another mode and the
        // right chain built twice.
        EXPECT_EQ(std::vector<std::string>{mode.second}, model.builtChains);
        EXPECT_EQ(144, model.Signals.count);  // the catalogue comes before the chain in every mode
    }
}

TEST_F(TrolleyModelTest, RunTimeVariablesAndManualStepAfterInit)
{
    // With the manual step switched off the stored step is -1, not 0, so the two checks belong
    // together.
    EXPECT_FALSE(model.IsManualDomainStep());
    EXPECT_EQ(-1, model.GetManualDomainStep());
    EXPECT_EQ("0", model.GetVariableText("PointMeasurementTrigger"));
    EXPECT_EQ(0.0, model.GetVariableDouble("LastStopKm"));
    EXPECT_EQ("m", model.Variables.Find("LastStopKm")->GetUnits());
    for (const char* name : {"MeasurementNotes", "EventFile", "LastMeasurementPath", "PointMeasurementEvent"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("", model.GetVariableText(name));
        EXPECT_EQ(kVariableRuntime, model.Variables.Find(name)->GetKind());
    }
    for (const char* name : {"GPSQuality", "BackTracking", "SpeedWarning"})
        EXPECT_EQ(0.0, model.GetVariableDouble(name)) << name;
    // For these variables the test demands presence and leaves the value open, unlike the groups
    // above.
    for (const char* name : {"Orientation", "Kilometrage", "SingleLine", "StartKm", "SamplingStep", "ResamplingSignal"})
        EXPECT_NE(nullptr, model.Variables.Find(name)) << name;

    // The identity of the measuring software is compared literally, so a change of any of these
    // four values in the model has to be repeated here.
    const CSWVersion& meas = model.Configuration.MeasSW;
    EXPECT_EQ("TVK-Core", meas.name);
    EXPECT_EQ("1.0.0.959", meas.version);
    EXPECT_EQ("e12647715eb7", meas.scmVersion);
    EXPECT_EQ("2016-05-30T15:16:48", meas.date);
    EXPECT_NE(nullptr, model.GetEventFactory());
    EXPECT_NE(nullptr, model.GetLimits());
}

TEST_F(TrolleyModelTest, DevicesAndTheirRecordLayouts)
{
    // The three arrays run in parallel and follow the order in which the devices are created. A
    // device inserted in the middle shifts them, the literal indices further down and the index 3
    // used for GPS01 in the missing-device test.
    const char* const names[] = {"BRX01", "VNX01", "VNX02", "GPS01", "FILE01", "GUI01"};
    // The sizes follow from the layouts. The card's last field is one byte at offset 56, giving
    // 57. A VNX record holds 1536 profile values of 2 bytes, 3072 in all, which leaves 12 bytes
    // for its other two handlers.
    const int recordBytes[] = {57, 3084, 3084, 29, 1, 1};
    const int handlerCounts[] = {20, 3, 3, 5, 1, 1};
    // ASSERT, because the loop below indexes six items and must not run on a shorter collection.
    ASSERT_EQ(6, model.Devices.count);
    EXPECT_EQ(10, model.Devices.capacity);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        CDevice* device = model.Devices.items[i];
        EXPECT_EQ(names[i], device->GetName());
        ASSERT_NE(nullptr, device->GetDataLayout());
        EXPECT_EQ(recordBytes[i], device->GetDataLayout()->GetRecordSize());
        EXPECT_EQ(handlerCounts[i], device->GetDataLayout()->GetCount());
    }
    // Addresses are compared, not contents: the file and GUI devices use layouts owned by the
    // model itself, the same ones in which the event signals' handlers are found.
    EXPECT_EQ(&model.GetFileEventVectorInfo(), model.Devices.items[4]->GetDataLayout());
    EXPECT_EQ(&model.GetGuiEventVectorInfo(), model.Devices.items[5]->GetDataLayout());
    EXPECT_EQ(250.0, model.Devices.items[0]->GetSamplingValue());
    EXPECT_EQ("RS232", model.Devices.items[0]->GetType());
    EXPECT_EQ("NONE", model.Devices.items[5]->GetSamplingDomain());

    // The card lists its channels through the signals its layout names: every name must be a signal.
    auto* cardDevice = dynamic_cast<CBrxDevice*>(model.Devices.items[0]);
    ASSERT_NE(nullptr, cardDevice);
    EXPECT_EQ(&model, cardDevice->GetDataModel());
    // 16 analog, 3 counter and 1 digital channel add up to the 20 handlers of the card's layout.
    EXPECT_EQ(16, cardDevice->CountAdChannels());
    EXPECT_EQ(3, cardDevice->CountIrcChannels());
    EXPECT_EQ(1, cardDevice->CountDigChannels());
    // Two sample records of 39 + 2 bytes in each stream packet: the packet size the card is configured with.
    EXPECT_EQ(2, cardDevice->GetDataSizeFactor());
    EXPECT_EQ(82, cardDevice->GetPacketSize());
    EXPECT_NE(nullptr, dynamic_cast<CVarnexDevice*>(model.Devices.items[2]));
    EXPECT_NE(nullptr, dynamic_cast<CGpsDevice*>(model.Devices.items[3]));

    // The card's GPS pulse count answers to its signal's symbol and to its channel's name, not the reverse.
    const CDataVectorInfo& card = *model.Devices.items[0]->GetDataLayout();
    CDataHandler* gps = card.FindBySymbol("GPSIndex");
    ASSERT_NE(nullptr, gps);
    EXPECT_EQ(gps, card.FindByChannelName("gps"));
    EXPECT_EQ(nullptr, card.FindBySymbol("gps"));
    // Eight bytes from offset 48 end at 56, exactly where the digital byte of the record begins.
    EXPECT_EQ(48, gps->GetRawOffset());
    EXPECT_EQ(8u, gps->GetRawSize());
    CDataHandler* profile = model.Devices.items[1]->GetDataLayout()->FindBySymbol("prf");
    ASSERT_NE(nullptr, profile);
    EXPECT_EQ(1536u, profile->GetRawCount());
}

TEST_F(TrolleyModelTest, ChannelsInCreationOrder)
{
    // One channel for each device handler: 20 + 3 + 3 + 5 + 1 + 1 = 33.
    ASSERT_EQ(33, model.Channels.count);
    EXPECT_EQ(50, model.Channels.capacity);
    EXPECT_EQ("BRX01_ad_000", model.Channels.items[0]->GetName());
    EXPECT_EQ("BRX01_ad_015", model.Channels.items[15]->GetName());
    EXPECT_EQ("BRX01_irc_012", model.Channels.items[19]->GetName());
    EXPECT_EQ(RAW_INT64, model.Channels.items[19]->GetDataType());
    EXPECT_EQ("VNX01_stat_000", model.Channels.items[21]->GetName());
    EXPECT_EQ(RAW_INT32, model.Channels.items[21]->GetDataType());
    // The GUI channel is created before the file channel, although the devices stand the other way
    // round, FILE01 at 4 and GUI01 at 5. Device order can't be used to derive channel positions.
    EXPECT_EQ("GUI01_event_000", model.Channels.items[31]->GetName());
    EXPECT_EQ("FILE01_event_000", model.Channels.items[32]->GetName());
    // Counter channel numbers have a gap: 012 exists, while 002 must not appear anywhere in the
    // collection.
    for (int i = 0; i < model.Channels.count; ++i)
        EXPECT_NE("BRX01_irc_002", model.Channels.items[i]->GetName());
}

TEST_F(TrolleyModelTest, SignalCollectionHoldsBothPassesAndTheEventSignals)
{
    // 70 catalogue rows, 3 event signals, 70 twins and one more event signal make 144.
    ASSERT_EQ(144, model.Signals.count);
    EXPECT_EQ(200, model.Signals.capacity);
    EXPECT_EQ("pPlinthSideRight", SignalAt(0)->GetSymbol());
    EXPECT_EQ("DbgResCnt", SignalAt(69)->GetSymbol());
    EXPECT_EQ("events", SignalAt(70)->GetSymbol());
    EXPECT_EQ("FileEvent", SignalAt(71)->GetSymbol());
    EXPECT_EQ("GUIEvent", SignalAt(72)->GetSymbol());
    EXPECT_EQ("pmpPlinthSideRight", SignalAt(73)->GetSymbol());
    EXPECT_EQ("pmDbgResCnt", SignalAt(142)->GetSymbol());
    // Symbols need not be unique. This second "events" is hidden from a lookup by name and has to
    // be reached by position.
    EXPECT_EQ("events", SignalAt(143)->GetSymbol());
    EXPECT_EQ(SignalAt(70), model.FindSignal("events"));  // a lookup finds the first
    EXPECT_EQ(0x800, SignalAt(143)->GetSaveMask());

    // The GUI events are bound to their block channel: one byte per raw element.
    CSignal* gui = SignalAt(72);
    EXPECT_EQ("GUI01_event_000", gui->GetChannel()->GetName());
    EXPECT_EQ(8192u, gui->GetDataHandler()->GetRawCount());
    EXPECT_EQ(0x9, gui->GetSaveMask());
    EXPECT_EQ(nullptr, SignalAt(70)->GetChannel());
    EXPECT_EQ(nullptr, SignalAt(70)->GetDevice());

    // Each event signal's handler sits in a layout of its own, which is why the main and
    // point-measurement layouts count 70 entries and not more.
    EXPECT_EQ(SignalAt(70)->GetDataHandler(), model.GetEventsVectorInfo().GetAt(0));
    EXPECT_EQ(SignalAt(71)->GetDataHandler(), model.GetFileEventVectorInfo().GetAt(0));
    EXPECT_EQ(SignalAt(143)->GetDataHandler(), model.GetPointMeasurementEventsVectorInfo().GetAt(0));
}

TEST_F(TrolleyModelTest, CatalogueRowsAndTheirTwins)
{
    EXPECT_EQ(70, model.GetMainVectorInfo().GetCount());
    EXPECT_EQ(92800, model.GetMainVectorInfo().GetRecordSize());
    EXPECT_EQ(70, model.GetPointMeasurementVectorInfo().GetCount());
    for (int row = 0; row < 70; ++row) {
        CSignal* plain = SignalAt(row);
        // The twin of a row lies 73 further on: the 70 plain rows plus the three event signals
        // between the passes. Another event signal there would change this offset.
        CSignal* twin = SignalAt(73 + row);
        SCOPED_TRACE(plain->GetSymbol());
        // The prefix goes into symbol and shortcut, so "km" becomes "pmkm". The name stays the
        // same in both, so it can't tell a twin from its original.
        EXPECT_EQ("pm" + plain->GetSymbol(), twin->GetSymbol());
        EXPECT_EQ(twin->GetSymbol(), twin->GetShortcut());
        EXPECT_EQ(plain->GetChannel(), twin->GetChannel());
        EXPECT_EQ(plain->GetName(), twin->GetName());
        EXPECT_EQ(plain->GetAggregation(), twin->GetAggregation());
        // A mask of -1 has all bits set and leaves a value unchanged. This holds even for the
        // three switch signals that read the same raw byte at offset 56.
        EXPECT_EQ(-1, plain->GetAndMask());
        const CSignalDataHandler* a = plain->GetDataHandler();
        const CSignalDataHandler* b = twin->GetDataHandler();
        // Equal offsets and sizes give both records the same shape, so a position valid in one is
        // valid in the other.
        EXPECT_EQ(a->GetRawOffset(), b->GetRawOffset());
        EXPECT_EQ(a->GetValueOffset(), b->GetValueOffset());
        EXPECT_EQ(a->GetValueSize(), b->GetValueSize());
        // Signal and layout must refer to the same handler object, with the row number as its
        // index in the layout.
        EXPECT_EQ(a, model.GetMainVectorInfo().GetAt(row));
        EXPECT_EQ(b, model.GetPointMeasurementVectorInfo().GetAt(row));
        // Every value lies inside the record, clear of the event index list at its end.
        EXPECT_LE(a->GetValueOffset() + static_cast<int>(a->GetValueSize()), CTVKDataVector::kIndexListOffset);
    }
}

TEST_F(TrolleyModelTest, CatalogueSamples)
{
    struct Row {
        const char* symbol;
        const char* channel;  // "" for a computed signal
        int32_t valueType;
        int32_t aggregation;
        // Sizes are totals in bytes, not per element: the raw profile has 1536 elements of 2
        // bytes, hence 3072.
        int32_t rawOffset, rawSize, valueOffset, valueSize;
        uint32_t rawCount, valueCount;
    };
    // The samples cover the different kinds of row. Card signals have raw offsets within the
    // 57-byte card record, while GPSCnt, StatusRight and the profile have equal raw and value
    // offsets. The switches share raw byte 56 but own value bytes 6553 to 6555. Computed signals
    // have no raw part: PowerWearingMaxPointLeft takes 3 × 8 = 24 bytes from 49648 and ends at
    // 49672, where PowerProfileRight starts.
    const Row rows[] = {
        {"pPlinthSideLeft", "BRX01_ad_001", VALUE_FLOAT64, 2, 0, 2, 6264, 8, 1, 1},
        {"pmpPlinthSideLeft", "BRX01_ad_001", VALUE_FLOAT64, 2, 0, 2, 6264, 8, 1, 1},
        {"lnr", "BRX01_irc_000", VALUE_FLOAT64, 1, 32, 8, 6528, 8, 1, 1},
        {"GPSIndex", "BRX01_irc_012", VALUE_INT64, 2, 48, 8, 6568, 8, 1, 1},
        {"GPSCnt", "GPS01_gps_001", VALUE_INT32, 2, 6233, 4, 6233, 4, 1, 1},
        {"StatusRight", "VNX01_stat_000", VALUE_INT32, 1, 6228, 4, 6228, 4, 1, 1},
        {"pPowerProfileLeft", "VNX02_prf_000", VALUE_INT16, 8, 64, 3072, 64, 3072, 1536, 1536},
        {"LaserOffRight", "BRX01_dig_000", VALUE_INT8, 3, 56, 1, 6554, 1, 1, 1},
        {"LaserOffLeft", "BRX01_dig_000", VALUE_INT8, 3, 56, 1, 6553, 1, 1, 1},
        {"SamplingStop", "BRX01_dig_000", VALUE_INT8, 3, 56, 1, 6555, 1, 1, 1},
        {"PowerProfileRight", "", VALUE_FLOAT64, 2, 0, 0, 49672, 24576, 0, 3072},
        {"PowerWearingMaxPointLeft", "", VALUE_FLOAT64, 2, 0, 0, 49648, 24, 0, 3},
        {"DbgResCnt", "", VALUE_INT16, 1, 0, 0, 92744, 2, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        CSignal* signal = model.FindSignal(row.symbol);
        ASSERT_NE(nullptr, signal);
        // A computed signal has no channel, so the null pointer is mapped to the empty text used
        // in the table.
        EXPECT_EQ(row.channel, signal->GetChannel() != nullptr ? signal->GetChannel()->GetName() : "");
        EXPECT_EQ(row.valueType, signal->GetValueType());
        EXPECT_EQ(row.aggregation, signal->GetAggregation());
        const CSignalDataHandler* handler = signal->GetDataHandler();
        EXPECT_EQ(row.rawOffset, handler->GetRawOffset());
        EXPECT_EQ(static_cast<uint32_t>(row.rawSize), handler->GetRawSize());
        EXPECT_EQ(row.valueOffset, handler->GetValueOffset());
        EXPECT_EQ(static_cast<uint32_t>(row.valueSize), handler->GetValueSize());
        EXPECT_EQ(row.rawCount, handler->GetRawCount());
        EXPECT_EQ(row.valueCount, handler->GetValueCount());
    }
    EXPECT_EQ(1, model.FindSignal("lnl")->GetZero());
    // Track and kilometre positions are kept in metres, and so are their point-measurement twins.
    EXPECT_EQ("m", model.FindSignal("ln")->GetUnit());
    EXPECT_EQ("m", model.FindSignal("pmkm")->GetUnit());
    EXPECT_TRUE(model.FindSignal("pCantZY")->GetCalibrateFlag());
    EXPECT_FALSE(model.FindSignal("GPSIndex")->GetCalibrateFlag());
    EXPECT_EQ(4, model.FindSignal("PowerWearingMaxPointRight")->GetSignalDataType());
    EXPECT_EQ("BRX01", model.FindSignal("speed")->GetDevice()->GetName());
}

TEST_F(TrolleyModelTest, DistanceKeeperNamesTheTrackSignals)
{
    // Start resolves every name the model gave the keeper; a wrong one would raise.
    CDistance& keeper = model.GetDistanceKeeper();
    EXPECT_EQ("TVK", keeper.GetDomainName());
    // An empty message means that Start raised nothing. ASSERT stops here otherwise, since the
    // domain check below relies on a started keeper.
    ASSERT_EQ("", MessageOf([&] { keeper.Start(); }));
    EXPECT_EQ(&model.MainDomain(), keeper.GetDomain());
}

// A catalogue pass that meets a full layout or a model without GPS receiver stops at that row.
TEST(TrolleyCatalogue, PassStopsAtTheFailingRow)
{
    CTVKDataModel model;
    model.Init();

    CDataVectorInfo full;
    // Capacity 0 with the normal record size: the very first row can't be added, and the message
    // reports size 0.
    full.Init(0, 92800);
    const auto overflow = ExceptionOf([&] { model.InitSignals(full, "x"); });
    ASSERT_NE(nullptr, overflow);
    EXPECT_NE(nullptr, dynamic_cast<ZavCollectionException*>(overflow.get()));
    EXPECT_EQ("ObjectCollection - collection overflow (size:0)", overflow->message());
    EXPECT_EQ(nullptr, model.FindSignal("xpPlinthSideRight"));
    // The failing row leaves no trace in the signal collection, which still holds the 144 signals
    // from Init.
    EXPECT_EQ(144, model.Signals.count);
}

TEST(TrolleyCatalogue, MissingDeviceEndsThePassAtItsFirstSignal)
{
    CTVKDataModel model;
    model.Init();
    // A model whose device list lacks the GPS receiver: the first GPS row fails, the rows before it stay.
    CDevice* gps = model.Devices.items[3];
    // The last device moves into the gap and the count drops to 5, so the list stays dense and
    // lacks nothing but GPS01.
    model.Devices.items[3] = model.Devices.items[5];
    model.Devices.count = 5;
    CDataVectorInfo layout;
    // Room for a full pass of 70 rows, so the missing device, not a full layout, is what ends it.
    layout.Init(70, 92800);
    const auto error = ExceptionOf([&] { model.InitSignals(layout, "y"); });
    // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and would
    // skip this step.
    model.Devices.items[3] = gps;  // back, so the model frees it
    model.Devices.count = 6;
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavCfgException*>(error.get()));
    EXPECT_EQ("Signal(yGPSQuality) - init - Device(GPS01) doesn't exist", error->message());
    // Rows 0 to 41 were added and row 42, GPSQuality, failed. GPSIndex is among the earlier ones
    // because its channel belongs to the card, not to the receiver.
    EXPECT_EQ(42, layout.GetCount());
    EXPECT_NE(nullptr, model.FindSignal("yGPSIndex"));
    EXPECT_EQ(nullptr, model.FindSignal("yGPSQuality"));
}

TEST(TrolleyCatalogue, InitMeasureFailureNamesTheStep)
{
    // A second InitMeasure finds the device collection full: the collection error is wrapped.
    class TwiceMeasured : public CTVKDataModel {
    public:
        // Init calls this hook in MEAS mode after its own InitMeasure, so the devices are created
        // a second time. Six of ten places are taken, four more devices fit and the fifth
        // overflows.
        void InitMeasChain() override { InitMeasure(); }
    };
    DataFolder folder;
    TwiceMeasured model;
    // The run mode has to be set before Init, which selects the chain hook by it.
    model.SetRunMode(MEAS);
    const auto error = ExceptionOf([&] { model.Init(); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavModelException*>(error.get()));
    EXPECT_EQ("TVKDataModel - InitMeasure - error during initialization", error->message());
    // The wrapper names the failed step and the nested exception keeps the cause. Size 10
    // identifies the device collection, as channels have a capacity of 50 and signals of 200.
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("ObjectCollection - collection overflow (size:10)", error->nested()->message());
}
