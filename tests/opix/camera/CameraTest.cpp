// The Ethernet camera against a fake camera on 127.0.0.1: taking control, channel and stream set-up, and
// the request and reply of every camera operation.
#include "EthernetCameraImpl.h"
#include "FakeCamera.h"
#include "LogCapture.h"
#include "QuickPeers.h"
#include "UDPConnectionFactory.h"

#include <opix/OpixApi.h>
#include <opix/StringHandleError.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace opix;

namespace {
// Most tests here script a fake camera's answer by request id, call one operation and check its
// status, its outputs and the bytes the fake received. CameraUnderTest sets up an unconnected
// camera aimed at the fake, and ConnectedCamera adds the connection. Three things decide the
// outcome of a request: the id of the reply, for some requests the id an acknowledgement names,
// and the time-out. The later tests vary these with wrong, late and oddly numbered replies.
typedef FakeCamera::Reply Reply;
std::string words(std::initializer_list<uint32_t> values) { return FakeCamera::words(values); }

// Long enough that an expected reply always ends the wait first. Tests that expect no reply set
// 100 or 200 ms instead, because they have to sit through the whole time.
const int kTestTimeoutMs = 2000;

// The offset counts bytes, so word n is at 4n. An offset beyond the end makes substr throw.
uint32_t wordAt(const std::string& bytes, size_t offset) { return stringToU32(bytes.substr(offset, 4)); }

// The factory is declared before the camera because the camera is constructed with its address and
// must be destroyed before it. All settings are made here, ahead of connect, since the
// communication parameters are refused once a connection stands.
struct CameraUnderTest {
    explicit CameraUnderTest(FakeCamera& fake, int timeoutMs = kTestTimeoutMs) : camera("cam", &factory)
    {
        camera.setRequestControlPort(fake.handshakePort());
        camera.setProtocolTimeout(timeoutMs);
        camera.setComParameters("127.0.0.1", 5004, -1, 0);
    }
    UDPConnectionFactory factory;
    QuickCamera camera;
};

// The fake is declared before the subject, so the camera is destroyed while its peer still
// answers. Connecting has already left requests in the fake's list, which is why tests look at the
// last entry instead of counting from the first.
class ConnectedCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        subject.reset(new CameraUnderTest(fake));
        // A fatal failure in SetUp keeps the test body from running, so tests may take the
        // connection for granted.
        ASSERT_EQ(0, camera().connect());
    }
    EthernetCameraImpl& camera() { return subject->camera; }
    // Relies on the list not being empty, which holds after a successful connect.
    FakeCamera::Request lastRequest() { return fake.requests().back(); }

    FakeCamera fake;
    std::unique_ptr<CameraUnderTest> subject;
};
} // namespace

TEST(EthernetCameraConnection, TakesControlSetsUpChannelsAndConfiguresTheStream)
{
    FakeCamera fake;
    CameraUnderTest subject(fake);
    // The call fails because there is no connection, yet its value is kept: the 1536 comes back in
    // the third request that connect sends.
    EXPECT_EQ(EthernetCameraImpl::kNotConnected, subject.camera.configureCameraBuffer(1536));
    uint32_t port = 0;
    EXPECT_EQ(EthernetCameraImpl::kNotConnected, subject.camera.getDataPort(port));

    ASSERT_EQ(0, subject.camera.connect());
    const std::string handshake = fake.handshakeDatagram();
    ASSERT_EQ(32u, handshake.size());
    // The third word, 32, equals the size of the whole datagram. The six words fill 24 bytes; the
    // address follows at byte 24 and the port at 28.
    EXPECT_EQ(words({0x200, 0, 32, 0xC, 0, 1}), handshake.substr(0, 24));
    EXPECT_EQ(std::string("\x7F\x00\x00\x01", 4), handshake.substr(24, 4));
    // The port is sent with its high byte first. The casts to uint8_t matter because char may be
    // signed: a byte such as 0x9C would otherwise become negative and spoil the upper bits.
    const uint16_t namedPort = static_cast<uint16_t>((static_cast<uint8_t>(handshake[28]) << 8) |
                                                     static_cast<uint8_t>(handshake[29]));
    EXPECT_EQ(fake.controlSenderPort(), namedPort) << "the handshake names the control channel's port";

    std::vector<FakeCamera::Request> requests = fake.requests();
    // Connect sends exactly three requests: two with ids for channel set-up and one, 0x14, for the
    // stream.
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(0xDu, requests[0].id);
    EXPECT_EQ(1u, requests[0].sequence);
    EXPECT_EQ(2u, requests[0].transaction);
    // The two set-up requests are told apart by their first body word, 0x100 for the first and
    // 0x10000 for the second.
    EXPECT_EQ(0x100u, wordAt(requests[0].body, 0));
    EXPECT_EQ(1u, wordAt(requests[0].body, 4));
    EXPECT_EQ(0x10000u, wordAt(requests[1].body, 0));
    EXPECT_EQ(std::string("\x13\x8C", 2), requests[1].body.substr(12, 2)) << "port 5004 in network order";
    EXPECT_EQ(0x14u, requests[2].id);
    EXPECT_EQ(words({0, 1536, 5004}), requests[2].body) << "buffer value stored before connect, no redundancy";
    EXPECT_EQ(3u, requests[2].sequence);
    // The transaction number runs twice as fast as the sequence number: 1 goes with 2, and 3 with
    // 6.
    EXPECT_EQ(6u, requests[2].transaction);

    ASSERT_EQ(0, subject.camera.getDataPort(port));
    EXPECT_EQ(fake.streamPort(), port);
    EXPECT_EQ(EthernetCameraImpl::kAlreadyConnected, subject.camera.setComParameters("127.0.0.2", 1, -1, 0));
    EXPECT_EQ(0, subject.camera.disconnect());
    // A second disconnect is no error, so clean-up code may call it without asking for the state.
    EXPECT_EQ(0, subject.camera.disconnect());
    EXPECT_EQ(EthernetCameraImpl::kNotConnected, subject.camera.getDataPort(port));
}

TEST(EthernetCameraConnection, CamerasComeAndGoWithTheLibraryClosedBetween)
{
    FakeCamera fake;
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<CameraUnderTest> subject(new CameraUnderTest(fake));
        EXPECT_EQ(0, subject->camera.connect()) << "round " << round;
        // Destroys a camera that is still connected, without disconnect. It must release enough
        // for the next round to connect to the same fake, and it has to be gone before the library
        // is closed.
        subject.reset();
        closeApi();
    }
}

TEST(EthernetCameraConnection, RefusedOrUnansweredHandshakeLeavesCameraUnconnected)
{
    LogCapture log;
    FakeCamera fake;
    fake.setHandshakeStatus(1);
    CameraUnderTest denied(fake);
    // A handshake status other than 0 is a refusal and ends the attempt at once.
    EXPECT_EQ(EthernetCameraImpl::kControlDenied, denied.camera.connect());
    EXPECT_TRUE(log.contains("<cam> Error: 16 : Camera denied request for control"));
    EXPECT_FALSE(denied.camera.isConnected());

    // With -1 the fake stays silent, so the attempt runs until the time-out; 100 ms keeps that
    // short.
    fake.setHandshakeStatus(-1);
    CameraUnderTest unanswered(fake, 100);
    EXPECT_EQ(EthernetCameraImpl::kNoReply, unanswered.camera.connect());
    EXPECT_TRUE(log.contains("Camera not responding to request for control"));
    // Neither attempt got past the handshake, so no request may have gone out on the control
    // channel.
    EXPECT_TRUE(fake.requests().empty());
}

TEST(EthernetCameraConnection, StreamConfigurationWithoutFastModeStillConnects)
{
    LogCapture log;
    FakeCamera fake;
    // Reply 0x20008 in place of an acknowledgement is the one substitute the stream configuration
    // takes. It is logged and counts as success, so such a camera can still be used.
    fake.setReply(0x14, Reply{0x20008, ""});
    CameraUnderTest subject(fake);
    EXPECT_EQ(0, subject.camera.connect());
    EXPECT_TRUE(log.contains("Camera application does not support fast mode framegrabber.", 0));

    // A true acknowledgement with a status other than 0 is a refusal, in contrast to the
    // substitute reply above.
    fake.setReply(0x14, FakeCamera::ack(0x14, 3));
    EXPECT_EQ(EthernetCameraImpl::kCameraRefused, subject.camera.configureCameraBuffer(1536));
}

TEST(EthernetCameraConnection, ComParametersAreCheckedInFastModeOnly)
{
    FakeCamera fake;
    CameraUnderTest subject(fake);
    // The last argument, 1, selects fast mode, where the second port is checked: it may not equal
    // the first, and 70000 doesn't fit into 16 bits. With 0 in that place, as in CameraUnderTest,
    // a second port of -1 is accepted.
    EXPECT_EQ(EthernetCameraImpl::kBadArgument, subject.camera.setComParameters("10.1.1.1", 6000, 6000, 1));
    StringH ip;
    EXPECT_EQ(0, subject.camera.getParameterValue("<PC>", "ip", ip));
    EXPECT_STREQ("10.1.1.1", ip.c_str()) << "address and port are stored before the check";
    EXPECT_EQ(EthernetCameraImpl::kBadArgument, subject.camera.setComParameters("10.1.1.1", 6000, 70000, 1));
    EXPECT_EQ(EthernetCameraImpl::kBadArgument, subject.camera.setProtocolTimeout(0));
    EXPECT_EQ(0, subject.camera.setComParameters("127.0.0.1", 5004, 5006, 1));
    ASSERT_EQ(0, subject.camera.connect());
    // Both ports share one word, the first in the lower half and the second in the upper: 5004 is
    // 0x138C and 5006 is 0x138E, giving 0x138E138C. The middle word is 0 because no buffer value
    // was set before connect.
    EXPECT_EQ(words({1, 0, 5004u | (5006u << 16)}), fake.requests().back().body);
}

TEST(EthernetCameraOperations, RefuseToTalkWhileNotConnected)
{
    FakeCamera fake;
    CameraUnderTest subject(fake);
    EthernetCameraImpl& camera = subject.camera;
    CameraState state = CameraState::Running;
    StringH a, b, c;
    StringVH names;
    uint32_t value = 0;
    bool flag = false;
    // The elements of a braced list are evaluated from left to right, so the operations run one
    // after the other in the order written.
    const int results[] = {camera.reset(), camera.start(), camera.stop(), camera.getCameraState(state),
                           camera.getCameraInfo(a, b, c), camera.getAvailableConfigurations(names),
                           camera.setActiveConfiguration("Measurement"), camera.getActiveConfiguration(a),
                           camera.getDataFormat("", b), camera.queryText0E(c), camera.queryValue13(value),
                           camera.queryValue15(value), camera.getAutoLoadParams(flag), camera.sendRequest10(),
                           camera.sendRequest11(), camera.sendRequest16(), camera.sendFlag10009(true),
                           camera.sendBlock1000A(reinterpret_cast<const uint8_t*>("ab"), 2)};
    for (int result : results)
        EXPECT_EQ(EthernetCameraImpl::kNotConnected, result);
    EXPECT_EQ(0u, names.length());
    // The connection is checked before anything is sent: the fake has seen neither a complete
    // request nor a single datagram.
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(fake.controlDatagrams().empty());
}

TEST_F(ConnectedCamera, AcknowledgedRequestsMapCameraStatuses)
{
    // Each row holds the reply to script and the status the operation must make of it. Some camera
    // statuses have a result of their own, such as 0xABE3 for stop (11) and 0xAFDC for request 16
    // (21); the other refusals in the table become 14. A body too short to hold id and status
    // gives 4.
    struct Case {
        const char* legend;
        uint32_t requestId;
        Reply reply;
        int (EthernetCameraImpl::*operation)();
        int expected;
    } cases[] = {
        {"reset acknowledged", 2, FakeCamera::ack(2, 0), &EthernetCameraImpl::reset, 0},
        {"reset refused", 2, FakeCamera::ack(2, 7), &EthernetCameraImpl::reset, 14},
        {"start", 5, FakeCamera::ack(5, 0), &EthernetCameraImpl::start, 0},
        {"stop ABE3", 6, FakeCamera::ack(6, 0xABE3), &EthernetCameraImpl::stop, 11},
        {"stop ABE4", 6, FakeCamera::ack(6, 0xABE4), &EthernetCameraImpl::stop, 14},
        {"request 11 loose", 0x11, FakeCamera::ack(0x99, 0), &EthernetCameraImpl::sendRequest11, 0},
        {"request 11 short body", 0x11, Reply{0x20001, words({0x11})}, &EthernetCameraImpl::sendRequest11, 4},
        {"request 10 refused", 0x10, FakeCamera::ack(0x10, 1), &EthernetCameraImpl::sendRequest10, 14},
        {"request 16 AFDC", 0x16, FakeCamera::ack(0x16, 0xAFDC), &EthernetCameraImpl::sendRequest16, 21},
    };
    for (const Case& row : cases) {
        fake.setReply(row.requestId, row.reply);
        // The inner parentheses are needed: a call binds more tightly than the member pointer
        // operator.
        EXPECT_EQ(row.expected, (camera().*row.operation)()) << row.legend;
    }
    // This operation has its own mapping as well, 0x55AA to 18, and sends its flag as a full word,
    // 1 or 0.
    fake.setReply(0x10009, FakeCamera::ack(0x10009, 0x55AA));
    EXPECT_EQ(18, camera().sendFlag10009(true));
    EXPECT_EQ(words({1}), lastRequest().body);
    fake.setReply(0x10009, FakeCamera::ack(0x10009, 0));
    EXPECT_EQ(0, camera().sendFlag10009(false));
    EXPECT_EQ(words({0}), lastRequest().body);
    fake.setReply(0x16, FakeCamera::ack(0x16, 0));
    EXPECT_EQ(0, camera().sendRequest16());
    EXPECT_EQ(words({0}), lastRequest().body);
}

TEST_F(ConnectedCamera, CameraStateMatchesStateTextsWithoutRegardToCase)
{
    CameraState state = CameraState::NotInitialized;
    // State texts are accepted with a closing zero, as here, and without one, as in the next
    // reply.
    fake.setReply(3, Reply{0x20002, std::string("waiting for enable\0", 19)});
    EXPECT_EQ(0, camera().getCameraState(state));
    EXPECT_EQ(CameraState::WaitingForEnable, state);
    fake.setReply(3, Reply{0x20002, "RUNNING"});
    EXPECT_EQ(0, camera().getCameraState(state));
    EXPECT_EQ(CameraState::Running, state);

    // The preset is no real state, so a value written on failure would show. An unknown text, and
    // one with a trailing blank, give status 4 and leave the variable alone.
    auto preset = static_cast<CameraState>(-1);
    for (const char* text : {"Unknown", "Running "}) {
        fake.setReply(3, Reply{0x20002, text});
        EXPECT_EQ(4, camera().getCameraState(preset)) << text;
        EXPECT_EQ(-1, static_cast<int>(preset)) << text;
    }
}

TEST_F(ConnectedCamera, InformationConfigurationsAndDataFormat)
{
    // The body is a row of texts that each end with a zero. The first three are taken and a fourth
    // is ignored.
    fake.setReply(9, Reply{0x2000C, std::string("fw\0v2\0SN7\0more\0", 15)});
    StringH first, second, third;
    ASSERT_EQ(0, camera().getCameraInfo(first, second, third));
    EXPECT_STREQ("fw", first.c_str());
    EXPECT_STREQ("v2", second.c_str());
    EXPECT_STREQ("SN7", third.c_str());
    fake.setReply(9, Reply{0x2000C, std::string("fw\0v2\0", 6)});
    StringH a, b, c;
    // With only two texts the reply is refused as a whole: even the first handle stays empty,
    // though its text had arrived.
    EXPECT_EQ(4, camera().getCameraInfo(a, b, c));
    EXPECT_EQ(0u, a.length());

    // The names come as one text separated by commas, here giving two entries.
    fake.setReply(7, Reply{0x20009, "Measurement,Image"});
    StringVH names;
    ASSERT_EQ(0, camera().getAvailableConfigurations(names));
    ASSERT_EQ(2u, names.length());
    EXPECT_STREQ("Image", names.c_str(1));

    fake.setReply(0x10001, FakeCamera::ack(0x10001, 0));
    EXPECT_EQ(0, camera().setActiveConfiguration("Measurement"));
    EXPECT_EQ(std::string("Measurement\0", 12), lastRequest().body);
    // Only the part up to the first zero is the name; the x behind it is dropped.
    fake.setReply(4, Reply{0x20003, std::string("Measurement\0x", 13)});
    StringH active;
    EXPECT_EQ(0, camera().getActiveConfiguration(active));
    EXPECT_STREQ("Measurement", active.c_str());

    fake.setReply(0x10006, Reply{0x20006, words({1}) + "<QTRDATA/>"});
    StringH format;
    // The status word 1 becomes result 14.
    EXPECT_EQ(14, camera().getDataFormat("", format));
    EXPECT_STREQ("<QTRDATA/>", format.c_str()) << "the text comes whatever the status";
    // An empty name is sent as an empty body, not as a lone zero, whereas a real name goes out
    // with its closing zero.
    EXPECT_EQ("", lastRequest().body);
    fake.setReply(0x10006, Reply{0x20006, words({0})});
    StringH empty;
    EXPECT_EQ(0, camera().getDataFormat("Measurement", empty));
    EXPECT_EQ(0u, empty.length());
    EXPECT_EQ(std::string("Measurement\0", 12), lastRequest().body);
}

TEST_F(ConnectedCamera, NumbersTextsAndParameterReplies)
{
    uint32_t value = 0;
    fake.setReply(0x13, Reply{0x20012, words({77})});
    EXPECT_EQ(0, camera().queryValue13(value));
    EXPECT_EQ(77u, value);
    fake.setReply(0x15, Reply{0x20013, ""});
    EXPECT_EQ(4, camera().queryValue15(value));

    bool flag = false;
    // The reply needs two words, the status and then the flag. A lone status word is too short and
    // gives 4, even though it says 0.
    fake.setReply(0x12, Reply{0x20010, words({0})});
    EXPECT_EQ(4, camera().getAutoLoadParams(flag));
    fake.setReply(0x12, Reply{0x20010, words({0, 1})});
    EXPECT_EQ(0, camera().getAutoLoadParams(flag));
    EXPECT_TRUE(flag);

    StringH text;
    fake.setReply(0xE, FakeCamera::ack(0xE, 0));
    // A plain acknowledgement instead of the text reply means that there is no text, so the result
    // is 17 even with status 0.
    EXPECT_EQ(17, camera().queryText0E(text));
    // The text starts after two words and runs to the end of the body. The 9 in the second word
    // differs from the text's length of 5 and does not change what is returned.
    fake.setReply(0xE, Reply{0x2000F, words({0, 9}) + "hello"});
    EXPECT_EQ(0, camera().queryText0E(text));
    EXPECT_STREQ("hello", text.c_str());

    std::string parameter;
    fake.setReply(0x10005, Reply{0x20005, words({0xA031}) + "n/a"});
    // Status 0xA031 becomes 7, the result that an unknown PC parameter gives too. The camera's
    // text is handed over all the same.
    EXPECT_EQ(7, camera().queryParameterValue("<CAMERA><X>", "gain", parameter));
    EXPECT_EQ("n/a", parameter);
    EXPECT_EQ(std::string("<CAMERA><X>\0gain\0", 17), lastRequest().body);

    bool first = false, second = false;
    fake.setReply(0x10002, Reply{0x2000A, words({0, 5, 3})});
    EXPECT_EQ(12, camera().sendParameterXml("<CAMERA/>", first, second));
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    fake.setReply(0x10002, Reply{0x2000A, words({1, 0, 0})});
    EXPECT_EQ(13, camera().sendParameterXml("<CAMERA/>", first, second));
    // The flag was true from the call before, so this shows that the outputs are rewritten even
    // when the camera refuses.
    EXPECT_FALSE(first);
}

TEST_F(ConnectedCamera, LongRequestsGoOutInSegmentsAndAreAnswered)
{
    fake.setReply(0x10002, Reply{0x2000A, words({0, 0, 0})});
    // With the closing zero the body has 8 + 2500 + 9 + 1 = 2518 bytes, more than a usual Ethernet
    // frame carries, so it has to be split and put together again at the other end.
    const std::string xml = "<CAMERA>" + std::string(2500, 'p') + "</CAMERA>";
    // Set to true beforehand, so that the false checked below must have come from the reply.
    bool first = true, second = true;
    EXPECT_EQ(0, camera().sendParameterXml(xml, first, second));
    EXPECT_EQ(xml + std::string(1, '\0'), lastRequest().body);
    EXPECT_FALSE(first);
}

TEST_F(ConnectedCamera, UnansweredRequestTimesOutWithTheCurrentProtocolTimeout)
{
    fake.setSilent(2);
    // The time-out may be changed while connected and applies to the next request. The elapsed
    // time must stay below the 2000 ms set at construction, which shows that the old value is no
    // longer in use.
    EXPECT_EQ(0, camera().setProtocolTimeout(200));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(EthernetCameraImpl::kNoReply, camera().reset());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTestTimeoutMs));

    fake.setSilent(7);
    StringVH names;
    EXPECT_EQ(EthernetCameraImpl::kNoReply, camera().getAvailableConfigurations(names));
    EXPECT_EQ(0u, names.length());
    // A list handle can be initialised only once, so the throw proves that the operation did it
    // although no reply came.
    EXPECT_THROW(names.init(), StringHandleError) << "the list handle was initialised before the exchange";

    // The block request runs with its own 10 s time-out and puts the protocol time-out back afterwards.
    fake.setReply(0x1000A, FakeCamera::ack(0x1000A, 1));
    const uint8_t block[] = {1, 2, 3};
    EXPECT_EQ(EthernetCameraImpl::kBlockOrTextRefused, camera().sendBlock1000A(block, 3));
    // The block goes out behind a word with its length, 3, and without a closing zero.
    EXPECT_EQ(words({3}) + std::string("\x01\x02\x03", 3), lastRequest().body);
    start = std::chrono::steady_clock::now();
    // Request 2 is still silent. Had the block's 10 s stayed in force, this would exceed the limit
    // checked next.
    EXPECT_EQ(EthernetCameraImpl::kNoReply, camera().reset());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTestTimeoutMs));
}

TEST_F(ConnectedCamera, CameraErrorMessagesReachTheLog)
{
    LogCapture log;
    // The lower 16 bits hold the error number and the upper ones the trace: (5 << 16) | 18 is
    // logged as error 18, trace 5.
    fake.sendError((5u << 16) | 18u, "laser too hot", 12, 1);
    // The message arrives on its own and not as an answer to a call, so the log is polled for up
    // to 100 times 10 ms; the check after the loop decides.
    for (int i = 0; i < 100 && !log.contains("laser too hot"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(log.contains("<cam-err_proto> Error: 18 : Trace: 5. laser too hot"));
}

// A reply of an id the operation neither expects nor names as an alternative is taken for no request: it is
// dropped and the request waits on, for its own reply, or without one until it ends as unanswered. The replies
// that must be taken are awaited with the test's long time-out, which a busy machine never reaches: the request
// returns as soon as its reply comes.
TEST_F(ConnectedCamera, AReplyOfAnotherIdIsDroppedWhileTheRequestWaitsOn)
{
    LogCapture log;
    fake.setReply(2, FakeCamera::ack(2, 0));
    // The stray reply carries status 0 for request 2 in its body, but its id is that of a state
    // reply. The id alone rules it out; the body is not considered.
    fake.precedeNextReply(2, Reply{0x20002, words({2, 0})});
    EXPECT_EQ(0, camera().reset()) << "the reply that came first ended the request";
    EXPECT_TRUE(log.contains("<cam-ctrl_proto> Message: Control - transact - reply 0x20002 is not awaited by "
                             "request 0x2. Ignoring it."));
    fake.setReply(0x14, Reply{0x20008, ""});
    fake.precedeNextReply(0x14, Reply{0x20002, "x"});
    EXPECT_EQ(0, camera().configureCameraBuffer(1536)) << "the alternative the stream configuration names";

    // From here on only wrong replies come, so each request runs its full time. The short time-out
    // keeps that bearable.
    ASSERT_EQ(0, camera().setProtocolTimeout(200));
    fake.setReply(2, Reply{0x20002, words({2, 0})});
    EXPECT_EQ(EthernetCameraImpl::kNoReply, camera().reset());
    fake.setReply(0x14, Reply{0x20002, "x"});
    EXPECT_EQ(EthernetCameraImpl::kNoReply, camera().configureCameraBuffer(1536));
}

// An acknowledgement names the request it answers. The requests that check that name take no other: one
// that names another request is dropped like a reply of another id, and the request waits on. The loose
// requests, which never read the name, take any.
TEST_F(ConnectedCamera, AnAcknowledgementOfAnotherRequestIsDroppedByTheRequestsThatCheckTheName)
{
    LogCapture log;
    ASSERT_EQ(0, camera().setProtocolTimeout(200));
    // Each row answers a request with an acknowledgement that reports success but names another
    // request. Start and stop get each other's, the mix-up that would do the most harm.
    struct Case {
        const char* legend;
        uint32_t requestId;
        uint32_t acknowledgedId;
        int (EthernetCameraImpl::*operation)();
    } cases[] = {
        {"reset", 2, 5, &EthernetCameraImpl::reset},
        {"start", 5, 6, &EthernetCameraImpl::start},
        {"stop", 6, 5, &EthernetCameraImpl::stop},
        {"request 16", 0x16, 0x17, &EthernetCameraImpl::sendRequest16},
    };
    for (const Case& row : cases) {
        fake.setReply(row.requestId, FakeCamera::ack(row.acknowledgedId, 0));
        EXPECT_EQ(EthernetCameraImpl::kNoReply, (camera().*row.operation)()) << row.legend;
    }
    EXPECT_TRUE(log.contains("<cam-ctrl_proto> Message: Control - transact - acknowledgement of request 0x5 is "
                             "not awaited by request 0x2. Ignoring it."));
    // This operation sends a body and takes another road than the table's plain member calls, so
    // it is checked separately.
    fake.setReply(0x10001, FakeCamera::ack(0x10006, 0));
    EXPECT_EQ(EthernetCameraImpl::kNoReply, camera().setActiveConfiguration("Measurement"));
    // The acknowledgement that must be taken is awaited with the long time-out: a busy machine may deliver it
    // later than the short one that ends the unanswered requests above.
    ASSERT_EQ(0, camera().setProtocolTimeout(kTestTimeoutMs));
    fake.setReply(0x11, FakeCamera::ack(0x99, 0));
    EXPECT_EQ(0, camera().sendRequest11()) << "a loose request takes an acknowledgement whatever it names";
}

namespace {
typedef FakeCamera::Numbering Numbering;

// Only labels the failure messages of the loops below.
const char* nameOf(Numbering numbering)
{
    switch (numbering) {
    case Numbering::Zero: return "transaction 0";
    case Numbering::OwnCounter: return "camera's own counter";
    default: return "request's transaction";
    }
}

// Scripts the three operations the numbering tests use: reset (2), camera state (3) and camera
// information (9). Their replies have three different kinds of content, so a mix-up is noticed.
void scriptReplies(FakeCamera& fake)
{
    fake.setReply(2, FakeCamera::ack(2, 0));
    fake.setReply(3, Reply{0x20002, "RUNNING"});
    fake.setReply(9, Reply{0x2000C, std::string("fw\0v2\0SN7\0", 10)});
}
} // namespace

// A camera may echo the request's transaction number, send 0 or number its replies itself: the library never
// compares the number, so every request gets its reply.
TEST(EthernetCameraReplies, AreTakenWhateverTransactionNumberTheyCarry)
{
    for (Numbering numbering : {Numbering::EchoRequest, Numbering::Zero, Numbering::OwnCounter}) {
        SCOPED_TRACE(nameOf(numbering));
        FakeCamera fake;
        fake.setReplyNumbering(numbering);
        scriptReplies(fake);
        CameraUnderTest subject(fake);
        // Connecting already depends on replies that carry the chosen numbering, so a library that
        // compared transaction numbers would fail here first.
        ASSERT_EQ(0, subject.camera.connect());
        CameraState state = CameraState::NotInitialized;
        EXPECT_EQ(0, subject.camera.getCameraState(state));
        EXPECT_EQ(CameraState::Running, state);
        EXPECT_EQ(0, subject.camera.reset());
        StringH first, second, third;
        EXPECT_EQ(0, subject.camera.getCameraInfo(first, second, third));
        EXPECT_STREQ("SN7", third.c_str());
        EXPECT_EQ(0, subject.camera.disconnect());
    }
}

// An acknowledgement that comes after its request timed out is never taken by the next acknowledged request,
// however the camera numbers its replies: a start that timed out leaves the stop that follows it unharmed.
TEST(EthernetCameraReplies, ALateAcknowledgementIsNotTakenByTheNextAcknowledgedRequest)
{
    for (Numbering numbering : {Numbering::EchoRequest, Numbering::Zero, Numbering::OwnCounter}) {
        SCOPED_TRACE(nameOf(numbering));
        LogCapture log;
        FakeCamera fake;
        fake.setReplyNumbering(numbering);
        fake.setReply(5, FakeCamera::ack(5, 0));
        fake.setReply(6, FakeCamera::ack(6, 0));
        CameraUnderTest subject(fake);
        EthernetCamera& camera = subject.camera;
        ASSERT_EQ(0, camera.connect());

        // The camera answers the start only while the stop waits, just before its answer to the stop.
        fake.holdNextReply(5);
        ASSERT_EQ(0, camera.setProtocolTimeout(200));
        EXPECT_EQ(EthernetCameraImpl::kNoReply, camera.start());
        // The stop must succeed, so it gets the long time-out; only the start before it was meant
        // to run out.
        ASSERT_EQ(0, camera.setProtocolTimeout(kTestTimeoutMs));
        // Both replies are acknowledgements with status 0, so only the request id they name can
        // tell them apart.
        EXPECT_EQ(0, camera.stop()) << "the late acknowledgement of the start was taken for the stop";
        EXPECT_TRUE(log.contains("Control - transact - acknowledgement of request 0x5 is not awaited by request "
                                 "0x6. Ignoring it."));
        EXPECT_EQ(0, camera.start()) << "and the next start gets its own acknowledgement";
        EXPECT_EQ(0, camera.disconnect());
    }
}

// A reply that comes after its request timed out is never taken for the next request, however the camera
// numbers its replies: neither when it arrives before the next request is sent nor while that one waits.
TEST(EthernetCameraReplies, ALateReplyIsNotTakenForTheNextRequest)
{
    for (Numbering numbering : {Numbering::EchoRequest, Numbering::Zero, Numbering::OwnCounter}) {
        SCOPED_TRACE(nameOf(numbering));
        LogCapture log;
        FakeCamera fake;
        fake.setReplyNumbering(numbering);
        scriptReplies(fake);
        CameraUnderTest subject(fake);
        ASSERT_EQ(0, subject.camera.connect());
        const int shortTimeoutMs = 200;
        CameraState state = CameraState::NotInitialized;

        // Late while the next request waits: the camera sends it just before its answer to that request.
        fake.holdNextReply(3);
        ASSERT_EQ(0, subject.camera.setProtocolTimeout(shortTimeoutMs));
        EXPECT_EQ(EthernetCameraImpl::kNoReply, subject.camera.getCameraState(state));
        ASSERT_EQ(0, subject.camera.setProtocolTimeout(kTestTimeoutMs));
        // The next request awaits 0x2000C while the late reply is 0x20002, so its id is enough to
        // drop it.
        StringH first, second, third;
        EXPECT_EQ(0, subject.camera.getCameraInfo(first, second, third));
        EXPECT_STREQ("fw", first.c_str());
        EXPECT_TRUE(log.contains("Control - transact - reply 0x20002 is not awaited by request 0x9. Ignoring it."));

        // Late before the next request is sent: it arrives while nothing waits.
        fake.setReply(3, Reply{0x20002, "HALTED"});
        fake.holdNextReply(3);
        ASSERT_EQ(0, subject.camera.setProtocolTimeout(shortTimeoutMs));
        EXPECT_EQ(EthernetCameraImpl::kNoReply, subject.camera.getCameraState(state));
        ASSERT_EQ(0, subject.camera.setProtocolTimeout(kTestTimeoutMs));
        // Replaces the script for new requests; the reply already held still says HALTED.
        fake.setReply(3, Reply{0x20002, "RUNNING"});
        // The count is taken before the held reply is sent, because the same message may already
        // be in the log from earlier steps.
        const size_t unexpected = log.count("Unexpected incoming message. Ignoring it.");
        fake.sendHeldReplies();
        // Waits up to 200 times 5 ms until the late reply has been received and dropped. Without
        // this it could arrive after the next state request is sent, where its id would make it
        // look like the right answer.
        for (int i = 0; i < 200 && log.count("Unexpected incoming message. Ignoring it.") == unexpected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(0, subject.camera.getCameraState(state));
        EXPECT_EQ(CameraState::Running, state) << "the late reply said Halted";
        // If a late reply stayed queued, each later request would receive the answer to the one
        // before it; a reset followed by another state query would reveal such a shift.
        EXPECT_EQ(0, subject.camera.reset()) << "and every request after it gets its own reply";
        EXPECT_EQ(0, subject.camera.getCameraState(state));
        EXPECT_EQ(CameraState::Running, state);
        EXPECT_EQ(0, subject.camera.disconnect());
    }
}
