// Two measurement cores on one machine, each with its own lock folder, told to serve their GUI on the same
// address: the GUI port belongs to the first alone. The second cannot listen, says why on standard error and
// ends; every GUI connection to that address reaches the first core, so no Start or Quit meant for one core
// ever reaches the other.
#include "support/RealCore.h"

using namespace realcore;

namespace {

constexpr int kExitTimeoutMs = 60000;
constexpr int kConnectionsToCheck = 12;
constexpr int kFailedConsoleLoopExitCode = 65;

}  // namespace

TEST(CoreGuiPortTest, ASecondCoreOnTheSameGuiAddressFailsAndTheFirstKeepsEveryConnection)
{
    CoreDataFolder firstFolder;
    CoreProcess first(firstFolder);
    GuiOperator firstGui(first);
    ASSERT_TRUE(firstGui.IsConnected());
    // The first core's state tells its connections apart from the second's, which would stay in HW standby.
    ASSERT_NO_FATAL_FAILURE(firstGui.HwUp());

    CoreDataFolder secondFolder;
    const std::string sharedHost = first.GuiAddress().host().toString();
    CoreProcess second(secondFolder, "/meas", {{"TVK_GUI_ADDRESS", sharedHost}}, {}, CoreProcess::kNoFileSizeLimit,
                       true);
    EXPECT_EQ(kFailedConsoleLoopExitCode, second.WaitForExit(kExitTimeoutMs)) << second.Output();
    const std::string errors = second.ErrorOutput();
    EXPECT_NE(std::string::npos, errors.find("MainThread::StartGuiServer - cannot listen on " + sharedHost + ":12345"))
        << errors;
    EXPECT_NE(std::string::npos, errors.find("Address already in use")) << errors;

    for (int i = 0; i < kConnectionsToCheck; ++i) {
        SCOPED_TRACE("connection " + std::to_string(i));
        guitest::FakeGuiClient client(first.GuiAddress());
        const auto status =
            client.Ask<pb::ResponseStatus>(pb::mc_RequestStatus, pb::RequestStatus(), pb::mc_ResponseStatus);
        EXPECT_EQ("HWUp", GuiOperator::StateOf(status));
    }
    EXPECT_EQ(0, firstGui.Quit()) << first.Output();
}
