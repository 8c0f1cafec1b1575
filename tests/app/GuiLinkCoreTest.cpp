// The real program's GUI link as a faulty or a careful GUI meets it: a GUI that stops reading loses its
// connection and holds neither a thread nor the core's Quit; the measurement description offers only the
// listed domains; the offline state names the open measurement or nothing; measurement notes need a
// measurement; the threads carry the names of their work; a GUI that leaves right after its requests has them
// all served.
#include "support/GuiRequests.h"
#include "support/RealCore.h"

#include "threads/UIThread.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace realcore;

namespace {

// A GUI that sends requests but never reads: its receive buffer is small, so the core's replies soon have
// nowhere to go.
class NonReadingGui {
public:
    explicit NonReadingGui(const Poco::Net::SocketAddress& core)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int smallBuffer = 4096;
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &smallBuffer, sizeof smallBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(core.port());
        ::inet_pton(AF_INET, core.host().toString().c_str(), &address.sin_addr);
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NonReadingGui() { ::close(m_socket); }

    bool IsConnected() const { return m_connected; }
    // Sends every byte, or stops when the core takes no more for a while.
    void Send(const std::string& bytes)
    {
        timeval timeout{2, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return;
            sent += static_cast<std::size_t>(count);
        }
    }
    // Waits, without reading, until the core has ended the connection; false when it is still open after the
    // time. A core that ends it sends its close only behind the replies this GUI never reads, so the close
    // never arrives here: the kernel's table of TCP connections shows the core's end leaving ESTABLISHED.
    bool WaitUntilEndedByCore(const Poco::Net::SocketAddress& core, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!IsOpenAtTheCore(core))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Whether the core's end of the connection is established, as the kernel's table shows it.
    bool IsOpenAtTheCore(const Poco::Net::SocketAddress& core) const
    {
        sockaddr_in own{};
        socklen_t size = sizeof own;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&own), &size);
        return IsEstablished(ProcNetTcpAddress(*reinterpret_cast<const in_addr*>(core.host().addr()), core.port()),
                             ProcNetTcpAddress(own.sin_addr, ntohs(own.sin_port)));
    }
    // Reads what the core sent until it closes the connection; false when it is still open after the time.
    bool DrainUntilClosed(int timeoutMs)
    {
        timeval timeout{0, 100000};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t count = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return true;
        }
        return false;
    }

private:
    // An IPv4 end as /proc/net/tcp prints it: the address's 32 bits as the machine holds them, the port.
    static std::string ProcNetTcpAddress(in_addr address, unsigned port)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X:%04X", address.s_addr, port);
        return text;
    }
    static bool IsEstablished(const std::string& localEnd, const std::string& remoteEnd)
    {
        constexpr const char* kEstablished = "01";
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local == localEnd && remote == remoteEnd)
                return state == kEstablished;
        }
        return false;
    }

    int m_socket = -1;
    bool m_connected = false;
};

// Enough requests that their replies overflow every buffer between the core and a GUI that does not read;
// a hardware-up command comes last, so that a core still handling the stalled GUI's frames shows it. The core's
// send buffer grows to some 4 MB, and a connection's thread, which yields to the measurement's, makes replies
// slowly on a busy machine: the first requests ask for keys whose long names their replies carry back, so that
// a few replies fill the buffers, whatever the pace; the many small ones after them fill what is left.
std::string FloodOfRequests()
{
    constexpr int kLongKeys = 12;
    constexpr std::size_t kLongKeyBytes = 450000;
    std::string frames;
    for (int i = 0; i < kLongKeys; ++i) {
        pb::RequestCustomData request;
        request.add_keys(std::string(kLongKeyBytes, static_cast<char>('a' + i)));
        frames += CMessageFrame::Encode(pb::mc_RequestCustomData, request);
    }
    for (int i = 0; i < 20000; ++i)
        frames += CMessageFrame::Encode(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo());
    frames += CMessageFrame::Encode(pb::mc_CommandHWUp, pb::CommandHWUp());
    return frames;
}

int64_t MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

pb::ResponseMeasurementInfo MeasurementInfo(GuiOperator& gui)
{
    return gui.Client().Ask<pb::ResponseMeasurementInfo>(pb::mc_RequestMeasurementInfo, pb::RequestMeasurementInfo(),
                                                         pb::mc_ResponseMeasurementInfo);
}

void ExpectOnlyTheDistanceDomain(const pb::ResponseMeasurementInfo& info, const std::string& mode)
{
    ASSERT_EQ(1, info.domaindistancesteps_size()) << mode;
    EXPECT_EQ("TVK", info.domaindistancesteps(0).domain()) << mode;
    EXPECT_EQ(0.25, info.domaindistancesteps(0).step()) << mode;
    std::set<std::string> symbols;
    for (const pb::SignalInfo& signal : info.signalinfo()) {
        EXPECT_EQ("TVK", signal.signalkey().domain()) << mode << " " << signal.signalkey().signalid();
        EXPECT_TRUE(symbols.insert(signal.signalkey().signalid()).second)
            << mode << ": " << signal.signalkey().signalid() << " is described twice";
    }
    EXPECT_GT(symbols.size(), 10u) << mode;
    EXPECT_EQ(0u, symbols.count("events")) << mode;
}

// The core's log files and its console output, as one text.
std::string AllLogText(const CoreDataFolder& folder, CoreProcess& core)
{
    std::string text = core.Output();
    for (Poco::DirectoryIterator it(folder.Path("log")), end; it != end; ++it)
        if (it->isFile())
            text += CoreDataFolder::ReadText(it.path().toString());
    return text;
}

std::set<std::string> ThreadNames(pid_t pid)
{
    std::set<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (Poco::DirectoryIterator it(tasks), end; it != end; ++it) {
        std::ifstream comm(it.path().toString() + "/comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    return names;
}

}  // namespace

TEST(GuiLinkCoreTest, GuiThatStopsReadingLosesItsConnectionAndNothingMoreOfItIsHandled)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));

    NonReadingGui stalled(core.GuiAddress());
    ASSERT_TRUE(stalled.IsConnected());
    const auto sent = std::chrono::steady_clock::now();
    stalled.Send(FloodOfRequests());
    // Once the buffers between them are full, the core gives the stalled GUI a few seconds, then ends its
    // connection; the GUI reads again only after that.
    const std::string kGaveUp = "Output buffer not sended!";
    // A generous limit: a busy machine slows the core's answers to the flood, and with them the moment its
    // sends stall.
    constexpr int64_t kGiveUpWaitMs = 180000;
    while (core.Output().find(kGaveUp) == std::string::npos && MsSince(sent) < kGiveUpWaitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(std::string::npos, core.Output().find(kGaveUp)) << core.Output();
    EXPECT_GE(MsSince(sent), CUIThread::kSendStallTimeoutMs);
    EXPECT_TRUE(stalled.DrainUntilClosed(10000));
    // The frames after the failed send were dropped: the hardware-up command at the end never ran.
    EXPECT_EQ("HWStandby", gui.State());

    // The careful GUI was served all along, and a new GUI is served in the stalled one's place.
    GuiOperator second(core);
    ASSERT_TRUE(second.IsConnected());
    EXPECT_EQ("HWStandby", second.State());
    EXPECT_EQ(0, gui.Quit());
}

// A GUI that sends its requests and leaves at once, without waiting for the replies, still has every request
// carried out: the core serves what it received and ends the connection after the last reply. A test that
// plays such a GUI (the fuzzer) must wait for that end before another GUI works, or those requests arrive in
// the middle of the other GUI's work.
TEST(GuiLinkCoreTest, GuiThatLeavesRightAfterItsRequestsHasEveryOneServedBeforeTheLinkEnds)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));

    guitest::FakeGuiClient leaving(core.GuiAddress());
    leaving.Send(pb::mc_CommandHWUp, pb::CommandHWUp());
    leaving.Send(pb::mc_RequestStatus, pb::RequestStatus());
    constexpr int kServedWithinMs = 60000;
    EXPECT_EQ(2, leaving.FinishSending(kServedWithinMs)) << "replies before the core ended the connection";
    EXPECT_TRUE(gui.WaitForState("HWUp"));
    EXPECT_EQ(0, gui.Quit());
}

TEST(GuiLinkCoreTest, QuitEndsTheCoreWithinASecondWhileAGuiStopsReading)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));

    NonReadingGui stalled(core.GuiAddress());
    ASSERT_TRUE(stalled.IsConnected());
    std::thread flood([&] { stalled.Send(FloodOfRequests()); });
    // Long enough for the replies to fill the buffers, short of the send time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // The console loop and the GUI connections each poll once a second; the stalled send gives up at once.
    // Both connections end within that; the process's end (a leak check under the sanitizers, slow on a busy
    // machine) is no part of it and is waited for apart.
    ASSERT_TRUE(stalled.IsOpenAtTheCore(core.GuiAddress()));
    const auto quit = std::chrono::steady_clock::now();
    const int64_t carefulEndMs = gui.QuitAndTimeTheLinksEnd();
    EXPECT_TRUE(stalled.WaitUntilEndedByCore(core.GuiAddress(), 10000)) << core.Output();
    const int64_t stalledEndMs = MsSince(quit);
    EXPECT_EQ(0, core.WaitForExit(60000)) << core.Output();
    flood.join();
    EXPECT_GE(carefulEndMs, 0);
    EXPECT_LT(carefulEndMs, 2500) << core.Output();
    EXPECT_LT(stalledEndMs, 2500) << core.Output();
}

TEST(GuiLinkCoreTest, ThreadsCarryTheNamesOfTheirWork)
{
    CoreDataFolder folder;
    CoreProcess core(folder, "/meas");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    gui.HwUp();

    const std::set<std::string> names = ThreadNames(core.Pid());
    for (const char* expected : {"BRX01", "VNX01", "VNX02", "GPS01", "Data", "GUI"})
        EXPECT_EQ(1u, names.count(expected)) << expected << " missing among the threads";
    // The operator's is the first GUI connection of the core.
    EXPECT_EQ(1u, names.count("GUI-1"));
    for (const std::string& name : names)
        EXPECT_LE(name.size(), 15u) << name;
    EXPECT_EQ(0, gui.Quit());
}

TEST(GuiLinkCoreTest, MeasurementInfoDescribesOnlyTheListedDomainInBothModes)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        ASSERT_TRUE(gui.WaitForState("HWStandby"));
        ExpectOnlyTheDistanceDomain(MeasurementInfo(gui), "measurement");
        EXPECT_EQ(0, gui.Quit());
    }
    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    ExpectOnlyTheDistanceDomain(MeasurementInfo(gui), "evaluation");
    EXPECT_EQ(0, gui.Quit());
}

TEST(GuiLinkCoreTest, OfflineStateNamesTheOpenMeasurementAndNotesNeedOne)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        // Before any measurement the notes have no folder to go to.
        const pb::SuccessResponse early = SetNotes(gui, "too early");
        EXPECT_FALSE(early.wasactionsuccessful());
        EXPECT_NE(std::string::npos, Reason(early).find("no measurement is open")) << Reason(early);
        gui.HwUp();
        gui.MeasureFor(std::chrono::seconds(1), StepsOfAMoment(std::chrono::seconds(1)));
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    EXPECT_FALSE(Poco::File(folder.Path("data/Notes.txt")).exists());
    const std::vector<std::string> measurements = folder.Measurements();
    ASSERT_EQ(1u, measurements.size());
    const std::string name = Poco::Path(measurements[0]).getFileName();

    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    EXPECT_FALSE(gui.OfflineState().has_openedmeasurement());
    EXPECT_FALSE(SetNotes(gui, "nothing open").wasactionsuccessful());
    EXPECT_FALSE(Poco::File(folder.Path("data/Notes.txt")).exists());

    // The GUI names the measurement by its folder alone.
    gui.OpenMeasurement(name);
    pb::ResponseOfflineState opened = gui.OfflineState();
    ASSERT_TRUE(opened.has_openedmeasurement());
    EXPECT_EQ(Poco::Path(measurements[0]).toString(), Poco::Path(opened.openedmeasurement()).toString());
    const pb::SuccessResponse notes = SetNotes(gui, "checked");
    EXPECT_TRUE(notes.wasactionsuccessful()) << Reason(notes);
    EXPECT_EQ("checked", CoreDataFolder::ReadText(measurements[0] + "/Notes.txt"));

    // A name of no measurement folder is refused before anything changes: the open measurement stays open,
    // and no folder is made up for it.
    pb::CommandOpenMeasurement missing;
    missing.set_measurementpath("TVK_000000000000");
    EXPECT_FALSE(gui.Command(pb::mc_CommandOpenMeasurement, missing).wasactionsuccessful());
    EXPECT_EQ(Poco::Path(measurements[0]).toString(), Poco::Path(gui.OfflineState().openedmeasurement()).toString());
    EXPECT_FALSE(Poco::File(folder.Path("data/TVK_000000000000")).exists());

    // A name that names no measurement (the data folder's data/ itself or its other folders, a folder of the
    // operator's) is refused at the request, saying why: the open measurement stays open. The data folder's own
    // folders are said to be what they are; only a name that leads elsewhere is outside.
    Poco::File(folder.Path("data/empty-folder")).createDirectories();
    const std::string notAMeasurementFolder = "not a measurement folder of this data folder: measurements are the "
                                              "folders in " + folder.Path("data/");
    const struct {
        std::string name;
        std::string reason;
    } refusals[] = {
        {"log", notAMeasurementFolder},
        {"data", notAMeasurementFolder},
        {"measurement", notAMeasurementFolder},
        {folder.Path("measurement"), notAMeasurementFolder},
        {"../measurement", notAMeasurementFolder},
        {"/etc", "outside the data folder!"},
        {"empty-folder", "holds no measurement: there is no " },
    };
    for (const auto& refusal : refusals) {
        pb::CommandOpenMeasurement empty;
        empty.set_measurementpath(refusal.name);
        const pb::SuccessResponse answer = gui.Command(pb::mc_CommandOpenMeasurement, empty);
        EXPECT_FALSE(answer.wasactionsuccessful()) << "'" << refusal.name << "'";
        EXPECT_NE(std::string::npos, Reason(answer).find(refusal.reason)) << "'" << refusal.name << "': " << Reason(answer);
        EXPECT_EQ(Poco::Path(measurements[0]).toString(), Poco::Path(gui.OfflineState().openedmeasurement()).toString())
            << "'" << refusal.name << "' closed the open measurement";
    }
    EXPECT_NE(std::string::npos, Reason(Open(gui, "empty-folder")).find(folder.Path("data/empty-folder/header.xml")));
    EXPECT_FALSE(Poco::File(folder.Path("data/Notes.txt")).exists());
    EXPECT_EQ(2u, folder.Measurements().size()) << "the measurement and the empty folder; nothing made up";
    EXPECT_FALSE(Poco::File(folder.Path("data/empty-folder/Notes.txt")).exists());

    // An open that names no measurement closes the open one, answered back in HW standby.
    const pb::SuccessResponse closed = Open(gui, "");
    EXPECT_TRUE(closed.wasactionsuccessful()) << Reason(closed);
    EXPECT_EQ("HWStandby", gui.State());
    EXPECT_FALSE(gui.OfflineState().has_openedmeasurement());
    EXPECT_EQ(0, gui.QuitWhenAccepted());
}

// The link's record indexes are unsigned, the core's are 32-bit: a range from 2^31 on reaches the core as
// a negative first record. An opened measurement loads nothing before its first record for it, so the
// request is answered at once (not after loading two thousand million records that do not exist), and the
// core still quits.
TEST(GuiLinkCoreTest, ASignalRangeFromBeyondTheIndexesIsAnsweredAtOnce)
{
    CoreDataFolder folder;
    {
        CoreProcess core(folder, "/meas");
        GuiOperator gui(core);
        ASSERT_TRUE(gui.IsConnected());
        gui.HwUp();
        gui.MeasureFor(std::chrono::seconds(1), StepsOfAMoment(std::chrono::seconds(1)));
        EXPECT_EQ(0, gui.Quit()) << core.Output();
    }
    ASSERT_EQ(1u, folder.Measurements().size());
    CoreProcess core(folder, "/eval");
    GuiOperator gui(core);
    ASSERT_TRUE(gui.IsConnected());
    ASSERT_TRUE(gui.WaitForState("HWStandby"));
    gui.OpenMeasurement(Poco::Path(folder.Measurements()[0]).getFileName());

    pb::SignalKey key;
    key.set_domain("TVK");
    key.set_signalid("ln");
    key.set_israwdata(false);
    pb::RequestBufferedSignalRanges buffered;
    *buffered.add_signalkeys() = key;
    gui.Client().Ask<pb::ResponseBufferedSignalDataRanges>(pb::mc_RequestBufferedSignalRanges, buffered,
                                                           pb::mc_ResponseBufferedSignalDataRanges);
    pb::RequestSignalData request;
    pb::SignalDataRange* range = request.add_signaldataranges();
    *range->mutable_signalkey() = key;
    range->set_startindex(2147483648ull);
    range->set_stopindex(18446744071562067967ull);
    const auto asked = std::chrono::steady_clock::now();
    gui.Client().Ask<pb::ResponseSignalData>(pb::mc_RequestSignalData, request, pb::mc_ResponseSignalData);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10)) << "the answer took minutes";
    EXPECT_EQ(0, gui.Quit()) << core.Output();
}

// A profile table's numbers are the configuration's: one written with a decimal comma is refused when the
// configuration loads, naming the table and the number, so that the core never measures with the misread table.
TEST(GuiLinkCoreTest, DecimalCommaInAProfileTableIsRefusedWhenTheConfigurationLoads)
{
    CoreDataFolder folder;
    folder.ReplaceInConfig("0.0001 0", "0,0001 0");
    CoreProcess core(folder, "/meas");
    const std::string said = "XML Element: <ProfilTab> - '0,0001' is not a number";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && AllLogText(folder, core).find(said) == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(std::string::npos, AllLogText(folder, core).find(said)) << AllLogText(folder, core);
    EXPECT_NE(std::string::npos, AllLogText(folder, core).find(folder.ConfigPath())) << AllLogText(folder, core);
    core.Kill();
}
