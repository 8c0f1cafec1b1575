/*
 * Drives CSaverDump against a real temporary folder and compares the raw bytes that end up on
 * disk. The tests follow one call order: Init with a model and device name, Open, Save per block,
 * then Finish. The file path is built from the model's measurement path and the device name, so
 * the model must outlive the dump's use of it.
 */
#include "StorageFixture.h"

#include "storage/SaverDump.h"

#include "core/ZavException.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <string>

using chaintest::ExceptionOf;
using chaintest::MessageOf;
using chaintest::TempDataFolder;
using storagetest::MeasurementModel;
using storagetest::ReadFile;

class SaverDumpTest : public ::testing::Test {
protected:
    // Declaration order matters: model is built from folder, and dumpPath from model.
    TempDataFolder folder;
    MeasurementModel model{folder.Root(), "TVK_201212120000"};
    std::string dumpPath = model.GetMeasurementPath() + "Channels_BRX01_dump.dat";
};

TEST_F(SaverDumpTest, BlocksLandAsHandedOver)
{
    CSaverDump dump;
    dump.Init(&model, "BRX01");
    dump.Save("early", 5);  // before Open: nothing, no error
    dump.Open();
    EXPECT_EQ(dumpPath, dump.GetFileName());
    EXPECT_EQ("BRX01", dump.GetName());
    const unsigned char counter[] = {0x34, 0x12};
    dump.Save(counter, 2);
    dump.Save(counter, 2);  // a frame accepted by two target buffers
    dump.Save("frame", 5);
    // The literal is split because 'f' is a hex digit and would otherwise be read as part of \x12.
    EXPECT_EQ(std::string("\x34\x12\x34\x12" "frame"), ReadFile(dumpPath)) << "every block is flushed at once";
    dump.Finish();
}

TEST_F(SaverDumpTest, NextMeasurementCutsTheDump)
{
    // The second text is shorter on purpose: overwriting without truncation would leave
    // "secondrun".
    for (const char* bytes : {"first run", "second"}) {
        CSaverDump dump;
        dump.Init(&model, "BRX01");
        dump.Open();
        dump.Save(bytes, static_cast<int>(std::string(bytes).size()));
    }
    EXPECT_EQ("second", ReadFile(dumpPath));
}

TEST_F(SaverDumpTest, SeparatorFollowsEachBlockUntilCleared)
{
    CSaverDump dump;
    dump.Init(&model, "VNX01");
    dump.Open();
    dump.SetSeparator("|", 1);
    dump.Save("a", 1);
    dump.ClearSeparator();
    dump.Save("b", 1);
    // With 100000 set, the expected tail is just kSeparatorCapacityBytes dashes after "c".
    dump.SeparatorSize = 100000;  // the public size is never trusted beyond the block
    dump.Separator.fill('-');
    dump.Save("c", 1);
    dump.Finish();
    EXPECT_EQ("a|b" + std::string("c") + std::string(CSaverDump::kSeparatorCapacityBytes, '-'),
              ReadFile(model.GetMeasurementPath() + "Channels_VNX01_dump.dat"));
}

TEST_F(SaverDumpTest, FailuresAreReportedInTheSaversWords)
{
    CSaverDump dump;
    EXPECT_EQ("SaverDump - Init - incorrect pointer", MessageOf([&] { dump.Init(nullptr, "GPS01"); }));
    EXPECT_EQ("GPS01", dump.GetName()) << "the device name stays";

    // The folder does not exist, so Init succeeds and the failure surfaces in Open, with the cause
    // nested.
    model.SetMeasurementPath(folder.Root() + "data/missing/");
    dump.Init(&model, "GPS01");
    auto error = ExceptionOf([&] { dump.Open(); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavSaverException*>(error.get()));
    EXPECT_EQ("SaverDump::CreateFile", error->message());
    EXPECT_NE(nullptr, error->nested());
    EXPECT_EQ("", MessageOf([&] { dump.Save("x", 1); })) << "no file, so nothing is written";
    EXPECT_FALSE(Poco::File(folder.Root() + "data/missing").exists()) << "the dump creates no folder";
}
