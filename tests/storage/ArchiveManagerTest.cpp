#include "StorageFixture.h"

#include "storage/ArchiveManager.h"

#include "core/ZavException.h"

#include <Poco/File.h>
#include <Poco/Zip/ZipArchive.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using chaintest::ExceptionOf;
using chaintest::MessageOf;
using chaintest::TempDataFolder;
using storagetest::CapturedLogger;
using storagetest::MeasurementModel;
using storagetest::WriteFile;

namespace {

// The file entries of a zip archive, in the archive's order.
std::vector<std::string> EntriesOf(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    Poco::Zip::ZipArchive archive(input);
    std::vector<std::string> names;
    for (auto it = archive.headerBegin(); it != archive.headerEnd(); ++it)
        if (it->second.isFile())
            names.push_back(it->first);
    return names;
}

class ArchiveManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* file : {"Signal_rs.dat", "header.xml", "events.xml", "Signal_rs.txt"})
            WriteFile(model.GetMeasurementPath() + file, std::string("content of ") + file);
        manager.Init(&model);
    }

    std::string ArchivePath(const std::string& archive) const { return folder.Root() + "data/201212120000." + archive; }

    TempDataFolder folder;
    MeasurementModel model{folder.Root(), "TVK_201212120000"};
    CArchiveManager manager;
    CapturedLogger log{"ZavLogger"};
    CapturedLogger progress{"ZavStd"};
};

}  // namespace

TEST_F(ArchiveManagerTest, ArchivesListEachFileOnceInOrderOfMention)
{
    manager.AddFile("zip", "Signal_rs.dat");
    manager.AddFile("txt", "Signal_rs.txt");
    manager.AddFile("zip", "");
    manager.AddFile("zip", "Signal_rs.dat");  // two signals sharing a channel
    manager.AddFile("zip", "header.xml");
    ASSERT_EQ(2, manager.GetArchiveCount());
    EXPECT_EQ("zip", manager.GetArchiveName(0));
    EXPECT_EQ("txt", manager.GetArchiveName(1));
    EXPECT_EQ("", manager.GetArchiveName(2));
    EXPECT_EQ(nullptr, manager.GetArchive(-1));
    EXPECT_EQ((std::vector<std::string>{"Signal_rs.dat", "header.xml"}), manager.GetArchive(0)->GetFiles());
}

TEST_F(ArchiveManagerTest, FiftyArchivesAtMost)
{
    for (int i = 0; i < CArchiveManager::kArchiveCapacity; ++i)
        manager.AddFile("a" + std::to_string(i), "header.xml");
    EXPECT_EQ("ObjectCollection - collection overflow (size:50)", MessageOf([&] { manager.AddFile("a50", "x"); }));
    EXPECT_EQ(50, manager.GetArchiveCount());
}

TEST_F(ArchiveManagerTest, NamesThatLeaveTheMeasurementAreRefused)
{
    const struct {
        const char* archive;
        const char* file;
        const char* message;
    } rows[] = {
        {"zip", "../header.xml", "CArchiveManager::AddFile - file '../header.xml' lies outside the measurement folder!"},
        {"zip", "/etc/passwd", "CArchiveManager::AddFile - file '/etc/passwd' lies outside the measurement folder!"},
        {"zip", "a/../../b", "CArchiveManager::AddFile - file 'a/../../b' lies outside the measurement folder!"},
        {"../zip", "header.xml", "CArchiveManager::AddFile - invalid archive name '../zip'!"},
        {"", "header.xml", "CArchiveManager::AddFile - invalid archive name ''!"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.message, MessageOf([&] { manager.AddFile(row.archive, row.file); }));
    EXPECT_EQ(0, manager.GetArchiveCount());
}

TEST_F(ArchiveManagerTest, ArchivePathDropsTheSystemPrefix)
{
    const struct {
        const char* measurement;
        const char* archive;
        const char* path;
    } rows[] = {
        {"/r/data/TVK_201212120000/", "zip", "/r/data/201212120000.zip"},
        {"/r/data/Test/", "zip", "/r/data/Test.zip"},
        {"/r/data/Test", "zip", "/r/data/Test.zip"},
        {"/r/data/TVK_A_B.old/", "dat", "/r/data/A_B.dat"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.path, manager.MakeArchivePath(row.measurement, row.archive)) << row.measurement;
    EXPECT_EQ("TVK_1/Signal_rs.dat", manager.MakeEntryName("TVK_1", "Signal_rs.dat"));
    EXPECT_EQ("/r/data/TVK_1/Signal_rs.dat", manager.MakeFilePath("/r/data/TVK_1", "Signal_rs.dat"));
}

TEST_F(ArchiveManagerTest, SkippedWhenArchivingIsOff)
{
    model.Configuration.ArchiveAll = -1;
    manager.AddFile("zip", "header.xml");
    manager.Run();
    EXPECT_EQ((std::vector<std::string>{"Archive: Create archive packaging ...", "Archive: Skip archive packaging !"}),
              log.Lines());
    EXPECT_FALSE(Poco::File(ArchivePath("zip")).exists());
}

TEST_F(ArchiveManagerTest, NothingToPackGivesFirstAndLastLine)
{
    model.Configuration.ArchiveAll = 0;
    manager.Run();
    EXPECT_EQ((std::vector<std::string>{"Archive: Create archive packaging ...", "Archive: Finished."}), log.Lines());
}

TEST_F(ArchiveManagerTest, MissingFilesAreSkippedAndShowInTheProgress)
{
    model.Configuration.ArchiveAll = 0;
    manager.AddFile("zip", "Signal_rs.dat");
    manager.AddFile("zip", "Signal_gone.dat");
    manager.AddFile("zip", "header.xml");
    manager.Run();
    EXPECT_EQ((std::vector<std::string>{"TVK_201212120000/Signal_rs.dat", "TVK_201212120000/header.xml"}),
              EntriesOf(ArchivePath("zip")));
    EXPECT_EQ((std::vector<std::string>{"#__Archive: 'zip' packaging ...", "#__Archive 'zip' - 33%",
                                        "#__Archive 'zip' - 66%"}),
              progress.Lines());
    EXPECT_EQ((std::vector<std::string>{"Archive: Create archive packaging ...", "Archive: 'zip' packaging ...",
                                        "Archive: Finished."}),
              log.Lines());
    EXPECT_TRUE(Poco::File(model.GetMeasurementPath()).exists());
}

TEST_F(ArchiveManagerTest, ArchiveAllTwoDeletesTheMeasurementAfterPacking)
{
    model.Configuration.ArchiveAll = 2;
    manager.AddFile("zip", "Signal_rs.dat");
    manager.AddFile("TVK", "events.xml");
    manager.Run();
    EXPECT_FALSE(Poco::File(model.GetMeasurementPath()).exists());
    EXPECT_EQ(1u, EntriesOf(ArchivePath("zip")).size());
    EXPECT_EQ(1u, EntriesOf(ArchivePath("TVK")).size());
    EXPECT_EQ("Archive: Measure delete '" + model.GetMeasurementPath() + "'", log.Lines().at(3));
}

TEST_F(ArchiveManagerTest, DeletionStaysInsideTheDataFolder)
{
    const std::string outside = folder.Root() + "keep/";
    Poco::File(outside).createDirectories();
    WriteFile(outside + "precious", "x");
    const std::string link = folder.Root() + "data/link";
    ASSERT_EQ(0, symlink(outside.c_str(), link.c_str()));
    const struct {
        const char* legend;
        std::string path;
    } rows[] = {
        {"the data folder itself", folder.Root() + "data/"},
        {"the root", folder.Root()},
        {"outside the data folder", outside},
        {"a link inside that points outside", link + "/"},
        {"dot-dot out of a measurement", model.GetMeasurementPath() + "../../keep/"},
    };
    for (const auto& row : rows) {
        model.SetMeasurementPath(row.path);
        auto error = ExceptionOf([&] { manager.DeleteMeasrure(); });
        ASSERT_NE(nullptr, error) << row.legend;
        EXPECT_NE(nullptr, dynamic_cast<ZavArchiveException*>(error.get())) << row.legend;
    }
    EXPECT_TRUE(Poco::File(outside + "precious").exists());
    EXPECT_TRUE(Poco::File(folder.Root() + "data").exists());
}

TEST_F(ArchiveManagerTest, FailedPackingNamesArchiveEntryAndFile)
{
    model.Configuration.ArchiveAll = 2;
    manager.AddFile("zip", "header.xml");
    // The archive's place is taken by a folder: the archive cannot be created.
    Poco::File(ArchivePath("zip")).createDirectories();
    auto error = ExceptionOf([&] { manager.Run(); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavArchiveException*>(error.get()));
    EXPECT_EQ("CArchiveManager::CreateArchive - (zip) - error during packaging () -> () ...", error->message());
    EXPECT_TRUE(Poco::File(model.GetMeasurementPath()).exists()) << "a failed packing deletes nothing";
    EXPECT_EQ("ArchiveManager - init - incorrect inicialization!", MessageOf([&] { CArchiveManager().Init(nullptr); }));
}
