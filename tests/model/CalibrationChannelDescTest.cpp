/*
 * Checks the descriptor through which one channel is calibrated: Init takes a signal and refuses
 * it unless its channel has a k and q calibration, and SetK and SetQ then act on the calibration
 * the channel holds at that moment. The descriptor also keeps a saved and a working pair;
 * ApplyWorking and RestoreSaved put one or the other in force. ChainModel supplies the signals and
 * channels, and Init has to come before the coefficients are used. The texts of the calibration
 * command codes are checked here as well.
 */
#include "processing/ChainFixture.h"

#include "model/CalibrationChannelDesc.h"
#include "model/CalibrationCommand.h"
#include "model/CalibrationTypeKQ.h"
#include "model/CalibrationTypeMinMax.h"

#include <gtest/gtest.h>

#include <memory>

using chaintest::ChainModel;
using chaintest::MessageOf;
using chaintest::RecordRing;

namespace {

// The caller gets ownership and hands it on to the channel. The calibration made here converts a
// raw value as k x (raw - q).
std::unique_ptr<CCalibrationTypeKQ> KQ(double k, double q)
{
    auto kq = std::make_unique<CCalibrationTypeKQ>();
    kq->Init(k, q);
    return kq;
}

}  // namespace

TEST(CalibrationChannelDesc, InitRefusesWhatCannotBeCalibrated)
{
    ChainModel model;
    model.AddChannel(1, nullptr);
    model.AddChannel(2, std::make_unique<CCalibrationTypeMinMax>());
    // The rows follow the chain from signal to channel to calibration to its type, and each one
    // breaks a later link. The last message names GetCalibrationTypeKQ, not Init, because the type
    // is checked there.
    const struct {
        const char* legend;
        CSignal* signal;
        const char* message;
    } rows[] = {
        {"no signal", nullptr, "CalibrationChannelDesc::Init - invalid signal handler!"},
        {"computed signal", model.AddSignal("PowerGauge", VALUE_FLOAT64, 0),
         "CalibrationChannelDesc::Init - Signal='PowerGauge' - signal without channel!"},
        {"channel without calibration", model.AddChannelSignal("ad1", 1, 0),
         "CalibrationChannelDesc::Init - Signal='ad1' - invalid channel calibration handler!"},
        {"min/max channel", model.AddChannelSignal("ad2", 2, 8),
         "CCalibrationChannelDesc::GetCalibrationTypeKQ - Signal='ad2' - invalid calibration method!"},
    };
    for (const auto& row : rows) {
        CCalibrationChannelDesc descriptor;
        EXPECT_EQ(row.message, MessageOf([&] { descriptor.Init(row.signal); })) << row.legend;
    }
}

TEST(CalibrationChannelDesc, WorkingPairIsTriedAndSavedPairRestored)
{
    ChainModel model;
    CChannel* channel = model.AddChannel(3, KQ(1.0, 100.0));
    CSignal* signal = model.AddChannelSignal("ad3", 3, 0, 0x0101);
    CCalibrationChannelDesc descriptor;
    descriptor.Init(signal);
    EXPECT_EQ(1.0, descriptor.GetSavedK());
    EXPECT_EQ(100.0, descriptor.GetWorkingQ());

    descriptor.SetWorkingK(2.0);
    descriptor.ApplyWorking();
    EXPECT_EQ(200.0, channel->GetCalibration()->ToReal(200.0)) << "(200 - 100) x 2";
    EXPECT_EQ(1.0, descriptor.GetSavedK());

    // Puts the saved pair back in the channel, (200 - 100) x 1 = 100, and in the working pair too,
    // so the trial value 2 is gone from both.
    descriptor.RestoreSaved();
    EXPECT_EQ(100.0, channel->GetCalibration()->ToReal(200.0));
    EXPECT_EQ(1.0, descriptor.GetWorkingK());

    descriptor.SetK(3.0);
    descriptor.SetQ(50.0);
    EXPECT_EQ(3.0, descriptor.GetK());
    EXPECT_EQ(50.0, descriptor.GetQ());
    // Takes the pair now in the channel, 3 and 50, as the new saved pair; a later RestoreSaved
    // would go back to it and not to 1 and 100.
    descriptor.LoadCoefficients();
    EXPECT_EQ(3.0, descriptor.GetSavedK());
    EXPECT_EQ(50.0, descriptor.GetSavedQ());
}

TEST(CalibrationChannelDesc, DescribesSignalAndChannel)
{
    ChainModel model;
    model.AddChannel(7, KQ(1.0, 0.0));
    CSignal* other = model.AddSignal("PowerGauge", VALUE_FLOAT64, 8);
    CSignal* signal = model.AddChannelSignal("ad7", 7, 0, 0x0100);
    // The signal under test stands second, so its index 1 cannot be mistaken for a default of 0.
    RecordRing ring{2, {other, signal}};
    CCalibrationChannelDesc descriptor;
    descriptor.Init(signal);
    EXPECT_EQ(-1, descriptor.GetStateIndex()) << "no buffer yet";
    descriptor.SetDataBuffer(&ring.buffer);
    EXPECT_EQ(1, descriptor.GetStateIndex());
    EXPECT_EQ("ad7", descriptor.GetSymbol());
    EXPECT_EQ("ad7", descriptor.GetSignalSymbol());
    EXPECT_EQ("ad7_s", descriptor.GetShortcut());
    EXPECT_EQ("BRX01", descriptor.GetDeviceName());
    EXPECT_EQ("ad", descriptor.GetChanSource());
    EXPECT_EQ(7, descriptor.GetChanNum());
    EXPECT_FALSE(descriptor.GetZero()) << "only the low byte of Zero counts";
    descriptor.SetCommandValue(3);
    EXPECT_EQ(3, descriptor.GetCommandValue());

    descriptor.Reset();
    EXPECT_EQ(nullptr, descriptor.GetSignal());
    EXPECT_EQ(0, descriptor.GetCommandValue());
    EXPECT_EQ(&ring.buffer, descriptor.GetDataBuffer()) << "the buffer stays";
    EXPECT_NE(nullptr, descriptor.GetChannel()) << "the channel stays";
}

TEST(CalibrationCommand, CodesHaveTheirTexts)
{
    const struct {
        int32_t code;
        const char* text;
    } rows[] = {{0, "None"},           {1, "SetKQCommand"},      {2, "ComputeKCommand"}, {3, "ComputeQCommand"},
                {4, "CommandSaveCfgZav"}, {7, "Unknown"}, {-1, "Unknown"}};
    for (const auto& row : rows)
        EXPECT_EQ(row.text, CalibrationCommandToText(row.code)) << row.code;
    // A command made without arguments is None and points to no descriptor.
    CalibrationCommand empty;
    EXPECT_EQ(CalibrationCommand::None, empty.kind);
    EXPECT_EQ(nullptr, empty.descriptor);
}

TEST(CalibrationChannelDesc, FollowsTheCalibrationThatAReloadPutsInTheChannel)
{
    ChainModel model;
    CChannel* channel = model.AddChannel(4, KQ(1.0, 0.0));
    CCalibrationChannelDesc descriptor;
    descriptor.Init(model.AddChannelSignal("ad4", 4, 0, 0x0101));
    // Loading cfg_zav.xml again gives the channel a new calibration object and frees the old one; the
    // sanitizer build would catch any use of the freed one.
    channel->SetCalibration(KQ(2.0, 5.0));
    // The descriptor asks the channel for its calibration on each use instead of keeping a pointer
    // from Init, which would now point to a freed object.
    EXPECT_EQ(2.0, descriptor.GetK());
    descriptor.SetQ(7.0);
    EXPECT_EQ(7.0, dynamic_cast<CCalibrationTypeKQ*>(channel->GetCalibration())->GetQ());

    // The type is checked on use as well, not just in Init: a reload may bring a calibration
    // without k and q.
    channel->SetCalibration(std::make_unique<CCalibrationTypeMinMax>());
    EXPECT_EQ("CCalibrationChannelDesc::GetCalibrationTypeKQ - Signal='ad4' - invalid calibration method!",
              MessageOf([&] { descriptor.GetK(); }));
    // The channel outlasts a Reset, but the calibration is no longer reached once the signal is
    // gone.
    descriptor.Reset();
    EXPECT_EQ(nullptr, descriptor.GetCalibration());
}
