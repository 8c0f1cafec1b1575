// The measurement core's road into the library: factories by type text, run-time checked casts across the
// library boundary, and the log entry functions. Linked against libopix.so and its public headers only.
#include <opix/ApiLog.h>
#include <opix/EthernetCamera.h>
#include <opix/FGEthernetParameters.h>
#include <opix/OpixApi.h>

#include <gtest/gtest.h>

#include <memory>

using namespace opix;

TEST(OpixApi, FactoriesKnowTheirTypeTextsExactly)
{
    // Type texts are compared with regard to case, and an unknown text gives a null pointer rather
    // than an exception.
    EXPECT_EQ(nullptr, createCameraInternal("ethernetcamera", "cam"));
    EXPECT_EQ(nullptr, createCameraInternal(EthernetCamera::SiSoCameraType, "cam"));
    EXPECT_EQ(nullptr, createFrameGrabberInternal("FGCorecoX64", "grab"));
    EXPECT_EQ(nullptr, createFrameGrabberInternal("fgethernet", "grab"));

    // The caller owns what the factories return, hence the unique_ptr.
    std::unique_ptr<Camera> camera(createCamera(EthernetCamera::cameraType, "10.0.0.5_Camera"));
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ("EthernetCamera", camera->getCameraType());
    StringH name;
    camera->getName(name);
    EXPECT_STREQ("10.0.0.5_Camera", name.c_str());
    // The cast works only if the library and this program agree on the run-time type information
    // of the class, so a type not exported properly would show up here as null.
    auto* ethernet = dynamic_cast<EthernetCamera*>(camera.get());
    ASSERT_NE(nullptr, ethernet);
    uint32_t port = 0;
    // A camera that is not connected answers 1 and has no data port to report.
    EXPECT_EQ(1, ethernet->getDataPort(port));

    std::unique_ptr<FrameGrabber> grabber(createFrameGrabber("FGEthernet", "10.0.0.5_FrameGrabber"));
    ASSERT_NE(nullptr, grabber);
    auto* parameters = dynamic_cast<FGEthernetParameters*>(grabber->getParameters());
    ASSERT_NE(nullptr, parameters);
    // The port is already known before the grabber is connected.
    EXPECT_NE(0, parameters->getFrameGrabberPort());
    EXPECT_FALSE(grabber->isConnected());
    EXPECT_FALSE(grabber->isGrabbing());
}

TEST(OpixApi, CloseApiOnlyClosesTheLogFile)
{
    // Closing must be harmless when nothing was opened and when it is repeated.
    closeApi();
    closeApi();
    // Each round destroys its camera before closing, then the next one creates a new camera:
    // closing must not end the factories' ability to work.
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<Camera> camera(createCameraInternal(EthernetCamera::cameraType, "cam"));
        ASSERT_NE(nullptr, camera);
        // Disconnecting a camera that was never connected counts as success.
        EXPECT_EQ(0, camera->disconnect());
        camera.reset();
        closeApi();
    }
    std::unique_ptr<Camera> third(createCameraInternal(EthernetCamera::cameraType, "cam"));
    EXPECT_NE(nullptr, third);
    const std::string path = std::string(::testing::TempDir()) + "/opix-api-log.txt";
    EXPECT_TRUE(openLogFileInternal(path.c_str()));
    closeLogFile();
    // A log file that can't be created is reported by the return value alone.
    EXPECT_FALSE(openLogFileInternal("/nonexistent-folder/opix.log"));
    // Neither call returns anything to check; they only have to accept a null handler and its
    // removal.
    setErrorHandler(nullptr);
    removeErrorHandler();
}
