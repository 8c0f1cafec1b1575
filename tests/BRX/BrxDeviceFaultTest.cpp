// The driver's answers to a misbehaving card and to bad arguments: retries, recoveries and the exceptions
// with their texts and codes. Mostly over UDP and TCP, where the fake card's answers arrive without delay.
#include "BRX/BrxExceptions.h"
#include "FakeCardFixture.h"

namespace {

// Runs each test once per link kind. Every test has a rig of its own, so the faults put on the
// card, its request counts and the clock do not carry over to the next.
class BrxDeviceFaultTest : public ::testing::TestWithParam<LinkKind> {
protected:
    BrxDeviceFaultTest() : rig(GetParam()) {}

    // Copies the frames the card received after the first count of them. The count must come from
    // an earlier size of the same list: a larger one would start the copy past its end.
    std::vector<Bytes> SentSince(size_t count) const
    {
        const auto& all = rig.card->Received();
        return std::vector<Bytes>(all.begin() + static_cast<long>(count), all.end());
    }

    CFakeCardRig rig;
    BRX::BrxResponse response;
};

TEST_P(BrxDeviceFaultTest, AnAnswerToAnotherCommandIsReadPastWithoutSendingAgain)
{
    rig.Connect();
    // The card first gives an answer that belongs to command 5, although 9 was asked, and then the
    // right one.
    rig.card->AddFault(9, {FakeFault::StaleAnswerFirst, 5});
    rig.driver->QueryDeviceConfiguration(response);
    EXPECT_EQ(response.responseCode, 0x88);
    EXPECT_EQ(response.command, 9);
    // One query from the handshake and one from here. A driver that sent again on the stale answer
    // would make it three.
    EXPECT_EQ(rig.card->RequestCount(9), 1 + 1);
}

TEST_P(BrxDeviceFaultTest, ACardThatAlwaysAnswersAnotherCommandFailsAfterSixteenReads)
{
    rig.Connect();
    FakeFault wrong{FakeFault::WrongCommand, 5};
    // One wrong answer for each of the sixteen reads, so the driver uses up its reads without
    // meeting an answer to command 9.
    wrong.copies = 16;
    rig.card->AddFault(9, wrong);
    try {
        rig.driver->QueryDeviceConfiguration(response);
        FAIL();
    } catch (const BRX::BRXLogicException& e) {
        EXPECT_EQ(e.message(), "BRX Code of response not match the code of call! (SendCommandAndReadResponse)");
        // The code is the command that was sent, 9, not the 5 that came back.
        EXPECT_EQ(e.code(), 9);
    }
    EXPECT_EQ(rig.card->RequestCount(9), 2);  // one at the handshake, one here
}

TEST_P(BrxDeviceFaultTest, SilenceIsReadSixteenTimesWithTheReadTimeOut)
{
    rig.Connect();
    rig.card->AddFault(5, {FakeFault::Silence});
    // Taken after Connect, because the handshake's own waits move the clock as well.
    const int64_t startMs = rig.clock.NowMs();
    try {
        rig.driver->QueryStatus(response);
        FAIL();
    } catch (const BRX::BRXLogicException& e) {
        EXPECT_EQ(e.message(), "BRX Response length too small. (ReceiveResponse)");
        EXPECT_EQ(e.code(), 0xFFFF);
    }
    // Silence makes the driver read again but not send again: the command went out once.
    EXPECT_EQ(rig.card->RequestCount(5), 1);
    // Sixteen reads of 5000 ms make 80000 ms. The upper bound of 85000 ms rules out a seventeenth
    // read.
    EXPECT_GE(rig.clock.NowMs() - startMs, 16 * 5000);
    EXPECT_LT(rig.clock.NowMs() - startMs, 17 * 5000);
    EXPECT_EQ(response.responseCode, 0x83);  // a failed read leaves ERR in the record
}

TEST_P(BrxDeviceFaultTest, AnErrAnswerIsRaisedAtOnce)
{
    rig.Connect();
    rig.card->AddFault(12, {FakeFault::ErrorAnswer});
    try {
        rig.driver->ClearBuffer(response);
        FAIL();
    } catch (const BRX::BRXLogicException& e) {
        EXPECT_EQ(e.message(), "BRX Received ERR response code. (ReceiveResponse)");
        EXPECT_EQ(e.code(), 0x83);
    }
    // The handshake sends no command 12, so this is the only send: an ERR answer is not retried,
    // unlike the read error status further down.
    EXPECT_EQ(rig.card->RequestCount(12), 1);
}

// For each status byte the driver first reads a set of registers that depends on the error and
// then throws. The test compares both the exception and the exact frames sent.
TEST_P(BrxDeviceFaultTest, StatusErrorsRaiseAfterTheirRegisterLogs)
{
    rig.Connect();
    // Each frame is length, command and sum, with the length counting all three bytes: 0x03 + 0x05
    // = 0x08.
    const Bytes getStatus = {0x03, 0x05, 0x08};
    const Bytes getErrorCode = {0x03, 0x1D, 0x20};
    const Bytes getSeek = {0x03, 0x0B, 0x0E};
    const Bytes getVar = {0x03, 0x7D, 0x80};
    const Bytes clear = {0x03, 0x0C, 0x0F};
    struct Row {
        uint8_t status;
        std::string message;
        int code;
        std::vector<Bytes> registers;
    };
    // Status 0x01 has all four registers read, 0x04 only the status, and 0x20 leaves out the error
    // code query.
    const Row rows[] = {
        {0x01, "BRX - probably bad CMD code in BRX driver or in BRX card!", 1, {getStatus, getErrorCode, getSeek, getVar}},
        {0x04, "BRX Internal error", 4, {getStatus}},
        {0x20, "BRX - Buffer is FULL!", 0x20, {getStatus, getSeek, getVar}},
    };
    for (const Row& row : rows) {
        rig.card->AddFault(12, {FakeFault::StatusByte, row.status});
        // Noted before the call, so that the comparison leaves out the handshake and the earlier
        // rows.
        const size_t before = rig.card->Received().size();
        try {
            rig.driver->ClearBuffer(response);
            // ADD_FAILURE lets the test go on to the next row, where FAIL would leave it.
            ADD_FAILURE() << row.message;
        } catch (const BRX::BRXException& e) {
            EXPECT_EQ(e.message(), row.message);
            EXPECT_EQ(e.code(), row.code);
        }
        // The clear command comes first and once. Since the whole list is compared, a repeated
        // command or an additional register read would fail the row too.
        std::vector<Bytes> expected = {clear};
        expected.insert(expected.end(), row.registers.begin(), row.registers.end());
        EXPECT_EQ(SentSince(before), expected) << row.message;
    }
}

TEST_P(BrxDeviceFaultTest, ACardReadErrorIsAnsweredBySendingAgain)
{
    rig.Connect();
    // Status 0x02 is the one error here that the driver answers with a retry instead of an
    // exception. The fault spoils one answer, so the second send succeeds and the caller sees only
    // the good response.
    rig.card->AddFault(12, {FakeFault::StatusByte, 0x02});
    rig.driver->ClearBuffer(response);
    EXPECT_EQ(rig.card->RequestCount(12), 2);
    EXPECT_EQ(response.responseCode, 0x82);
}

TEST_P(BrxDeviceFaultTest, IgnoredPokesAreRepeatedEvery50Ms)
{
    rig.card->IgnorePokes(3);
    rig.Connect();
    // Three pokes are ignored and the fourth is answered.
    EXPECT_EQ(rig.card->PokeCount(), 4);
    EXPECT_TRUE(rig.driver->IsOpen());
}

TEST_P(BrxDeviceFaultTest, ResetAtInitializeWaitsForTheCardToRestart)
{
    rig.card->SetPokesUntilRestarted(3);
    rig.Connect(true);
    const std::vector<Bytes>& sent = rig.card->Received();
    // Stops the test before the list is indexed below. Six is the least a reset can take here: one
    // poke, the reset and four more pokes.
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(sent[0], Bytes{0x00});
    // The reset is command 0x0D, which is 13, and it goes out only after a first poke.
    EXPECT_EQ(sent[1], (Bytes{0x03, 0x0D, 0x10}));
    // One poke before the reset and four after it, for a card set to need three until it has
    // restarted.
    EXPECT_EQ(rig.card->PokeCount(), 1 + 4);
    // The configuration is asked for once, so the handshake does not begin its queries until the
    // card is back.
    EXPECT_EQ(rig.card->RequestCount(9), 1);
    EXPECT_TRUE(rig.driver->IsOpen());
}

TEST_P(BrxDeviceFaultTest, ACardThatNeverAnswersIsNotInitialized)
{
    // Far more than the driver can send before it gives up, so no poke is answered.
    rig.card->IgnorePokes(1000000);
    EXPECT_EQ(MessageOf([&] { rig.Connect(false); }), "BRX is not properly initialized. (Initialize)");
    EXPECT_FALSE(rig.driver->IsOpen());
    // The driver gives up after about 10 s. These bounds read the clock as it stands, without a
    // start value, so they rely on the rig's clock beginning close to zero.
    EXPECT_GE(rig.clock.NowMs(), 10000);
    EXPECT_LT(rig.clock.NowMs(), 10200);
}

TEST_P(BrxDeviceFaultTest, ACardThatNeverAnswersAResetTimesOut)
{
    rig.card->IgnorePokes(1000000);
    rig.card->AddFault(13, {FakeFault::Silence});
    EXPECT_EQ(MessageOf([&] { rig.Connect(true); }),
              "BRX Timeout while waiting for instrument response. (WaitForCommunication)");
    // The unanswered reset is not sent a second time.
    EXPECT_EQ(rig.card->RequestCount(13), 1);
    // The waits add up: 10 s of pokes, sixteen silent reads of 5 s for the reset, then 20 s for
    // the card to come back, at least 110000 ms in all.
    EXPECT_GE(rig.clock.NowMs(), 10000 + 16 * 5000 + 20000);
}

TEST_P(BrxDeviceFaultTest, WaitingInputIsDrainedAndCounted)
{
    rig.Connect();
    // These 30 bytes answer no request. They are put on the line directly, as leftovers that would
    // otherwise stand in front of the next answer.
    rig.Port().Send(Bytes(30, 0x55));
    // The return value is the number of bytes thrown away, and the queue is empty afterwards.
    EXPECT_EQ(rig.driver->FlushInterfaceInQue(), 30u);
    EXPECT_EQ(rig.driver->ReadInQueSize(), 0u);
}

TEST_P(BrxDeviceFaultTest, AConfigurationTheCardDoesNotTakeIsReported)
{
    rig.Connect();
    // ConfigureDevice reads the configuration back after writing it. Here the card does not take
    // over the 57 it is sent, so what is read back differs and the call throws.
    rig.card->RefusePacketSize(true);
    const uint8_t peripheral[10] = {};
    EXPECT_EQ(MessageOf([&] { rig.driver->ConfigureDevice(response, 57, 100, 1, 10, 1, 110, 100, peripheral, 0xFFFFFFFF); }),
              "BRX Configuration not properly stored. (ConfigureDevice)");
}

TEST_P(BrxDeviceFaultTest, APacketSizeOfZeroIsRefusedBeforeAnythingIsSent)
{
    rig.Connect();
    // Command 15 writes the configuration. An unchanged count after the call shows that the
    // refusal came before the write.
    const int writesBefore = rig.card->RequestCount(15);
    const uint8_t peripheral[10] = {};
    EXPECT_EQ(MessageOf([&] {
                  rig.driver->ConfigureDevice(response, 0, 100, 1, 10, 1, 110, 100, peripheral, 0xFFFFFFFF);
              }),
              "BRX packet size 0 cannot be configured. (ConfigureDevice)");
    EXPECT_EQ(rig.card->RequestCount(15), writesBefore);
    // The driver's own copy of the configuration must not take the zero over either.
    EXPECT_NE(rig.driver->Configuration().packetSize, 0);
}

TEST_P(BrxDeviceFaultTest, ShortAnswersAreRefused)
{
    rig.Connect();
    // The full record has 25 bytes, so an answer of 20 ends in the middle of it and is refused
    // instead of being decoded in part.
    rig.card->SetConfigurationAnswerLength(20);
    EXPECT_EQ(MessageOf([&] { rig.driver->QueryDeviceConfiguration(response); }),
              "BRX Unknown device configuration - data length is out of range. (QueryDeviceConfiguration)");
    // The control register is data byte 1: a one-byte answer does not hold it.
    rig.card->SetStatusAnswerData({0x08});
    EXPECT_EQ(MessageOf([&] { rig.driver->QueryControlRegister(response); }),
              "BRX Control register not properly readed. (QueryControlRegister)");
    // With data byte 1 present the same call succeeds, and it returns that byte, 0x08, not the
    // 0x00 in front of it.
    rig.card->SetStatusAnswerData({0x00, 0x08});
    EXPECT_EQ(rig.driver->QueryControlRegister(response), 0x08);
}

TEST_P(BrxDeviceFaultTest, UnexpectedResponseCodesRaiseTheCommandsOwnText)
{
    rig.Connect();
    // 0x82 is the code with which ClearBuffer ends well, but QueryStatus expects 0x88. Each
    // command checks the code for itself, after the frame as such has been accepted.
    rig.card->AddFault(5, {FakeFault::ResponseCode, 0x82});
    EXPECT_EQ(MessageOf([&] { rig.driver->QueryStatus(response); }),
              "BRX no correct response code from instrument. (QueryStatus)");
    rig.card->AddFault(22, {FakeFault::ResponseCode, 0x82});
    EXPECT_EQ(MessageOf([&] {
                  uint16_t ring = 0;
                  uint8_t segments = 0;
                  rig.driver->QueryBufferParameteres(response, ring, segments);
              }),
              "BRX no correct response code from instrument. (QueryBufferParameteres)");
    // The answer has a valid frame and its fault is in the data: the periphery command reports an
    // error with the byte 0x01.
    rig.card->AddFault(14, {FakeFault::AnswerData, 0, {0x01}});
    try {
        rig.driver->ConfigureMUX(response);
        FAIL();
    } catch (const BRX::BRXLogicException& e) {
        EXPECT_EQ(e.message(), "BRX Message to peripherie failed. (ConfigureMUX)");
        // ConfigureMUX wraps the exception of the step below it, so both texts stay readable. The
        // assertion guards the dereference that follows.
        ASSERT_NE(e.nested(), nullptr);
        EXPECT_EQ(e.nested()->message(), "BRX peripherie register error. (MessageToPeriphery)");
    }
}

// The major number decides before the minor one: 1-30 is old although 30 is above 17. The limit
// lies between 2-17 and 2-18, and a text without a version, such as A_B, leaves the flag as it
// was.
TEST_P(BrxDeviceFaultTest, FirmwareGenerations)
{
    rig.Connect();
    struct Row {
        const char* text;
        bool before;
        bool after;
    };
    // In the first four rows the flag starts as the opposite of the expected value, so a detection
    // that did nothing would fail them.
    const Row rows[] = {
        {"A_B_V2-17", false, true}, {"A_B_V1-30", false, true}, {"A_B_V2-18", true, false},
        {"A_B_V3-0", true, false},  {"A_B", true, true},        {"A_B_V2", false, false},
    };
    for (const Row& row : rows) {
        // The flag is set by the previous row's text; the next one either changes it or leaves it.
        rig.card->SetFirmware(row.before ? "A_B_V1-0" : "A_B_V9-0");
        rig.driver->DetectFirmware();
        // Without the intended starting value the row would prove nothing, so the test stops here.
        ASSERT_EQ(rig.driver->IsOldFirmware(), row.before);
        rig.card->SetFirmware(row.text);
        rig.driver->DetectFirmware();
        EXPECT_EQ(rig.driver->IsOldFirmware(), row.after) << row.text;
    }
}

TEST_P(BrxDeviceFaultTest, RequestsThatDoNotFitAFrameAreRefusedBeforeSending)
{
    rig.Connect();
    const size_t before = rig.card->Received().size();
    // Length byte, command and checksum take three bytes: 253 bytes of data would need a length of
    // 256, which one byte cannot hold.
    const Bytes data(253, 0);
    EXPECT_EQ(MessageOf([&] { rig.driver->SendCommand({14, 253, data.data()}); }),
              "BRX Send command - data is to big for sending. (SendCommand)");
    // The schema adds six bytes of its own and two in front of it. With the frame's three, 245
    // entries come to 256 bytes, one too many.
    const Bytes channels(245, 0);
    EXPECT_EQ(MessageOf([&] { rig.driver->ConfigureMUXSchema(response, 200, 45, 0, 0, channels.data()); }),
              "BRX Counf of channel is greater then meximum. (ConfigureMUXSchema)");
    // Neither of the two refused calls has put anything on the wire.
    EXPECT_EQ(rig.card->Received().size(), before);
    rig.driver->ConfigureMUXSchema(response, 200, 44, 0, 0, channels.data());  // 244 entries: a full frame
    // 244 + 6 + 2 + 3 = 255, the largest length the first byte can state.
    EXPECT_EQ(rig.card->Received().back().size(), 255u);
}

TEST_P(BrxDeviceFaultTest, ASecondInitializeIsRefused)
{
    rig.Connect();
    try {
        // Asks for the interface already in use, so the number itself gives no ground for the
        // refusal.
        rig.driver->Initialize(false, false, rig.driver->InterfaceNumber());
        FAIL();
    } catch (const BRX::BRXWarning& e) {
        EXPECT_EQ(e.message(), "BRX is already initialized. (Initialze)");
    }
    // The refusal is a warning only: the link opened before stays open.
    EXPECT_TRUE(rig.driver->IsOpen());
}

// The tests above run only through this instantiation, and LinkName makes the link part of each
// test's name.
INSTANTIATE_TEST_SUITE_P(SocketLinks, BrxDeviceFaultTest, ::testing::Values(LinkKind::Udp, LinkKind::Tcp), LinkName);

TEST(BrxDeviceTcpTest, ACardThatDropsTheConnectionIsReconnectedOnTheNextSend)
{
    CFakeCardRig rig(LinkKind::Tcp);
    rig.Connect();
    // Cuts the connection after the handshake, while the driver still counts on it.
    rig.Tcp()->Drop();
    BRX::BrxResponse response;
    rig.driver->QueryStatus(response);
    EXPECT_EQ(response.responseCode, 0x88);
    // The first connection and the one made for the query. The caller gets a normal answer and no
    // exception.
    EXPECT_EQ(rig.Tcp()->Connections(), 2);
}

// Repeats two recoveries on the serial link, which the suite above leaves out: two ignored pokes
// and an answered third, then a read error status that costs a second send.
TEST(BrxDeviceSerialTest, ShortWaitsOverAPseudoTerminal)
{
    CFakeCardRig rig(LinkKind::Serial);
    rig.card->IgnorePokes(2);
    rig.Connect();
    EXPECT_EQ(rig.card->PokeCount(), 3);
    rig.card->AddFault(12, {FakeFault::StatusByte, 0x02});
    BRX::BrxResponse response;
    rig.driver->ClearBuffer(response);
    EXPECT_EQ(rig.card->RequestCount(12), 2);
}

// Needs no card: each call is turned down by the driver's own checks or by the attempt to open the
// port.
TEST(BrxDeviceConfigTest, InterfaceNumbersAndSettings)
{
    CPumpedClock clock;
    BRX::BrxDevice driver(clock);
    EXPECT_EQ(MessageOf([&] { driver.SetUdpConfig("127.0.0.1", 1, "127.0.0.1", 2, false, 10); }),
              "BRX - invalid communication interface (Initialize)");
    EXPECT_EQ(MessageOf([&] { driver.SetUdpConfig("127.0.0.1", 1, "127.0.0.1", 2, false, 0); }),
              "BRX - invalid communication interface (Initialize)");
    EXPECT_EQ(MessageOf([&] { driver.SetUdpConfig("", 1, "127.0.0.1", 2, false, 9); }),
              "BRX - UDP port is not properly configured. (Initialize)");
    // 11 is accepted as TCP's number, so the complaint is about the port 0 and not about the
    // interface.
    EXPECT_EQ(MessageOf([&] { driver.SetTcpConfig("127.0.0.1", 0, false, 11); }),
              "BRX - TCP port is not properly configured. (Initialize)");
    // COM3 is a valid number, and here the zero in place of the 19200 used below is what gets
    // refused.
    EXPECT_EQ(MessageOf([&] { driver.SetRs232Config(3, 0, true, true); }),
              "BRX - Com port is not properly configured. (Initialize)");
    // COM9 would be taken for the UDP interface: it is refused as a serial port instead.
    EXPECT_EQ(MessageOf([&] { driver.SetRs232Config(9, 19200, true, true); }),
              "BRX - invalid communication interface (Initialize)");
    ::setenv("TVK_COM4", "/dev/nonexistent-card-port", 1);
    // The variable sends COM4 to a device that does not exist. The settings pass, opening fails,
    // and the cause is kept as the nested exception.
    try {
        driver.SetRs232Config(4, 19200, true, true);
        FAIL();
    } catch (const BRX::BRXCommException& e) {
        EXPECT_EQ(e.message(), "BRX Init communication interface. (Initialize)");
        EXPECT_NE(e.nested(), nullptr);
    }
    // None of the failed attempts may leave the driver open.
    EXPECT_FALSE(driver.IsOpen());
}

TEST(BrxDeviceConfigTest, SkippedHandshakeSendsNothingAndAssumesAStream)
{
    CPseudoTerminal pty;
    // Offers the pseudo terminal as port 1, the number given to Initialize below, and so must come
    // first.
    pty.ExportAs(1);
    CPumpedClock clock;
    BRX::BrxDevice driver(clock);
    driver.Initialize(true, false, 1);
    EXPECT_TRUE(driver.IsOpen());
    EXPECT_TRUE(driver.IsStreaming());
    // No card was asked, so the ring size and the packet size are the driver's own assumptions.
    // They equal what the fake card reports in a full handshake.
    EXPECT_EQ(driver.RingSize(), 32768);
    EXPECT_EQ(driver.Configuration().packetSize, 23);
    // Not even a poke has arrived at the other end.
    EXPECT_TRUE(pty.Read(20).empty());
}

}  // namespace
