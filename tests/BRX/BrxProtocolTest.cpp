// The card's frames, checksums, status byte, configuration record and packet arithmetic, as pure byte work.
#include "BRX/BrxChecksum.h"
#include "BRX/BrxDeviceConfiguration.h"
#include "BRX/BrxExceptions.h"
#include "BRX/BrxFrame.h"
#include "BRX/BrxStatus.h"
#include "BRX/BrxStreamPosition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns just the bytes the encoder says it wrote, not the whole buffer. The request only points
// at the data, which therefore has to live until the encoding is done.
Bytes Encode(int32_t command, const Bytes& data)
{
    BRX::BrxRequest request{command, static_cast<uint32_t>(data.size()), data.data()};
    uint8_t frame[BRX::kMaxFrameBytes];
    const uint32_t length = BRX::EncodeRequestFrame(request, frame);
    return Bytes(frame, frame + length);
}

TEST(BrxFrameTest, RequestFramesAreByteExact)
{
    struct Row {
        const char* legend;
        int32_t command;
        Bytes data;
        Bytes frame;
    };
    // The checksum is the low byte of the sum over all bytes before it. For 0x1FF the command byte
    // is 0xFF, and 0x03 + 0xFF = 0x102 leaves 0x02. Offsets go low byte first: 32752 is 0x7FF0 and
    // is sent as 0xF0, 0x7F.
    const Row rows[] = {
        {"IDENT", 0, {}, {0x03, 0x00, 0x03}},
        {"configuration query", 9, {}, {0x03, 0x09, 0x0C}},
        {"only the low byte of the command is sent", 0x1FF, {}, {0x03, 0xFF, 0x02}},
        {"identification, firmware", 23, {0x02}, {0x04, 0x17, 0x02, 0x1D}},
        {"block read at 32752, segment 3", 3, {0xF0, 0x7F, 0x03, 0x01}, {0x07, 0x03, 0xF0, 0x7F, 0x03, 0x01, 0x7D}},
        {"stream from 7, segment 0", 19, {0x07, 0x00, 0x00}, {0x06, 0x13, 0x07, 0x00, 0x00, 0x20}},
        {"motor soft start", 18, {0x40, 0x00, 0x00}, {0x06, 0x12, 0x40, 0x00, 0x00, 0x58}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Encode(row.command, row.data), row.frame) << row.legend;
}

TEST(BrxFrameTest, TheLengthByteLimitsTheRequestData)
{
    // 252 bytes of data and three of framing give 255, the most one byte can state. 258 is tested
    // because its length, 261, would be cut to a harmless-looking 5: the check has to come before
    // the narrowing.
    EXPECT_TRUE(BRX::RequestFits(252));
    EXPECT_FALSE(BRX::RequestFits(253));
    EXPECT_FALSE(BRX::RequestFits(258));
    const Bytes frame = Encode(14, Bytes(252, 0x01));
    ASSERT_EQ(frame.size(), 255u);
    EXPECT_EQ(frame[0], 255);
    // 255 + 14 + 252 ones = 521, which is 0x209, so the last byte is 0x09.
    EXPECT_EQ(frame.back(), static_cast<uint8_t>((255 + 14 + 252) & 0xFF));
}

TEST(BrxFrameTest, ResponseFramesDecodeWithBitSevenOfTheCommandDropped)
{
    // Length, command with bit 7 set, response code, one byte of data, status and sum. Five of the
    // six bytes are framing, which leaves a data length of 1. The sum is 0x157, cut to 0x57.
    const Bytes frame = {0x06, 0x88, 0x88, 0x41, 0x00, 0x57};
    ASSERT_TRUE(BRX::FrameChecksumMatches(frame.data(), 6));
    BRX::BrxResponse response;
    BRX::DecodeResponseFrame(frame.data(), 6, response);
    EXPECT_EQ(response.command, 8);
    EXPECT_EQ(response.responseCode, 0x88);
    EXPECT_EQ(response.dataLength, 1);
    EXPECT_EQ(response.data[0], 0x41);
    EXPECT_EQ(response.status, 0);

    // The sum covers byte 1 as received: with bit 7 left out it would be 0xD7.
    Bytes wrong = frame;
    wrong.back() = 0xD7;
    EXPECT_FALSE(BRX::FrameChecksumMatches(wrong.data(), 6));
    // Five bytes are a frame without data: 0x05 + 0x80 + 0x81 + 0x00 = 0x106, cut to 0x06.
    const Bytes poke = {0x05, 0x80, 0x81, 0x00, 0x06};
    EXPECT_TRUE(BRX::FrameChecksumMatches(poke.data(), 5));
}

TEST(BrxStatusTest, StatusClassificationTable)
{
    using K = BRX::BrxStatusKind;
    struct Row {
        uint8_t status;
        K kind;
        const char* legend;
    };
    // The low half is compared as a whole number and not bit by bit: 0x23 and 0x2F contain the
    // bits of several errors, yet only the full buffer is reported. An error in the low half goes
    // before bit 5, and bit 5 counts only while bit 6 is clear.
    const Row rows[] = {
        {0x00, K::NoError, "nothing"},
        {0x04, K::InternalError, "internal error"},
        {0x24, K::InternalError, "internal error wins over a full buffer"},
        {0x02, K::ReadError, "read error"},
        {0x01, K::CommandError, "command error"},
        {0x41, K::CommandError, "command error with battery low"},
        {0x20, K::BufferFull, "full buffer"},
        {0x2F, K::BufferFull, "full buffer, low half 15 reports nothing"},
        {0x23, K::BufferFull, "low half 3 reports nothing"},
        {0x60, K::NoError, "battery low with bit 5 is no full buffer"},
        {0x40, K::NoError, "battery low"},
        {0x10, K::NoError, "no-data mark"},
        {0x08, K::NoError, "low half 8 reports nothing"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BRX::ClassifyStatus(row.status), row.kind) << row.legend;
    // Battery low is asked for separately, since the classification of 0x60 does not show it.
    EXPECT_TRUE(BRX::IsBatteryLow(0x60));
    EXPECT_FALSE(BRX::IsBatteryLow(0x20));
}

TEST(BrxChecksumTest, Crc16MatchesTheVariantsCheckValueAndAnIndependentImplementation)
{
    // Reference values computed with python3-crcmod: mkCrcFun(0x11021, initCrc=0xFFFF, rev=True, xorOut=0).
    const std::string check = "123456789";
    EXPECT_EQ(BRX::Crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x6F91);
    // 0 to 22 followed by a zero: the same bytes as the 23-byte packet with status 0 in the stream
    // position test, which uses this value again.
    Bytes counting(24, 0);
    for (int i = 0; i < 23; ++i)
        counting[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(BRX::Crc16(counting.data(), counting.size()), 0x8BE1);
    const Bytes ones(57, 0xFF);
    EXPECT_EQ(BRX::Crc16(ones.data(), ones.size()), 0xBD03);
    Bytes mixed(57);
    // Spreads the values over the whole byte range: i = 6 gives 233, i = 7 gives 270, cut to 14.
    for (int i = 0; i < 57; ++i)
        mixed[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
    EXPECT_EQ(BRX::Crc16(mixed.data(), mixed.size()), 0x78BC);
    // With no bytes the result is the initial value, and the null pointer is not read.
    EXPECT_EQ(BRX::Crc16(nullptr, 0), 0xFFFF);
    // Continuing a CRC over a second piece equals one pass over both.
    EXPECT_EQ(BRX::Crc16(mixed.data() + 20, 37, BRX::Crc16(mixed.data(), 20)), 0x78BC);
}

TEST(BrxStreamPositionTest, APacketAtTheRingsEndWrapsIntoTheNextSegment)
{
    const BRX::BrxStreamPosition before{32752, 3};
    // 32752 + 23 = 32775, which is 7 past the ring's 32768. Segment 3 is the last of four, so the
    // next one is 0.
    const BRX::BrxStreamPosition after = BRX::AdvanceOverPacket(before, 23, 32768, 4);
    EXPECT_EQ(after.offset, 7);
    EXPECT_EQ(after.segment, 0);
    const BRX::BrxStreamPosition middle = BRX::AdvanceOverPacket({32752, 1}, 23, 32768, 4);
    EXPECT_EQ(middle.segment, 2);
    // A ring size of 0 switches the wrapping off: the segment stays, and only the 16-bit offset
    // overflows, from 65553 to 17.
    const BRX::BrxStreamPosition noRing = BRX::AdvanceOverPacket({65530, 1}, 23, 0, 4);
    EXPECT_EQ(noRing.offset, static_cast<uint16_t>(65530 + 23));
    EXPECT_EQ(noRing.segment, 1);

    Bytes data(23);
    for (int i = 0; i < 23; ++i)
        data[i] = static_cast<uint8_t>(i);
    // The CRC runs over the data and the status byte (0x8BE1 above), then takes the offset in.
    EXPECT_EQ(BRX::PacketCrc(data.data(), 23, 0x00, 7), 0x8BE1 ^ 7);
    // The offset is combined as it is given and not reduced to the ring: 7 and 32775 name the same
    // place after wrapping but give different CRCs.
    EXPECT_EQ(BRX::PacketCrc(data.data(), 23, 0x00, 32775), 0x8BE1 ^ 32775);
    // The status byte changes the CRC even when it is zero, so it cannot be left out.
    EXPECT_NE(BRX::PacketCrc(data.data(), 23, 0x00, 7), BRX::Crc16(data.data(), 23) ^ 7);
}

TEST(BrxConfigurationTest, RecordLayoutIsLittleEndianAtFixedOffsets)
{
    BRX::BrxDeviceConfiguration record;
    record.samplingFreq = 0x1234;
    record.samplingFreqMult = 2;
    record.samplingLen = 0x0A0B;
    record.samplingLenDiv = 3;
    record.packetSize = 23;
    record.numOfPeripheralCmds = 1;
    record.warningLowVolt = 110;
    record.powerOffLowVolt = 100;
    for (int i = 0; i < 10; ++i)
        record.peripheralCmd[i] = static_cast<uint8_t>(0xA0 + i);
    record.comPortType = 0xFF;
    record.baudRate = 0x0001C200;  // 115200
    uint8_t bytes[25];
    record.Encode(bytes);
    // Each number goes low byte first: 0x0A0B becomes 0x0B, 0x0A, and 0x0001C200 becomes 0x00,
    // 0xC2, 0x01, 0x00 in the last four bytes.
    const Bytes expected = {0x34, 0x12, 0x02, 0x0B, 0x0A, 0x03, 23,   1,    110,  100,  0xA0, 0xA1, 0xA2,
                            0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xFF, 0x00, 0xC2, 0x01, 0x00};
    EXPECT_EQ(Bytes(bytes, bytes + 25), expected);

    BRX::BrxDeviceConfiguration back;
    back.Decode(bytes, 25);
    EXPECT_EQ(back.samplingFreq, 0x1234);
    EXPECT_EQ(back.baudRate, 115200u);
    EXPECT_EQ(back.comPortType, 0xFFu);
    EXPECT_EQ(back.peripheralCmd[9], 0xA9);

    bytes[24] = 0x7F;  // a 24-byte answer does not carry this byte: it counts as 0
    back.Decode(bytes, 24);
    // Had the stray byte been read, the rate would be 0x7F01C200. The top byte of 115200 is zero,
    // so the shorter record still gives the full value.
    EXPECT_EQ(back.baudRate, 115200u);
}

TEST(BrxExceptionTest, NamesAndBranches)
{
    EXPECT_STREQ(BRX::BRXException("x").name(), "BRX Exception");
    EXPECT_STREQ(BRX::BRXCommException("x").name(), "BRX Communication with device exception");
    EXPECT_STREQ(BRX::BRXWarning("x").name(), "BRX Warning");
    EXPECT_STREQ(BRX::BRXLogicException("x").name(), "BRX Logic Exception");
    EXPECT_STREQ(BRX::BRXLogicCRCException("x").name(), "BRX Logic - CRC Exception");
    EXPECT_STREQ(BRX::BRXReadException("x").name(), "BRX Reading on BRX cartd Exception");
    EXPECT_STREQ(BRX::BRXTimeoutException("x").name(), "BRX Timeout Exception");
    EXPECT_STREQ(BRX::BRXInvalidArgumentException("x").name(), "BRX Invalid Argument Exception");
    // Each class is caught by its own handler: CRC and read failures are no BRXLogicExceptions.
    const BRX::BRXLogicCRCException crc("x");
    // Looked at through the common base, a CRC failure is a Poco::LogicException but no
    // BRXLogicException: a handler for the latter alone lets it pass.
    EXPECT_EQ(dynamic_cast<const BRX::BRXLogicException*>(static_cast<const Poco::Exception*>(&crc)), nullptr);
    EXPECT_NE(dynamic_cast<const Poco::LogicException*>(static_cast<const Poco::Exception*>(&crc)), nullptr);
    const BRX::BRXWarning warning("x");
    // A warning lies outside the logic branch altogether, so a handler for Poco::LogicException
    // does not catch it.
    EXPECT_EQ(dynamic_cast<const Poco::LogicException*>(static_cast<const Poco::Exception*>(&warning)), nullptr);
    // clone returns a heap copy that the caller owns. Both clone and rethrow have to keep the
    // exact class; otherwise a copied exception would miss its own handler.
    std::unique_ptr<Poco::Exception> copy(BRX::BRXReadException("read", 7).clone());
    EXPECT_THROW(copy->rethrow(), BRX::BRXReadException);
}

}  // namespace
