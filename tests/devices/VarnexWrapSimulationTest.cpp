// The simulated camera wrapper (synthetic patterns, dump and channel replays, modes, images) and the checks
// the real wrapper makes before it touches the camera library; the block files.
#include "devices/SimulatedVarnexWrap.h"
#include "devices/VarnexExceptions.h"

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using VarnexWrap::ProfileBlock;
using VarnexWrap::SimulatedVarnexWrap;

namespace {

// Room for 512 profiles of 1536 two-byte values: 512 * 3072 = 1572864 bytes.
const int kBlockBytes = 1572864;

// A profile block over memory of its own, with a guard area behind the capacity that must stay untouched.
struct Block {
    // The memory is sized before block.data takes its address and never grows afterwards, so the
    // pointer stays good. A copied Block would still point at the memory of its source, so each
    // Block is built where it is used. The 0x5A fill covers the usable part too: a zero found
    // there later was written by the call under test.
    explicit Block(int capacity) : memory(static_cast<size_t>(capacity) + kGuardBytes, 0x5A)
    {
        block.data = memory.data();
        block.capacity = capacity;
    }
    // The index counts two-byte values, not bytes: Value(13) reads bytes 26 and 27. memcpy is used
    // because the byte buffer must not be read through a pointer to another type.
    uint16_t Value(int i) const
    {
        uint16_t value = 0;
        std::memcpy(&value, memory.data() + 2 * i, 2);
        return value;
    }
    // Here the index counts four-byte words, so Word(3) covers bytes 12 to 15.
    uint32_t Word(int i) const
    {
        uint32_t value = 0;
        std::memcpy(&value, memory.data() + 4 * i, 4);
        return value;
    }
    // Starts at the first byte behind the stated capacity, so a write that runs over by a single
    // byte is found. An overrun of more than kGuardBytes would leave the vector altogether.
    bool GuardIntact() const
    {
        for (size_t i = static_cast<size_t>(block.capacity); i < memory.size(); ++i)
            if (memory[i] != 0x5A)
                return false;
        return true;
    }

    static constexpr int kGuardBytes = 64;
    std::vector<uint8_t> memory;
    ProfileBlock block;
};

// Gives the values in the machine's own byte order, the same order in which Block::Value reads
// them back.
std::string Bytes(const std::vector<uint16_t>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 2);
}

// One profile as a ramp, so the first and the last value together show that the whole profile
// arrived in place: Profile(10) runs from 10 to 1545.
std::vector<uint16_t> Profile(uint16_t first)
{
    std::vector<uint16_t> values(1536);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(first + i);
    return values;
}

// The length is given explicitly because a small number contains zero bytes, which would end a C
// string early.
std::string Word(uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

class SimulationFiles : public ::testing::Test {
protected:
    // A new folder for each test keeps the files of tests that run side by side apart. The cameras
    // are locals of the test bodies, so they are gone before the destructor removes the folder
    // with its content.
    SimulationFiles() : folder(Poco::TemporaryFile::tempName()) { Poco::File(folder).createDirectories(); }
    ~SimulationFiles() override { Poco::File(folder).remove(true); }

    // The stream closes when the function returns, so the bytes are on file before a camera opens
    // the returned path.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        std::ofstream file(path, std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Catches the named exception type and what derives from it; another type escapes and fails
    // the test. A call that throws nothing yields "no exception", which then shows up in the
    // failed comparison.
    template <typename Exception>
    static std::string MessageOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const Exception& e) {
            return e.message();
        }
        return "no exception";
    }

    std::string folder;
    Block profiles{kBlockBytes};
    Block marks{kBlockBytes};
};

}  // namespace

// Takes two profiles from a new camera for each function number, because the difference between
// the first and the second tells a standing pattern from a moving one.
TEST(SimulatedCamera, SyntheticPatternsGiveTheirValuesAndCountTheirMarks)
{
    struct PatternCase {
        int function;
        // Values 0, 13 and 1535 of the first profile, then of the second.
        std::vector<uint16_t> first;
        std::vector<uint16_t> second;
    };
    // The samples 13 and 1535 separate the patterns: functions 1 and 2 give the index itself,
    // functions 3 to 5 its last decimal digit, 3 and 5. Functions 2, 4 and 5 add one in the second
    // profile, so 1535 becomes 1536 and 5 becomes 6. The numbers 0 and 6 are accepted as well and
    // give zeros.
    const PatternCase cases[] = {
        {1, {0, 13, 1535}, {0, 13, 1535}},  {2, {0, 13, 1535}, {1, 14, 1536}}, {3, {0, 3, 5}, {0, 3, 5}},
        {4, {0, 3, 5}, {1, 4, 6}},          {5, {0, 3, 5}, {1, 4, 6}},         {0, {0, 0, 0}, {0, 0, 0}},
        {6, {0, 0, 0}, {0, 0, 0}},
    };
    for (const PatternCase& pattern : cases) {
        SCOPED_TRACE(pattern.function);
        SimulatedVarnexWrap camera;
        ASSERT_EQ(0, camera.InitializeSimulationFunc(pattern.function, 15000, "", "Measurement"));
        EXPECT_TRUE(camera.IsConnected());
        // These blocks hide the fixture's idea of shared blocks on purpose of the loop: fresh 0x5A
        // memory means the zeros expected for functions 0 and 6 must really have been written.
        Block profiles(kBlockBytes);
        Block marks(kBlockBytes);
        for (int profile = 0; profile < 2; ++profile) {
            ASSERT_EQ(0, camera.GetNextProfiles(&profiles.block, 10000, true, &marks.block));
            const std::vector<uint16_t>& expected = profile == 0 ? pattern.first : pattern.second;
            EXPECT_EQ((std::vector<uint16_t>{profiles.Value(0), profiles.Value(13), profiles.Value(1535)}), expected);
            EXPECT_EQ(profiles.block.bytesUsed, 3072);
            EXPECT_EQ(profiles.block.valuesPerProfile, 1536);
            EXPECT_EQ(profiles.block.profileCount, 1);
            EXPECT_EQ(profiles.block.valueType, 1);
            // Without a file the first mark word is the running profile number, starting at 0 for
            // each new camera, and the mark takes 16 bytes.
            EXPECT_EQ((std::vector<uint32_t>{marks.Word(0), marks.Word(1), marks.Word(2), marks.Word(3)}),
                      (std::vector<uint32_t>{static_cast<uint32_t>(profile), 0, 0, 0}));
            EXPECT_EQ(marks.block.bytesUsed, 16);
            EXPECT_EQ(marks.block.valuesPerProfile, 2);
            EXPECT_EQ(marks.block.valueType, 3);
        }
    }
}

TEST_F(SimulationFiles, ADumpFileReplaysItsRecordsWithTheirMarksAndStartsAgain)
{
    // A dump record is a four-byte mark word followed by the 3072 bytes of one profile, with
    // nothing in front of the first record.
    const std::string path = Write("VNX01.dump", Word(100) + Bytes(Profile(0)) + Word(200) + Bytes(Profile(10)) +
                                                     Word(300) + Bytes(Profile(20)));
    SimulatedVarnexWrap camera;
    ASSERT_EQ(0, camera.InitializeSimulationFile(path, 0, 15000, "", "Measurement"));
    const uint32_t expectedMarks[] = {100, 200, 300};
    // Seven reads over three records pass the end of the file twice; k = 6 delivers the first
    // record for the third time.
    for (int k = 0; k < 7; ++k) {
        ASSERT_EQ(0, camera.GetNextProfiles(&profiles.block, 10000, true, &marks.block)) << k;
        EXPECT_EQ(profiles.Value(0), 10 * (k % 3)) << k;
        EXPECT_EQ(profiles.Value(1535), 10 * (k % 3) + 1535) << k;
        // The first word comes from the file and repeats with the records, while the third counts
        // on across the restarts: k = 4 gives 200, 1, 4. Word(12) lies at byte 48, behind the 20
        // bytes reported as used, and its zero shows that this memory was cleared too.
        EXPECT_EQ((std::vector<uint32_t>{marks.Word(0), marks.Word(1), marks.Word(2), marks.Word(3), marks.Word(12)}),
                  (std::vector<uint32_t>{expectedMarks[k % 3], 1, static_cast<uint32_t>(k), 0, 0}))
            << k;
        EXPECT_EQ(marks.block.bytesUsed, 20) << "a mark word from the file";
    }
    // Without marks the replay stays in step: the record's mark word is read all the same.
    ASSERT_EQ(0, camera.GetNextProfiles(&profiles.block, 10000, false, nullptr));
    EXPECT_EQ(profiles.Value(0), 10);
    ASSERT_EQ(0, camera.GetNextProfiles(&profiles.block, 10000, true, &marks.block));
    EXPECT_EQ(profiles.Value(0), 20);
    EXPECT_EQ(marks.Word(0), 300u);
}

TEST_F(SimulationFiles, AChannelFileSkipsItsHeadCountsProfilesAndStartsAgainBehindTheHead)
{
    // The second argument of InitializeSimulationFile chooses the layout: 0 is used for dumps, 1
    // for a channel file with 8192 bytes of head and then bare profiles. A restart at the very
    // beginning would deliver the 'H' bytes as values instead of 7.
    const std::string path = Write("Channel_VNX01_prf.dat", std::string(8192, 'H') + Bytes(Profile(7)) + Bytes(Profile(70)));
    SimulatedVarnexWrap camera;
    ASSERT_EQ(0, camera.InitializeSimulationFile(path, 1, 15000, "", "Measurement"));
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(0, camera.GetNextProfiles(&profiles.block, 10000, true, &marks.block)) << k;
        EXPECT_EQ(profiles.Value(0), k % 2 == 0 ? 7 : 70) << k;
        // The file has no mark words, so the count goes on when the profiles repeat: the third
        // read gives 7 again, but mark 2.
        EXPECT_EQ(marks.Word(0), static_cast<uint32_t>(k)) << "the mark counts the profiles";
        EXPECT_EQ(marks.block.bytesUsed, 16);
    }
}

TEST_F(SimulationFiles, ACutLastRecordIsNotDeliveredAndAFileWithoutRecordsIsRefused)
{
    // The third record has its mark word but just 100 of the 3072 profile bytes. Its mark must not
    // appear, and the replay goes back to the first record.
    const std::string cut = Write("cut.dump", Word(1) + Bytes(Profile(0)) + Word(2) + Bytes(Profile(5)) + Word(3) +
                                                  std::string(100, 'x'));
    SimulatedVarnexWrap camera;
    ASSERT_EQ(0, camera.InitializeSimulationFile(cut, 0, 15000, "", "Measurement"));
    std::vector<uint32_t> seen;
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(0, camera.GetNextProfiles(&profiles.block, 10000, true, &marks.block));
        seen.push_back(marks.Word(0));
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 1, 2}));

    // An empty file is noticed when the first profile is asked for. Starting over would find no
    // record either, so the call has to raise instead of searching on.
    SimulatedVarnexWrap empty;
    empty.InitializeSimulationFile(Write("empty.dump", ""), 0, 15000, "", "Measurement");
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>(
                  [&] { empty.GetNextProfiles(&profiles.block, 10000, true, &marks.block); }),
              "Varnex - Invalid simulation file.");

    // A missing file, in contrast, is already reported by the initialization.
    SimulatedVarnexWrap missing;
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>(
                  [&] { missing.InitializeSimulationFile(folder + "/none.dump", 0, 15000, "", "Measurement"); }),
              "Varnex - error while opening simulation file! File not found: " + folder + "/none.dump");

    // A read that fails is told, never taken for the end of the file (the process's own memory, read from
    // address 0, fails as a bad sector does).
    SimulatedVarnexWrap unreadable;
    // The file can be opened, so the initialization succeeds and the failure belongs to the first
    // read. The expected text includes the system's own wording for the input/output error.
    ASSERT_EQ(0, unreadable.InitializeSimulationFile("/proc/self/mem", 0, 15000, "", "Measurement"));
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>(
                  [&] { unreadable.GetNextProfiles(&profiles.block, 10000, true, &marks.block); }),
              "Varnex - error while reading simulation file! Cannot read file: read /proc/self/mem: Input/output "
              "error");
}

TEST_F(SimulationFiles, ModesDecideBetweenProfilesAndImages)
{
    // 251 does not divide the line length: with 512 values to a line, each line starts 10 further
    // on than the one before (512 % 251 = 10), so swapped or shifted lines would be noticed.
    std::string image(1536 * 512, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i % 251);
    const std::string path = Write("image.raw", image);
    SimulatedVarnexWrap camera;
    ASSERT_EQ(0, camera.InitializeSimulationFile(path, 0, 15000, "", "Image"));
    EXPECT_EQ(camera.GetMode(), "Image");
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>(
                  [&] { camera.GetNextProfiles(&profiles.block, 10000, true, &marks.block); }),
              "Varnex - Invalid simulation mode type. You should have select Measurement mode, now there is no "
              "Profile or Mark!");
    // The capacity is exactly one image of 786432 bytes, which must be enough.
    Block picture(1536 * 512);
    ASSERT_EQ(0, camera.GetNextRealImage(&picture.block, 1000, "", ""));
    EXPECT_EQ(picture.block.profileCount, 1536);
    EXPECT_EQ(picture.block.valuesPerProfile, 512);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture.memory.data()), image.size()), image);
    // The size is checked before anything is copied, which the untouched guard confirms.
    Block small(1000);
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXInvalidArgumentException>(
                  [&] { camera.GetNextRealImage(&small.block, 1000, "", ""); }),
              "VARNEX profiles buffer is to small (GetNextRealImage)");
    EXPECT_TRUE(small.GuardIntact());

    // The mode changes on the open camera without a new initialization, and the image call that
    // worked before is now refused.
    camera.SetActiveConfiguration("Measurement");
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXException>([&] { camera.GetNextRealImage(&picture.block, 1000, "", ""); }),
              "Varnex - Invalid simulation mode type. You should have select Image mode, now there is no Image!");
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXInvalidArgumentException>([&] { camera.SetActiveConfiguration(""); }),
              "VARNEX invalid configuration name. (SetActiveConfiguration, Error=15)");
    // The refused empty name has left the earlier mode in force.
    EXPECT_EQ(camera.GetMode(), "Measurement");
}

// Follows one camera through its states: not connected, initialized, grabbing, reset, closed.
TEST_F(SimulationFiles, TheSimulatedCameraAnswersLikeARunningCamera)
{
    SimulatedVarnexWrap camera;
    EXPECT_FALSE(camera.IsConnected());
    ASSERT_EQ(0, camera.InitializeSimulationFunc(2, 15000, "ignored.prm", "Measurement"));
    std::string firmware, version, serial;
    EXPECT_EQ(0, camera.GetCameraInfo(firmware, version, serial));
    EXPECT_EQ(firmware + "|" + version + "|" + serial, "Varnex Simulation|SW version 0.0.0.1|xxxxxxxx");
    EXPECT_EQ(camera.GetCameraState(), 3);
    EXPECT_EQ(camera.GetAvailableBuffers(), 1);
    EXPECT_EQ(camera.GetFrameGrabberStatus(), "");
    EXPECT_EQ(camera.StartGrab(), 0);
    EXPECT_TRUE(camera.IsGrabbing());
    EXPECT_EQ(camera.ResetCam(), 0);
    EXPECT_FALSE(camera.IsGrabbing());
    // Grabbing is started again after the reset so that Close has something to stop.
    camera.StartGrab();
    camera.Close();
    EXPECT_FALSE(camera.IsGrabbing());
    EXPECT_FALSE(camera.IsConnected());
    // One byte less than the 3072 of a single profile. The size is checked on the closed camera
    // too, and nothing is written.
    Block tooSmall(3071);
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXInvalidArgumentException>(
                  [&] { camera.GetNextProfiles(&tooSmall.block, 10000, false, nullptr); }),
              "VARNEX profiles buffer is to small (ReadProfileAndMark)");
    EXPECT_TRUE(tooSmall.GuardIntact());
}

// The calls run on a wrapper that never got a camera, so each has to be answered by its own
// checks. Most raise an exception, but GetAvailableBuffers and ConnectCam report through their
// return values, -1 and 15.
TEST_F(SimulationFiles, TheRealWrapperRefusesBadArgumentsBeforeItTouchesTheLibrary)
{
    VarnexWrap::VarnexWrap camera;
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXInvalidArgumentException>([&] { camera.InitializeCam("", 15000); }),
              "VARNEX no cameraIP sepcified! (InitializeCam)");
    EXPECT_FALSE(camera.IsConnected()) << "no camera was made";
    EXPECT_EQ(camera.GetAvailableBuffers(), -1);
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXInvalidArgumentException>([&] { camera.LoadConfiguratuion(""); }),
              "VARNEX invalid filePath. (LoadConfiguratuion, Error=6)");
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXInvalidArgumentException>([&] { camera.SetActiveConfiguration(""); }),
              "VARNEX invalid configuration name. (SetActiveConfiguration, Error=15)");
    // Here the address is missing from an earlier step rather than from an argument, hence the
    // logic exception.
    EXPECT_EQ(MessageOf<VarnexWrap::VARNEXLogicException>([&] { camera.InitializeFrameGrabber(); }),
              "VARNEX no cameraIP sepcified! (InitializeFrameGrabber)");
    EXPECT_EQ(camera.ConnectCam(), 15) << "no camera to connect";
}

TEST_F(SimulationFiles, BlocksAreWrittenWithTheirHeaderLines)
{
    VarnexWrap::VarnexWrap camera;
    Block block(8);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(block.memory.data(), bytes, sizeof(bytes));
    // Two profiles of two values at two bytes each fill the 8 bytes exactly.
    block.block.profileCount = 2;
    block.block.valuesPerProfile = 2;
    block.block.bytesUsed = 8;
    block.block.valueType = 1;
    auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    const std::string raw(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    camera.PrintProfileInfo(folder + "/profile.bin", &block.block, true);
    EXPECT_EQ(read(folder + "/profile.bin"), "NumOfProfiles:2\nNumOfValues:2\nVarnexDataType_OfValues:1\n" + raw);
    // Writing to the same path again, now without header lines, would leave old text in the file
    // if it were not emptied first.
    camera.PrintProfileInfo(folder + "/profile.bin", &block.block, false);
    EXPECT_EQ(read(folder + "/profile.bin"), raw) << "the file is cut, not appended to";
    // 4 x 3 values need more than the 8 bytes of the block. The header shows the sizes as stated,
    // but the data ends at the block; reading on would bring 0x5A bytes from the guard area into
    // the file.
    block.block.profileCount = 4;
    block.block.valuesPerProfile = 3;
    camera.PrintImageInfo(folder + "/image.bin", &block.block, true);
    EXPECT_EQ(read(folder + "/image.bin"), "Width x Height:4x3\n" + raw) << "no more than the capacity";
}
