/*
 * Runs CArchiveManager against real folders on disk and checks what it packs, where the archives
 * land, what it deletes and what it tells the log and the operator. A test writes files into a
 * measurement folder, has the model claim that folder with CreateMeasurementFolder, registers
 * files under archive names and then calls Run. The results are read back from the zip entries,
 * the folder listings, the captured loggers and the model's notifications.
 * Configuration.ArchiveAll steers Run: -1 skips packing, 0 packs and keeps the measurement, 2
 * packs and then removes it. The later tests change the folder between these steps, so the order
 * of their calls is part of what they check.
 */
#include "StorageFixture.h"

#include "storage/ArchiveManager.h"
#include "storage/RunArchiveName.h"

#include "core/ZavException.h"
#include "model/ZAVNotification.h"

#include <Poco/File.h>
#include <Poco/Zip/ZipArchive.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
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
    // Headers of directories are passed over, so a size taken from the result counts packed files.
    for (auto it = archive.headerBegin(); it != archive.headerEnd(); ++it)
        if (it->second.isFile())
            names.push_back(it->first);
    return names;
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    Poco::File(folder).list(names);
    // The file system lists names in an order of its own. Sorting lets a listing be compared with
    // a literal vector, or with another listing taken before Run.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives a test one measurement of four files with a manager bound to it. Tests that need a folder
// prepared in another way build their own TempDataFolder and model.
class ArchiveManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four files differ in name and content. Tests count on this exact set: packing the
        // whole folder must give four entries, and a name outside it stands for a missing file.
        for (const char* file : {"Signal_rs.dat", "header.xml", "events.xml", "Signal_rs.txt"})
            WriteFile(model.GetMeasurementPath() + file, std::string("content of ") + file);
        // Run acts on the folder as it was claimed by this call. One that takes its place
        // afterwards under the same name is neither packed nor deleted, as
        // ArchiveManagerRefusalTest shows, so this must come before Run.
        model.CreateMeasurementFolder();  // the run's folder: the one it writes into
        manager.Init(&model);
    }

    // The archive lies beside the measurement folder, not in it, and loses the TVK_ prefix:
    // data/TVK_201212120000/ with zip gives data/201212120000.zip. It therefore outlives the
    // removal of the folder.
    std::string ArchivePath(const std::string& archive) const { return folder.Root() + "data/201212120000." + archive; }

    // Declaration order matters: the model is built from folder.Root(), and the manager is handed
    // the model's address in SetUp. Members are destroyed in reverse, so the manager goes before
    // the model it was given.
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
    // An empty file name is accepted without an error but adds nothing: the list checked below
    // holds two files.
    manager.AddFile("zip", "");
    manager.AddFile("zip", "Signal_rs.dat");  // two signals sharing a channel
    manager.AddFile("zip", "header.xml");
    ASSERT_EQ(2, manager.GetArchiveCount());
    EXPECT_EQ("zip", manager.GetArchiveName(0));
    EXPECT_EQ("txt", manager.GetArchiveName(1));
    // An index past the end gives an empty name, and a negative one gives a null archive, instead
    // of an exception. A caller must check the pointer before using it.
    EXPECT_EQ("", manager.GetArchiveName(2));
    EXPECT_EQ(nullptr, manager.GetArchive(-1));
    EXPECT_EQ((std::vector<std::string>{"Signal_rs.dat", "header.xml"}), manager.GetArchive(0)->GetFiles());
}

TEST_F(ArchiveManagerTest, FiftyArchivesAtMost)
{
    // Fills the collection with a0 to a49. The next new name, a50, overflows it with an exception
    // and leaves the count at 50.
    for (int i = 0; i < CArchiveManager::kArchiveCapacity; ++i)
        manager.AddFile("a" + std::to_string(i), "header.xml");
    EXPECT_EQ("ObjectCollection - collection overflow (size:50)", MessageOf([&] { manager.AddFile("a50", "x"); }));
    EXPECT_EQ(50, manager.GetArchiveCount());
}

TEST_F(ArchiveManagerTest, NamesThatLeaveTheMeasurementAreRefused)
{
    // A file name may neither be absolute nor climb out with dot-dot, even where it starts inside:
    // a/../../b goes down one level and up two. The archive name is checked as well, since it
    // becomes part of a path beside the measurement, and it may not be empty.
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
    // The refusal comes before the archive is added, so a rejected file leaves no empty archive
    // behind.
    EXPECT_EQ(0, manager.GetArchiveCount());
}

TEST_F(ArchiveManagerTest, ArchivePathDropsTheSystemPrefix)
{
    // The trailing slash makes no difference, and a name without the prefix is kept whole. In
    // TVK_A_B.old just TVK_ goes, the later underscore stays, and the extension old gives way to
    // the archive name: A_B.dat.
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
    // Entries carry the name of the measurement folder, so unpacking an archive puts the files
    // back under a folder of that name.
    EXPECT_EQ("TVK_1/Signal_rs.dat", manager.MakeEntryName("TVK_1", "Signal_rs.dat"));
    EXPECT_EQ("/r/data/TVK_1/Signal_rs.dat", manager.MakeFilePath("/r/data/TVK_1", "Signal_rs.dat"));
}

// The archives of a started run's folder, named as the stop names them, are told from any other name in the data
// folder: a start removes an unfinished file only under a name of these, the archive being one the configuration
// names. A run's stamp before an extension the configuration gives no archive (an operator's text file, a backup of
// notes) is the operator's.
TEST(RunArchiveNameTest, TheArchivesOfAStartedRunAreToldFromOtherNames)
{
    // The name a.b contains a dot itself, so the extension has to be compared whole: a stamp
    // followed by .a or .b alone is rejected further down.
    const std::vector<std::string> archives = {"TVK", "zip", "a.b"};
    // The stamps sit on edges that must pass: the last second of a year, and 29 February of a leap
    // year. A run number may follow, here 2 and 17.
    for (const char* folder : {"TVK_230101120000", "TVK_231231235959_2", "TVK_240229000000_17"})
        for (const std::string& archive : archives) {
            // The name comes from the manager's own path function, so this test fails if the
            // naming of archives and their recognition ever drift apart.
            const std::string path = CArchiveManager::ArchivePathBeside(std::string("/r/data/") + folder + "/", archive);
            const std::string name = path.substr(path.rfind('/') + 1);
            EXPECT_TRUE(RunArchiveName::IsOne(name, archives)) << name;
            EXPECT_FALSE(RunArchiveName::IsOne(name, {"dat"})) << name << " of no archive the configuration names";
        }
    // Near misses of a valid name: 11 or 13 digits, a letter among the digits, and values no
    // calendar or clock has, such as month 13 in 231301120000, 29 February in 230229120000 or hour
    // 24 in 230101240000. A run number of 1 or with a leading zero is no run number, and tvk in
    // small letters is not TVK.
    for (const char* name : {"notes", "notes.txt", "my survey notes", "230101120000", "230101120000.",
                             "2301011200.TVK", "2301011200000.TVK", "23010112000a.TVK", "231301120000.TVK",
                             "230100120000.TVK", "230230120000.TVK", "230229120000.TVK", "230101240000.TVK",
                             "230101126000.TVK", "230101120060.TVK", "230101120000_1.TVK",
                             "230101120000_02.TVK", "230101120000_.TVK", "230101120000_x.TVK", "230101120000-2.TVK",
                             "230101120000.my notes", "230101120000...", "TVK_230101120000.TVK", " 230101120000.TVK",
                             "261217093000.txt", "261217093000.notes.backup", "261217093000.b", "261217093000.a",
                             "261217093000.TVK.txt", "261217093000.tvk", "261217093000.xzip", "261217093000_2.txt"})
        EXPECT_FALSE(RunArchiveName::IsOne(name, archives)) << name;
}

TEST_F(ArchiveManagerTest, SkippedWhenArchivingIsOff)
{
    model.Configuration.ArchiveAll = -1;
    // A file that exists is registered, so the missing archive below is due to the setting and not
    // to an empty list.
    manager.AddFile("zip", "header.xml");
    manager.Run();
    EXPECT_EQ((std::vector<std::string>{"Archive: Create archive packaging ...", "Archive: Skip archive packaging !"}),
              log.Lines());
    EXPECT_FALSE(Poco::File(ArchivePath("zip")).exists());
}

TEST_F(ArchiveManagerTest, NothingToPackGivesFirstAndLastLine)
{
    model.Configuration.ArchiveAll = 0;
    // Nothing has been registered, so no line for a single archive comes between the first and the
    // last.
    manager.Run();
    EXPECT_EQ((std::vector<std::string>{"Archive: Create archive packaging ...", "Archive: Finished."}), log.Lines());
}

TEST_F(ArchiveManagerTest, MissingFilesAreSkippedAndShowInTheProgress)
{
    model.Configuration.ArchiveAll = 0;
    manager.AddFile("zip", "Signal_rs.dat");
    // SetUp writes no file of this name. Run goes on to the next file and raises nothing.
    manager.AddFile("zip", "Signal_gone.dat");
    manager.AddFile("zip", "header.xml");
    manager.Run();
    EXPECT_EQ((std::vector<std::string>{"TVK_201212120000/Signal_rs.dat", "TVK_201212120000/header.xml"}),
              EntriesOf(ArchivePath("zip")));
    // The percentage is taken of the three registered files, the missing one included: 1 of 3
    // gives 33 and 2 of 3 gives 66, cut to whole numbers. With one file missing, 100 is not
    // reached.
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
    // Adds the whole folder to an archive that already lists events.xml. That file is not doubled:
    // the archive ends up with four entries for four files.
    manager.AddFilesOfFolder("TVK");
    manager.Run();
    EXPECT_FALSE(Poco::File(model.GetMeasurementPath()).exists());
    EXPECT_EQ(1u, EntriesOf(ArchivePath("zip")).size());
    EXPECT_EQ(4u, EntriesOf(ArchivePath("TVK")).size());
    // Index 3 follows the opening line and one line for each of the two archives, so this also
    // pins the order: the deletion starts after both have been packed.
    EXPECT_EQ("Archive: Measure delete '" + model.GetMeasurementPath() + "'", log.Lines().at(3));
}

// ArchiveAll 2 removes the folder only where its archives hold every entry that the listing of the folder saw, each
// still the file packed, and nothing else has come into it: else the folder stays whole, and the log and the operator
// are told which entry keeps it and why. The archive of every file is made all the same, of the folder's plain files.
TEST(ArchiveManagerKeptFolderTest, ArchiveAllTwoRemovesOnlyAFolderItsArchivesHoldWhole)
{
    const std::string kName = "TVK_201212120000";
    // A manager whose archive of every file is hardly whole when another process writes to one of its files.
    class CWrittenToAfterPacking : public CArchiveManager {
    public:
        std::function<void()> afterPacking;
        // Run reaches this override in place of the base method. The hook therefore fires once an
        // archive is complete and before Run turns to removing the folder, a moment a test could
        // not otherwise hit reliably.
        void CreateArchive(CArchiveFiles* archive) override
        {
            CArchiveManager::CreateArchive(archive);
            if (afterPacking)
                afterPacking();
        }
    };
    const struct {
        const char* legend;
        // Prepares the folder before the listing; returns what is told of the entry that keeps the folder.
        std::function<std::string(const std::string& folder)> prepare;
        // Done once the folder is listed, before the archive is made.
        std::function<void(const std::string& folder)> afterListing;
        // Done when an archive has been made, through the hook above. A row that leaves it null
        // changes nothing at that point.
        std::function<void(const std::string& folder)> afterPacking;
    } rows[] = {
        {"a subfolder with a photo",
         [](const std::string& folder) {
             Poco::File(folder + "photos").createDirectories();
             WriteFile(folder + "photos/rail.jpg", std::string(20000, 'j'));
             return std::string("'photos' is a directory");
         },
         nullptr, nullptr},
        {"a link to a file outside",
         [](const std::string& folder) {
             EXPECT_EQ(0, ::symlink("/etc/hostname", (folder + "outside").c_str()));
             return std::string("'outside' is a symbolic link");
         },
         nullptr, nullptr},
        {"a file with a second name outside",
         [](const std::string& folder) {
             // The path ends in a slash, so the second name lands in data/, beside the
             // measurement. Both names are one file with a link count of 2, which is the number
             // the message tells.
             EXPECT_EQ(0, ::link((folder + "header.xml").c_str(), (folder + "../header-copy.xml").c_str()));
             return std::string("'header.xml' has 2 names");
         },
         nullptr, nullptr},
        {"a file that came after the listing",
         [](const std::string&) { return std::string("late.txt is not held by the folder's copy"); },
         [](const std::string& folder) { WriteFile(folder + "late.txt", "written after the listing"); }, nullptr},
        {"a file written to after it was packed",
         [](const std::string&) { return std::string("Signal_rs.dat is no longer the file its copy holds"); },
         nullptr,
         [](const std::string& folder) {
             // Appending changes the file after its copy was taken, so removing the folder now
             // would lose the added bytes.
             std::ofstream(folder + "Signal_rs.dat", std::ios::app) << " and bytes written after the packing";
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        TempDataFolder folder;
        MeasurementModel model(folder.Root(), kName);
        model.Configuration.ArchiveAll = 2;
        const std::string measurement = model.GetMeasurementPath();
        for (const char* file : {"Signal_rs.dat", "header.xml", "events.xml"})
            WriteFile(measurement + file, std::string("content of ") + file);
        model.CreateMeasurementFolder();
        const std::string told = row.prepare(measurement);
        CapturedLogger log{"ZavLogger"};
        CWrittenToAfterPacking manager;
        // This single call takes the place of the Init and AddFile calls in the other tests. What
        // comes into the folder after it, such as late.txt, is not on the list.
        model.ListArchiveFiles(&manager);
        if (row.afterListing)
            row.afterListing(measurement);
        if (row.afterPacking)
            manager.afterPacking = [&] { row.afterPacking(measurement); };
        // Taken after the late changes, so late.txt is among the names that must survive Run.
        const std::vector<std::string> before = NamesIn(measurement);
        // Run may either return or raise here, depending on when the extra entry is noticed. The
        // text is therefore looked for in the exception and the notifications together.
        const auto error = ExceptionOf([&] { manager.Run(); });

        ASSERT_TRUE(Poco::File(measurement).exists()) << "the folder went, its archive not holding it whole";
        EXPECT_EQ(before, NamesIn(measurement)) << "entries of the folder went";
        EXPECT_TRUE(Poco::File(folder.Root() + "data/201212120000.TVK").exists()) << "no archive was made";
        // Where the folder is found to hold another entry only as it is removed, the removal's failure tells it.
        std::string toldAll = error != nullptr ? CDataModel::MessageForNotification(*error) : "";
        for (int i = 0; i < model.GetNotificationCount(); ++i)
            toldAll += "\n" + model.GetNotification(i)->GetText() + " " + model.GetNotification(i)->GetTechnicalDetail();
        EXPECT_NE(std::string::npos, toldAll.find(told)) << toldAll;
        // A failure that Run raises is logged by the data thread that ran it.
        std::string logged;
        for (const std::string& line : log.Lines())
            logged += line + "\n";
        if (error == nullptr) {
            EXPECT_NE(std::string::npos, logged.find(told)) << logged;
        }
    }
}

TEST_F(ArchiveManagerTest, DeletionStaysInsideTheDataFolder)
{
    const std::string outside = folder.Root() + "keep/";
    Poco::File(outside).createDirectories();
    WriteFile(outside + "precious", "x");
    const std::string link = folder.Root() + "data/link";
    // By its name the link lies inside data/, but its target does not. A check of the path text
    // alone would let this row through.
    ASSERT_EQ(0, symlink(outside.c_str(), link.c_str()));
    // The last path starts inside a measurement and goes up two levels, from
    // data/TVK_201212120000/ to the root, and from there into keep/. It names the same folder as
    // the third row.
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
        // The path is replaced on the model after Init, and DeleteMeasrure is called directly,
        // without Run. It has to judge the path the model holds at the time of the call.
        model.SetMeasurementPath(row.path);
        auto error = ExceptionOf([&] { manager.DeleteMeasrure(); });
        ASSERT_NE(nullptr, error) << row.legend;
        // The type matters as well as the throw: a general file error from a deletion already
        // under way would not pass.
        EXPECT_NE(nullptr, dynamic_cast<ZavArchiveException*>(error.get())) << row.legend;
    }
    EXPECT_TRUE(Poco::File(outside + "precious").exists());
    EXPECT_TRUE(Poco::File(folder.Root() + "data").exists());
}

TEST_F(ArchiveManagerTest, FailedPackingNamesArchiveEntryAndFile)
{
    // With 2 a successful run would remove the measurement. That is what gives the later check,
    // that the folder still exists, its meaning.
    model.Configuration.ArchiveAll = 2;
    manager.AddFile("zip", "header.xml");
    // The archive's place is taken by a folder: the archive cannot be created.
    Poco::File(ArchivePath("zip")).createDirectories();
    auto error = ExceptionOf([&] { manager.Run(); });
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, dynamic_cast<ZavArchiveException*>(error.get()));
    // The brackets for entry and file are empty because the archive itself could not be created,
    // before a file was taken up.
    EXPECT_EQ("CArchiveManager::CreateArchive - (zip) - error during packaging () -> () ...", error->message());
    EXPECT_TRUE(Poco::File(model.GetMeasurementPath()).exists()) << "a failed packing deletes nothing";
    EXPECT_EQ("ArchiveManager - init - incorrect inicialization!", MessageOf([&] { CArchiveManager().Init(nullptr); }));
}

TEST(ArchiveManagerRefusalTest, AFolderThatIsNotTheOneWrittenIntoIsNeitherPackedNorDeleted)
{
    const std::string kName = "TVK_201212120000";
    // Each row moves the measurement (or data/) away once the run has made it and puts a look-alike of the same
    // name, holding one precious file, where the stop would look: through a link, or in the folder's own place.
    const struct {
        const char* legend;
        // The lambdas return void because the ASSERT macros leave the enclosing function with a
        // plain return. A failed one ends the swap but not the test, which goes on with the row.
        std::function<void(const std::string& root, const std::string& lookAlike)> swap;
        const char* realData;  // where the real data/ is, from the root
        const char* moved;     // and the real measurement
    } rows[] = {
        {"data/ swapped for a link to a look-alike",
         [&](const std::string& root, const std::string& lookAlike) {
             ASSERT_EQ(0, std::rename((root + "data").c_str(), (root + "data.real").c_str()));
             // The link leads to the parent of the look-alike, elsewhere/. The path
             // data/TVK_201212120000 then still resolves, but to the look-alike.
             ASSERT_EQ(0, symlink(Poco::Path(lookAlike).parent().toString().c_str(), (root + "data").c_str()));
         },
         "data.real/", "data.real/TVK_201212120000"},
        {"the measurement folder swapped for a link to a look-alike",
         [&](const std::string& root, const std::string& lookAlike) {
             ASSERT_EQ(0, std::rename((root + "data/" + kName).c_str(), (root + "data/aside").c_str()));
             ASSERT_EQ(0, symlink(lookAlike.c_str(), (root + "data/" + kName).c_str()));
         },
         "data/", "data/aside"},
        {"another folder renamed into the measurement folder's place",
         [&](const std::string& root, const std::string& lookAlike) {
             ASSERT_EQ(0, std::rename((root + "data/" + kName).c_str(), (root + "data/aside").c_str()));
             // No link is involved here: name and place are both right, and just the identity of
             // the folder differs from the one claimed.
             ASSERT_EQ(0, std::rename(lookAlike.c_str(), (root + "data/" + kName).c_str()));
         },
         "data/", "data/aside"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        TempDataFolder folder;
        MeasurementModel model(folder.Root(), kName);
        model.Configuration.ArchiveAll = 2;
        WriteFile(model.GetMeasurementPath() + "header.xml", "of the measurement");
        model.CreateMeasurementFolder();
        const std::string lookAlike = folder.Root() + "elsewhere/" + kName;
        Poco::File(lookAlike).createDirectories();
        WriteFile(lookAlike + "/precious", "kept");
        row.swap(folder.Root(), lookAlike);
        // In the third row the look-alike no longer exists under elsewhere/, since the swap moved
        // it, so it is looked for where it is now.
        const std::string lookAlikeNow =
            Poco::File(lookAlike).exists() ? lookAlike : folder.Root() + "data/" + kName;  // renamed into place
        CapturedLogger log{"ZavLogger"};
        CArchiveManager manager;
        manager.Init(&model);
        manager.AddFile("zip", "header.xml");
        // This name exists in the look-alike and not in the real measurement. If Run packed
        // through the swapped path, it would find a file and leave an archive for the checks below
        // to catch.
        manager.AddFile("TVK", "precious");

        // A swapped folder is no exception: Run returns normally and reports it with a log line
        // and one warning for the operator.
        EXPECT_NO_THROW(manager.Run());
        EXPECT_EQ(std::vector<std::string>{"precious"}, NamesIn(lookAlikeNow)) << "the look-alike was touched";
        // An archive could land beside the look-alike or in the real data/, so both are searched.
        // The dot in the pattern keeps the folder TVK_201212120000 itself from matching.
        for (const std::string& archiveFolder : {folder.Root() + "elsewhere", folder.Root() + row.realData})
            for (const std::string& name : NamesIn(archiveFolder))
                EXPECT_EQ(std::string::npos, name.find("201212120000.")) << "an archive in " << archiveFolder;
        EXPECT_EQ(std::vector<std::string>{"header.xml"}, NamesIn(folder.Root() + row.moved)) << "the measurement";
        ASSERT_EQ(2u, log.Lines().size());
        EXPECT_NE(std::string::npos, log.Lines()[1].find("is neither archived nor removed")) << log.Lines()[1];
        ASSERT_EQ(1, model.GetNotificationCount());
        EXPECT_EQ(kNotificationWarning, model.GetNotification(0)->GetType());
    }
}

TEST_F(ArchiveManagerTest, AMeasurementFolderThatIsALinkOfTheOperatorsIsPackedButNotDeleted)
{
    // The operator keeps a measurement elsewhere behind a link in data/: the run wrote into the folder behind it.
    const std::string elsewhere = folder.Root() + "elsewhere/";
    Poco::File(elsewhere).createDirectories();
    WriteFile(elsewhere + "header.xml", "of the linked measurement");
    const std::string linked = folder.Root() + "data/TVK_201301010000";
    ASSERT_EQ(0, symlink(elsewhere.c_str(), linked.c_str()));
    MeasurementModel linkedModel(folder.Root(), "TVK_201301010000");
    linkedModel.Configuration.ArchiveAll = 2;
    // The link is in place before this call, so the folder behind it is the one the run claims.
    // This separates the case from the swaps above, where the link appears afterwards and nothing
    // is packed.
    linkedModel.CreateMeasurementFolder();
    CArchiveManager linkedManager;
    linkedManager.Init(&linkedModel);
    linkedManager.AddFile("zip", "header.xml");
    linkedManager.AddFilesOfFolder("TVK");

    // Packing succeeds first and the refusal comes from the deletion step, so the archive exists
    // although Run raises.
    auto error = ExceptionOf([&] { linkedManager.Run(); });
    ASSERT_NE(nullptr, error);
    EXPECT_EQ("CArchiveManager::DeleteMeasrure - (" + linkedModel.GetMeasurementPath() +
                  ") - refused: not a measurement folder inside the data folder",
              error->message());
    // The archive lies beside the link in data/, and its entry carries the link's name, not that
    // of the folder behind it.
    EXPECT_EQ(std::vector<std::string>{"TVK_201301010000/header.xml"},
              EntriesOf(folder.Root() + "data/201301010000.zip"));
    EXPECT_EQ(std::vector<std::string>{"header.xml"}, NamesIn(elsewhere));
}
