/*
 * Checks how raw data handlers describe where a signal lies in a record and turn its raw value
 * into a calibrated one. The layout handler is filled from plain numbers, while the signal handler
 * takes its types and names from a signal and that signal's channel. The conversion tests share
 * one fixture: they set up the signal, put a raw value into a byte buffer, run the handler on a
 * record over that buffer and read the result back from the same bytes. A last test pins down the
 * neutral answers of the base domain.
 */
#include "ModelFixtures.h"

#include "model/CalibrationTypeKQ.h"
#include "model/Channel.h"
#include "model/Device.h"
#include "model/DomainBase.h"
#include "model/RawDataHandler.h"
#include "model/Signal.h"

#include "core/DataTypeInfo.h"
#include "core/DataVector.h"
#include "core/ZavException.h"

#include <gtest/gtest.h>

#include <cstring>

using modeltest::MessageOf;

TEST(RawDataHandler, LayoutItemGivesCountsFromTheTypes)
{
    CRawDataHandler handler;
    handler.InitLayout({4, 6, RAW_UINT16, "BRX01_ad_000", 16, 24, VALUE_FLOAT64, "third", "rs"});
    // Counts are size divided by element size: 6 bytes of UINT16 give 3, and 24 bytes of FLOAT64
    // also give 3.
    EXPECT_EQ(3u, handler.GetRawCount());
    EXPECT_EQ(3u, handler.GetValueCount());
    EXPECT_EQ("rs", handler.GetSymbol());
    EXPECT_EQ("BRX01_ad_000", handler.GetChannelName());
    EXPECT_EQ("third", handler.GetThirdName());
    EXPECT_EQ(2, handler.GetRawElementSize());

    // With RAW_NONE the raw count is 0 although the raw size given is 6.
    handler.InitLayout({0, 6, RAW_NONE, "", 0, 40, VALUE_XML, "", "xml"});
    EXPECT_EQ(0u, handler.GetRawCount());
    EXPECT_EQ(40u, handler.GetValueCount());  // an XML value counts in bytes

    handler.Reset();
    EXPECT_EQ("", handler.GetSymbol());
    EXPECT_EQ(0, handler.GetRawType());
    EXPECT_EQ(0u, handler.GetValueSize());
}

class SignalDataHandlerTest : public ::testing::Test {
protected:
    // The collections hold pointers to the members and need their capacity before Add. The card is
    // registered first because the channel's Init is handed the device collection.
    void SetUp() override
    {
        devices.SetCapacity(1);
        devices.Add(&card);
        card.Init("BRX", "BRX01", "SIMULFUNC", "TIME", "Hz", 100.0);
        channels.SetCapacity(1);
        channels.Add(&channel);
        channel.Init("BRX01", "ad", "KQ", 3, RAW_UINT16, devices);
    }

    // A signal with its raw value at offset 1 and its value at offset 3 of a 16-byte record.
    void InitSignal(int32_t valueType, int32_t andMask)
    {
        signal.Init("BRX01", "ad", "", "rs", "rs", "", "mm", 3, valueType, 2, 0, 0, true, &devices, &channels, 0);
        signal.SetAndMask(andMask);
        // The raw value fills bytes 1 and 2, so the value starts right behind it; a FLOAT64 ends
        // at byte 10, within the 16.
        signal.InitDataHandler(1, 2, 3, DataTypeInfo::ValueElementSize(valueType));
    }

    // Offset 1 is not aligned for a uint16_t, so the bytes are copied instead of written through a
    // cast pointer.
    void WriteRaw(uint16_t raw) { std::memcpy(payload + 1, &raw, sizeof raw); }

    CDevice card;
    CChannel channel;
    CSignal signal;
    CObjectCollection<CDevice> devices;
    CObjectCollection<CChannel> channels;
    uint8_t payload[16] = {};
    CDataVector record{payload, sizeof payload};
};

TEST_F(SignalDataHandlerTest, TypesComeFromSignalAndChannel)
{
    InitSignal(VALUE_FLOAT64, -1);
    CSignalDataHandler* handler = signal.GetDataHandler();
    EXPECT_EQ(RAW_UINT16, handler->GetRawType());
    EXPECT_EQ(VALUE_FLOAT64, handler->GetValueType());
    EXPECT_EQ("BRX01_ad_003", handler->GetChannelName());
    EXPECT_EQ("rs", handler->GetThirdName());
    EXPECT_EQ(&signal, handler->GetSignal());
    EXPECT_TRUE(handler->GetCalibrateFlag());
    EXPECT_EQ(nullptr, handler->GetCalibration());
    EXPECT_EQ(1u, handler->GetRawCount());

    CSignalDataHandler empty;
    EXPECT_EQ(0, empty.GetRawType());
    EXPECT_EQ("", empty.GetChannelName());
    EXPECT_EQ(nullptr, empty.GetCalibration());
    EXPECT_EQ("SignalDataHandler::Init - unknown signal", MessageOf([&] { empty.Init(0, 2, 0, 8, nullptr); }));
}

TEST_F(SignalDataHandlerTest, UncalibratedIntegerIsMaskedWithAndMask)
{
    InitSignal(VALUE_INT32, 0x0F);
    WriteRaw(0x1234);
    signal.GetDataHandler()->CalibrateSignal(record);
    int32_t value = 0;
    std::memcpy(&value, payload + 3, sizeof value);
    EXPECT_EQ(0x4, value);

    // The raw bytes still hold 0x1234, since the first result went to bytes 3 to 6. With all mask
    // bits set the value passes unchanged.
    InitSignal(VALUE_INT32, -1);  // no mask
    signal.GetDataHandler()->CalibrateSignal(record);
    std::memcpy(&value, payload + 3, sizeof value);
    EXPECT_EQ(0x1234, value);
}

TEST_F(SignalDataHandlerTest, CalibratesThroughTheChannel)
{
    auto kq = std::make_unique<CCalibrationTypeKQ>();
    kq->Init(0.5, 100.0);
    channel.SetCalibration(std::move(kq));
    InitSignal(VALUE_FLOAT64, 0x0F);  // the mask does not apply to calibrated values
    // (1100 - 100) * 0.5 = 500; masked with 0x0F first, the raw value would be 12 and the result
    // -44.
    WriteRaw(1100);
    signal.GetDataHandler()->CalibrateSignal(record);
    double value = 0.0;
    std::memcpy(&value, payload + 3, sizeof value);
    EXPECT_EQ(500.0, value);
}

TEST_F(SignalDataHandlerTest, CalibrationErrorIsWrapped)
{
    channel.SetCalibration(std::make_unique<CCalibrationTypeKQ>());
    InitSignal(VALUE_FLOAT32, -1);
    // The handler's own message names the signal, and the calibration's exception stays attached
    // as the nested one, so the cause is kept.
    const auto error = modeltest::ExceptionOf([&] { signal.GetDataHandler()->CalibrateSignal(record); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavConvertException*>(error.get()));
    EXPECT_EQ("SignalDataHandler::CalibrateSignal(rs) - calibrate error.", error->message());
    ASSERT_NE(nullptr, error->nested());
    EXPECT_EQ("CCalibrationTypeKQ::ToReal - unsupported conversion UINT16 -> FLOAT32", error->nested()->message());
}

TEST(DomainBase, DoesNothingAndProducesNothing)
{
    CDomainBase domain;
    domain.Start();
    domain.Rewrite();
    EXPECT_FALSE(domain.Process());
    EXPECT_EQ(nullptr, domain.GetDataInfo());
    EXPECT_FALSE(domain.IsResampled());
}
