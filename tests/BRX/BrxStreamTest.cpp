// The card's stream against the fake card: records re-assembled from packets, the ring position and its
// CRC offsets, and the recovery from every injected fault without a record lost, repeated or reordered.
#include "BRX/BrxExceptions.h"
#include "FakeCardFixture.h"

namespace {

// A card record: its length byte, the second byte 0x20, then a running number and filler.
Bytes Record(uint32_t number, uint8_t length)
{
    Bytes record(length);
    record[0] = length;
    if (length > 1)
        record[1] = 0x20;
    for (uint8_t i = 2; i < length; ++i)
        record[i] = static_cast<uint8_t>((number >> (8 * ((i - 2) % 4))) + i);
    return record;
}

std::vector<Bytes> Records(uint32_t count, uint8_t length, uint32_t firstNumber = 0)
{
    std::vector<Bytes> records;
    for (uint32_t i = 0; i < count; ++i)
        records.push_back(Record(firstNumber + i, length));
    return records;
}

class BrxStreamRig : public CFakeCardRig {
public:
    explicit BrxStreamRig(LinkKind kind) : CFakeCardRig(kind) {}

    // The card sends whole packets only: records after the ones a test takes make sure the last of
    // them is complete.
    void Start(const std::vector<Bytes>& records)
    {
        for (const Bytes& record : records)
            card->AddRecord(record);
        for (const Bytes& record : Records(8, 57, 0xF000))
            card->AddRecord(record);
        Connect();
        driver->StartMeasurement(response);
        driver->ReStartStreamOnNextContinuously(response);
    }

    Bytes Next()
    {
        driver->GetNextParsedData(response, -1);
        return Bytes(response.data, response.data + response.dataLength);
    }

    std::vector<Bytes> Take(size_t count)
    {
        std::vector<Bytes> taken;
        while (taken.size() < count) {
            Bytes record = Next();
            if (record.empty())
                break;
            taken.push_back(record);
        }
        return taken;
    }

    BRX::BrxResponse response;
};

class BrxStreamLinkTest : public ::testing::TestWithParam<LinkKind> {};

TEST_P(BrxStreamLinkTest, RecordsSplitAcrossPacketsArriveWhole)
{
    BrxStreamRig rig(GetParam());
    const auto records = Records(60, 57);
    rig.Start(records);
    const auto& sent = rig.card->Received();
    EXPECT_EQ(std::vector<Bytes>(sent.end() - 4, sent.end()),
              (std::vector<Bytes>{{0x03, 0x05, 0x08}, {0x03, 0x16, 0x19}, {0x03, 0x06, 0x09}, {0x03, 0x14, 0x17}}));
    EXPECT_TRUE(rig.driver->IsMeasuring());
    EXPECT_TRUE(rig.driver->IsStreaming());
    EXPECT_EQ(rig.Take(60), records);
    const uint32_t packets = rig.driver->TotalRead() / 23;
    EXPECT_EQ(rig.driver->TotalRead(), packets * 23);
    EXPECT_EQ(rig.driver->ReadOffset(), packets * 23);
    EXPECT_EQ(rig.card->RequestCount(19), 0);  // no recovery was needed
}

INSTANTIATE_TEST_SUITE_P(AllLinks, BrxStreamLinkTest, ::testing::Values(LinkKind::Serial, LinkKind::Udp, LinkKind::Tcp),
                         LinkName);

struct FaultCase {
    const char* legend;
    FakePacketFault fault;
    int restarts;  // stream restarts (command 19) the recovery makes
};

class BrxStreamFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BrxStreamFaultTest, RecoveryLosesAndRepeatsNoRecord)
{
    BrxStreamRig rig(LinkKind::Udp);
    const auto records = Records(40, 57);
    rig.card->AddPacketFault(17, GetParam().fault);
    rig.Start(records);
    EXPECT_EQ(rig.Take(40), records) << GetParam().legend;
    EXPECT_EQ(rig.card->RequestCount(19), GetParam().restarts) << GetParam().legend;
    EXPECT_EQ(rig.driver->TotalRead(), rig.driver->ReadOffset());
}

const FaultCase kFaultCases[] = {
    {"a packet with a damaged CRC", FakePacketFault::BadCrc, 1},
    {"a packet whose CRC leaves out the status byte", FakePacketFault::CrcWithoutStatus, 1},
    {"a packet cut short", FakePacketFault::Truncated, 1},
    {"a card that falls silent", FakePacketFault::Silence, 1},
    {"an internal error in a packet's status", FakePacketFault::InternalError, 1},
    {"a full buffer in a packet's status", FakePacketFault::BufferFull, 1},
    {"a frame too short to be one", FakePacketFault::ShortFrame, 1},
    {"a frame longer than what came", FakePacketFault::OverlongFrame, 1},
};

INSTANTIATE_TEST_SUITE_P(InjectedFaults, BrxStreamFaultTest, ::testing::ValuesIn(kFaultCases));

TEST(BrxStreamTest, TheRestartAfterSilenceResumesAtTheFirstPacketNotAccepted)
{
    BrxStreamRig rig(LinkKind::Udp);
    const auto records = Records(10, 57);
    rig.card->AddPacketFault(5, FakePacketFault::Silence);
    rig.Start(records);
    EXPECT_EQ(rig.Take(10), records);
    ASSERT_EQ(rig.card->RequestCount(19), 1);
    const Bytes restart = {0x06, 0x13, 5 * 23, 0x00, 0x00, static_cast<uint8_t>(6 + 0x13 + 5 * 23)};
    EXPECT_NE(std::find(rig.card->Received().begin(), rig.card->Received().end(), restart), rig.card->Received().end());
}

TEST(BrxStreamTest, AnIdentAnswerInTheStreamEndsItWithAnEmptyRecord)
{
    BrxStreamRig rig(LinkKind::Udp);
    const auto records = Records(20, 57);
    rig.card->AddPacketFault(10, FakePacketFault::IdentInStream);
    rig.Start(records);
    const auto before = rig.Take(20);  // stops at the empty record
    EXPECT_EQ(before.size(), 10 * 23 / 57u);
    EXPECT_EQ(rig.response.dataLength, 0);
    EXPECT_EQ(rig.response.responseCode, 0xFFFF);
    EXPECT_FALSE(rig.driver->IsStreaming());
    // The card no longer streams: the missing packets are read back one by one, and nothing is lost.
    std::vector<Bytes> all = before;
    const auto after = rig.Take(20 - before.size());
    all.insert(all.end(), after.begin(), after.end());
    EXPECT_EQ(all, records);
    EXPECT_GT(rig.card->RequestCount(3), 0);
    EXPECT_EQ(rig.card->RequestCount(19), 0);
}

TEST(BrxStreamTest, ARefusedRestartFallsBackToBlockReads)
{
    BrxStreamRig rig(LinkKind::Udp);
    const auto records = Records(20, 57);
    rig.card->AddPacketFault(4, FakePacketFault::BadCrc);
    rig.card->RefuseNextRestart();
    rig.Start(records);
    std::vector<Bytes> all;
    std::vector<std::string> failures;
    while (all.size() < records.size() && failures.size() < 3) {
        try {
            all.push_back(rig.Next());
        } catch (const Poco::Exception& e) {
            failures.push_back(e.message());
        }
    }
    // The refused restart ends that one call with the recovery's error; the later calls read the missing
    // packets back by block read, and no record is lost.
    EXPECT_EQ(failures, std::vector<std::string>{"BRX answer from device in recovery with error. (GetNextParsedData)"});
    EXPECT_EQ(all, records);
    EXPECT_GT(rig.card->RequestCount(3), 0);
    EXPECT_FALSE(rig.driver->IsStreaming());
}

TEST(BrxStreamTest, LongRecordsFitTheRecordRingBesideAWholePacket)
{
    // A record of 250 bytes waits in the record ring for its last bytes while a whole packet arrives.
    BrxStreamRig rig(LinkKind::Udp);
    const auto records = Records(12, 250);
    rig.Start(records);
    EXPECT_EQ(rig.Take(12), records);
    EXPECT_EQ(rig.card->RequestCount(19), 0);
}

TEST(BrxStreamTest, RecordsTakenFromTheRecordRingNeedNoFurtherPacket)
{
    BrxStreamRig rig(LinkKind::Udp);
    // Packet 0 is exactly one record; packet 1 holds the first 23 bytes of a 28-byte record, packet 2 its
    // last 5 bytes and two records of 9 bytes.
    const std::vector<Bytes> records = {Record(0, 23), Record(1, 28), Record(2, 9), Record(3, 9)};
    rig.Start(records);
    EXPECT_EQ(rig.Next(), records[0]);
    EXPECT_EQ(rig.Next(), records[1]);
    EXPECT_EQ(rig.card->PacketsSent(), 3u);
    EXPECT_EQ(rig.Next(), records[2]);
    EXPECT_EQ(rig.Next(), records[3]);
    EXPECT_EQ(rig.card->PacketsSent(), 3u);
    EXPECT_EQ(rig.driver->TotalRead(), 3 * 23u);
}

TEST(BrxStreamTest, ARecordWithTheWrongSecondByteStaysInTheRing)
{
    BrxStreamRig rig(LinkKind::Udp);
    const std::vector<Bytes> records = {Record(0, 14), Record(1, 9)};  // one packet
    rig.Start(records);
    EXPECT_EQ(rig.Next(), records[0]);
    EXPECT_FALSE(rig.driver->ExtractRecord(rig.response, 0x21));
    EXPECT_EQ(rig.response.dataLength, 0);
    EXPECT_TRUE(rig.driver->ExtractRecord(rig.response, 0x20));
    EXPECT_EQ(Bytes(rig.response.data, rig.response.data + rig.response.dataLength), records[1]);
}

TEST(BrxStreamTest, ALengthByteOfZeroIsSkippedInsteadOfRepeatedForever)
{
    BrxStreamRig rig(LinkKind::Udp);
    const std::vector<Bytes> records = {Record(0, 9), Record(1, 9), Record(2, 4)};
    rig.card->AddRecord(records[0]);
    rig.card->AddRecord({0x00});
    rig.card->AddRecord(records[1]);
    rig.card->AddRecord(records[2]);
    rig.Start({});
    EXPECT_EQ(rig.Take(3), records);
}

TEST(BrxStreamTest, OldFirmwareEndsTheReadAtAnInternalErrorWithoutRecovery)
{
    BrxStreamRig rig(LinkKind::Udp);
    rig.card->SetFirmware("BRX_FW_V2-17");
    const auto records = Records(10, 23);
    rig.card->AddPacketFault(3, FakePacketFault::InternalError);
    rig.Start(records);
    EXPECT_TRUE(rig.driver->IsOldFirmware());
    EXPECT_EQ(rig.Take(3), std::vector<Bytes>(records.begin(), records.begin() + 3));
    rig.driver->GetNextParsedData(rig.response, -1);
    EXPECT_EQ(rig.response.responseCode, 0xFFFF);
    EXPECT_EQ(rig.response.status, 4);
    EXPECT_EQ(Bytes(rig.response.data, rig.response.data + rig.response.dataLength), records[3]);
    EXPECT_EQ(rig.card->RequestCount(19), 0);
}

TEST(BrxStreamTest, TheStreamFollowsTheRingAcrossItsSegmentsAndBlockReadsUseTheUnwrappedOffset)
{
    BrxStreamRig rig(LinkKind::Udp);
    // Packets of 16 bytes meet the ring's end exactly: the packet at 32752 of segment 3 is the last of the
    // ring's last segment, and the next starts at 0 of segment 0.
    const uint32_t recordCount = 8192 * 16 / 64 + 8;
    const auto records = Records(recordCount, 64);
    for (const Bytes& record : records)
        rig.card->AddRecord(record);
    rig.Connect();
    const uint8_t peripheral[10] = {};
    rig.driver->ConfigureDevice(rig.response, 16, 100, 1, 10, 1, 110, 100, peripheral, 0xFFFFFFFF);
    rig.driver->StartMeasurement(rig.response);
    rig.driver->ReStartStreamOnNextContinuously(rig.response);
    EXPECT_EQ(rig.Take(recordCount), records);
    EXPECT_EQ(rig.driver->Segment(), 0);
    EXPECT_EQ(rig.driver->ReadOffset(), (recordCount * 64) % 32768);

    // Read the ring's last packet back: its CRC is XORed with 32768, which the 16-bit stream offset
    // would have wrapped to 0.
    rig.driver->StopDataStreamContinuously();
    BRX::BrxResponse scratch;
    rig.driver->WaitForCommunication(scratch, 5000);
    rig.driver->QueryPacketABSBlock(rig.response, 32752, 3);
    EXPECT_EQ(rig.response.dataLength, 16);
    EXPECT_EQ(rig.driver->ReadOffset(), 0);
    EXPECT_EQ(rig.driver->Segment(), 0);
    const size_t recordOfPacket = (3 * 32768 + 32752) / 64;
    EXPECT_EQ(Bytes(rig.response.data, rig.response.data + 16),
              Bytes(records[recordOfPacket].begin() + 48, records[recordOfPacket].end()));
}

TEST(BrxStreamTest, ABlockReadAtTheRingsEndTakesTheUnwrappedOffsetIntoItsCrc)
{
    BrxStreamRig rig(LinkKind::Udp);
    rig.card->SetRingStart(3 * 32768 + 32752);  // the card's first packet: offset 32752 of segment 3
    const auto records = Records(2, 23);
    for (const Bytes& record : records)
        rig.card->AddRecord(record);
    rig.Connect();
    const uint32_t before = rig.driver->TotalRead();
    rig.driver->QueryPacketABSBlock(rig.response, 32752, 3);
    EXPECT_EQ(Bytes(rig.response.data, rig.response.data + rig.response.dataLength), records[0]);
    EXPECT_EQ(rig.driver->ReadOffset(), 7);
    EXPECT_EQ(rig.driver->Segment(), 0);
    EXPECT_EQ(rig.driver->TotalRead(), before + 23);
    const Bytes request = {0x07, 0x03, 0xF0, 0x7F, 0x03, 0x01, 0x7D};
    EXPECT_EQ(rig.card->Received().back(), request);
    // The next packet lies at offset 7 of segment 0, where the stream would have gone on.
    rig.driver->QueryPacketABSBlock(rig.response, 7, 0);
    EXPECT_EQ(Bytes(rig.response.data, rig.response.data + rig.response.dataLength), records[1]);
    // Nothing written there yet: the card says so.
    EXPECT_EQ(MessageOf([&] { rig.driver->QueryPacketABSBlock(rig.response, 30, 0); }),
              "BRX there is no enough data in device buffer. (QueryPacketABSBlock)");
}

TEST(BrxStreamTest, EndOfMeasurementStopsTheStreamAndTheCard)
{
    BrxStreamRig rig(LinkKind::Udp);
    rig.Start(Records(5, 57));
    rig.Take(5);
    const size_t before = rig.card->Received().size();
    rig.driver->StopDataStreamContinuously();
    BRX::BrxResponse scratch;
    rig.driver->WaitForCommunication(scratch, 5000);
    rig.driver->StopMeasurement(rig.response);
    EXPECT_EQ(std::vector<Bytes>(rig.card->Received().begin() + static_cast<long>(before), rig.card->Received().end()),
              (std::vector<Bytes>{{0x00}, {0x00}, {0x03, 0x07, 0x0A}}));
    EXPECT_FALSE(rig.driver->IsMeasuring());
    EXPECT_FALSE(rig.driver->IsStreaming());
}

TEST(BrxStreamTest, ACardThatKeepsReportingAnErrorWhileStoppedEndsInATimeOutNotInEndlessNesting)
{
    BrxStreamRig rig(LinkKind::Udp);
    rig.card->AddPacketFault(2, FakePacketFault::InternalError);
    rig.Start(Records(10, 57));
    rig.card->SetPokeAnswerStatus(0x04);  // every answer to a poke reports an internal error
    EXPECT_EQ(MessageOf([&] { rig.Take(10); }),
              "BRX Timeout while waiting for instrument response. (WaitForCommunication)");
}

TEST(BrxStreamTest, StartingACardThatAlreadyMeasuresSendsNoStart)
{
    BrxStreamRig rig(LinkKind::Udp);
    rig.card->SetMeasuring(true);
    rig.Connect();
    rig.driver->StartMeasurement(rig.response);
    EXPECT_TRUE(rig.driver->IsMeasuring());
    EXPECT_EQ(rig.response.responseCode, 0x83);
    EXPECT_EQ(rig.card->RequestCount(6), 0);
}

TEST(BrxStreamTest, AStartTheCardRefusesIsAWarning)
{
    BrxStreamRig rig(LinkKind::Udp);
    rig.Connect();
    rig.card->AddFault(6, {FakeFault::ErrorAnswer});
    try {
        rig.driver->StartMeasurement(rig.response);
        FAIL();
    } catch (const BRX::BRXWarning& e) {
        EXPECT_EQ(e.message(), "BRX device is in measurement mode or error in device occurred. (StartMeasurement)");
        EXPECT_NE(e.nested(), nullptr);
    }
    rig.card->SetMeasuring(false);  // the fake took the refused start as done
    rig.card->AddFault(6, {FakeFault::ResponseCode, 0x87});
    EXPECT_EQ(MessageOf([&] { rig.driver->StartMeasurement(rig.response); }), "BRX Peripheries error. (StartMeasurement)");
    EXPECT_FALSE(rig.driver->IsMeasuring());
}

}  // namespace
