// The real program measuring with its right camera VNX01 as a real camera: the copy of the shipped data
// folder points VNX01 at a fake camera on a loopback address of its own, which answers the control protocol
// and streams profiles during the measurement while the network loses, repeats and reorders packets. What
// the core stored for the camera must hold no record with a repeated or zero index, and every stored
// profile that is not made of what the camera sent must carry a nonzero status.
#include "support/OwnLoopbackHost.h"
#include "support/RealCore.h"
#include "support/SeededRandom.h"
#include "storage/Loader.h"

#include "trolley/TVKDataModel.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"
#include "processing/Domain.h"
#include "core/DataVectorBuffer.h"

#include "FakeCamera.h"
#include "FakeCardServer.h"
#include "FormatBuilders.h"
#include "ScanPacketBuilders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace realcore;

namespace {

const unsigned kValues = 1536;
const unsigned kMarkWidth = 4;
const unsigned kScanBytes = 2 * kValues + 4 * kMarkWidth;
const unsigned kBlockBytes = 1030;
const uint16_t kControlRequestPort = 5840;

// The profile format the core reads, "Lx3D 1" with 1536 range values and 4 marks, as the opix tests build it.
static_assert(kValues == 1536 && kMarkWidth == 4, "the scans must fit the profile format");
std::string ProfileFormat()
{
    opix::DataFormat format;
    addProfileComponent(format);
    return format.toString();
}

uint16_t ValueOf(uint32_t scan, unsigned i) { return static_cast<uint16_t>(scan * 7 + i); }

// Scan k: range values 7k + i, then the mark words (k unless given), 1, 2, 3.
std::string ScanBytes(uint32_t k, uint32_t mark)
{
    std::string bytes;
    for (unsigned i = 0; i < kValues; ++i) {
        const uint16_t value = ValueOf(k, i);
        bytes.append(reinterpret_cast<const char*>(&value), 2);
    }
    for (uint32_t word : {mark, 1u, 2u, 3u})
        bytes.append(reinterpret_cast<const char*>(&word), 4);
    bytes.resize(3 * kBlockBytes, '\0');
    return bytes;
}
std::string ScanBytes(uint32_t k) { return ScanBytes(k, k); }

// Sends scan k whole with the given bytes, its three blocks numbered on from the scans before.
void SendWholeScan(FakeCamera& camera, uint32_t k, const std::string& bytes)
{
    for (uint32_t b = 0; b < 3; ++b) {
        const uint32_t packet = 3 * (k - 1) + b + 1;
        camera.sendToGrabber(dataPacket(packet, k, b, bytes.substr(b * kBlockBytes, kBlockBytes)));
    }
}

// The camera's loopback address of its own, drawn once for this test program, so that the protocol's fixed
// control-request port is free on it.
const std::string& CameraHost()
{
    static const std::string host = OwnLoopbackHost();
    return host;
}

// The camera's stream with the network's faults, chosen by the scan's number.
class FaultyStream {
public:
    explicit FaultyStream(FakeCamera& camera) : m_camera(camera) {}

    void SendScan(uint32_t k)
    {
        const std::string bytes = ScanBytes(k);
        std::string blocks[3];
        for (uint32_t b = 0; b < 3; ++b)
            blocks[b] = dataPacket(m_number + b, k, b, bytes.substr(b * kBlockBytes, kBlockBytes));
        m_number += 3;
        if (!m_heldBack.empty()) {
            // The late last block of the scan before comes after this scan's first block.
            Send(blocks[0]);
            Send(m_heldBack);
            m_heldBack.clear();
            Send(blocks[1]);
            Send(blocks[2]);
            return;
        }
        switch (k % 10) {
        case 1: Send({blocks[0], blocks[1], blocks[1], blocks[2]}); break; // a repeated middle block
        case 2: Send({Beyond(k), blocks[1], blocks[2]}); break;           // a stray packet, the first block lost
        case 3: Send({blocks[0], blocks[2]}); break;                       // the middle block lost
        case 4: break;                                                     // the whole scan lost
        case 5: Send({blocks[0], blocks[1]}); break;                       // the last block, with the mark, lost
        case 6: Send({blocks[0], blocks[2], blocks[1]}); break;            // reordered within the scan
        case 7: Send({blocks[0], blocks[1], blocks[2], blocks[2]}); break; // a repeated last block
        case 8:                                                            // the last block comes late
            Send({blocks[0], blocks[1]});
            m_heldBack = blocks[2];
            break;
        case 9: Send({blocks[0], blocks[2]}); break;                       // the middle block lost
        default: Send({blocks[0], blocks[1], blocks[2]}); break;
        }
    }

private:
    std::string Beyond(uint32_t k) { return dataPacket(m_number, k, 40, std::string(kBlockBytes, 'x')); }
    void Send(const std::string& datagram) { m_camera.sendToGrabber(datagram); }
    void Send(std::initializer_list<std::string> datagrams)
    {
        for (const std::string& datagram : datagrams)
            Send(datagram);
    }

    FakeCamera& m_camera;
    uint32_t m_number = 1;
    std::string m_heldBack;
};

struct StoredProfile {
    int64_t index = 0;
    uint32_t status = 0;
    std::vector<uint16_t> values;
};

template <typename T>
T RawOf(const CDataVector& record, CSignal* signal)
{
    T value{};
    std::memcpy(&value, record.GetData() + signal->GetDataHandler()->GetRawOffset(), sizeof(value));
    return value;
}

// The right camera's stored channels of a measurement, read back as the batch processor reads them: a
// loader of the raw channels over the distance domain's records.
std::vector<StoredProfile> LoadRightCamera(const CoreDataFolder& folder, const std::string& measurement)
{
    CTVKDataModel model;
    model.SetRunMode(PROC);
    model.SetRootDir(folder.Root());
    model.Init();
    model.LoadCfgZav();
    CDomain* domain = nullptr;
    for (int i = 0; i < model.Domains.count; ++i)
        if (model.Domains.items[i]->GetName() == "TVK")
            domain = dynamic_cast<CDomain*>(model.Domains.items[i]);
    std::vector<StoredProfile> stored;
    if (domain == nullptr) {
        ADD_FAILURE() << "no distance domain";
        return stored;
    }
    CDataVectorBuffer* records = domain->GetDataBuffer();
    CLoader loader;
    loader.Init(&model, records);
    loader.SetFlags(true, false, false);
    loader.SetDataDir(measurement);
    loader.Start();
    CSignal* index = model.FindSignal("IndexRight");
    CSignal* status = model.FindSignal("StatusRight");
    CSignal* profile = model.FindSignal("pPowerProfileRight");
    for (int k = 0; k < loader.GetRecordCount(); ++k) {
        records->Restart(k);
        loader.LoadIndex(k, k);
        const CDataVector* record = records->Get(k);
        if (record == nullptr)
            break;
        StoredProfile item;
        item.index = RawOf<int64_t>(*record, index);
        item.status = RawOf<uint32_t>(*record, status);
        item.values.resize(kValues);
        std::memcpy(item.values.data(), record->GetData() + profile->GetDataHandler()->GetRawOffset(), 2 * kValues);
        stored.push_back(item);
    }
    loader.Stop();
    return stored;
}

// A step stores the mean of its profiles' seen points. Scan k's values are 7k + i, so the mean of undamaged
// profiles is again c + i; a profile with points the camera never sent shows as a step off that line.
bool IsMadeOfProfilesTheCameraSent(const StoredProfile& stored)
{
    for (unsigned i = 0; i < kValues; ++i)
        if (stored.values[i] != static_cast<uint16_t>(stored.values[0] + i))
            return false;
    return stored.values[0] != 0;
}

// The replies of the camera to the requests the core makes while it sets the camera up and measures.
void ScriptCamera(FakeCamera& camera)
{
    camera.setReply(0x10002, FakeCamera::Reply{0x2000A, FakeCamera::words({0, 0, 0})});
    camera.setReply(0x10001, FakeCamera::ack(0x10001, 0));
    camera.setReply(0x10006, FakeCamera::Reply{0x20006, FakeCamera::words({0}) + ProfileFormat()});
    camera.setReply(3, FakeCamera::Reply{0x20002, "RUNNING"});
    camera.setReply(5, FakeCamera::ack(5, 0));
    camera.setReply(6, FakeCamera::ack(6, 0));
    camera.setReply(9, FakeCamera::Reply{0x2000C, std::string("fw\0v2\0SN7\0", 10)});
}

// The copy of the shipped data folder with VNX01 pointed at the fake camera.
void PointRightCameraAtTheFake(CoreDataFolder& folder)
{
    // The camera's parameter file, which a real camera's user keeps beside the configuration.
    CoreDataFolder::WriteText(folder.Path("measurement/VNX01.prm"), "<ROOT>\n<CAMERA>\n <A> 1 </A>\n</CAMERA>\n</ROOT>\n");
    folder.SetConnection("VNX01", "<ConnectionInfo Enabled=\"1\" DeviceType=\"VNX\" Name=\"VNX01\" Type=\"ETH\">"
                                  "<Protocol>TCP</Protocol><Address>" + CameraHost() + "</Address><Port>" +
                                      std::to_string(kControlRequestPort) + "</Port>"
                                  "<Sampling domain=\"TIME\" Units=\"Hz\">200</Sampling></ConnectionInfo>");
}

// How many start requests the core has sent the camera (the control protocol's start, id 5).
std::size_t StartRequests(const FakeCamera& camera)
{
    std::size_t starts = 0;
    for (const FakeCamera::Request& request : camera.requests())
        starts += request.id == 5 ? 1 : 0;
    return starts;
}

// The real program on the folder with VNX01 pointed at the camera: the operator switches the hardware up,
// measures for a while, as often as asked, as the camera streams its scans (sendScan(k) sends scan k) and
// quits; the core must tell nothing about the camera.
// The steps a measurement makes at least, however slowly a busy machine lets the simulated trolley walk:
// enough stored profiles to judge.
constexpr int64_t kStepsToJudge = 12;

void MeasureWithTheCamera(FakeCamera& camera, CoreDataFolder& folder, std::chrono::seconds measuring,
                          const std::function<void(uint32_t)>& sendScan, int measurements = 1)
{
    PointRightCameraAtTheFake(folder);
    // Short steps, so that a few seconds of measuring store many profiles. The simulated card walks only as
    // fast as its thread gets the processor, so a busy machine slows the steps down with the core.
    folder.ReplaceInConfig("Units=\"m\" Step=\"0.25\"", "Units=\"m\" Step=\"0.05\"");
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    gui.HwUp();
    ASSERT_TRUE(camera.streamChannelSetUp()) << core.Output();
    // Like a real camera, the fake streams from the core's start request on (sent once the grabber listens),
    // not from the moment the operator's poll sees the measuring state: on a busy machine that can come after
    // the first step, which then finds no profile at all.
    // Each start begins the scans anew, as the simulated card begins its wheel count anew with each
    // measurement.
    // The count before the first start is taken here, not in the stream's thread, which a busy machine may
    // run only after the core's start request came.
    const std::size_t startsBefore = StartRequests(camera);
    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        for (std::size_t starts = startsBefore; streaming;) {
            while (streaming && StartRequests(camera) == starts)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            starts = StartRequests(camera);
            // Four counts of the camera's mark per scan, every 3 ms: ahead of the simulated card's count of
            // one per millisecond however busy the machine, so that every step finds profiles of its own.
            for (uint32_t k = 1; streaming && StartRequests(camera) == starts; ++k) {
                sendScan(k);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        }
    });
    // The stream ends however the operator's steps end, also on a failed assertion.
    struct EndOfStream {
        std::atomic<bool>& streaming;
        std::thread& stream;
        ~EndOfStream()
        {
            streaming = false;
            stream.join();
        }
    } endOfStream{streaming, stream};
    // The camera streams on between the measurements, as a real one does; the core takes what comes while
    // its grabber listens.
    for (int i = 0; i < measurements && !::testing::Test::HasFatalFailure(); ++i)
        gui.MeasureFor(measuring, kStepsToJudge);
    streaming = false;
    EXPECT_EQ(0, gui.Quit()) << core.Output();
    EXPECT_FALSE(gui.WasTold("VNX01")) << gui.NotificationText();
}

}  // namespace

TEST(CameraCoreTest, AMeasurementUnderPacketLossStoresNoDamagedProfileAsAGoodOne)
{
    FakeCamera camera(CameraHost(), kControlRequestPort);
    ASSERT_TRUE(camera.IsReachable()) << "cannot bind the fake camera to " << CameraHost();
    ScriptCamera(camera);

    CoreDataFolder folder;
    FaultyStream faulty(camera);
    ASSERT_NO_FATAL_FAILURE(
        MeasureWithTheCamera(camera, folder, std::chrono::seconds(3), [&faulty](uint32_t k) { faulty.SendScan(k); }));

    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    const std::vector<StoredProfile> stored = LoadRightCamera(folder, measurements[0]);
    ASSERT_GE(stored.size(), 10u) << "the measurement stored too little to judge";
    int damaged = 0;
    for (size_t k = 0; k < stored.size(); ++k) {
        EXPECT_NE(0, stored[k].index) << k;
        if (k > 0) {
            EXPECT_NE(stored[k - 1].index, stored[k].index) << k;
        }
        if (!IsMadeOfProfilesTheCameraSent(stored[k])) {
            ++damaged;
            EXPECT_NE(0u, stored[k].status) << "record " << k << ", scan " << stored[k].index / 4;
        }
    }
    EXPECT_GT(damaged, 0) << "no damaged profile was stored: the stream's faults did not reach the records";
}

// A camera that numbers its replies itself, or sends 0 in place of the request's transaction number, is
// set up and measures like any other: the core's camera never matches a reply by that number.
TEST(CameraCoreTest, ACameraThatNumbersItsRepliesItselfMeasures)
{
    for (FakeCamera::Numbering numbering : {FakeCamera::Numbering::OwnCounter, FakeCamera::Numbering::Zero}) {
        SCOPED_TRACE(numbering == FakeCamera::Numbering::Zero ? "transaction 0" : "the camera's own counter");
        FakeCamera camera(CameraHost(), kControlRequestPort);
        ASSERT_TRUE(camera.IsReachable()) << "cannot bind the fake camera to " << CameraHost();
        camera.setReplyNumbering(numbering);
        ScriptCamera(camera);

        CoreDataFolder folder;
        ASSERT_NO_FATAL_FAILURE(MeasureWithTheCamera(camera, folder, std::chrono::seconds(2), [&camera](uint32_t k) {
            SendWholeScan(camera, k, ScanBytes(k));
        }));

        const std::vector<std::string> measurements = folder.Measurements();
        ASSERT_EQ(1u, measurements.size());
        const std::vector<StoredProfile> stored = LoadRightCamera(folder, measurements[0]);
        ASSERT_GE(stored.size(), 10u);
        int good = 0;
        for (const StoredProfile& profile : stored)
            good += IsMadeOfProfilesTheCameraSent(profile) && profile.status == 0 ? 1 : 0;
        EXPECT_GE(good, 10) << "the camera's profiles did not reach the records";
    }
}

// An acknowledgement that comes once more, late, while the next start waits (a stop's answer the network
// delayed, or one that came after its request had given up) names the stop: the start waits on for its own
// and the next measurement stores the camera's profiles, instead of failing the start with status 4.
TEST(CameraCoreTest, ALateAcknowledgementOfTheStopIsNotTakenByTheNextStart)
{
    FakeCamera camera(CameraHost(), kControlRequestPort);
    ASSERT_TRUE(camera.IsReachable()) << "cannot bind the fake camera to " << CameraHost();
    ScriptCamera(camera);
    const uint32_t kStart = 5;
    const uint32_t kStop = 6;
    camera.repeatNextReplyLate(kStop, kStart);

    CoreDataFolder folder;
    ASSERT_NO_FATAL_FAILURE(MeasureWithTheCamera(
        camera, folder, std::chrono::seconds(2), [&camera](uint32_t k) { SendWholeScan(camera, k, ScanBytes(k)); },
        2));
    EXPECT_EQ(1u, camera.repeatedReplies()) << "the stop's acknowledgement never came late";

    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(2u, measurements.size());
    const std::vector<StoredProfile> stored = LoadRightCamera(folder, measurements[1]);
    int good = 0;
    for (const StoredProfile& profile : stored)
        good += IsMadeOfProfilesTheCameraSent(profile) && profile.status == 0 ? 1 : 0;
    EXPECT_GE(good, 10) << "the second measurement holds too few of the camera's profiles";
}

namespace {

// The fake card on a TCP link of its own, sampling at 250 Hz on its own clock (two wheel pulses a sample).
std::string CardConnection(const CFakeCardServer& card)
{
    return "<ConnectionInfo Enabled=\"1\" DeviceType=\"BRX\" Name=\"BRX01\" Type=\"ETH\"><Protocol>TCP</Protocol>"
           "<Address>127.0.0.1</Address><Port>" + std::to_string(card.CardPort()) +
           "</Port><Sampling domain=\"TIME\" Units=\"Hz\">250</Sampling></ConnectionInfo>";
}

// The card's wheel count now: the card counts two pulses per sample from the start of its measurement.
int64_t CardCountNow(CFakeCardServer& card)
{
    uint64_t made = 0;
    card.WithCard([&](CFakeCard& fake) { made = fake.SamplesMade(); });
    return made > 0 ? 2 * static_cast<int64_t>(made - 1) : 0;
}

// A camera on the same wheel as the card, scanning at the rate its connection names (200 Hz), each scan
// marked with the card's count at the time it was taken (the camera counts in quarters of it). Every scan
// carries the same range values, so that a step's mean is again a profile the camera sent.
class WheelCamera {
public:
    WheelCamera(FakeCamera& camera, CFakeCardServer& card) : m_camera(camera), m_card(card)
    {
        m_thread = std::thread([this] { Stream(); });
    }
    ~WheelCamera() { Stop(); }
    void Stop()
    {
        m_streaming = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static constexpr int kScanPeriodMs = 5;
    void Stream()
    {
        for (uint32_t k = 1; m_streaming; ++k) {
            const uint32_t mark = static_cast<uint32_t>(CardCountNow(m_card) / 4);
            SendWholeScan(m_camera, k, ScanBytes(1, mark));
            std::this_thread::sleep_for(std::chrono::milliseconds(kScanPeriodMs));
        }
    }

    FakeCamera& m_camera;
    CFakeCardServer& m_card;
    std::atomic<bool> m_streaming{true};
    std::thread m_thread;
};

void PressPause(GuiOperator& gui, bool pause, int pair)
{
    const int kAcceptBoundMs = 15000;
    pb::CommandPauseMeasurement command;
    command.set_pause(pause);
    const pb::SuccessResponse answer = gui.CommandUntilAccepted(pb::mc_CommandPauseMeasurement, command, kAcceptBoundMs);
    EXPECT_TRUE(answer.wasactionsuccessful()) << (pause ? "Pause" : "Resume") << " of pair " << pair << " refused";
}

// A machine too busy for the data thread to keep up loses card samples to newer ones: the run goes on with the
// samples still held, the log counts each loss, and the operator is told once, in these words. It is the one
// notification a quick pause and resume may bring on a busy machine.
const char* const kToldCardLoss = "Samples of BRX01 were lost: the processing fell behind the device.";
const char* const kLoggedCardLoss = " records of BRX01 [";

// The notifications other than the told loss of card samples.
std::string NotificationsButCardLoss(const GuiOperator& gui)
{
    std::string text;
    for (const std::string& line : gui.Notifications())
        if (line.rfind(kToldCardLoss, 0) != 0)
            text += "  " + line + "\n";
    return text;
}

// The resampler's last lines of the core's log: when the run ended, they show where the card's and the
// cameras' counts stood.
std::string ResamplerLogTail(const CoreDataFolder& folder)
{
    const std::size_t kLines = 30;
    std::istringstream log(folder.MainLogText());
    std::deque<std::string> tail;
    for (std::string line; std::getline(log, line);) {
        if (line.find("TVKKmResampler") == std::string::npos && line.find("VNX0") == std::string::npos)
            continue;
        tail.push_back(line);
        if (tail.size() > kLines)
            tail.pop_front();
    }
    std::string text;
    for (const std::string& line : tail)
        text += line + "\n";
    return text;
}

}  // namespace

// A double press of Pause and Resume, or a GUI that resumes within a second, with a real card and a camera
// on the same wheel: every change of state waits until each thread has taken it, which the GPS receiver's
// reading holds up to a second, and a second's scans of the camera at its rate (200) are four times what its
// grabber's ring holds (50). Twenty pairs at gaps of 0 to 1 s never end the run, and every step the distance
// domain stored holds profiles the camera sent. A machine too busy for the data thread may lose card samples on
// the way: that loss is the system's to tell, and is allowed where it is told; the camera stays in step all the same.
// The steps keep the shipped length (0.25 m, four a second at the card's pace): the card samples on its own
// clock however busy the machine, and at twenty steps a second a busy machine's sanitized core fell seconds
// behind the camera, whose ring holds five, which is a pace and not what this test is about.
TEST(CameraCoreTest, QuickPausesAndResumesKeepTheCameraInStepWithTheCard)
{
    const int kPairs = 20;
    const std::size_t kLongestGapMs = 1000;
    const int kStateBoundMs = 15000;
    FakeCamera camera(CameraHost(), kControlRequestPort);
    ASSERT_TRUE(camera.IsReachable()) << "cannot bind the fake camera to " << CameraHost();
    ScriptCamera(camera);
    CFakeCardServer card(FakeCardLink::Tcp);

    CoreDataFolder folder;
    PointRightCameraAtTheFake(folder);
    folder.SetConnection("BRX01", CardConnection(card));
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected()) << core.Output();
    ASSERT_NO_FATAL_FAILURE(gui.HwUp());
    ASSERT_TRUE(camera.streamChannelSetUp()) << core.Output();
    {
        WheelCamera stream(camera, card);
        ASSERT_NO_FATAL_FAILURE(gui.StartMeasurement());
        SeededRandom random(9);
        for (int pair = 0; pair < kPairs && NotificationsButCardLoss(gui).empty() && !HasFailure(); ++pair) {
            PressPause(gui, true, pair);
            std::this_thread::sleep_for(std::chrono::milliseconds(random.Pick(kLongestGapMs + 1)));
            PressPause(gui, false, pair);
            EXPECT_TRUE(gui.WaitForState("Measuring", kStateBoundMs)) << "pair " << pair;
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + random.Pick(kLongestGapMs + 1)));
        }
        EXPECT_TRUE(gui.WaitForState("Measuring", kStateBoundMs)) << gui.NotificationText();
        const pb::SuccessResponse stop =
            gui.CommandUntilAccepted(pb::mc_CommandStopMeasurement, pb::CommandStopMeasurement(), kStateBoundMs);
        EXPECT_TRUE(stop.wasactionsuccessful()) << gui.NotificationText();
        EXPECT_TRUE(gui.WaitForState("HWUp"));
    }
    EXPECT_EQ("", NotificationsButCardLoss(gui));
    EXPECT_EQ(0, gui.QuitWhenAccepted()) << core.Output();
    // Whichever pace the machine gave: card samples lost are lost as the system tells it, logged and told.
    const bool lossLogged = folder.MainLogText().find(kLoggedCardLoss) != std::string::npos;
    EXPECT_EQ(lossLogged, gui.WasTold(kToldCardLoss)) << gui.NotificationText();
    RecordProperty("cardSamplesLost", lossLogged ? "yes" : "no");
    if (HasFailure())
        ADD_FAILURE() << "the resampler's last log lines:\n" << ResamplerLogTail(folder);

    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    const std::vector<StoredProfile> stored = LoadRightCamera(folder, measurements[0]);
    ASSERT_GE(stored.size(), 10u) << "the measurement stored too little to judge";
    for (size_t k = 0; k < stored.size(); ++k)
        EXPECT_TRUE(IsMadeOfProfilesTheCameraSent(stored[k]) && stored[k].status == 0)
            << "step " << k << " holds no profile the camera sent";
}
