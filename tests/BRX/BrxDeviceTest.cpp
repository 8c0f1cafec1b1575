// The driver over each of the three links against the fake card: handshake, identification and
// configuration, with the exact bytes on the wire.
#include "BRX/BrxExceptions.h"
#include "FakeCardFixture.h"

#include <numeric>

namespace {

const Bytes kPoke = {0x00};
// Frames begin with their length, which counts every byte including itself and the checksum, and
// end with the low byte of the sum of the rest: 0x03 + 0x09 = 0x0C. The poke is a bare zero
// outside this scheme.
const Bytes kQueryConfiguration = {0x03, 0x09, 0x0C};
const Bytes kQueryBufferParameters = {0x03, 0x16, 0x19};
const Bytes kQueryFirmware = {0x04, 0x17, 0x02, 0x1D};

// Runs the same tests over serial, UDP and TCP, so the expected bytes must not depend on the link.
class BrxDeviceLinkTest : public ::testing::TestWithParam<LinkKind> {
protected:
    BrxDeviceLinkTest() : rig(GetParam()) {}
    CFakeCardRig rig;
};

TEST_P(BrxDeviceLinkTest, InitializeWakesAndQueriesTheCard)
{
    rig.Connect();
    EXPECT_TRUE(rig.driver->IsOpen());
    const std::vector<Bytes> expected = {kPoke, kQueryConfiguration, kQueryBufferParameters, kQueryFirmware};
    // Compares the whole list, so the order counts and an additional frame would fail as well.
    EXPECT_EQ(rig.card->Received(), expected);
    EXPECT_EQ(rig.driver->RingSize(), 32768);
    EXPECT_EQ(rig.driver->SegmentCount(), 4);
    EXPECT_EQ(rig.driver->Configuration().packetSize, 23);
    EXPECT_EQ(rig.driver->Configuration().baudRate, 19200u);
    EXPECT_FALSE(rig.driver->IsOldFirmware());
    EXPECT_FALSE(rig.driver->IsStreaming());
    // A UDP card gets 2 s to settle after it answered.
    const int64_t settleMs = GetParam() == LinkKind::Udp ? 2000 : 0;
    // The lower bound proves that the waits took place, the upper one that no other long wait
    // crept in: 2200 to 2400 ms for UDP, 200 to 400 ms for the others.
    EXPECT_GE(rig.clock.SleptMs(), 200 + settleMs);
    EXPECT_LT(rig.clock.SleptMs(), 400 + settleMs);
}

TEST_P(BrxDeviceLinkTest, IdentifiesAndConfiguresTheCard)
{
    rig.Connect();
    BRX::BrxResponse response;
    rig.driver->QueryIdentification(response, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(response.data), response.dataLength), "BRX-HW3 ");

    const uint8_t peripheral[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const size_t before = rig.card->Received().size();
    rig.driver->ConfigureDevice(response, 57, 200, 2, 20, 1, 120, 110, peripheral, 0xFFFFFFFF);
    // The packet size 57 is passed first but stands at offset 6. The two-byte values go low byte
    // first, so 200 becomes 200, 0.
    const Bytes record = {200, 0, 2, 20, 0, 1, 57, 1, 120, 110, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // 28 is the length byte itself, the command, 25 bytes of record and the checksum.
    Bytes frame = {28, 15};
    frame.insert(frame.end(), record.begin(), record.end());
    frame.push_back(CFakeCard::Sum8(frame, frame.size()));
    const std::vector<Bytes> sent(rig.card->Received().begin() + static_cast<long>(before), rig.card->Received().end());
    // The write is followed by a query that reads the record back, which is why the response below
    // holds a 25-byte configuration.
    EXPECT_EQ(sent, (std::vector<Bytes>{frame, kQueryConfiguration}));
    EXPECT_EQ(rig.driver->Configuration().packetSize, 57);
    EXPECT_EQ(response.responseCode, 0x88);
    EXPECT_EQ(response.dataLength, 25);

    rig.driver->ConfigureMUX(response);
    // One entry for each channel of the four groups: 16 + 3 + 8 + 8 = 35.
    std::vector<uint8_t> channels(35);
    std::iota(channels.begin(), channels.end(), 0);
    rig.driver->ConfigureMUXSchema(response, 16, 3, 8, 8, channels.data());
    rig.driver->ResetIRC(response);
    Bytes schema = {0xFE, 0x00, 16, 3, 8, 8};
    schema.insert(schema.end(), channels.begin(), channels.end());
    EXPECT_EQ(rig.card->PeripheryMessages(),
              (std::vector<Bytes>{{0xFD, 0x00, 0x00, 0x01, 0x01}, schema, {0xFC, 0x0F}}));
    // The last frame belongs to ResetIRC, so the schema is the one before it. Its 46 bytes are 35
    // entries, 6 of schema header, 2 in front of that and the frame's 3.
    const Bytes& schemaFrame = rig.card->Received()[rig.card->Received().size() - 2];
    EXPECT_EQ(schemaFrame.size(), 46u);
    EXPECT_EQ(Bytes(schemaFrame.begin() + 2, schemaFrame.begin() + 10),
              (Bytes{0x00, 0x2A, 0xFE, 0x00, 0x10, 0x03, 0x08, 0x08}));

    rig.driver->ConfigureWorkWitEeprom(response);
    rig.driver->XSW(response);
    rig.driver->XMOT(response, true);
    rig.driver->XMOT(response, false);
    const auto& all = rig.card->Received();
    // All four calls use command 0x12 and differ only in the first data byte; XMOT sends 0x10 for
    // true and 0x08 for false. The sum keeps its low byte: 0x06 + 0x12 + 0xFF = 0x117 gives 0x17.
    EXPECT_EQ(std::vector<Bytes>(all.end() - 4, all.end()),
              (std::vector<Bytes>{{0x06, 0x12, 0xFF, 0x00, 0x00, 0x17},
                                  {0x06, 0x12, 0x40, 0x00, 0x00, 0x58},
                                  {0x06, 0x12, 0x10, 0x00, 0x00, 0x28},
                                  {0x06, 0x12, 0x08, 0x00, 0x00, 0x20}}));
}

TEST_P(BrxDeviceLinkTest, ABadChecksumIsAnsweredBySendingAgain)
{
    rig.Connect();
    // Spoils one answer only, so the second send gets a good one.
    rig.card->AddFault(9, {FakeFault::BadChecksum});
    BRX::BrxResponse response;
    rig.driver->QueryDeviceConfiguration(response);
    EXPECT_EQ(rig.card->RequestCount(9), 1 + 2);  // the handshake's, then this one twice
    EXPECT_EQ(response.responseCode, 0x88);
}

TEST_P(BrxDeviceLinkTest, CloseAndOpenAgain)
{
    rig.Connect();
    rig.driver->CloseComm();
    EXPECT_FALSE(rig.driver->IsOpen());
    rig.Connect();
    EXPECT_TRUE(rig.driver->IsOpen());
    // One configuration query for each Connect: opening again goes through the handshake anew
    // instead of relying on what was read before.
    EXPECT_EQ(rig.card->RequestCount(9), 2);
}

INSTANTIATE_TEST_SUITE_P(AllLinks, BrxDeviceLinkTest, ::testing::Values(LinkKind::Serial, LinkKind::Udp, LinkKind::Tcp),
                         LinkName);

}  // namespace
